// The desktop folder as Windows names it, in the ANSI code page that the
// run's narrow paths use (UTF-8, by the manifest), held open, and where that
// fails, a look at what stands there.
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <cwchar>

#include "platform.h"

namespace {

bool Problem(DesktopFacts& facts, DesktopProblem problem, DWORD systemError = 0) {
  facts.problem = problem;
  facts.systemError = static_cast<int>(systemError);
  return false;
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

// `wide` in the ANSI code page into `facts.path`, exactly: a character the
// code page lacks would name another folder.
bool Narrow(const wchar_t (&wide)[MAX_PATH], DesktopFacts& facts) {
  // UTF-8 takes no default character and no best-fit flag, but refuses a
  // lone surrogate when asked to.
  const bool utf8 = GetACP() == CP_UTF8;
  BOOL lossy = FALSE;
  const int written =
      WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, wide, -1, facts.path,
                          sizeof facts.path, nullptr, utf8 ? nullptr : &lossy);
  if (written != 0 && !lossy) return true;
  const DWORD error = written == 0 ? GetLastError() : 0;
  // The folder as near as the code page can show it.
  if (WideCharToMultiByte(CP_ACP, 0, wide, -1, facts.path, sizeof facts.path, nullptr, nullptr) == 0)
    facts.path[0] = '\0';
  if (error == ERROR_INSUFFICIENT_BUFFER) return Problem(facts, DesktopProblem::kTooLong);
  return Problem(facts, DesktopProblem::kUnnameable, error);
}

// The narrow call's answer, in `out`, where it surely is the whole path:
// what the wide call names, character for character. In UTF-8 a path of
// fewer than MAX_PATH characters can take more bytes than that, and the
// narrow call may then cut it at a character and still end it with a
// terminator; in another code page a character it lacks may come back as a
// look-alike, naming another folder.
bool AskNarrow(const wchar_t (&wide)[MAX_PATH], char (&out)[kPathCapacity]) {
  char narrow[MAX_PATH];
  if (!SHGetSpecialFolderPathA(nullptr, narrow, CSIDL_DESKTOP, FALSE)) return false;
  if (std::memchr(narrow, '\0', sizeof narrow) == nullptr) return false;
  wchar_t widened[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow, -1, widened, MAX_PATH) == 0) return false;
  if (std::wcscmp(widened, wide) != 0) return false;
  std::memcpy(out, narrow, std::strlen(narrow) + 1);
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Drops the separators a drive's root ends in, "C:\" becoming "C:", since
// the run adds its own. Counted in UTF-16, where a '\' cannot be half of a
// double-byte character; each is one byte at the end of the narrow form.
void TrimSeparators(const wchar_t (&wide)[MAX_PATH], char* folder) {
  std::size_t wideLength = std::wcslen(wide);
  std::size_t length = std::strlen(folder);
  while (wideLength > 0 && IsSeparator(wide[wideLength - 1]) && length > 0 &&
         IsSeparator(folder[length - 1])) {
    --wideLength;
    --length;
  }
  folder[length] = '\0';
}

}  // namespace

bool FindDesktopFolder(DesktopFacts& facts, tintwell::PaletteFolder& folder) {
  facts.problem = DesktopProblem::kNone;
  facts.systemError = 0;
  facts.path[0] = '\0';
  facts.namedBy[0] = '\0';
  wchar_t wide[MAX_PATH];
  if (const DWORD error = AskWide(wide)) return Problem(facts, DesktopProblem::kNotNamed, error);
  if (!AskNarrow(wide, facts.path) && !Narrow(wide, facts)) return false;
  TrimSeparators(wide, facts.path);
  const auto error = static_cast<DWORD>(folder.Open(facts.path));
  if (error == 0) return true;
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    return Problem(facts, DesktopProblem::kMissing);
  if (error == ERROR_DIRECTORY) return Problem(facts, DesktopProblem::kNotAFolder);
  return Problem(facts, DesktopProblem::kUnreachable, error);
}
