// The checker on Windows: * and ? in a name expanded, as the shell leaves
// that to programs here, and each match opened in the \\?\ form, so that a
// name ending in a dot or a blank is the file found and not another; the
// match's name written in UTF-8. The arguments in UTF-16, standard input,
// output and error are the console seam's (cli/).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <span>
#include <string_view>

#include <tintwell/palette.h>

#include "console.h"
#include "tintwell_check.h"
#include "utf16.h"
#include "win32/handles.h"

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

// Whether `text` begins with `prefix`: starts_with without the substr it is
// written with, whose throw an unoptimised build keeps.
bool Begins(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && std::wstring_view(text.data(), prefix.size()) == prefix;
}

// The command line holds 32767 UTF-16 units at most.
constexpr std::size_t kCommandLineUnits = 32768;

// The path of a match: the \\?\ form of its folder and its name, and the
// name as the user would write it, the argument's folder and the match.
constexpr std::size_t kLongPathUnits = 32768;
wchar_t matchPath[kLongPathUnits];
char matchName[cli::Utf8Room(kCommandLineUnits + MAX_PATH)];

std::u16string_view Units(const wchar_t* text, std::size_t size) {
  return {reinterpret_cast<const char16_t*>(text), size};
}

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
  if (Begins(resolved, L"\\\\?\\") || Begins(resolved, L"\\\\.\\")) {
    std::wmemmove(matchPath, full, length);
    end = length;
  } else if (Begins(resolved, L"\\\\")) {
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

bool TakeFiles(std::size_t index, std::string_view text, FileTaker& taker) {
  const wchar_t* argument = cli::WideArgument(index);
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
    std::size_t shown = cli::Utf8FromUtf16(Units(folder.data(), folder.size()), matchName).size();
    shown += cli::Utf8FromUtf16(Units(name.data(), name.size()), std::span(matchName).subspan(shown)).size();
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

}  // namespace checker::platform

// The wide entry (linked with -municode): the arguments as the command line
// spelt them, which no ANSI code page may hold.
int wmain(int argc, wchar_t** argv) {
  cli::KeepArguments(argc, argv);
  return checker::RunChecker();
}
