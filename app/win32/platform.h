// The Windows shell and user interface, as the platform declares them.
#pragma once

#include <windows.h>
#include <shlobj.h>

inline constexpr char kPathSeparator = '\\';
