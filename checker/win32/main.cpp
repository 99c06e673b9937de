// The checker on Windows: its arguments in UTF-16, so no code page stands
// between a name and its file; files opened by those names; * and ? in a
// name expanded, as the shell leaves that to programs here; names written
// in UTF-8; every line ended with CR LF; output written with the system's
// own calls, so that each failure comes with the system's own code.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tintwell/palette.h>

#include "tintwell_check.h"
#include "utf16.h"

namespace {

using tintwell::ListingSink;
using tintwell::PaletteFacts;
using tintwell::PaletteStatus;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

std::string Utf8Of(std::wstring_view wide) {
  return checker::Utf8FromUtf16({reinterpret_cast<const char16_t*>(wide.data()), wide.size()});
}

std::wstring WideOf(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
  return wide;
}

// A file by its UTF-16 path, and that path as the output shows it.
class WideFile final : public checker::File {
 public:
  explicit WideFile(std::wstring path) : path_(std::move(path)), name_(Utf8Of(path_)) {}
  [[nodiscard]] std::string_view Name() const override { return name_; }
  bool Check(PaletteStatus& status, PaletteFacts& facts) override {
    return tintwell::CheckPaletteFile(path_.c_str(), status, facts);
  }
  bool List(ListingSink& sink, PaletteStatus& status, PaletteFacts& facts) override {
    return tintwell::ListPaletteFile(path_.c_str(), sink, status, facts);
  }

 private:
  std::wstring path_;
  std::string name_;
};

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
      const auto want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - filled, 1u << 20));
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
DWORD WriteAll(HANDLE handle, std::string_view bytes) {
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

// A console takes text, not bytes: UTF-8 through the wide call, whatever
// its code page.
DWORD WriteConsoleText(HANDLE console, std::string_view text) {
  const std::wstring wide = WideOf(text);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD wrote = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 14));
    if (WriteConsoleW(console, rest.data(), want, &wrote, nullptr) == 0) return GetLastError();
    if (wrote == 0) return ERROR_WRITE_FAULT;
    rest.remove_prefix(wrote);
  }
  return 0;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Standard output through a buffer of 64 KiB, or line by line to a console;
// the first failure is kept to be told at its close.
class StandardOutput final : public checker::Output {
 public:
  StandardOutput() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)), console_(IsConsole(handle_)) {
    buffer_.reserve(kBufferSize);
  }
  [[nodiscard]] bool Interactive() const override { return console_; }
  bool Write(std::string_view text) override {
    if (error_ != 0) return false;
    if (console_) {
      error_ = WriteConsoleText(handle_, text);
      return error_ == 0;
    }
    if (buffer_.size() + text.size() > kBufferSize) Flush();
    if (text.size() >= kBufferSize) {
      if (error_ == 0) error_ = WriteAll(handle_, text);
    } else {
      buffer_.append(text);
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
  static constexpr std::size_t kBufferSize = 65536;

  void Flush() {
    if (error_ == 0 && !buffer_.empty()) error_ = WriteAll(handle_, buffer_);
    buffer_.clear();
  }

  HANDLE handle_;
  bool console_;
  std::string buffer_;
  std::array<char, 512> words_{};
  DWORD error_ = 0;
};

// Whether `argument` asks for the files its wildcards match.
bool HasWildcards(std::wstring_view argument) {
  return argument.find_first_of(L"*?") != std::wstring_view::npos;
}

// The names in the folder of `pattern` that its last component matches, in
// the order a listing of the folder shows them: letters of either case
// together, then by the exact units. Not "." or "..".
std::vector<std::wstring> Matches(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.emplace_back(name);
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    const int folded = CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                            static_cast<int>(b.size()), TRUE);
    return folded != CSTR_EQUAL ? folded == CSTR_LESS_THAN : a < b;
  });
  return names;
}

class WindowsSystem final : public checker::System {
 public:
  WindowsSystem(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
      wide_.emplace_back(argv[i]);
      text_.push_back(Utf8Of(wide_.back()));
    }
    for (const std::string& text : text_) arguments_.emplace_back(text);
  }
  [[nodiscard]] std::span<const std::string_view> Arguments() const override { return arguments_; }

  bool VisitFiles(std::size_t index, checker::FileVisitor& visitor) override {
    const std::wstring& argument = wide_[index];
    const std::vector<std::wstring> names =
        HasWildcards(argument) ? Matches(argument) : std::vector<std::wstring>{};
    if (names.empty()) {
      // No wildcard, or no match: the name as given, refused with its reason.
      WideFile file(argument);
      return visitor.Visit(file, 1);
    }
    // The matches keep the folder the argument gave, spelt as it was.
    const std::size_t cut = argument.find_last_of(L"\\/:");
    const std::wstring folder = cut == std::wstring::npos ? std::wstring() : argument.substr(0, cut + 1);
    for (const std::wstring& name : names) {
      WideFile file(folder + name);
      if (!visitor.Visit(file, names.size())) return false;
    }
    return true;
  }

  tintwell::PaletteReader& StandardInput() override { return standardInput_; }
  checker::Output& StandardOutput() override { return standardOutput_; }

  void ErrorLine(std::string_view line) override {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    std::string text(line);
    text += "\r\n";
    // Standard error is the last resort: a failure there has nowhere to go.
    if (IsConsole(error)) {
      (void)WriteConsoleText(error, text);
    } else {
      (void)WriteAll(error, text);
    }
  }

  [[nodiscard]] std::string_view LineEnd() const override { return "\r\n"; }

 private:
  std::vector<std::wstring> wide_;
  std::vector<std::string> text_;
  std::vector<std::string_view> arguments_;
  StandardInputReader standardInput_;
  ::StandardOutput standardOutput_;
};

}  // namespace

// The wide entry (linked with -municode): the arguments as the command line
// spelt them, which no ANSI code page may hold.
int wmain(int argc, wchar_t** argv) {
  WindowsSystem system(argc, argv);
  return checker::RunChecker(system);
}
