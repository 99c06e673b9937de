// The user-dirs.dirs language: which desktop folder a text names, as a POSIX
// shell sourcing it would leave XDG_DESKTOP_DIR. A pure function over the
// text, which it rewrites in place, so that it can be fuzzed and tested
// apart from the files and the environment the run reads it from.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform_paths.h"

// The longest folder named, in bytes, without its terminator.
inline constexpr std::size_t kLongestFolder = kPathCapacity - 1;

// The folder a text names: `head`, then a slash and `tail` when `tail` is
// not empty; none when both are empty. It is absolute, has no trailing
// slash unless it is the root, and holds no NUL. Each part points into the
// text, the home folder given, or the room.
struct NamedFolder {
  std::string_view head;
  std::string_view tail;
  bool tooLong = false;  // an absolute folder, longer than kLongestFolder; both parts are empty

  [[nodiscard]] bool Named() const { return !head.empty() || !tail.empty(); }
  [[nodiscard]] std::size_t Size() const { return head.size() + (tail.empty() ? 0 : 1 + tail.size()); }
};

// Room for what a text can make longer than it spells it: a HOME it assigns
// from "$HOME" and more, and a desktop folder under such a home. Only such a
// text touches it.
struct UserDirsRoom {
  char home[kPathCapacity];
  char desktop[kPathCapacity];
};

// The folder the last assignment of XDG_DESKTOP_DIR in `text` names, with
// `home` as $HOME. None when that value is not absolute, needs an expansion
// other than a leading "$HOME" ending at a slash, or when the text holds
// anything but comments and assignments (`export` ones included), or a NUL.
// Slashes after $HOME make one, trailing ones are dropped; a folder longer
// than kLongestFolder is tooLong. The values that count are unquoted over
// their own spelling in `text`, never past it; nothing else is written.
NamedFolder ReadDesktopFromUserDirs(std::span<char> text, std::string_view home, UserDirsRoom& room);
