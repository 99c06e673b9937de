// rand_s is declared only when asked for before the C library's headers.
#define _CRT_RAND_S
#include <windows.h>
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cwchar>
#include <string_view>

#include "file_io.h"
#include "input_file_checks.h"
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

// Files are made, opened and renamed by their names in a folder held open,
// never by a path: a path is only as good as the system's way back from a
// handle to a name, and Windows' path rules (a folder name's trailing dot or
// space dropped, say) or a folder above renamed meanwhile make it name
// another folder, or none. Only the native calls take a folder handle with a
// name, so they come from ntdll, as its documentation (the driver kit's
// NtCreateFile, NtSetInformationFile, FILE_RENAME_INFORMATION) gives them.
using NtStatus = LONG;

struct NtName {
  USHORT bytes;
  USHORT room;
  const wchar_t* text;
};

struct NtObject {
  ULONG size;
  HANDLE folder;
  const NtName* name;
  ULONG attributes;
  void* security;
  void* quality;
};

// The union of a status and a pointer the documentation gives, as its
// status: it lies in the first bytes, where the pointer's low half would.
struct NtIoStatus {
  NtStatus status;
  ULONG_PTR information;
};
static_assert(sizeof(NtIoStatus) == 2 * sizeof(void*), "the documented layout of IO_STATUS_BLOCK");

// FILE_RENAME_INFORMATION with room for the longest name.
struct NtRename {
  BOOLEAN replace;
  HANDLE folder;
  ULONG nameBytes;
  wchar_t name[kLongestFileName + 1];
};
static_assert(offsetof(NtRename, name) == (sizeof(void*) == 8 ? 20 : 12),
              "the documented layout of FILE_RENAME_INFORMATION");

using NtCreateFileCall = NtStatus(WINAPI*)(HANDLE*, ACCESS_MASK, const NtObject*, NtIoStatus*, LARGE_INTEGER*,
                                           ULONG, ULONG, ULONG, ULONG, void*, ULONG);
using NtSetInformationFileCall = NtStatus(WINAPI*)(HANDLE, NtIoStatus*, void*, ULONG, int);

// FILE_NETWORK_OPEN_INFORMATION, of which only the attributes are read.
struct NtFileFacts {
  LARGE_INTEGER created;
  LARGE_INTEGER accessed;
  LARGE_INTEGER written;
  LARGE_INTEGER changed;
  LARGE_INTEGER allocated;
  LARGE_INTEGER size;
  ULONG attributes;
};
using NtQueryFullAttributesFileCall = NtStatus(WINAPI*)(const NtObject*, NtFileFacts*);
using RtlNtStatusToDosErrorCall = ULONG(WINAPI*)(NtStatus);

constexpr ULONG kCaseInsensitive = 0x40;  // OBJ_CASE_INSENSITIVE, as the W calls ask
constexpr ULONG kOpen = 1;                // FILE_OPEN
constexpr ULONG kCreate = 2;              // FILE_CREATE: refuses any name taken, a link too
constexpr ULONG kSynchronous = 0x20;      // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kNotAFolder = 0x40;       // FILE_NON_DIRECTORY_FILE
constexpr int kRenameClass = 10;          // FileRenameInformation
constexpr NtStatus kIsAFolder = static_cast<NtStatus>(0xC00000BA);  // STATUS_FILE_IS_A_DIRECTORY

// One of ntdll's exports; looked up at each use, which costs little beside
// the call, and leaves the import table as it is.
template <typename Call>
Call Native(const char* name) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  // Through the one function type GCC lets any other stand for.
  return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name)));
}

DWORD ErrorOf(NtStatus status) {
  const auto toError = Native<RtlNtStatusToDosErrorCall>("RtlNtStatusToDosError");
  return toError == nullptr ? ERROR_PROC_NOT_FOUND : toError(status);
}

// A file's name in a folder, in UTF-16, at most the longest a name may be;
// empty, it names the folder itself.
class Name {
 public:
  Name() { text_[0] = L'\0'; }

