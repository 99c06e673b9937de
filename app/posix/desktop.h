// The desktop lookup's system side beyond FindDesktopFolder (platform.h),
// as its tests reach it.
#pragma once

#include <cstddef>
#include <string_view>

// A user-dirs.dirs larger than this counts as absent, so no line of it is
// ever used half read.
inline constexpr std::size_t kMaxUserDirsBytes = std::size_t{64} * 1024;

// $HOME when it is absolute, else the home folder of the user database's
// entry when that is absolute; empty when neither is. The view is into the
// environment, or into a static buffer that the next call uses again.
std::string_view FindHomeFolder();
