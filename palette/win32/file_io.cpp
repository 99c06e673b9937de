// rand_s is declared only when asked for before the C library's headers.
#define _CRT_RAND_S
#include <windows.h>
#include <stdlib.h>

#include <array>
#include <cwchar>
#include <string_view>

#include "file_io.h"
#include "palette_file.h"

namespace tintwell {
namespace {

constexpr int kCreateAttempts = 100;
// The temporary file is hidden while it exists, as a leading dot hides
// nothing on Windows, and marked temporary, so the system may keep it in
// memory rather than hurry it to the disk before the flush.
constexpr DWORD kTemporaryAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;
// How long a move waits for others to close the target before it gives up.
constexpr ULONGLONG kMoveWaitMs = 5000;

// The longest path the W calls take in the \\?\ form, with its terminator.
constexpr std::size_t kLongPathCapacity = 32768;

// Windows' own code for an operation that a folder does not support, the
// counterpart of EISDIR; the MinGW headers lack its name.
constexpr DWORD kFolderNotSupported = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// A path as the W calls take it. An absolute one is resolved and given the
// \\?\ form, which lifts MAX_PATH: the temporary name is 10 characters
// longer than the target's, and a file whose own path fits must not fail for
// it. A relative one is left as it is, to be read against the current folder.
class WidePath {
 public:
  WidePath() { text_[0] = L'\0'; }
  WidePath(const WidePath&) = delete;
  WidePath& operator=(const WidePath&) = delete;

  // 0, or why `path`, in the ANSI code page, names no file.
  DWORD FromAnsi(const char* path) {
    // The characters first: in a double-byte code page a '\' byte can be half
    // of one, so the path's parts are told apart only in UTF-16.
    std::array<wchar_t, kLongPathCapacity> given;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, given.data(),
                            static_cast<int>(given.size())) == 0) {
      const DWORD error = GetLastError();
      return error == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : error;
    }
    return FromWide(given.data());
  }

  // 0, or why no temporary name drawn from `random` fits beside the file
  // `target` names. The name is made in UTF-8, where TemporaryName can cut
  // it at a whole character, and given back its folder in UTF-16.
  DWORD BesideAsTemporary(const WidePath& target, std::uint64_t random) {
    const std::wstring_view whole(target.text_.data());
    const std::size_t split = whole.find_last_of(L"\\/:");
    const std::size_t nameStart = split == std::wstring_view::npos ? 0 : split + 1;
    // A name is at most 255 UTF-16 units, 3 bytes each in UTF-8.
    char name[3 * kLongestFileName + 1];
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, whole.data() + nameStart, static_cast<int>(whole.size() - nameStart),
                            name, sizeof name, nullptr, nullptr);
    if (length == 0 && whole.size() > nameStart) return GetLastError();
    char temporary[kLongestFileName + 1];
    TemporaryName(std::string_view(name, static_cast<std::size_t>(length)), random, temporary);
    std::wmemcpy(text_.data(), whole.data(), nameStart);
    const int added =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, temporary, -1, text_.data() + nameStart,
                            static_cast<int>(text_.size() - nameStart));
    if (added == 0) {
      const DWORD error = GetLastError();
      return error == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : error;
    }
    return 0;
  }

  // 0, or why the file `name` (a name without folders, in the ANSI code
  // page) in the folder held open by `folder` cannot be named. The folder's
  // path comes from its handle, so it is the very folder held.
  DWORD FromFolder(HANDLE folder, const char* name) {
    if (name == nullptr || name[0] == '\0') return ERROR_PATH_NOT_FOUND;
    const DWORD length = GetFinalPathNameByHandleW(folder, text_.data(), static_cast<DWORD>(text_.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return GetLastError();
    if (length >= text_.size() - 1) return ERROR_FILENAME_EXCED_RANGE;
    std::size_t end = length;
    if (!IsSeparator(text_[end - 1])) text_[end++] = L'\\';
    const int added = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, text_.data() + end,
                                          static_cast<int>(text_.size() - end));
    if (added == 0) {
      const DWORD error = GetLastError();
      return error == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : error;
    }
    // A name must stay in the folder: no separators, no "." or "..".
    const std::wstring_view added_name(text_.data() + end);
    if (added_name.find_first_of(L"\\/:") != std::wstring_view::npos) return ERROR_INVALID_NAME;
    if (added_name == L"." || added_name == L"..") return ERROR_INVALID_NAME;
    return 0;
  }

  // 0, or why the UTF-16 path `given` names no file.
  DWORD FromUtf16(const wchar_t* given) { return FromWide(given); }

  [[nodiscard]] const wchar_t* c_str() const { return text_.data(); }

  // Whether it ends in a separator, and so can only name a folder.
  [[nodiscard]] bool NamesFolder() const {
    const std::size_t length = std::wcslen(text_.data());
    return length != 0 && IsSeparator(text_[length - 1]);
  }

 private:
  DWORD FromWide(const wchar_t* given) {
    constexpr std::wstring_view kLong = L"\\\\?\\";
    constexpr std::wstring_view kLongUnc = L"\\\\?\\UNC\\";
    const bool drive = IsAsciiLetter(given[0]) && given[1] == L':' && IsSeparator(given[2]);
    const bool twoSeparators = IsSeparator(given[0]) && IsSeparator(given[1]);
    // \\?\ and \\.\ paths already go to the system as they are written.
    const bool device = twoSeparators && (given[2] == L'?' || given[2] == L'.') && IsSeparator(given[3]);
    const bool unc = twoSeparators && !device;
    if (!drive && !unc) {
      const std::size_t length = std::wcslen(given);
      if (length >= text_.size()) return ERROR_FILENAME_EXCED_RANGE;
      std::wmemcpy(text_.data(), given, length + 1);
      return 0;
    }
    // The \\?\ form takes every name literally, so the path is resolved
    // first as Windows would resolve it without: '/' becomes '\', "." and ".."
    // go, doubled separators become one. For "\\server\share" the prefix's
    // last two characters then take the place of the two leading backslashes,
    // giving "\\?\UNC\server\share".
    const std::size_t offset = drive ? kLong.size() : kLongUnc.size() - 2;
    const DWORD room = static_cast<DWORD>(text_.size() - offset);
    const DWORD length = GetFullPathNameW(given, room, text_.data() + offset, nullptr);
    if (length == 0) return GetLastError();
    if (length >= room) return ERROR_FILENAME_EXCED_RANGE;
    if (unc && !(text_[offset] == L'\\' && text_[offset + 1] == L'\\')) return ERROR_BAD_PATHNAME;
    const std::wstring_view prefix = drive ? kLong : kLongUnc;
    std::wmemcpy(text_.data(), prefix.data(), prefix.size());
    return 0;
  }

  std::array<wchar_t, kLongPathCapacity> text_;  // NOLINT(cppcoreguidelines-pro-type-member-init)
};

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

