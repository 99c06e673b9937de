// SHGetSpecialFolderPathA for the one folder the run asks for, the desktop.
#include <cstring>
#include <optional>
#include <string>

#include "desktop_folder.h"
#include "platform.h"

BOOL SHGetSpecialFolderPathA(HWND, LPSTR path, int csidl, BOOL) {
  if (path == nullptr) return FALSE;
  path[0] = '\0';
  if (csidl != CSIDL_DESKTOP) return FALSE;
  const std::optional<std::string> desktop = DesktopFolder();
  if (!desktop || desktop->size() >= MAX_PATH) return FALSE;
  std::memcpy(path, desktop->c_str(), desktop->size() + 1);
  return TRUE;
}
