// A failure told twice: the reason as one line to the debugger, where a
// debugger's output pane or a viewer such as DebugView shows it, and the
// box, which keeps to its one message.
#include <windows.h>

#include "platform.h"
#include "report.h"

void ShowFailure(const FailureText& text) {
  // The line goes first, so the reason is out whatever becomes of the box.
  Report line;
  line << text.line << "\n";
  OutputDebugStringA(line.CString());
  MessageBoxA(nullptr, text.message, text.caption, MB_ICONERROR);
}
