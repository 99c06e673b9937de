// Paths on POSIX systems: as long as the kernel takes them.
#pragma once

#include <climits>
#include <cstddef>

inline constexpr char kPathSeparator = '/';
inline constexpr std::size_t kPathCapacity = PATH_MAX;
