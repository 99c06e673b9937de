// Paths on Windows: a desktop Windows names in under MAX_PATH (260) UTF-16
// units, in the ANSI code page, which the manifest makes UTF-8: up to three
// bytes a unit, and room for a file name after it.
#pragma once

#include <cstddef>

inline constexpr char kPathSeparator = '\\';
inline constexpr std::size_t kPathCapacity = 3 * 260 + 64;
