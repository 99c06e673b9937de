#include <windows.h>

#include <initializer_list>

#include <tintwell/palette.h>

#include "text_out.h"

namespace tintwell {

std::string_view SystemErrorText(int code, std::span<char> out) noexcept {
  TextOut text(out);
  // Error codes are DWORDs; an HRESULT passed on as one keeps its bits.
  const auto error = static_cast<DWORD>(code);
  char words[2048];
  // The reasons are English, so the words are too where the system has
  // them; otherwise the system's own language beats a bare number. The
  // width mask joins a message's lines into one.
  constexpr DWORD kFlags =
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
  DWORD length = 0;
  for (const DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
    length = FormatMessageA(kFlags, nullptr, error, language, words, sizeof words, nullptr);
    if (length != 0) break;
  }
  // The caller places the words inside a sentence of its own.
  const auto isSpace = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
  while (length > 0 && isSpace(words[length - 1])) --length;
  if (length > 0 && words[length - 1] == '.') --length;
  if (length > 0) {
    text << std::string_view(words, length);
    return text.View();
  }
  // Codes from HRESULTs read in hexadecimal, as Windows prints them.
  if ((error & 0x80000000u) != 0) {
    text << "error 0x";
    text.Hex(error, 8);
  } else {
    text << "error ";
    text.Number(error);
  }
  return text.View();
}

}  // namespace tintwell
