// Runs the exe again and again and ends each run with TerminateProcess at a
// random moment while it writes, as a crash or Task Manager would: none of
// the exe's own cleanup runs. After each run it looks at the desktop. The two
// files there must be ordinary and whole. Any other name is a temporary file
// the run left; it is removed once judged, so every run is judged alone.
//
// A temporary file is hidden from the moment it is made until it is whole
// and flushed, then made ordinary just before its move. So a leftover must be
// hidden (and temporary, where the file system keeps that mark), or else
// already whole, killed in that last moment. Wine alone adds one more case:
// it makes the file first and marks it a moment later, so an empty leftover
// without the mark is a kill inside the create call.
//
// Exits 0 when every run held to that and at least one run left a hidden
// file, so the check was made. Usage: kill_runs EXE DESKTOP RUNS [SEED]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// The exit code of a run this program ended, told apart from the exe's own 0.
constexpr UINT kKilledCode = 0x4B494C4C;
constexpr DWORD kRunTimeoutMs = 60000;
constexpr int kTimedRuns = 3;
constexpr DWORD kTemporaryMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;
// All an ordinary file may carry.
constexpr DWORD kOrdinary = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;
const wchar_t* const kFinalNames[] = {L"newpal.pal", L"result.txt"};

using Bytes = std::vector<char>;

LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency);
}

// Waits until `delay` ms after `from`: sleeps most of it, then spins, as a
// sleep ends only on the system's tick and a file lives for less than one.
void WaitUntil(LARGE_INTEGER from, double delay) {
  for (;;) {
    const double left = delay - Milliseconds(from, Now());
    if (left <= 0) return;
    if (left > 3) Sleep(static_cast<DWORD>(left) - 2);
  }
}

std::string Narrow(const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(), length, nullptr, nullptr);
  narrow.pop_back();
  return narrow;
}

std::string Describe(DWORD attributes) {
  static const struct {
    DWORD bit;
    const char* word;
  } kWords[] = {{FILE_ATTRIBUTE_READONLY, "read-only"}, {FILE_ATTRIBUTE_HIDDEN, "hidden"},
                {FILE_ATTRIBUTE_SYSTEM, "system"},      {FILE_ATTRIBUTE_DIRECTORY, "folder"},
                {FILE_ATTRIBUTE_ARCHIVE, "archive"},    {FILE_ATTRIBUTE_NORMAL, "normal"},
                {FILE_ATTRIBUTE_TEMPORARY, "temporary"}};
  std::string words;
  for (const auto& [bit, word] : kWords) {
    if ((attributes & bit) != 0) words += std::string(words.empty() ? "" : " ") + word;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(attributes));
  return words.empty() ? hex : words + " (" + hex + ")";
}

// A killed run's handles close with its process, yet perhaps a moment after
// the process reads as ended; a file it still holds refuses to be shared.
template <typename Call>
bool RetryWhileShared(Call call) {
  const ULONGLONG deadline = GetTickCount64() + 5000;
  while (!call()) {
    if (GetLastError() != ERROR_SHARING_VIOLATION || GetTickCount64() >= deadline) return false;
    Sleep(10);
  }
  return true;
}

std::optional<Bytes> ReadWhole(const std::wstring& path) {
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!RetryWhileShared([&] {
        file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
        return file != INVALID_HANDLE_VALUE;
      }))
    return std::nullopt;
  Bytes bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got != 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  CloseHandle(file);
  return bytes;
}

struct Entry {
  std::wstring name;
  DWORD attributes;
  ULONGLONG size;
};

// The folder's entries with the attributes its listing gives, which is what
// a folder view goes by.
std::vector<Entry> List(const std::wstring& folder) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back(
        {name, found.dwFileAttributes, ULONGLONG{found.nFileSizeHigh} << 32 | found.nFileSizeLow});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

// Which of the temporary marks a file in `folder` keeps: Wine, for one, keeps
// hidden and drops temporary, and a mark that is dropped cannot be looked
// for. Also whether the system hides a dotted name by itself, as Wine does
// unless told not to: then a hidden leftover proves nothing.
DWORD KeptMarks(const std::wstring& folder, bool& dotHides) {
  const std::wstring marked = folder + L"\\kill-runs-probe";
  const std::wstring dotted = folder + L"\\.kill-runs-probe";
  DWORD kept = 0;
  HANDLE file = CreateFileW(marked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, kTemporaryMarks, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    const DWORD attributes = GetFileAttributesW(marked.c_str());
    kept = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & kTemporaryMarks;
    DeleteFileW(marked.c_str());
  }
  dotHides = true;
  file = CreateFileW(dotted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    const DWORD attributes = GetFileAttributesW(dotted.c_str());
    dotHides = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    DeleteFileW(dotted.c_str());
  }
  return kept;
}

