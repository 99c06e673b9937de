// The user's desktop folder as the XDG user-dirs rules name it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The folder a POSIX shell would leave in XDG_DESKTOP_DIR after sourcing a
// user-dirs.dirs text, with `home` as its $HOME: the last assignment decides.
// Nothing when no assignment names an absolute folder, when that value needs
// an expansion other than a leading "$HOME" ending at a slash, or when the
// text holds anything but comments and assignments (`export` ones included).
std::optional<std::string> DesktopFromUserDirs(std::string_view text, std::string_view home);

// $HOME when it is absolute, else the passwd entry's home folder when that is.
std::optional<std::string> HomeFolder();

// The desktop folder from $XDG_CONFIG_HOME/user-dirs.dirs (or
// $HOME/.config/user-dirs.dirs when XDG_CONFIG_HOME is not absolute), else
// $HOME/Desktop; nothing when no absolute home folder can be told. The file
// is read only when it is a regular file of at most 64 KiB. The folder is
// neither checked nor created.
std::optional<std::string> DesktopFolder();

enum class DesktopLookup {
  kFound,
  kNoHome,       // no absolute home folder can be told
  kTooLong,      // a path does not fit its buffer
  kOutOfMemory,  // only for a user-dirs.dirs larger than the arena, with the heap spent too
};

// DesktopFolder for a run that must work when the heap is spent: the lookup
// takes its memory from an arena of its own (the heap only past it, for a
// large user-dirs.dirs). Writes the folder, and the user-dirs.dirs file when
// that named it (else ""), NUL-terminated into `folder` and `namedBy`.
DesktopLookup LookUpDesktop(std::span<char> folder, std::span<char> namedBy);