  // 0, or why `name`, in the ANSI code page, is no name of a file in a
  // folder: it must stay in the folder, with no separators, no "." or "..",
  // and no ':', which would name a stream of the file before it.
  DWORD FromAnsi(const char* name) {
    if (name == nullptr || name[0] == '\0') return ERROR_PATH_NOT_FOUND;
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, text_.data(),
                                           static_cast<int>(text_.size()));
    if (length == 0) {
      const DWORD error = GetLastError();
      return error == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : error;
    }
    size_ = static_cast<std::size_t>(length) - 1;
    const std::wstring_view given = View();
    if (given.find_first_of(L"\\/:") != std::wstring_view::npos) return ERROR_INVALID_NAME;
    if (given == L"." || given == L"..") return ERROR_INVALID_NAME;
    return 0;
  }

  // 0, or why `name`, the last part of a path, does not fit.
  DWORD FromWide(std::wstring_view name) {
    if (name.empty()) return ERROR_PATH_NOT_FOUND;
    if (name.size() > kLongestFileName) return ERROR_FILENAME_EXCED_RANGE;
    std::wmemcpy(text_.data(), name.data(), name.size());
    size_ = name.size();
    text_[size_] = L'\0';
    return 0;
  }

  // 0, or why no temporary name drawn from `random` can go beside `target`.
  // It is made in UTF-8, where TemporaryName can cut it at a whole character.
  DWORD TemporaryFor(const Name& target, std::uint64_t random) {
    char name[3 * kLongestFileName + 1];
    const int length = WideCharToMultiByte(CP_UTF8, 0, target.text_.data(), static_cast<int>(target.size_),
                                           name, sizeof name, nullptr, nullptr);
    if (length == 0) return GetLastError();
    char temporary[kLongestFileName + 1];
    TemporaryName(std::string_view(name, static_cast<std::size_t>(length)), random, temporary);
    const int added = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, temporary, -1, text_.data(),
                                          static_cast<int>(text_.size()));
    if (added == 0) return GetLastError();
    size_ = static_cast<std::size_t>(added) - 1;
    return 0;
  }

  [[nodiscard]] std::wstring_view View() const { return {text_.data(), size_}; }

 private:
  std::array<wchar_t, kLongestFileName + 1> text_;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::size_t size_ = 0;
};

// Opens `name` in the folder held by `folder`; 0 and the handle in `file`,
// or why not. `status`, when given, gets the system's own status.
DWORD OpenIn(HANDLE folder, const Name& name, ACCESS_MASK access, ULONG share, ULONG disposition,
             ULONG attributes, ULONG options, HANDLE& file, NtStatus* status = nullptr) {
  file = INVALID_HANDLE_VALUE;
  const auto create = Native<NtCreateFileCall>("NtCreateFile");
  if (create == nullptr) return ERROR_PROC_NOT_FOUND;
  const std::wstring_view text = name.View();
  const NtName ntName{static_cast<USHORT>(text.size() * sizeof(wchar_t)),
                      static_cast<USHORT>(text.size() * sizeof(wchar_t)), text.data()};
  const NtObject object{sizeof(NtObject), folder, &ntName, kCaseInsensitive, nullptr, nullptr};
  NtIoStatus io{};
  HANDLE opened = nullptr;
  const NtStatus result = create(&opened, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &object, &io, nullptr,
                                 attributes, share, disposition, options | kSynchronous, nullptr, 0);
  if (status != nullptr) *status = result;
  if (result < 0) return ErrorOf(result);
  file = opened;
  return 0;
}

// The attributes of what stands at `name` in `folder`; INVALID_FILE_ATTRIBUTES
// where nothing is found. Asked without opening it: an open handle there,
// however briefly held, would refuse the very renames over it that others
// are retrying (Wine replaces no file that anyone has open).
DWORD AttributesIn(HANDLE folder, const Name& name) {
  const auto query = Native<NtQueryFullAttributesFileCall>("NtQueryFullAttributesFile");
  if (query == nullptr) return INVALID_FILE_ATTRIBUTES;
  const std::wstring_view text = name.View();
  const NtName ntName{static_cast<USHORT>(text.size() * sizeof(wchar_t)),
                      static_cast<USHORT>(text.size() * sizeof(wchar_t)), text.data()};
  const NtObject object{sizeof(NtObject), folder, &ntName, kCaseInsensitive, nullptr, nullptr};
  NtFileFacts facts{};
  return query(&object, &facts) < 0 ? INVALID_FILE_ATTRIBUTES : facts.attributes;
}