struct Run {
  bool ended = false;  // within the timeout
  DWORD exitCode = 0;
  double firstName = -1;  // ms from the start to the first name made on the desktop, or -1
  double lastName = -1;   // ms from the start to the last name made or moved there
};

// Starts the exe and, `delay` ms after its first name appears on the desktop,
// ends it; with a negative `delay` lets it run to its end. Kills are timed
// from that name rather than from the start, as Wine takes a varying hundred
// ms or so to start a process and the files live for a few ms of that.
Run RunExe(const std::wstring& exe, const std::wstring& desktop, double delay) {
  Run run;
  const HANDLE change = FindFirstChangeNotificationW(desktop.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  if (change == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot watch %s: error %lu\n", Narrow(desktop).c_str(), GetLastError());
    return run;
  }
  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  LARGE_INTEGER start = Now();
  // Wine now and then fails to start a process at all, before any of the
  // exe runs (its shared user data cannot be mapped); such a start is tried
  // again, twice at most, as the harness does for its own runs.
  bool started = false;
  for (int attempt = 1; attempt <= 3 && !started; ++attempt) {
    start = Now();
    started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process) != 0;
    if (!started)
      std::fprintf(stderr, "attempt %d: cannot start %s: error %lu\n", attempt, Narrow(exe).c_str(),
                   GetLastError());
  }
  if (!started) {
    FindCloseChangeNotification(change);
    return run;
  }
  CloseHandle(process.hThread);
  const HANDLE events[] = {process.hProcess, change};
  const ULONGLONG deadline = GetTickCount64() + kRunTimeoutMs;
  const auto left = [deadline] {
    const ULONGLONG now = GetTickCount64();
    return now < deadline ? static_cast<DWORD>(deadline - now) : DWORD{0};
  };
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(2, events, FALSE, left());
    if (woke != WAIT_OBJECT_0 + 1) break;
    const LARGE_INTEGER seen = Now();
    run.lastName = Milliseconds(start, seen);
    if (run.firstName < 0) {
      run.firstName = run.lastName;
      if (delay >= 0) {
        WaitUntil(seen, delay);
        TerminateProcess(process.hProcess, kKilledCode);
        break;
      }
    }
    FindNextChangeNotification(change);
  }
  FindCloseChangeNotification(change);
  run.ended = WaitForSingleObject(process.hProcess, left()) == WAIT_OBJECT_0;
  if (!run.ended) {
    std::fprintf(stderr, "the exe still runs after %lu ms\n", kRunTimeoutMs);
    TerminateProcess(process.hProcess, kKilledCode);
    WaitForSingleObject(process.hProcess, kRunTimeoutMs);
  }
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hProcess);
  return run;
}

// What a leftover is, by the rules above.
enum class Kind { kHidden, kWhole, kEmptyUnmarked, kWrong };

