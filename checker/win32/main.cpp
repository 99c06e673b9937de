// The checker on Windows: its arguments in UTF-16, so no code page stands
// between a name and its file; files opened by those names; * and ? in a
// name expanded, as the shell leaves that to programs here, and each match
// opened in the \\?\ form, so that a name ending in a dot or a blank is the
// file found and not another; names written in UTF-8; every line ended with
// CR LF; output written with the system's own calls, so that each failure
// comes with the system's own code.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <span>
#include <string_view>

#include <tintwell/palette.h>

#include "tintwell_check.h"
#include "utf16.h"

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

// The command line holds 32767 UTF-16 units at most, and so its arguments
// at most that many units and half as many arguments.
constexpr std::size_t kCommandLineUnits = 32768;
constexpr std::size_t kMostArguments = kCommandLineUnits / 2;

int argumentCount = 0;
wchar_t** arguments = nullptr;
// Every argument in UTF-8, one after another, and a view of each.
char argumentText[checker::Utf8Room(kCommandLineUnits)];
std::string_view argumentViews[kMostArguments];

// The path of a match: the \\?\ form of its folder and its name, and the
// name as the user would write it, the argument's folder and the match.
constexpr std::size_t kLongPathUnits = 32768;
wchar_t matchPath[kLongPathUnits];
char matchName[checker::Utf8Room(kCommandLineUnits + MAX_PATH)];