// Moves `from` over `to`; 0, or why not. A reader that opened `to` without
// FILE_SHARE_DELETE blocks that for as long as it holds it, so the move is
// retried a while.
DWORD MoveOver(const wchar_t* from, const wchar_t* to) {
  const ULONGLONG deadline = GetTickCount64() + kMoveWaitMs;
  for (DWORD pause = 0;; pause = pause < 4 ? pause + 1 : pause) {
    if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return error;
    // A folder or a read-only file there refuses the same way, and for good.
    const DWORD attributes = GetFileAttributesW(to);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
      return error;
    }
    if (GetTickCount64() >= deadline) return error;
    Sleep(pause);
  }
}

// 0, or why not every byte was written.
DWORD WriteAll(HANDLE file, ByteSpan bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return GetLastError();
    // A write of nothing would never end; it means no room left.
    if (written == 0) return ERROR_DISK_FULL;
    bytes = bytes.subspan(written);
  }
  return 0;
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
      DeleteFileW(path_.c_str());
    }
  }

  // 0, or why no file could be made beside `target`.
  DWORD Create(const WidePath& target) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      if (const DWORD error = path_.BesideAsTemporary(target, RandomBits())) return error;
      // CREATE_NEW refuses any name already taken, a link included, dangling or not.
      file_ = CreateFileW(path_.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, kTemporaryAttributes,
                          nullptr);
      if (file_ != INVALID_HANDLE_VALUE) return 0;
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
    }
    return ERROR_FILE_EXISTS;
  }

  [[nodiscard]] DWORD Write(ByteSpan bytes) const { return WriteAll(file_, bytes); }

  // Flushed to the disk and closed before the move, so after a crash the
  // target holds either the old contents or all of the new. It stays hidden
  // through the flush, the one slow step, so a run ended there leaves nothing
  // in sight; it turns ordinary only just before the move, as the placed file
  // must be. That goes through the handle, not the name: a link among the
  // path's folders could by now lead to another file.
  DWORD PlaceAt(const WidePath& target) {
    if (!FlushFileBuffers(file_)) return GetLastError();
    FILE_BASIC_INFO basic{};
    // Times of 0 are left as they are; FILE_ATTRIBUTE_NORMAL clears every other attribute.
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(file_, FileBasicInfo, &basic, sizeof basic)) return GetLastError();
    const HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    closedUnplaced_ = true;
    if (!CloseHandle(file)) return GetLastError();
    if (const DWORD error = MoveOver(path_.c_str(), target.c_str())) return error;
    closedUnplaced_ = false;
    return 0;
  }

 private:
  WidePath path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool closedUnplaced_ = false;
};

