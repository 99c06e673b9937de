// What the run asks of the system it runs on. Each platform's folder
// (posix/, win32/) implements these and holds the process entry, which
// calls RunTintwell; CMake picks the folder. kPathSeparator and
// kPathCapacity, the longest path in bytes with its terminator, come from
// that folder's platform_paths.h. The platform reports facts; the run puts
// them in words.
#pragma once

#include <cstddef>
#include <string_view>

#include <tintwell/palette.h>

#include "platform_paths.h"

// What stood in the way of the desktop folder.
enum class DesktopProblem : unsigned char {
  kNone,
  kNoHome,              // no absolute home folder is known
  kUnreadableSettings,  // `namedBy`, which names the folder, cannot be read: `systemError`
  kTooLong,             // the folder's path does not fit kPathCapacity; `path` as far as known
  kNotNamed,            // the system names no desktop folder for the user: `systemError`
  kUnnameable,          // the system's code page cannot hold the folder's name: `systemError` or 0
  kMissing,             // nothing stands at `path`
  kUnreachable,         // `path` cannot be reached: `systemError`
  kNotAFolder,          // something other than a folder stands at `path`
};

struct DesktopFacts {
  DesktopProblem problem;
  int systemError;
  // The folder: absolute, NUL-terminated, without a trailing separator; as
  // near as the system could name it when there is a problem, else "".
  char path[kPathCapacity];
  // The settings file that named the folder, or "".
  char namedBy[kPathCapacity];
};

// Finds the current user's desktop folder and holds it open in `folder`.
// True when it is held; otherwise `facts.problem` says what stood in the way.
bool FindDesktopFolder(DesktopFacts& facts, tintwell::PaletteFolder& folder);

// The longest a failure's words can be, in bytes: a sentence names at most
// two paths of the system's limit, each quoted at its longest in the line
// and as it is in the detail, among a few KiB of words of the run's, the
// library's and the system's. Buffers this size hold any failure whole.
inline constexpr std::size_t kFailureWordsRoom = 4096;
inline constexpr std::size_t kFailureLineRoom =
    2 * tintwell::QuotedNameRoom(kPathCapacity) + kFailureWordsRoom;
inline constexpr std::size_t kFailureDetailRoom = 2 * kPathCapacity + kFailureWordsRoom;

// What a failed run tells the user, in words the run has finished.
struct FailureText {
  const char* caption;      // the box's title, and the line's first word
  const char* message;      // the box's message
  std::string_view line;    // the whole line for the log, names quoted, with its line end "\n"
  std::string_view detail;  // the reason beneath the message, names as they are
};

// Writes `text.line` where the platform keeps a program's complaints, then
// shows a modal box where it can. Returns once the user has closed the box,
// or once it is clear that none can be shown.
void ShowFailure(const FailureText& text);

// The whole run: both files written to the desktop, or the failure shown.
// Its result is the process's exit code, 0 whatever happened.
int RunTintwell();