struct Tally {
  int runs = 0, killed = 0, finished = 0, leavingRuns = 0, left = 0, hidden = 0, whole = 0, empty = 0;
  int failures = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: kill_runs EXE DESKTOP RUNS [SEED]\n");
    return 2;
  }
  const std::wstring exe = argv[1];
  const std::wstring desktop = argv[2];
  const int runs = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
  const unsigned long long seed = argc == 5 ? std::wcstoull(argv[4], nullptr, 10) : GetTickCount64();
  std::printf("seed %llu\n", seed);
  std::mt19937_64 random(seed);
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;

  bool dotHides = true;
  const DWORD kept = KeptMarks(desktop, dotHides);
  std::printf("marks a file on the desktop keeps: %s\n", Describe(kept).c_str());
  if ((kept & FILE_ATTRIBUTE_HIDDEN) == 0 || dotHides) {
    std::fprintf(stderr, "FAIL: %s, so a hidden file cannot be told from another\n",
                 dotHides ? "the system hides a dotted name by itself (Wine without ShowDotFiles)"
                          : "the system keeps no hidden mark");
    return 1;
  }

  // Runs left alone: the span from their first name to their last, over
  // which the kills are spread, and the files a whole leftover must match.
  double span = 0;
  for (int i = 0; i < kTimedRuns; ++i) {
    const Run run = RunExe(exe, desktop, -1);
    if (!run.ended || run.exitCode != 0 || run.firstName < 0) {
      std::fprintf(stderr, "FAIL: a run left alone ended with %lu%s\n", run.exitCode,
                   run.firstName < 0 ? ", and no name appeared on the desktop" : "");
      return 1;
    }
    std::printf("a run left alone: its first name after %.1f ms, its last after %.1f ms\n", run.firstName,
                run.lastName);
    span = run.lastName - run.firstName > span ? run.lastName - run.firstName : span;
  }
  // A little past the longest, so the last move's end is inside too.
  span *= 1.25;
  std::printf("each kill falls at random up to %.1f ms after the run's first name\n", span);
  std::uniform_real_distribution<double> delays(0, span);
  std::optional<Bytes> finals[2];
  for (int f = 0; f < 2; ++f) {
    finals[f] = ReadWhole(desktop + L"\\" + kFinalNames[f]);
    if (!finals[f] || finals[f]->empty()) {
      std::fprintf(stderr, "FAIL: the runs left alone wrote no %s\n", Narrow(kFinalNames[f]).c_str());
      return 1;
    }
  }

  Tally tally;
  auto failure = [&tally](const std::string& what) {
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    ++tally.failures;
  };
  for (int i = 1; i <= runs; ++i) {
    const double delay = delays(random);
    const Run run = RunExe(exe, desktop, delay);
    if (!run.ended) return 1;
    ++tally.runs;
    if (run.exitCode == kKilledCode) {
      ++tally.killed;
    } else if (run.exitCode == 0) {
      ++tally.finished;
    } else {
      failure("run " + std::to_string(i) + " ended with " + std::to_string(run.exitCode));
    }
    bool leftOne = false;
    for (const Entry& entry : List(desktop)) {
      const std::string name = Narrow(entry.name);
      const std::wstring path = desktop + L"\\" + entry.name;
      int target = -1;
      for (int f = 0; f < 2; ++f) {
        if (entry.name == kFinalNames[f]) target = f;
      }
      if (target >= 0) {
        if ((entry.attributes & ~kOrdinary) != 0)
          failure("after run " + std::to_string(i) + " " + name + " is " + Describe(entry.attributes));
        if (ReadWhole(path) != finals[target])
          failure("after run " + std::to_string(i) + " " + name + " is not whole");
        continue;
      }
      leftOne = true;
      ++tally.left;
      for (int f = 0; f < 2; ++f) {
        if (entry.name.rfind(L"." + std::wstring(kFinalNames[f]) + L".", 0) == 0) target = f;
      }
      Kind kind = Kind::kWrong;
      if (target >= 0 && (entry.attributes & kept) == kept) {
        kind = Kind::kHidden;
      } else if (target >= 0 && (entry.attributes & kTemporaryMarks) == 0) {
        if (ReadWhole(path) == finals[target]) {
          kind = Kind::kWhole;
        } else if (wine && entry.size == 0) {
          kind = Kind::kEmptyUnmarked;
        }
      }
      static const char* const kKinds[] = {"hidden", "visible, whole", "visible, empty", "wrong"};
      std::printf("run %d, killed %.2f ms after its first name, left %s: %s, %llu bytes: %s\n", i, delay,
                  name.c_str(), Describe(entry.attributes).c_str(), entry.size,
                  kKinds[static_cast<int>(kind)]);
      switch (kind) {
        case Kind::kHidden:
          ++tally.hidden;
          break;
        case Kind::kWhole:
          ++tally.whole;
          break;
        case Kind::kEmptyUnmarked:
          ++tally.empty;
          break;
        case Kind::kWrong:
          failure(name + " is neither " + Describe(kept) + " nor, visible, whole" +
                  (wine ? " or empty" : ""));
          break;
      }
      if (!RetryWhileShared([&] { return DeleteFileW(path.c_str()) != 0; })) {
        std::fprintf(stderr, "FAIL: cannot remove %s: error %lu\n", name.c_str(), GetLastError());
        return 1;
      }
    }
    tally.leavingRuns += leftOne ? 1 : 0;
  }
  std::printf(
      "runs: %d; killed: %d; ended before the kill: %d; left a temporary file: %d\n"
      "leftovers: %d; %s: %d; visible and whole: %d; visible and empty: %d; wrong: %d\n",
      tally.runs, tally.killed, tally.finished, tally.leavingRuns, tally.left, Describe(kept).c_str(),
      tally.hidden, tally.whole, tally.empty, tally.left - tally.hidden - tally.whole - tally.empty);
  if (tally.hidden == 0) failure("no run left a hidden temporary file, so none was checked while written");
  return tally.failures == 0 ? 0 : 1;
}
