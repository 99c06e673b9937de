// Runs a program as its debugger and writes each string the program passes
// to OutputDebugString to stdout, whole: Wine's trace of them, the one other
// place they show, stops after a few hundred characters, and a failed run's
// reason names a path that can be longer than that. Exits with the program's
// exit code, or 125 when it could not be run or followed.
// Usage: debug_output PROGRAM
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kCannotRun = 125;

// Writes the string the event points at, read from the program's memory.
bool WriteDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  // The length counts the terminator, in characters of the string's kind.
  const std::size_t unit = info.fUnicode ? sizeof(wchar_t) : 1;
  std::vector<char> text(static_cast<std::size_t>(info.nDebugStringLength) * unit);
  SIZE_T read = 0;
  if (!ReadProcessMemory(process, info.lpDebugStringData, text.data(), text.size(), &read) ||
      read != text.size()) {
    std::fprintf(stderr, "debug_output: cannot read a debug string: error %lu\n", GetLastError());
    return false;
  }
  std::string narrow;
  if (info.fUnicode) {
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int wideLength = static_cast<int>(text.size() / unit) - 1;
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, narrow.data(), length, nullptr, nullptr);
  } else {
    narrow.assign(text.data(), text.empty() ? 0 : text.size() - 1);
  }
  std::fwrite(narrow.data(), 1, narrow.size(), stdout);
  std::fflush(stdout);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: debug_output PROGRAM\n", stderr);
    return kCannotRun;
  }
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(argv[1], command.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                      nullptr, &startup, &child)) {
    std::fprintf(stderr, "debug_output: cannot start the program: error %lu\n", GetLastError());
    return kCannotRun;
  }
  CloseHandle(child.hThread);
  bool ok = true;
  bool firstBreakpoint = true;
  for (;;) {
    DEBUG_EVENT event;
    if (!WaitForDebugEvent(&event, INFINITE)) {
      std::fprintf(stderr, "debug_output: WaitForDebugEvent: error %lu\n", GetLastError());
      return kCannotRun;
    }
    DWORD status = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case OUTPUT_DEBUG_STRING_EVENT:
        ok = WriteDebugString(child.hProcess, event.u.DebugString) && ok;
        break;
      case EXCEPTION_DEBUG_EVENT:
        // The system stops a debugged program once at its start; every other
        // exception is the program's own to handle.
        if (firstBreakpoint && event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
          firstBreakpoint = false;
        } else {
          status = DBG_EXCEPTION_NOT_HANDLED;
        }
        break;
      case CREATE_PROCESS_DEBUG_EVENT:
        if (event.u.CreateProcessInfo.hFile != nullptr) CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile != nullptr) CloseHandle(event.u.LoadDll.hFile);
        break;
      case EXIT_PROCESS_DEBUG_EVENT: {
        const DWORD code = event.u.ExitProcess.dwExitCode;
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
        CloseHandle(child.hProcess);
        return ok ? static_cast<int>(code) : kCannotRun;
      }
      default:
        break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
  }
}