// Opens the file at `wide` for reading; 0 as the handle where it cannot be.
void OpenForReading(const WidePath& wide, std::intptr_t& handle, std::uint64_t& size, int& openError) {
  // Others may still replace or remove the file while it is read.
  const HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A folder is refused as "access denied", like a file the user may not
    // read; its own code tells the two apart.
    const DWORD attributes = error == ERROR_ACCESS_DENIED ? GetFileAttributesW(wide.c_str()) : 0;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      error = kFolderNotSupported;
    openError = static_cast<int>(error);
    return;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  LARGE_INTEGER length{};
  // A pipe, a console or a device opens, yet is no file; the system has no
  // code for that, so it is 0.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !GetFileSizeEx(file, &length) ||
      length.QuadPart < 0) {
    openError = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kFolderNotSupported : 0;
    CloseHandle(file);
    return;
  }
  handle = reinterpret_cast<std::intptr_t>(file);
  size = static_cast<std::uint64_t>(length.QuadPart);
}

}  // namespace

InputFile::InputFile(const char* path) { Open(kClosed, path); }

InputFile::InputFile(const PaletteFolder& folder, const char* name) { Open(folder.Handle(), name); }

InputFile::InputFile(const wchar_t* path) {
  WidePath wide;
  if (const DWORD error = path == nullptr ? ERROR_PATH_NOT_FOUND : wide.FromUtf16(path)) {
    openError_ = static_cast<int>(error);
    return;
  }
  OpenForReading(wide, handle_, size_, openError_);
}

void InputFile::Open(std::intptr_t folder, const char* path) {
  WidePath wide;
  const DWORD error =
      folder == kClosed ? wide.FromAnsi(path) : wide.FromFolder(reinterpret_cast<HANDLE>(folder), path);
  if (error != 0) {
    openError_ = static_cast<int>(error);
    return;
  }
  OpenForReading(wide, handle_, size_, openError_);
}

InputFile::~InputFile() {
  if (IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::size_t InputFile::Read(std::span<std::uint8_t> buffer, int& error) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::size_t left = buffer.size() - filled;
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer.data() + filled, chunk, &got, nullptr)) {
      error = static_cast<int>(GetLastError());
      break;
    }
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

// Flattened: the file's opening, reads and closing are inline in the load.
[[gnu::flatten]] bool CheckInputFile(const char* path, PaletteStatus& status, PaletteFacts& facts) noexcept {
  return CheckFile(InputFile(path), status, facts);
}

PaletteFolder::~PaletteFolder() {
  if (IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

int PaletteFolder::Open(const char* path) noexcept {
  if (IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kClosed;
  if (path == nullptr || path[0] == '\0') return ERROR_PATH_NOT_FOUND;
  WidePath wide;
  if (const DWORD error = wide.FromAnsi(path)) return static_cast<int>(error);
  // Without FILE_SHARE_DELETE, nobody can move or remove the folder while it is held.
  const HANDLE folder =
      CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(folder, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(folder);
    return ERROR_DIRECTORY;
  }
  handle_ = reinterpret_cast<std::intptr_t>(folder);
  return 0;
}

namespace {

// 0, or the code of the step that failed to replace `target` with `contents`.
int ReplaceAt(const WidePath& target, FileContents& contents) {
  if (target.NamesFolder()) return static_cast<int>(kFolderNotSupported);
  TemporaryFile file;
  if (const DWORD error = file.Create(target)) return static_cast<int>(error);
  for (ByteSpan part = contents.Next(); !part.empty(); part = contents.Next()) {
    if (const DWORD error = file.Write(part)) return static_cast<int>(error);
  }
  return static_cast<int>(file.PlaceAt(target));
}

}  // namespace

int ReplaceFileContents(const char* path, FileContents& contents) noexcept {
  if (path == nullptr || path[0] == '\0') return ERROR_PATH_NOT_FOUND;
  WidePath target;
  if (const DWORD error = target.FromAnsi(path)) return static_cast<int>(error);
  return ReplaceAt(target, contents);
}

int ReplaceFileContents(const PaletteFolder& folder, const char* name, FileContents& contents) noexcept {
  if (!folder.IsOpen()) return ERROR_INVALID_HANDLE;
  WidePath target;
  if (const DWORD error = target.FromFolder(reinterpret_cast<HANDLE>(folder.Handle()), name))
    return static_cast<int>(error);
  return ReplaceAt(target, contents);
}

}  // namespace tintwell
