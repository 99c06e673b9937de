// The error line on POSIX systems, through stdio's unbuffered stderr: a
// program whose standard output goes through stdio then brings in no other
// call for it. Its own file, so a program that never calls it links none of
// stdio for it.
#include <cstdio>

#include "console.h"

void cli::ErrorLine(std::string_view line) noexcept {
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
  (void)std::fputc('\n', stderr);
}
