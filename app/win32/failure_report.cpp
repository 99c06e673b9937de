// A failure told twice: the reason as one line to the debugger, where a
// debugger's output pane or a viewer such as DebugView shows it, and the
// box, which keeps to its one message.
#include <windows.h>

#include <charconv>
#include <initializer_list>
#include <string_view>

#include "platform.h"

void ShowFailure(const FailureText& text) {
  // The line goes first, so the reason is out whatever becomes of the box.
  Report line;
  line << text.line << "\n";
  OutputDebugStringA(line.CString());
  MessageBoxA(nullptr, text.message, text.caption, MB_ICONERROR);
}

void AddSystemError(Report& report, int code) {
  // Error codes are DWORDs; an HRESULT passed on as one keeps its bits.
  const auto error = static_cast<DWORD>(code);
  // A fixed buffer: a run that has failed asks for no memory to say why.
  char text[2048];
  // The reasons are English, so the words are too where the system has
  // them; otherwise the system's own language beats a bare number. The
  // width mask joins a message's lines into one.
  constexpr DWORD kFlags =
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
  DWORD length = 0;
  for (const DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
    length = FormatMessageA(kFlags, nullptr, error, language, text, sizeof text, nullptr);
    if (length != 0) break;
  }
  // The caller places the words inside a sentence of its own.
  const auto isSpace = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
  while (length > 0 && isSpace(text[length - 1])) --length;
  if (length > 0 && text[length - 1] == '.') --length;
  if (length > 0) {
    report << std::string_view(text, length);
    return;
  }
  // Codes from HRESULTs read in hexadecimal, as Windows prints them.
  const bool hresult = (error & 0x80000000u) != 0;
  const auto [end, result] = std::to_chars(text, text + sizeof text, error, hresult ? 16 : 10);
  (void)result;
  report << (hresult ? "error 0x" : "error ") << std::string_view(text, static_cast<std::size_t>(end - text));
}
