// A failure told as one line on stderr, always, and as a GTK 3 dialog where
// there is a display, shown by a child process (dialog_child.h). A run that
// needs no box loads no GUI library, and the program runs where GTK is not
// installed.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "dialog_child.h"
#include "loaded_symbol.h"
#include "platform.h"

namespace {

// A line written into a pipe nobody reads any more, or into a file past the
// size limit, then fails like any other write instead of ending the run
// before it can show the box. Only a failed run writes anything but its
// files, so only it sets them aside, with `signal` looked up by name: as an
// import it would cost every run's start (docs/design.md, the start-up
// budget).
void IgnoreWriteSignals() {
  using Handler = void (*)(int);
  Handler (*setHandler)(int, Handler) = nullptr;
  if (!LoadSymbol(RTLD_DEFAULT, "signal", setHandler)) return;
  (void)setHandler(SIGPIPE, SIG_IGN);
  (void)setHandler(SIGXFSZ, SIG_IGN);
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void ShowFailure(const FailureText& text) {
  // The line goes first, so a run started from a menu leaves the reason in
  // the journal whatever becomes of the dialog; in one write, so that lines
  // of runs at the same time do not mix.
  IgnoreWriteSignals();
  WriteAll(STDERR_FILENO, text.line);
  ShowDialogInChild(text.caption, text.message, text.detail);
}
