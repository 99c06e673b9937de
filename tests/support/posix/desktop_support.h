// The desktop lookup's answers as strings, for tests that compare them: thin
// wrappers over the fixed buffers the program itself uses. An answer no
// string stands for (a path too long for its buffer, a user-dirs.dirs that
// cannot be read) fails the test that asked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace support {

// ReadDesktopFromUserDirs over a copy of `text`: the folder the text names,
// or nothing.
std::optional<std::string> DesktopFromUserDirs(std::string_view text, std::string_view home);

// FindHomeFolder: the home folder, or nothing.
std::optional<std::string> HomeFolder();

// The desktop folder FindDesktopFolder finds, whether or not anything stands
// there; nothing when no home folder is known.
std::optional<std::string> DesktopFolder();

}  // namespace support
