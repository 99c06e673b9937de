// The process entry on POSIX systems hands over to the Windows-style entry.
#include "platform.h"

int main() {
  char commandLine[] = "";
  return WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
}
