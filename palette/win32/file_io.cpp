// rand_s is declared only when asked for before the C library's headers.
#define _CRT_RAND_S
#include <windows.h>
#include <stdlib.h>

#include "file_io.h"

namespace {

constexpr int kCreateAttempts = 100;
// How long a move waits for others to close the target before it gives up.
constexpr ULONGLONG kMoveWaitMs = 5000;

std::uint64_t RandomBits() {
  unsigned int high = 0;
  unsigned int low = 0;
  // rand_s draws from the system's generator; should it fail, CREATE_NEW still keeps the file ours.
  if (rand_s(&high) != 0 || rand_s(&low) != 0) {
    static LONG counter = 0;
    high = GetCurrentProcessId() ^ GetTickCount();
    low = static_cast<unsigned int>(InterlockedIncrement(&counter)) * 0x9E3779B9u;
  }
  return (std::uint64_t{high} << 32 | low) * 0xBF58476D1CE4E5B9u;
}

// Moves `from` over `to`. A reader that opened `to` without FILE_SHARE_DELETE
// blocks that for as long as it holds it, so the move is retried a while.
bool MoveOver(const char* from, const char* to) {
  const ULONGLONG deadline = GetTickCount64() + kMoveWaitMs;
  for (DWORD pause = 0;; pause = pause < 4 ? pause + 1 : pause) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
    // A folder or a read-only file there refuses the same way, and for good.
    const DWORD attributes = GetFileAttributesA(to);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
      return false;
    }
    if (GetTickCount64() >= deadline) return false;
    Sleep(pause);
  }
}

bool WriteAll(HANDLE file, ByteSpan bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes = bytes.subspan(written);
  }
  return true;
}

// A file this call created under a name of its own, removed again unless it
// was moved into place. Until it is closed it is removed through its handle,
// so nothing else that may have come to stand at its name is touched.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (file_ != INVALID_HANDLE_VALUE) {
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      SetFileInformationByHandle(file_, FileDispositionInfo, &disposition, sizeof disposition);
      CloseHandle(file_);
    } else if (closedUnplaced_) {
      DeleteFileA(path_.c_str());
    }
  }

  bool Create(const char* target) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      path_ = TemporaryNameBeside(target, "\\/:", RandomBits());
      // CREATE_NEW refuses any name already taken, a link included, dangling or not.
      file_ = CreateFileA(path_.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file_ != INVALID_HANDLE_VALUE) return true;
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
  }

  bool Write(ByteSpan bytes) { return WriteAll(file_, bytes); }

  // Flushed to the disk and closed before the move, so after a crash the
  // target holds either the old contents or all of the new.
  bool PlaceAt(const char* target) {
    if (!FlushFileBuffers(file_)) return false;
    const HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    closedUnplaced_ = true;
    if (!CloseHandle(file)) return false;
    // MoveFileExA reads names in the ANSI code page, as the shell does.
    if (!MoveOver(path_.c_str(), target)) return false;
    closedUnplaced_ = false;
    return true;
  }

 private:
  std::string path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool closedUnplaced_ = false;
};

}  // namespace

InputFile::InputFile(const char* path) {
  // Others may still replace or remove the file while it is read.
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION information{};
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !GetFileSizeEx(file, &size) ||
      size.QuadPart < 0) {
    CloseHandle(file);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  size_ = static_cast<std::uint64_t>(size.QuadPart);
}

InputFile::~InputFile() {
  if (IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool InputFile::ReadExactly(std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const DWORD chunk = buffer.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(buffer.size());
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer.data(), chunk, &got, nullptr) || got == 0)
      return false;
    buffer = buffer.subspan(got);
  }
  return true;
}

bool ReplaceFileContents(const char* path, std::span<const ByteSpan> parts) {
  if (path == nullptr || path[0] == '\0') return false;
  try {
    TemporaryFile file;
    if (!file.Create(path)) return false;
    for (const ByteSpan part : parts) {
      if (!file.Write(part)) return false;
    }
    return file.PlaceAt(path);
  } catch (...) {
    // Only the name's allocation throws; it fails like any other step.
    return false;
  }
}
