// tintwell-convert on Windows: its arguments in UTF-16, so no code page
// stands between a name and its file; files opened by those names; names
// written in UTF-8; every line ended with CR LF; output written with the
// system's own calls, so that each failure comes with the system's own
// code. Everything it hands the run lives in static storage.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include <tintwell/palette_formats.h>

#include "tintwell_convert.h"

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

// A command line holds at most 32,767 units; each takes at most 3 bytes
// of UTF-8, and every argument its terminator.
constexpr std::size_t kArgumentBytes = 3 * 32768 + 32768;
constexpr std::size_t kMostArguments = 256;

char theArgumentBytes[kArgumentBytes];

// `text` in UTF-8 at `out`, its terminator after it; the bytes written. A
// surrogate without its partner, which no UTF-8 can hold, is written as the
// three bytes its code point would take, as WTF-8 does: bytes of no valid
// character, which the run's quoting shows escaped, so no two names come
// out alike and none loses a character.
std::size_t Utf8Of(const wchar_t* text, char* out) {
  char* next = out;
  for (std::size_t i = 0; text[i] != L'\0'; ++i) {
    std::uint32_t code = static_cast<std::uint16_t>(text[i]);
    const bool high = code >= 0xD800 && code <= 0xDBFF;
    const auto low = static_cast<std::uint16_t>(text[i + 1]);
    if (high && low >= 0xDC00 && low <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00u);
      ++i;
    }
    if (code < 0x80) {
      *next++ = static_cast<char>(code);
    } else if (code < 0x800) {
      *next++ = static_cast<char>(0xC0 | code >> 6);
      *next++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *next++ = static_cast<char>(0xE0 | code >> 12);
      *next++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
      *next++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *next++ = static_cast<char>(0xF0 | code >> 18);
      *next++ = static_cast<char>(0x80 | (code >> 12 & 0x3F));
      *next++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
      *next++ = static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  *next = '\0';
  return static_cast<std::size_t>(next - out);
}

// Standard input's bytes, a buffer full at a time; a pipe whose writer is
// gone has simply ended.
class StandardInputReader final : public tintwell::PaletteReader {
 public:
  std::size_t Read(std::span<std::uint8_t> buffer, int& error) noexcept override {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
      error = ERROR_INVALID_HANDLE;
      return 0;
    }
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      const std::size_t left = buffer.size() - filled;
      const auto want = static_cast<DWORD>(left < (1u << 20) ? left : (1u << 20));
      DWORD got = 0;
      if (ReadFile(input, buffer.data() + filled, want, &got, nullptr) == 0) {
        const DWORD code = GetLastError();
        if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) error = static_cast<int>(code);
        break;
      }
      if (got == 0) break;
      filled += got;
    }
    return filled;
  }
};

// Writes all of `bytes` to `handle`, or the system's code for why not.
DWORD WriteAll(HANDLE handle, std::span<const std::uint8_t> bytes) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  while (!bytes.empty()) {
    const auto want = static_cast<DWORD>(bytes.size() < (1u << 20) ? bytes.size() : (1u << 20));
    DWORD wrote = 0;
    if (WriteFile(handle, bytes.data(), want, &wrote, nullptr) == 0) return GetLastError();
    if (wrote == 0) return ERROR_WRITE_FAULT;
    bytes = bytes.subspan(wrote);
  }
  return 0;
}

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// A console takes text, not bytes: UTF-8 through the wide call, whatever
// its code page, a piece at a time cut at whole characters.
DWORD WriteConsoleText(HANDLE console, std::string_view text) {
  static wchar_t wide[8192];
  while (!text.empty()) {
    std::size_t take = text.size() < 4096 ? text.size() : 4096;
    while (take < text.size() && take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(take), wide, static_cast<int>(8192));
    for (int done = 0; done < units;) {
      DWORD wrote = 0;
      if (WriteConsoleW(console, wide + done, static_cast<DWORD>(units - done), &wrote, nullptr) == 0)
        return GetLastError();
      if (wrote == 0) return ERROR_WRITE_FAULT;
      done += static_cast<int>(wrote);
    }
    text.remove_prefix(take);
  }
  return 0;
}

