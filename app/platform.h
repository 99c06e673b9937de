// What the run asks of the system it runs on. Each platform's folder
// (posix/, win32/) implements these and holds the process entry, which
// calls RunTintwell; CMake picks the folder. kPathSeparator and
// kPathCapacity, the longest path in bytes with its terminator, come from
// that folder's platform_paths.h.
#pragma once

#include <span>
#include <string_view>

#include "platform_paths.h"
#include "report.h"

// Writes the current user's desktop folder into `folder`: absolute,
// NUL-terminated and without a trailing separator. False, with the cause
// written to `why`, when there is no such folder or its path does not fit.
bool FindDesktopFolder(std::span<char> folder, Report& why);

// What a failed run tells the user, in words the run has finished.
struct FailureText {
  const char* caption;      // the box's title, and the line's first word
  const char* message;      // the box's message
  std::string_view line;    // the whole line for the log, names quoted, without its line end
  std::string_view detail;  // the reason beneath the message, names as they are
};

// Writes `text.line` where the platform keeps a program's complaints, then
// shows a modal box where it can. Returns once the user has closed the box,
// or once it is clear that none can be shown.
void ShowFailure(const FailureText& text);

// Adds the system's wording of its error `code` (errno on POSIX,
// GetLastError on Windows) to `report`.
void AddSystemError(Report& report, int code);

// The whole run: both files written to the desktop, or the failure shown.
// Its result is the process's exit code, 0 whatever happened.
int RunTintwell();
