#include "desktop_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "desktop.h"
#include "platform.h"
#include "user_dirs.h"

namespace support {

std::optional<std::string> DesktopFromUserDirs(std::string_view text, std::string_view home) {
  std::vector<char> buffer(text.begin(), text.end());
  const auto room = std::make_unique<UserDirsRoom>();
  const NamedFolder named = ReadDesktopFromUserDirs(buffer, home, *room);
  if (named.tooLong) {
    ADD_FAILURE() << "the folder named is longer than PATH_MAX holds";
    return std::nullopt;
  }
  if (!named.Named()) return std::nullopt;
  return std::string(named.head) + (named.tail.empty() ? "" : "/" + std::string(named.tail));
}

std::optional<std::string> HomeFolder() {
  const std::string_view home = FindHomeFolder();
  if (home.empty()) return std::nullopt;
  return std::string(home);
}

std::optional<std::string> DesktopFolder() {
  const auto facts = std::make_unique<DesktopFacts>();
  tintwell::PaletteFolder folder;
  FindDesktopFolder(*facts, folder);
  switch (facts->problem) {
    case DesktopProblem::kNone:
    case DesktopProblem::kMissing:
    case DesktopProblem::kUnreachable:
    case DesktopProblem::kNotAFolder:
      return std::string(facts->path);
    case DesktopProblem::kNoHome:
      return std::nullopt;
    case DesktopProblem::kTooLong:
      ADD_FAILURE() << "a path of the lookup is longer than PATH_MAX holds";
      return std::nullopt;
    case DesktopProblem::kUnreadableSettings:
      ADD_FAILURE() << facts->namedBy << " cannot be read: " << std::strerror(facts->systemError);
      return std::nullopt;
    case DesktopProblem::kNotNamed:
    case DesktopProblem::kUnnameable:
      break;
  }
  ADD_FAILURE() << "no such lookup result on POSIX systems";
  return std::nullopt;
}

}  // namespace support
