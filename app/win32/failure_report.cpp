// A failure told twice: the reason as one line to the debugger, where a
// debugger's output pane or a viewer such as DebugView shows it, and the
// box, which keeps to its one message.
#include <windows.h>

#include "platform.h"

namespace {

// The line in UTF-16, so that a viewer shows a name in any script as it is:
// the narrow call would hand it the bytes of the run's code page, UTF-8,
// which a viewer reads in its own. The line is valid UTF-8, since the run
// quotes every name in it.
void SendToDebugger(std::string_view line) {
  // Room for the longest line the run composes; outside the stack, which a
  // failed run may have little of. UTF-8 takes at least as many bytes as
  // UTF-16 takes units.
  static wchar_t wide[kFailureLineRoom + 1];
  constexpr int kRoom = static_cast<int>(kFailureLineRoom);
  const int size = line.size() < static_cast<std::size_t>(kRoom) ? static_cast<int>(line.size()) : kRoom;
  const int length = size == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, line.data(), size, wide, kRoom);
  wide[length] = L'\0';
  OutputDebugStringW(wide);
}

}  // namespace

void ShowFailure(const FailureText& text) {
  // The line goes first, so the reason is out whatever becomes of the box.
  SendToDebugger(text.line);
  MessageBoxA(nullptr, text.message, text.caption, MB_ICONERROR);
}
