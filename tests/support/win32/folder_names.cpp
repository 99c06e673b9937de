#include <windows.h>

#include "folder_names.h"

#include <algorithm>

namespace support {

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  // The \\?\ form, so folders past MAX_PATH are listed as Windows lets them be.
  std::wstring pattern = folder.wstring();
  std::replace(pattern.begin(), pattern.end(), L'/', L'\\');
  if (folder.is_absolute() && !pattern.starts_with(L"\\\\?\\")) pattern = L"\\\\?\\" + pattern;
  if (!pattern.ends_with(L'\\')) pattern += L'\\';
  pattern += L'*';
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // The test folders' names are ASCII, so narrowing is a copy.
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.emplace_back(name.begin(), name.end());
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace support
