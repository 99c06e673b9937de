#include <windows.h>

#include "replace_file.h"

// The C library's rename refuses an existing target here, and
// std::filesystem reads narrow names as Latin-1; MoveFileExA reads them in
// the ANSI code page, as the streams and the shell do.
bool RenameOver(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}
