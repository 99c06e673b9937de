// The console entry on Windows. The listing's CR LF line ends must reach
// standard output as they are, so it is switched out of text mode first.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "tintwell_check.h"

int main(int argc, char** argv) {
  (void)_setmode(_fileno(stdout), _O_BINARY);
  return RunChecker(argc, argv);
}
