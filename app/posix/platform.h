// The few Windows shell and user-interface calls the run needs, supplied on
// other platforms by a layer of our own with the same names and meaning.
#pragma once

#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using LPSTR = char*;
using LPCSTR = const char*;
using HWND = struct HWND__*;
using HINSTANCE = struct HINSTANCE__*;

#define WINAPI
inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;
inline constexpr unsigned MAX_PATH = 260;
inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
inline constexpr int IDOK = 1;
inline constexpr int SW_SHOWDEFAULT = 10;
inline constexpr char kPathSeparator = '/';

// Writes the desktop folder's absolute path, NUL-terminated and without a
// trailing separator, into `path` (MAX_PATH bytes). Only CSIDL_DESKTOP is
// known; FALSE when the folder cannot be determined or does not fit.
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);

// Shows a modal box with `text` and `caption` and returns when it is closed.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
