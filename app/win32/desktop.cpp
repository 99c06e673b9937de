// The desktop folder as Windows names it, in the ANSI code page that the
// run's narrow paths use (UTF-8, by the manifest), and a look at what stands
// there, so a failure can say which folder is missing.
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <cwchar>

#include "platform.h"

namespace {

void DescribeFolder(Report& why, const char* folder) { why << "The desktop folder " << folder; }

// The narrow call's answer, copied to `out` when it has one and it fits.
bool AskNarrow(std::span<char> out) {
  char path[MAX_PATH];
  if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOP, FALSE)) return false;
  // In UTF-8 a path of fewer than MAX_PATH characters can take more bytes
  // than that: the call then fills the buffer, ends it with no terminator
  // and still reports success.
  const void* end = std::memchr(path, '\0', sizeof path);
  if (end == nullptr) return false;
  const auto length = static_cast<std::size_t>(static_cast<const char*>(end) - path);
  // It can also stop at the last whole character that fits and end the
  // path there, still reporting success. A path cut so lacks a character of
  // at most 4 bytes, so it leaves less than that to spare; only an answer
  // with more room left is surely the whole path.
  constexpr std::size_t kLongestCharacter = 4;
  if (length == 0 || length + 1 + kLongestCharacter > sizeof path || length >= out.size()) return false;
  std::memcpy(out.data(), path, length + 1);
  return true;
}

// The folder in UTF-16, for the calls that look at it.
bool Widen(const char* folder, wchar_t (&wide)[MAX_PATH]) {
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, folder, -1, wide, MAX_PATH) != 0;
}

bool Terminated(const wchar_t (&wide)[MAX_PATH]) { return std::wmemchr(wide, L'\0', MAX_PATH) != nullptr; }

// The wide call's answer, or the system's code for why there is none.
DWORD AskWide(wchar_t (&wide)[MAX_PATH]) {
  if (SHGetSpecialFolderPathW(nullptr, wide, CSIDL_DESKTOP, FALSE) && Terminated(wide) && wide[0] != L'\0')
    return 0;
  // Both calls name only a folder that exists. Asked not to check, Windows
  // names the folder it means, so the reason can say which one is missing.
  const HRESULT result =
      SHGetFolderPathW(nullptr, CSIDL_DESKTOP | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, wide);
  if (SUCCEEDED(result) && Terminated(wide) && wide[0] != L'\0') return 0;
  if (FAILED(result) && HRESULT_FACILITY(result) == FACILITY_WIN32) return HRESULT_CODE(result);
  return FAILED(result) ? static_cast<DWORD>(result) : static_cast<DWORD>(ERROR_PATH_NOT_FOUND);
}

// `wide` in the ANSI code page into `out`, exactly: a character the code
// page lacks would name another folder.
bool Narrow(const wchar_t (&wide)[MAX_PATH], std::span<char> out, Report& why) {
  // UTF-8 takes no default character and no best-fit flag, but refuses a
  // lone surrogate when asked to.
  const bool utf8 = GetACP() == CP_UTF8;
  BOOL lossy = FALSE;
  const int written =
      WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, wide, -1, out.data(),
                          static_cast<int>(out.size()), nullptr, utf8 ? nullptr : &lossy);
  if (written != 0 && !lossy) return true;
  const DWORD error = written == 0 ? GetLastError() : 0;
  // The folder as near as the code page can show it.
  char shown[3 * MAX_PATH];
  if (WideCharToMultiByte(CP_ACP, 0, wide, -1, shown, sizeof shown, nullptr, nullptr) == 0) shown[0] = '\0';
  DescribeFolder(why, shown);
  if (error == ERROR_INSUFFICIENT_BUFFER) {
    why << " has a longer path than the system allows.";
    return false;
  }
  why << " has a name that the system's code page cannot hold";
  if (error != 0) {
    why << ": ";
    AddSystemError(why, static_cast<int>(error));
  }
  why << ".";
  return false;
}

// True when a folder stands at `wide`; otherwise `why` says what is there.
bool CheckFolder(const wchar_t (&wide)[MAX_PATH], const char* folder, Report& why) {
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    DescribeFolder(why, folder);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      why << " does not exist.";
    } else {
      why << " cannot be reached: ";
      AddSystemError(why, static_cast<int>(error));
      why << ".";
    }
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DescribeFolder(why, folder);
    why << " is not a folder.";
    return false;
  }
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Drops the separators a drive's root ends in, "C:\" becoming "C:", since
// the run adds its own. Counted in UTF-16, where a '\' cannot be half of a
// double-byte character; each is one byte at the end of the narrow form.
void TrimSeparators(const wchar_t (&wide)[MAX_PATH], std::span<char> folder) {
  std::size_t wideLength = std::wcslen(wide);
  std::size_t length = std::strlen(folder.data());
  while (wideLength > 0 && IsSeparator(wide[wideLength - 1]) && length > 0 &&
         IsSeparator(folder[length - 1])) {
    --wideLength;
    --length;
  }
  folder[length] = '\0';
}

}  // namespace

bool FindDesktopFolder(std::span<char> folder, Report& why) {
  wchar_t wide[MAX_PATH];
  // The narrow call first, then the wide one where that has no answer or
  // cannot hold it.
  if (!AskNarrow(folder) || !Widen(folder.data(), wide)) {
    if (const DWORD error = AskWide(wide)) {
      why << "Windows names no desktop folder for this user: ";
      AddSystemError(why, static_cast<int>(error));
      why << ".";
      return false;
    }
    if (!Narrow(wide, folder, why)) return false;
  }
  if (!CheckFolder(wide, folder.data(), why)) return false;
  TrimSeparators(wide, folder);
  return true;
}
