// The Windows side of the console programs' seam that a program's own
// win32 files use as well: the wide arguments, and the handles' calls.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

namespace cli {

// Argument `index` (after the program's name) as the wide entry was given
// it, for what only the program's Windows side does with it, such as
// expanding its wildcards.
const wchar_t* WideArgument(std::size_t index) noexcept;

// Whether `handle` is a console, which takes text rather than bytes.
bool IsConsole(HANDLE handle) noexcept;
// Writes all of `bytes` to `handle`, or the system's code for why not.
DWORD WriteAll(HANDLE handle, std::string_view bytes) noexcept;

}  // namespace cli