// Standard output through a buffer of 64 KiB, text to a console through
// the wide call; the first failure is kept to be told at its close.
class StandardOutput final : public converter::Output {
 public:
  StandardOutput() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)), console_(IsConsole(handle_)) {}
  bool Write(std::string_view text) override {
    if (error_ != 0) return false;
    if (console_) {
      error_ = WriteConsoleText(handle_, text);
      return error_ == 0;
    }
    return WriteBytes(BytesOf(text));
  }
  bool WriteBytes(std::span<const std::uint8_t> bytes) override {
    if (error_ != 0) return false;
    if (size_ + bytes.size() > sizeof buffer_) Flush();
    if (bytes.size() >= sizeof buffer_) {
      if (error_ == 0) error_ = WriteAll(handle_, bytes);
    } else if (!bytes.empty()) {
      std::memcpy(buffer_ + size_, bytes.data(), bytes.size());
      size_ += bytes.size();
    }
    return error_ == 0;
  }
  bool Close(std::string_view& why) override {
    Flush();
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && CloseHandle(handle_) == 0 && error_ == 0)
      error_ = GetLastError();
    handle_ = nullptr;
    if (error_ == 0) return true;
    why = tintwell::SystemErrorText(static_cast<int>(error_), words_);
    return false;
  }

 private:
  void Flush() {
    if (error_ == 0 && size_ != 0) error_ = WriteAll(handle_, {buffer_, size_});
    size_ = 0;
  }

  HANDLE handle_;
  bool console_;
  std::uint8_t buffer_[65536] = {};
  std::size_t size_ = 0;
  char words_[512] = {};
  DWORD error_ = 0;
};

class WindowsSystem final : public converter::System {
 public:
  WindowsSystem(int argc, wchar_t** argv) : argv_(argv + 1) {
    std::size_t used = 0;
    for (int i = 1; i < argc && count_ < kMostArguments; ++i) {
      // The command line's own limit keeps every argument within the room.
      const std::size_t length = Utf8Of(argv[i], theArgumentBytes + used);
      arguments_[count_++] = std::string_view(theArgumentBytes + used, length);
      used += length + 1;
    }
  }
  [[nodiscard]] std::span<const std::string_view> Arguments() const override { return {arguments_, count_}; }
  tintwell::PaletteInput Input(std::size_t index) override { return argv_[index]; }
  tintwell::PaletteOutput OutputFile(std::size_t index) override { return argv_[index]; }
  tintwell::PaletteReader& StandardInput() override { return standardInput_; }
  converter::Output& StandardOutput() override { return standardOutput_; }
  void ErrorLine(std::string_view line) override {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    // Standard error is the last resort: a failure there has nowhere to go.
    if (IsConsole(error)) {
      (void)WriteConsoleText(error, line);
      (void)WriteConsoleText(error, "\r\n");
    } else {
      (void)WriteAll(error, BytesOf(line));
      (void)WriteAll(error, BytesOf("\r\n"));
    }
  }
  [[nodiscard]] std::string_view LineEnd() const override { return "\r\n"; }
  [[nodiscard]] std::string_view Separators() const override { return "\\/:"; }

 private:
  wchar_t** argv_;
  std::string_view arguments_[kMostArguments];
  std::size_t count_ = 0;
  StandardInputReader standardInput_;
  ::StandardOutput standardOutput_;
};

alignas(WindowsSystem) unsigned char theSystem[sizeof(WindowsSystem)];

}  // namespace

// The wide entry (linked with -municode): the arguments as the command line
// spelt them, which no ANSI code page may hold.
int wmain(int argc, wchar_t** argv) {
  auto* system = new (theSystem) WindowsSystem(argc, argv);
  return converter::RunConverter(*system);
}