// Whether the system can still name the folder held as things are now: a
// handle opened through it now is named by the path that leads to it now,
// and has no name where no path does. Windows refuses to rename a folder
// while anything below it is open; Wine lets a folder above be renamed from
// outside it, and as it keeps the path each file was opened at and renames
// and removes files only by that path, a file made there could then be
// neither renamed into place nor removed, so none is made.
bool StillNamed(HANDLE folder) {
  HANDLE again = INVALID_HANDLE_VALUE;
  if (OpenIn(folder, Name(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kOpen, 0, 0, again) !=
      0)
    return false;
  // Room for none of the name: a name too long for it is still a name.
  alignas(FILE_NAME_INFO) char none[sizeof(FILE_NAME_INFO)];
  const bool named = GetFileInformationByHandleEx(again, FileNameInfo, none, sizeof none) != 0 ||
                     GetLastError() == ERROR_MORE_DATA;
  CloseHandle(again);
  return named;
}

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

  // 0, or why the UTF-16 path `given` names no file.
  DWORD FromUtf16(const wchar_t* given) { return FromWide(given); }

  // 0, or why `path`, which must not end in a separator, has no folder and
  // name: the folder, resolved against the current folder where `path` is
  // relative, and ending in its separator, goes here, and its last part,
  // the file's name, to `name`.
  DWORD SplitFrom(const WidePath& path, Name& name) {
    const wchar_t* given = path.c_str();
    if (!HasPrefix(given)) {
      // As Windows reads a relative path: against the current folder, now.
      std::array<wchar_t, kLongPathCapacity> full;  // NOLINT(cppcoreguidelines-pro-type-member-init)
      const DWORD length = GetFullPathNameW(given, static_cast<DWORD>(full.size()), full.data(), nullptr);
      if (length == 0) return GetLastError();
      if (length >= full.size()) return ERROR_FILENAME_EXCED_RANGE;
      if (const DWORD error = FromWide(full.data())) return error;
    } else if (const DWORD error = FromWide(given)) {
      return error;
    }
    const std::wstring_view whole(text_.data());
    const std::size_t split = whole.find_last_of(L"\\/");
    if (split == std::wstring_view::npos) return ERROR_PATH_NOT_FOUND;
    // Not substr, which may throw, and the library carries no exception runtime.
    if (const DWORD error = name.FromWide({whole.data() + split + 1, whole.size() - split - 1})) return error;
    text_[split + 1] = L'\0';
    return 0;
  }

  [[nodiscard]] const wchar_t* c_str() const { return text_.data(); }

  // Whether it ends in a separator, and so can only name a folder.
  [[nodiscard]] bool NamesFolder() const {
    const std::size_t length = std::wcslen(text_.data());
    return length != 0 && IsSeparator(text_[length - 1]);
  }

 private:
  // \\?\ and \\.\ paths go to the system as they are written.
  static bool HasPrefix(const wchar_t* given) {
    return IsSeparator(given[0]) && IsSeparator(given[1]) && (given[2] == L'?' || given[2] == L'.') &&
           IsSeparator(given[3]);
  }

  DWORD FromWide(const wchar_t* given) {
    constexpr std::wstring_view kLong = L"\\\\?\\";
    constexpr std::wstring_view kLongUnc = L"\\\\?\\UNC\\";
    const bool drive = IsAsciiLetter(given[0]) && given[1] == L':' && IsSeparator(given[2]);
    const bool unc = IsSeparator(given[0]) && IsSeparator(given[1]) && !HasPrefix(given);
    if (!drive && !unc) {
      const std::size_t length = std::wcslen(given);
      if (length >= text_.size()) return ERROR_FILENAME_EXCED_RANGE;
      std::wmemmove(text_.data(), given, length + 1);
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
  // rand_s draws from the system's generator; should it fail, the create still keeps the file ours.
  if (rand_s(&high) != 0 || rand_s(&low) != 0) {
    static LONG counter = 0;
    high = GetCurrentProcessId() ^ GetTickCount();
    low = static_cast<unsigned int>(InterlockedIncrement(&counter)) * 0x9E3779B9u;
  }
  return (std::uint64_t{high} << 32 | low) * 0xBF58476D1CE4E5B9u;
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

// A file this call created under a name of its own in a folder held open,
// removed again unless it was renamed into place. It is only ever reached
// through its handle, from its making to its removal or its rename, so
// nothing else that may come to stand at its name is touched (and on
// Windows no folder above can be renamed meanwhile; see StillNamed).
class TemporaryFile {
 public:
  explicit TemporaryFile(HANDLE folder) : folder_(folder) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (file_ == INVALID_HANDLE_VALUE) return;
    if (!placed_) {
      // Hidden again, should it have been made ordinary for the rename or
      // never been marked: where the removal fails too (see StillNamed),
      // what stays is out of sight.
      FILE_BASIC_INFO basic{};
      basic.FileAttributes = kTemporaryAttributes;
      SetFileInformationByHandle(file_, FileBasicInfo, &basic, sizeof basic);
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      SetFileInformationByHandle(file_, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(file_);
  }

  // 0, or why no file could be made beside `target`.
  DWORD Create(const Name& target) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      if (const DWORD error = name_.TemporaryFor(target, RandomBits())) return error;
      // Shared for reading alone: the handle is still open on the placed
      // file for a moment after the rename, and a reader there must not be
      // refused; nobody else may write, rename or remove it meanwhile.
      const DWORD error = OpenIn(folder_, name_, GENERIC_WRITE | DELETE, FILE_SHARE_READ, kCreate,
                                 kTemporaryAttributes, kNotAFolder, file_);
      if (error == 0) return 0;
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
    }
    return ERROR_FILE_EXISTS;
  }

  [[nodiscard]] DWORD Write(ByteSpan bytes) const { return WriteAll(file_, bytes); }

  // Flushed to the disk before the rename, so after a crash the target
  // holds either the old contents or all of the new. It stays hidden
  // through the flush, the one slow step, so a run ended there leaves nothing
  // in sight; it turns ordinary only just before the rename, as the placed
  // file must be.
  DWORD PlaceAt(const Name& target) {
    if (!FlushFileBuffers(file_)) return GetLastError();
    FILE_BASIC_INFO basic{};
    // Times of 0 are left as they are; FILE_ATTRIBUTE_NORMAL clears every other attribute.
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(file_, FileBasicInfo, &basic, sizeof basic)) return GetLastError();
    if (const DWORD error = RenameOver(target)) return error;
    placed_ = true;
    // Closed at once: until then other writers' renames over the placed
    // file are refused, and wait.
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return 0;
  }

 private:
  // Renames the file over `target` in its folder; 0, or why not. A reader
  // that opened `target` without FILE_SHARE_DELETE blocks that for as long
  // as it holds it, so the rename is retried a while.
  DWORD RenameOver(const Name& target) {
    const auto setInformation = Native<NtSetInformationFileCall>("NtSetInformationFile");
    if (setInformation == nullptr) return ERROR_PROC_NOT_FOUND;
    // On the stack, not static: threads may replace files at once.
    NtRename rename{};
    const std::wstring_view text = target.View();
    rename.replace = TRUE;
    rename.folder = folder_;
    rename.nameBytes = static_cast<ULONG>(text.size() * sizeof(wchar_t));
    std::wmemcpy(rename.name, text.data(), text.size());
    const auto size = static_cast<ULONG>(offsetof(NtRename, name) + rename.nameBytes);
    const ULONGLONG deadline = GetTickCount64() + kMoveWaitMs;
    for (DWORD pause = 0;; pause = pause < 4 ? pause + 1 : pause) {
      NtIoStatus io{};
      const NtStatus status = setInformation(file_, &io, &rename, size, kRenameClass);
      if (status >= 0) return 0;
      const DWORD error = ErrorOf(status);
      if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return error;
      // A folder or a read-only file there refuses the same way, and for good.
      const DWORD attributes = AttributesIn(folder_, target);
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return error;
      }
      if (GetTickCount64() >= deadline) return error;
      Sleep(pause);
    }
  }

  HANDLE folder_;
  Name name_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool placed_ = false;
};

