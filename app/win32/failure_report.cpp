// A failure told twice: the reason as one line to the debugger, where a
// debugger's output pane or a viewer such as DebugView shows it, and a box
// that says "Loading Failed!" and, beneath it, why.
#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "platform.h"
#include "text_out.h"
#include "utf8.h"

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

// UTF-16 text in a buffer of the caller's, cut short rather than overrun.
class WideOut {
 public:
  WideOut(wchar_t* text, std::size_t room) : text_(text), room_(room) { text_[0] = L'\0'; }

  WideOut& operator<<(wchar_t c) {
    if (size_ + 1 < room_) {
      text_[size_++] = c;
      text_[size_] = L'\0';
    }
    return *this;
  }

  WideOut& operator<<(const char* ascii) {
    for (; *ascii != '\0'; ++ascii) *this << static_cast<wchar_t>(*ascii);
    return *this;
  }

  // `value` in lower-case hexadecimal, `width` digits.
  WideOut& Hex(std::uint32_t value, int width) {
    for (int shift = 4 * (width - 1); shift >= 0; shift -= 4)
      *this << static_cast<wchar_t>(tintwell::kHexDigits[(value >> shift) & 0xF]);
    return *this;
  }

  // The character `code` as it is, in one unit or two.
  WideOut& Character(std::uint32_t code) {
    if (code < 0x10000) return *this << static_cast<wchar_t>(code);
    code -= 0x10000;
    return *this << static_cast<wchar_t>(0xD800 + (code >> 10))
                 << static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
  }

  [[nodiscard]] const wchar_t* Text() const { return text_; }
  [[nodiscard]] std::size_t Size() const { return size_; }

 private:
  wchar_t* text_;
  std::size_t room_;
  std::size_t size_ = 0;
};

// What the box shows of `code`: a control character, which would break or
// hide the text, as its UTF-8 bytes, \xHH each, and a character a reader
// cannot see as what it is (tintwell::IsUnseen), a bidi override among
// them, which would reorder the box's text, as \uHHHH or \UHHHHHHHH, as the
// line spells both; any other as it is. A lone surrogate, which is no
// character, shows as its code too.
void AppendShown(WideOut& out, std::uint32_t code) {
  if (tintwell::IsControl(code)) {
    // C1 controls take two bytes, 0xC2 and the code itself.
    if (code >= 0x80) out << "\\xc2";
    out << "\\x";
    out.Hex(code, 2);
  } else if (tintwell::IsUnseen(code) || (code >= 0xD800 && code <= 0xDFFF)) {
    out << (code <= 0xFFFF ? "\\u" : "\\U");
    out.Hex(code, code <= 0xFFFF ? 4 : 8);
  } else {
    out.Character(code);
  }
}

// The longest the box's reason grows: a unit of the detail in UTF-16 (at
// most one a byte) becomes at most 8 ("\xc2\x85").
constexpr std::size_t kShownRoom = 8 * kFailureDetailRoom;

// Appends the reason as the box shows it. The detail is in the run's code
// page, UTF-8 by the manifest, the one the names came in.
void AppendReason(WideOut& out, std::string_view detail) {
  static wchar_t wide[kFailureDetailRoom];
  constexpr int kRoom = static_cast<int>(kFailureDetailRoom);
  const int size = detail.size() < static_cast<std::size_t>(kRoom) ? static_cast<int>(detail.size()) : kRoom;
  const int length = size == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, detail.data(), size, wide, kRoom);
  for (int i = 0; i < length; ++i) {
    std::uint32_t code = wide[i];
    const bool high = code >= 0xD800 && code <= 0xDBFF;
    if (high && i + 1 < length && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00u);
      ++i;
    }
    AppendShown(out, code);
  }
}

// The few words the run gives the box itself, ASCII, in UTF-16.
void Widen(const char* ascii, wchar_t* out, std::size_t room) { WideOut(out, room) << ascii; }

// The task dialog of the common controls' version 6, which the manifest
// asks for: the message as its main instruction, the reason in its own
// paragraph beneath, the error icon and one OK button. Looked up only now,
// on the failure path, so a good run loads nothing for it and the exe
// imports nothing from comctl32. False where it could not be shown.
bool ShowTaskDialog(const wchar_t* caption, const wchar_t* message, const wchar_t* reason) {
  const HMODULE controls = LoadLibraryW(L"comctl32.dll");
  if (controls == nullptr) return false;
  // Through the one function type GCC lets any other stand for.
  const auto show = reinterpret_cast<decltype(&TaskDialogIndirect)>(
      reinterpret_cast<void (*)()>(GetProcAddress(controls, "TaskDialogIndirect")));
  if (show == nullptr) return false;
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = caption;
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszMainInstruction = message;
  config.pszContent = reason;
  int pressed = 0;
  return SUCCEEDED(show(&config, &pressed, nullptr, nullptr));
}

}  // namespace

void ShowFailure(const FailureText& text) {
  // The line goes first, so the reason is out whatever becomes of the box.
  SendToDebugger(text.line);
  constexpr std::size_t kWordsRoom = 64;
  static wchar_t caption[kWordsRoom];
  static wchar_t message[kWordsRoom];
  Widen(text.caption, caption, std::size(caption));
  Widen(text.message, message, std::size(message));
  // The message box's text, the message and the reason as its second
  // paragraph; the task dialog takes the reason alone, from where it starts.
  static wchar_t both[kWordsRoom + 2 + kShownRoom + 1];
  WideOut together(both, std::size(both));
  together << text.message << "\n\n";
  const std::size_t reasonStart = together.Size();
  AppendReason(together, text.detail);
  if (ShowTaskDialog(caption, message, both + reasonStart)) return;
  MessageBoxW(nullptr, both, caption, MB_ICONERROR | MB_OK);
}
