// Standard output and error on Windows, written with the system's own calls
// so that each failure comes with the system's own code; the callers keep
// their own buffers.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "console.h"
#include "win32/handles.h"

namespace {

HANDLE HandleOf(cli::Stream stream) {
  return GetStdHandle(stream == cli::Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// A console takes text, not bytes: UTF-8 through the wide call, whatever
// its code page, a piece at a time. A caller's buffer may end inside a
// character; its first bytes wait for the rest.
class ConsoleText {
 public:
  DWORD Write(HANDLE console, std::string_view text) {
    while (!text.empty()) {
      std::size_t take = std::min(text.size(), sizeof pending_ - pending_size_);
      std::memcpy(pending_ + pending_size_, text.data(), take);
      text.remove_prefix(take);
      pending_size_ += take;
      // Up to the last whole character.
      std::size_t whole = pending_size_;
      for (std::size_t back = 0; back < 4 && back < whole; ++back) {
        const auto c = static_cast<unsigned char>(pending_[whole - 1 - back]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > back + 1) whole -= back + 1;
        break;
      }
      const int units = MultiByteToWideChar(CP_UTF8, 0, pending_, static_cast<int>(whole), wide_,
                                            static_cast<int>(sizeof wide_ / sizeof wide_[0]));
      for (int done = 0; done < units;) {
        DWORD wrote = 0;
        if (WriteConsoleW(console, wide_ + done, static_cast<DWORD>(units - done), &wrote, nullptr) == 0)
          return GetLastError();
        if (wrote == 0) return ERROR_WRITE_FAULT;
        done += static_cast<int>(wrote);
      }
      std::memmove(pending_, pending_ + whole, pending_size_ - whole);
      pending_size_ -= whole;
    }
    return 0;
  }

 private:
  char pending_[8192];
  wchar_t wide_[8192];
  std::size_t pending_size_ = 0;
};

ConsoleText consoleText[2];

}  // namespace

namespace cli {

bool IsConsole(HANDLE handle) noexcept {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

DWORD WriteAll(HANDLE handle, std::string_view bytes) noexcept {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  while (!bytes.empty()) {
    const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD wrote = 0;
    if (WriteFile(handle, bytes.data(), want, &wrote, nullptr) == 0) return GetLastError();
    if (wrote == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(wrote);
  }
  return 0;
}

int Write(Stream stream, std::string_view bytes) noexcept {
  const HANDLE handle = HandleOf(stream);
  if (IsConsole(handle)) return static_cast<int>(consoleText[static_cast<int>(stream)].Write(handle, bytes));
  return static_cast<int>(WriteAll(handle, bytes));
}

bool Interactive(Stream stream) noexcept { return IsConsole(HandleOf(stream)); }

int CloseOutput() noexcept {
  const HANDLE handle = HandleOf(Stream::kOutput);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return 0;
  return CloseHandle(handle) != 0 ? 0 : static_cast<int>(GetLastError());
}

void ErrorLine(std::string_view line) noexcept {
  (void)Write(Stream::kError, line);
  (void)Write(Stream::kError, LineEnd());
}

}  // namespace cli
