// What the run asks of the system it runs on. Each platform's folder
// (posix/, win32/) implements these and holds the process entry, which
// calls RunTintwell; CMake picks the folder. kPathSeparator and
// kPathCapacity, the longest path in bytes with its terminator, come from
// that folder's platform_paths.h.
#pragma once

#include <span>

#include "platform_paths.h"
#include "report.h"

// Writes the current user's desktop folder into `folder`: absolute,
// NUL-terminated and without a trailing separator. False, with the cause
// written to `why`, when there is no such folder or its path does not fit.
bool FindDesktopFolder(std::span<char> folder, Report& why);

// Tells the user that the run failed, in a modal box titled `caption` where
// the platform can show one: `text` as its message and `why` as its detail.
// Returns once the user has closed it.
void ShowFailure(const char* caption, const char* text, const Report& why);

// Adds the system's wording of its error `code` (errno on POSIX,
// GetLastError on Windows) to `report`.
void AddSystemError(Report& report, int code);

// The whole run: both files written to the desktop, or the failure shown.
// Its result is the process's exit code, 0 whatever happened.
int RunTintwell();