// Checks that `file`, just opened for reading, is a regular file, and keeps
// it in `handle` with its size; otherwise closes it.
void KeepIfRegular(HANDLE file, std::intptr_t& handle, std::uint64_t& size, int& openError) {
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

// Others may still replace or remove the file while it is read.
constexpr DWORD kReadersShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the file at `wide` for reading; 0 as the handle where it cannot be.
void OpenForReading(const WidePath& wide, std::intptr_t& handle, std::uint64_t& size, int& openError) {
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, kReadersShare, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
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
  KeepIfRegular(file, handle, size, openError);
}

// 0, or the code of the step that failed to replace the file `target` in
// the folder held by `folder` with `contents`.
int ReplaceIn(HANDLE folder, const Name& target, FileContents& contents) {
  if (!StillNamed(folder)) return ERROR_PATH_NOT_FOUND;
  TemporaryFile file(folder);
  if (const DWORD error = file.Create(target)) return static_cast<int>(error);
  for (ByteSpan part = contents.Next(); !part.empty(); part = contents.Next()) {
    if (const DWORD error = file.Write(part)) return static_cast<int>(error);
  }
  return static_cast<int>(file.PlaceAt(target));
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
  if (folder == kClosed) {
    WidePath wide;
    if (const DWORD error = wide.FromAnsi(path)) {
      openError_ = static_cast<int>(error);
      return;
    }
    OpenForReading(wide, handle_, size_, openError_);
    return;
  }
  Name name;
  if (const DWORD error = name.FromAnsi(path)) {
    openError_ = static_cast<int>(error);
    return;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  NtStatus status = 0;
  if (const DWORD error = OpenIn(reinterpret_cast<HANDLE>(folder), name, GENERIC_READ, kReadersShare, kOpen,
                                 0, kNotAFolder, file, &status)) {
    openError_ = static_cast<int>(status == kIsAFolder ? kFolderNotSupported : error);
    return;
  }
  KeepIfRegular(file, handle_, size_, openError_);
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

// A path is written in its folder, held open for the while, as any other
// file is; others may still rename or remove that folder meanwhile.
int ReplaceAtPath(const WidePath& target, FileContents& contents) {
  if (target.NamesFolder()) return static_cast<int>(kFolderNotSupported);
  WidePath folderPath;
  Name name;
  if (const DWORD error = folderPath.SplitFrom(target, name)) return static_cast<int>(error);
  const HANDLE folder = CreateFileW(folderPath.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    // The folder is missing, so the file's path is.
    const DWORD error = GetLastError();
    return static_cast<int>(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  int result = ERROR_DIRECTORY;
  if (GetFileInformationByHandle(folder, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result = ReplaceIn(folder, name, contents);
  }
  CloseHandle(folder);
  return result;
}

}  // namespace

int ReplaceFileContents(const char* path, FileContents& contents) noexcept {
  if (path == nullptr || path[0] == '\0') return ERROR_PATH_NOT_FOUND;
  WidePath target;
  if (const DWORD error = target.FromAnsi(path)) return static_cast<int>(error);
  return ReplaceAtPath(target, contents);
}

int ReplaceFileContents(const PaletteFolder& folder, const char* name, FileContents& contents) noexcept {
  if (!folder.IsOpen()) return ERROR_INVALID_HANDLE;
  Name target;
  if (const DWORD error = target.FromAnsi(name)) return static_cast<int>(error);
  return ReplaceIn(reinterpret_cast<HANDLE>(folder.Handle()), target, contents);
}

int ReplaceFileContents(const wchar_t* path, FileContents& contents) noexcept {
  if (path == nullptr || path[0] == L'\0') return ERROR_PATH_NOT_FOUND;
  WidePath target;
  if (const DWORD error = target.FromUtf16(path)) return static_cast<int>(error);
  return ReplaceAtPath(target, contents);
}

}  // namespace tintwell