std::u16string_view Units(const wchar_t* text, std::size_t size) {
  return {reinterpret_cast<const char16_t*>(text), size};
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

StandardInputReader standardInput;

HANDLE HandleOf(checker::Stream stream) {
  return GetStdHandle(stream == checker::Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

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
// its code page, a piece at a time. The run's buffer may end inside a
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

// Whether `argument` asks for the files its wildcards match.
bool HasWildcards(std::wstring_view argument) {
  return argument.find_first_of(L"*?") != std::wstring_view::npos;
}

// The matches of one argument: their names in UTF-16 one after another,
// each with its terminator, in a block of the heap that grows as a folder
// of any size needs; and where each begins.
class Matches {
 public:
  Matches() = default;
  Matches(const Matches&) = delete;
  Matches& operator=(const Matches&) = delete;
  ~Matches() {
    std::free(units_);
    std::free(starts_);
  }

  // Every name in the folder of `pattern` that its last component matches,
  // in the order a listing of the folder shows them: letters of either case
  // together, then by the exact units. Not "." or "..". False when memory
  // ran out.
  bool Find(const wchar_t* pattern) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool room = true;
    do {
      const std::wstring_view name = found.cFileName;
      if (name != L"." && name != L"..") room = Add(name);
    } while (room && FindNextFileW(search, &found) != 0);
    FindClose(search);
    if (!room) return false;
    std::sort(starts_, starts_ + count_, [this](std::size_t a, std::size_t b) {
      const wchar_t* first = units_ + a;
      const wchar_t* second = units_ + b;
      const int folded = CompareStringOrdinal(first, -1, second, -1, TRUE);
      return folded != CSTR_EQUAL ? folded == CSTR_LESS_THAN : std::wcscmp(first, second) < 0;
    });
    return true;
  }

  [[nodiscard]] std::size_t Count() const { return count_; }
  [[nodiscard]] std::wstring_view Name(std::size_t i) const { return units_ + starts_[i]; }

 private:
  bool Add(std::wstring_view name) {
    if (!Grow(units_, unitsRoom_, used_ + name.size() + 1) || !Grow(starts_, startsRoom_, count_ + 1))
      return false;
    starts_[count_++] = used_;
    std::wmemcpy(units_ + used_, name.data(), name.size());
    used_ += name.size();
    units_[used_++] = L'\0';
    return true;
  }

  template <typename T>
  static bool Grow(T*& block, std::size_t& room, std::size_t needed) {
    if (needed <= room) return true;
    const std::size_t grown = std::max(needed, 2 * room + 256);
    void* moved = std::realloc(block, grown * sizeof(T));
    if (moved == nullptr) return false;
    block = static_cast<T*>(moved);
    room = grown;
    return true;
  }

  wchar_t* units_ = nullptr;
  std::size_t unitsRoom_ = 0;
  std::size_t used_ = 0;
  std::size_t* starts_ = nullptr;
  std::size_t startsRoom_ = 0;
  std::size_t count_ = 0;
};

// The \\?\ form of the folder `folder` (as the argument spelt it, perhaps
// empty for the current one) in `matchPath`, ending in a separator; the
// units written, or 0 when it does not fit.
std::size_t LongFolder(std::wstring_view folder) {
  static wchar_t given[kLongPathUnits];
  if (folder.size() + 2 > kLongPathUnits) return 0;
  std::wmemcpy(given, folder.data(), folder.size());
  std::size_t end = folder.size();
  // "C:" alone is the current folder of drive C; "." that of the process.
  if (folder.empty() || folder.back() == L':') given[end++] = L'.';
  given[end] = L'\0';
  constexpr std::wstring_view kLong = L"\\\\?\\";
  constexpr std::wstring_view kLongUnc = L"\\\\?\\UNC\\";
  const DWORD room = static_cast<DWORD>(kLongPathUnits - kLongUnc.size() - MAX_PATH - 2);
  wchar_t* full = matchPath + kLongUnc.size();
  const DWORD length = GetFullPathNameW(given, room, full, nullptr);
  if (length == 0 || length >= room) return 0;
  const std::wstring_view resolved(full, length);
  if (resolved.starts_with(L"\\\\?\\") || resolved.starts_with(L"\\\\.\\")) {
    std::wmemmove(matchPath, full, length);
    end = length;
  } else if (resolved.starts_with(L"\\\\")) {
    // \\server\share: the prefix's last two characters stand for the two backslashes.
    std::wmemmove(matchPath + kLongUnc.size() - 2, full, length);
    std::wmemcpy(matchPath, kLongUnc.data(), kLongUnc.size() - 2);
    end = kLongUnc.size() - 2 + length;
  } else {
    std::wmemmove(matchPath + kLong.size(), full, length);
    std::wmemcpy(matchPath, kLong.data(), kLong.size());
    end = kLong.size() + length;
  }
  if (matchPath[end - 1] != L'\\') matchPath[end++] = L'\\';
  return end;
}

}  // namespace

namespace checker::platform {

std::size_t ArgumentCount() { return argumentCount > 1 ? static_cast<std::size_t>(argumentCount - 1) : 0; }

std::string_view Argument(std::size_t index) { return argumentViews[index]; }

bool IsOptionShaped(std::size_t index) {
  const std::string_view argument = argumentViews[index];
  return argument.size() >= 2 && argument[0] == '-';
}

bool TakeFiles(std::size_t index, std::string_view text, FileTaker& taker) {
  const wchar_t* argument = arguments[index + 1];
  const std::wstring_view given = argument;
  Matches matches;
  // No wildcard, no match, or a folder of more names than memory holds: the
  // name as given, refused with its reason.
  if (!HasWildcards(given) || !matches.Find(argument) || matches.Count() == 0)
    return taker.Take(File{.name = text, .input = argument}, 1);
  // The matches keep the folder the argument gave, spelt as it was, in
  // their names; their paths are the folder's \\?\ form and the name found.
  const std::size_t cut = given.find_last_of(L"\\/:");
  const std::wstring_view folder(given.data(), cut == std::wstring_view::npos ? 0 : cut + 1);
  const std::size_t folderEnd = LongFolder(folder);
  for (std::size_t i = 0; i < matches.Count(); ++i) {
    const std::wstring_view name = matches.Name(i);
    std::size_t shown = Utf8FromUtf16(Units(folder.data(), folder.size()), matchName).size();
    shown += Utf8FromUtf16(Units(name.data(), name.size()), std::span(matchName).subspan(shown)).size();
    // Past even the long form's limit, the path as the argument spells it,
    // refused with the system's reason.
    File file{.name = {matchName, shown}, .input = argument};
    if (folderEnd != 0 && folderEnd + name.size() < kLongPathUnits) {
      std::wmemcpy(matchPath + folderEnd, name.data(), name.size());
      matchPath[folderEnd + name.size()] = L'\0';
      file.input = matchPath;
    }
    if (!taker.Take(file, matches.Count())) return false;
  }
  return true;
}

tintwell::PaletteReader& StandardInput() { return standardInput; }

int Write(Stream stream, std::string_view bytes) {
  const HANDLE handle = HandleOf(stream);
  if (IsConsole(handle)) return static_cast<int>(consoleText[static_cast<int>(stream)].Write(handle, bytes));
  return static_cast<int>(WriteAll(handle, bytes));
}

bool Interactive(Stream stream) { return IsConsole(HandleOf(stream)); }

int CloseOutput() {
  const HANDLE handle = HandleOf(Stream::kOutput);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return 0;
  return CloseHandle(handle) != 0 ? 0 : static_cast<int>(GetLastError());
}

std::string_view LineEnd() { return "\r\n"; }

}  // namespace checker::platform

// The wide entry (linked with -municode): the arguments as the command line
// spelt them, which no ANSI code page may hold, each kept in UTF-8 for the run.
int wmain(int argc, wchar_t** argv) {
  arguments = argv;
  std::size_t used = 0;
  const std::size_t count = argc > 1 ? static_cast<std::size_t>(argc - 1) : 0;
  for (std::size_t i = 0; i < count && i < kMostArguments; ++i) {
    const std::wstring_view wide = argv[i + 1];
    const std::string_view text =
        checker::Utf8FromUtf16(Units(wide.data(), wide.size()), std::span(argumentText).subspan(used));
    argumentViews[i] = text;
    used += text.size();
  }
  argumentCount = static_cast<int>(std::min(count, kMostArguments)) + 1;
  return checker::RunChecker();
}
