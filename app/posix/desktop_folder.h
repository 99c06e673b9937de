// The user's desktop folder as the XDG user-dirs rules name it. The lookup
// asks for no memory and throws nothing: every text it reads or makes goes
// into a fixed buffer, so a run that must report a failure can still find
// the folder.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// Room for the user's entry in the user database, which FindHomeFolder reads.
inline constexpr std::size_t kUserEntryBytes = 16384;

// $HOME when it is absolute, else the home folder of the user database's
// entry when that is absolute, the entry read into `entry`; empty when
// neither is. The view is into the environment or into `entry`.
std::string_view FindHomeFolder(std::span<char> entry);

enum class NamedDesktop {
  kNamed,    // written into the folder's buffer
  kNone,     // the text names no folder
  kTooLong,  // the folder named does not fit the buffer
};

// The folder a POSIX shell would leave in XDG_DESKTOP_DIR after sourcing a
// user-dirs.dirs text, with `home` as its $HOME: the last assignment decides.
// None when no assignment names an absolute folder, when that value needs
// an expansion other than a leading "$HOME" ending at a slash, or when the
// text holds anything but comments and assignments (`export` ones included).
// The folder is written without trailing slashes and NUL-terminated into
// `folder`, which is left alone unless it is named and fits.
NamedDesktop ReadDesktopFromUserDirs(std::string_view text, std::string_view home, std::span<char> folder);

enum class DesktopLookup {
  kFound,
  kNoHome,      // no absolute home folder can be told
  kTooLong,     // a path does not fit its buffer
  kUnreadable,  // a user-dirs.dirs exists but reading it failed (EACCES, EIO, ...): its path in
                // `namedBy`, the errno in `systemError`
};

// The desktop folder from $XDG_CONFIG_HOME/user-dirs.dirs (or
// $HOME/.config/user-dirs.dirs when XDG_CONFIG_HOME is not absolute), else
// $HOME/Desktop, written NUL-terminated into `folder`, and the user-dirs.dirs
// file when that named it (else "") into `namedBy`. A user-dirs.dirs that is
// missing, not a regular file (opened without blocking, so a FIFO or device
// cannot stall the run) or larger than 64 KiB is passed over; one that
// cannot be opened or read for any other reason is kUnreadable. The folder
// is neither checked nor created.
DesktopLookup LookUpDesktop(std::span<char> folder, std::span<char> namedBy, int& systemError);
