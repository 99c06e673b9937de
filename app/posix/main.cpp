// The process entry on POSIX systems.
#include <csignal>

#include "platform.h"

int main() {
  // A write over the file-size limit or into a closed pipe then fails like
  // any other write instead of killing the run before it can report.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  (void)std::signal(SIGPIPE, SIG_IGN);
  return RunTintwell();
}
