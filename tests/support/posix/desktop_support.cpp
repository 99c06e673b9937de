#include "desktop_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "desktop_folder.h"

namespace support {

std::optional<std::string> DesktopFromUserDirs(std::string_view text, std::string_view home) {
  char folder[PATH_MAX];
  switch (ReadDesktopFromUserDirs(text, home, folder)) {
    case NamedDesktop::kNamed:
      return std::string(folder);
    case NamedDesktop::kNone:
      return std::nullopt;
    case NamedDesktop::kTooLong:
      break;
  }
  ADD_FAILURE() << "the folder named is longer than PATH_MAX holds";
  return std::nullopt;
}

std::optional<std::string> HomeFolder() {
  char entry[kUserEntryBytes];
  const std::string_view home = FindHomeFolder(entry);
  if (home.empty()) return std::nullopt;
  return std::string(home);
}

std::optional<std::string> DesktopFolder() {
  char folder[PATH_MAX];
  char namedBy[PATH_MAX];
  int systemError = 0;
  switch (LookUpDesktop(folder, namedBy, systemError)) {
    case DesktopLookup::kFound:
      return std::string(folder);
    case DesktopLookup::kNoHome:
      return std::nullopt;
    case DesktopLookup::kTooLong:
      ADD_FAILURE() << "a path of the lookup is longer than PATH_MAX holds";
      return std::nullopt;
    case DesktopLookup::kUnreadable:
      ADD_FAILURE() << namedBy << " cannot be read: " << std::strerror(systemError);
      return std::nullopt;
  }
  ADD_FAILURE() << "no such lookup result";
  return std::nullopt;
}

}  // namespace support
