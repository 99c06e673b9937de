// The writer and the loader against the ways Windows spells a path, paths
// past MAX_PATH, and the system's own codes for what refuses them.
#include <windows.h>
#include <gtest/gtest.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tintwell/palette.h>
#include "case_name.h"
#include "folder_names.h"
#include "grey_ramp.h"
#include "palette_files.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The scratch folders' names are ASCII, so widening is a copy.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A path in the \\?\ form, so the checks here reach files past MAX_PATH as
// Windows would let them.
std::wstring Long(const std::string& path) { return L"\\\\?\\" + Widen(path); }

// The whole file, read through the wide calls; fails the test when absent.
Bytes ReadLong(const std::string& path) {
  const HANDLE file =
      CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path << ": error " << GetLastError();
  if (file == INVALID_HANDLE_VALUE) return {};
  Bytes bytes;
  std::uint8_t chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got != 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  CloseHandle(file);
  return bytes;
}

const Bytes& GreyRampFile() {
  static const Bytes file = TextBytes(support::ExpectedPaletteFile());
  return file;
}

const Bytes& GreyRampListing() {
  static const Bytes listing = TextBytes(support::ExpectedListing());
  return listing;
}

// Writes the grey ramp at `palette` and loads it back into `listing`; both
// must end up, exact and alone, in `folder`.
void ExpectRoundTrip(const std::string& palette, const std::string& listing, const std::string& folder) {
  PaletteStatus status;
  ASSERT_TRUE(WritePaletteFile(Record(GreyRamp()).get(), palette.c_str(), status))
      << palette << ": error " << status.systemError;
  ASSERT_TRUE(LoadPaletteFile(palette.c_str(), listing.c_str(), status))
      << PaletteErrorName(status.error) << ", error " << status.systemError;
  EXPECT_EQ(ReadLong(folder + "\\newpal.pal"), GreyRampFile());
  EXPECT_EQ(ReadLong(folder + "\\result.txt"), GreyRampListing());
  EXPECT_EQ(support::FolderNames(folder), (Names{"newpal.pal", "result.txt"}));
}

struct Spelling {
  const char* name;
  const char* before;   // between the folder and the file's name
  bool forwardSlashes;  // every separator in the folder written as '/'
};

class SpelledPath : public testing::TestWithParam<Spelling> {
 protected:
  ScratchDir dir;
};

// The library resolves these itself before it adds the \\?\ prefix, under
// which Windows would take each name literally.
TEST_P(SpelledPath, NamesTheSameFile) {
  const Spelling& spelling = GetParam();
  std::string folder = dir.path().string();
  if (spelling.forwardSlashes) std::replace(folder.begin(), folder.end(), '\\', '/');
  const std::string prefix = folder + spelling.before;
  ExpectRoundTrip(prefix + "newpal.pal", prefix + "result.txt", dir.path().string());
}

INSTANTIATE_TEST_SUITE_P(Spellings, SpelledPath,
                         testing::Values(Spelling{"Backslashes", "\\", false},
                                         Spelling{"ForwardSlashBeforeTheName", "/", false},
                                         Spelling{"ForwardSlashesThroughout", "/", true},
                                         Spelling{"DoubledSeparator", "\\\\", false},
                                         Spelling{"DotFolder", "\\.\\", false},
                                         Spelling{"DotDotOutOfAnAbsentFolder", "\\absent\\..\\", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(RelativePath, IsReadAgainstTheCurrentFolder) {
  ScratchDir dir;
  wchar_t previous[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(Widen(dir.path().string()).c_str()));
  ExpectRoundTrip("newpal.pal", ".\\result.txt", dir.path().string());
  EXPECT_TRUE(SetCurrentDirectoryW(previous));
}

// Folders nested until the files' paths pass MAX_PATH by far; made and
// removed through the \\?\ form, as nothing else reaches them.
class PastMaxPath : public testing::Test {
 protected:
  void SetUp() override {
    std::string folder = dir.path().string();
    for (const char letter : {'a', 'b', 'c'}) {
      folder += "\\" + std::string(100, letter);
      ASSERT_TRUE(CreateDirectoryW(Long(folder).c_str(), nullptr)) << "error " << GetLastError();
      folders.push_back(folder);
    }
    ASSERT_GT(folders.back().size() + sizeof "\\newpal.pal", static_cast<std::size_t>(MAX_PATH) + 40);
  }

  void TearDown() override {
    for (const char* name : {"\\newpal.pal", "\\result.txt"})
      DeleteFileW(Long(folders.back() + name).c_str());
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
      RemoveDirectoryW(Long(*folder).c_str());
  }

  ScratchDir dir;
  std::vector<std::string> folders;
};

TEST_F(PastMaxPath, BothFilesAreWrittenAndRead) {
  const std::string& folder = folders.back();
  ExpectRoundTrip(folder + "\\newpal.pal", folder + "\\result.txt", folder);
}

// The temporary file's attributes at each step of the writer. The writer's
// calls reach the system through this exe's import table, the native ones
// it makes and renames files with through GetProcAddress there, so for a
// while the test puts functions of its own in that table and looks at the
// folder from inside them, while the writer waits in its step: every look is
// made, at its step, and none races the writer.
enum class Moment { kMade, kWritten, kFlushed, kMoving };

const char* MomentName(Moment moment) {
  switch (moment) {
    case Moment::kMade:
      return "made";
    case Moment::kWritten:
      return "written";
    case Moment::kFlushed:
      return "flushed";
    case Moment::kMoving:
      return "moving";
  }
  return "?";
}

constexpr DWORD kTemporaryMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;
// All an ordinary file may carry.
constexpr DWORD kOrdinary = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;

// A file's attributes as its folder's listing gives them, which is what a
// folder view goes by; INVALID_FILE_ATTRIBUTES when it is not there.
DWORD ListedAttributes(const wchar_t* path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(path, &found);
  if (search == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  FindClose(search);
  return found.dwFileAttributes;
}

// The slot of this exe's import table through which it calls `function` of
// kernel32, or nullptr.
ULONG_PTR* ImportSlot(const char* function) {
  auto* const base = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       dll->Name != 0; ++dll) {
    if (_stricmp(reinterpret_cast<const char*>(base + dll->Name), "kernel32.dll") != 0) continue;
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* named = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(named->Name), function) == 0) return &slots->u1.Function;
    }
  }
  return nullptr;
}

// One import pointed at `replacement` for the patch's lifetime.
class ImportPatch {
 public:
  ImportPatch(const char* function, ULONG_PTR replacement) : slot_(ImportSlot(function)) {
    EXPECT_NE(slot_, nullptr) << function << " is not among this exe's imports";
    if (slot_ == nullptr) return;
    original_ = *slot_;
    Set(replacement);
  }
  ~ImportPatch() {
    if (slot_ != nullptr) Set(original_);
  }
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  // The system's function, for the replacement to call on to.
  template <typename Function>
  [[nodiscard]] Function Original() const {
    return reinterpret_cast<Function>(original_);
  }

 private:
  void Set(ULONG_PTR value) {
    DWORD protection = 0;
    if (!VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection)) {
      ADD_FAILURE() << "VirtualProtect: error " << GetLastError();
      slot_ = nullptr;
      return;
    }
    *slot_ = value;
    VirtualProtect(slot_, sizeof *slot_, protection, &protection);
  }

  ULONG_PTR* slot_;
  ULONG_PTR original_ = 0;
};

// What the watch saw of the temporary files whose names begin with `prefix`
// in the folder `folder`.
struct StepRecord {
  std::wstring folder;
  std::wstring prefix;
  std::vector<std::wstring> made;  // their paths
  ULONG requested = 0;             // the attributes the writer asked for
  HANDLE file = INVALID_HANDLE_VALUE;
  std::vector<std::pair<Moment, DWORD>> looks;
  std::wstring placedAs;                   // the name it was renamed to
  DWORD placed = INVALID_FILE_ATTRIBUTES;  // the target's, once renamed
  bool goneAfterMove = false;
};

StepRecord* g_record = nullptr;
const ImportPatch* g_patches[3] = {};
enum Patched { kNativeCalls, kWrite, kFlush };

template <typename Function>
Function Original(Patched which) {
  return g_patches[which]->Original<Function>();
}

// ntdll's own function `name`, past the watch.
template <typename Function>
Function Native(const char* name) {
  const FARPROC found =
      Original<decltype(&GetProcAddress)>(kNativeCalls)(GetModuleHandleW(L"ntdll.dll"), name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// Looks without disturbing the error code the writer is about to read.
void LookAt(const std::wstring& path, Moment moment) {
  const DWORD error = GetLastError();
  g_record->looks.emplace_back(moment, ListedAttributes(path.c_str()));
  SetLastError(error);
}

std::wstring NameOf(const UNICODE_STRING& name) { return {name.Buffer, name.Length / sizeof(wchar_t)}; }

NTSTATUS NTAPI WatchedNtCreateFile(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES object,
                                   PIO_STATUS_BLOCK io, PLARGE_INTEGER allocation, ULONG attributes,
                                   ULONG share, ULONG disposition, ULONG options, PVOID extended,
                                   ULONG extendedSize) {
  const NTSTATUS status = Native<decltype(&NtCreateFile)>("NtCreateFile")(
      file, access, object, io, allocation, attributes, share, disposition, options, extended, extendedSize);
  const std::wstring name = NameOf(*object->ObjectName);
  if (g_record != nullptr && status >= 0 && name.rfind(g_record->prefix, 0) == 0) {
    g_record->made.push_back(g_record->folder + L"\\" + name);
    g_record->requested = attributes;
    g_record->file = *file;
    LookAt(g_record->made.back(), Moment::kMade);
  }
  return status;
}

NTSTATUS NTAPI WatchedNtSetInformationFile(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG size,
                                           FILE_INFORMATION_CLASS kind) {
  const bool ours = g_record != nullptr && file == g_record->file && kind == FileRenameInformation;
  if (ours) LookAt(g_record->made.back(), Moment::kMoving);
  const NTSTATUS status =
      Native<decltype(&NtSetInformationFile)>("NtSetInformationFile")(file, io, information, size, kind);
  if (ours) {
    const DWORD error = GetLastError();
    // FILE_RENAME_INFORMATION: the new name after a flag and the folder's handle.
    const auto* bytes = static_cast<const std::uint8_t*>(information);
    ULONG nameBytes = 0;
    std::memcpy(&nameBytes, bytes + 2 * sizeof(void*), sizeof nameBytes);
    g_record->placedAs.assign(reinterpret_cast<const wchar_t*>(bytes + 2 * sizeof(void*) + sizeof nameBytes),
                              nameBytes / sizeof(wchar_t));
    g_record->placed = ListedAttributes((g_record->folder + L"\\" + g_record->placedAs).c_str());
    g_record->goneAfterMove = ListedAttributes(g_record->made.back().c_str()) == INVALID_FILE_ATTRIBUTES;
    SetLastError(error);
  }
  return status;
}

FARPROC WINAPI WatchedGetProcAddress(HMODULE module, LPCSTR name) {
  // A name, not an ordinal, in the high bits.
  if (g_record != nullptr && reinterpret_cast<ULONG_PTR>(name) > 0xFFFF) {
    if (std::strcmp(name, "NtCreateFile") == 0)
      return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&WatchedNtCreateFile));
    if (std::strcmp(name, "NtSetInformationFile") == 0)
      return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&WatchedNtSetInformationFile));
  }
  return Original<decltype(&GetProcAddress)>(kNativeCalls)(module, name);
}

BOOL WINAPI WatchedWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                             LPOVERLAPPED overlapped) {
  if (g_record != nullptr && file == g_record->file) LookAt(g_record->made.back(), Moment::kWritten);
  return Original<decltype(&WriteFile)>(kWrite)(file, data, size, written, overlapped);
}

BOOL WINAPI WatchedFlushFileBuffers(HANDLE file) {
  // Only the flushes before the rename; the one after is of the placed file.
  if (g_record != nullptr && file == g_record->file && g_record->placedAs.empty())
    LookAt(g_record->made.back(), Moment::kFlushed);
  return Original<decltype(&FlushFileBuffers)>(kFlush)(file);
}

// The writer's steps watched while it is alive.
class StepWatch {
 public:
  explicit StepWatch(StepRecord& record) {
    g_record = &record;
    g_patches[kNativeCalls] = &native_;
    g_patches[kWrite] = &write_;
    g_patches[kFlush] = &flush_;
  }
  ~StepWatch() { g_record = nullptr; }
  StepWatch(const StepWatch&) = delete;
  StepWatch& operator=(const StepWatch&) = delete;

 private:
  ImportPatch native_{"GetProcAddress", reinterpret_cast<ULONG_PTR>(&WatchedGetProcAddress)};
  ImportPatch write_{"WriteFile", reinterpret_cast<ULONG_PTR>(&WatchedWriteFile)};
  ImportPatch flush_{"FlushFileBuffers", reinterpret_cast<ULONG_PTR>(&WatchedFlushFileBuffers)};
};

std::string Describe(DWORD attributes) {
  std::ostringstream text;
  text << "0x" << std::hex << attributes;
  return text.str();
}

enum class Written { kPalette, kListing };

struct Placing {
  const char* name;
  Written file;
  const char* target;
};

class TemporaryFileMarks : public testing::TestWithParam<Placing> {
 protected:
  // Which of the marks a file in the folder keeps, as Wine for one keeps
  // hidden and drops temporary; a mark that is dropped cannot be looked for.
  // A system that hides a dotted name by itself, as Wine does without
  // ShowDotFiles, would show any temporary file hidden.
  void SetUp() override {
    const std::wstring marked = Long(dir.File("probe"));
    const std::wstring dotted = Long(dir.File(".probe"));
    HANDLE file =
        CreateFileW(marked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, kTemporaryMarks, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    CloseHandle(file);
    kept = ListedAttributes(marked.c_str()) & kTemporaryMarks;
    file = CreateFileW(dotted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    CloseHandle(file);
    const DWORD dottedAttributes = ListedAttributes(dotted.c_str());
    ASSERT_TRUE(DeleteFileW(marked.c_str()) && DeleteFileW(dotted.c_str()));
    ASSERT_NE(kept & FILE_ATTRIBUTE_HIDDEN, 0u) << "this system keeps no hidden mark";
    ASSERT_EQ(dottedAttributes & FILE_ATTRIBUTE_HIDDEN, 0u)
        << "this system hides a dotted name by itself (Wine without ShowDotFiles): a hidden file cannot be "
           "told from another";
  }

  ScratchDir dir;
  DWORD kept = 0;
};

// Hidden from its making through its flush, so that a run ended there leaves
// nothing in the user's view, and ordinary before its move, so that the
// placed file is an ordinary one.
TEST_P(TemporaryFileMarks, HiddenUntilItIsMovedOrdinaryIntoPlace) {
  const Placing& placing = GetParam();
  const std::string palette = dir.File("newpal.pal");
  const std::string listing = dir.File("result.txt");
  PaletteStatus status;
  if (placing.file == Written::kListing) {
    ASSERT_TRUE(WritePaletteFile(Record(GreyRamp()).get(), palette.c_str(), status));
  }

  StepRecord record;
  record.folder = Long(dir.path().string());
  record.prefix = L"." + Widen(placing.target) + L".";
  {
    const StepWatch watch(record);
    if (placing.file == Written::kPalette) {
      ASSERT_TRUE(WritePaletteFile(Record(GreyRamp()).get(), palette.c_str(), status))
          << "error " << status.systemError;
    } else {
      ASSERT_TRUE(LoadPaletteFile(palette.c_str(), listing.c_str(), status))
          << PaletteErrorName(status.error) << ", error " << status.systemError;
    }
  }

  ASSERT_EQ(record.made.size(), 1u) << "temporary files seen made";
  EXPECT_EQ(record.requested & kTemporaryMarks, kTemporaryMarks)
      << "asked for " << Describe(record.requested);
  std::vector<Moment> seen;
  for (const auto& [moment, attributes] : record.looks) {
    if (seen.empty() || seen.back() != moment) seen.push_back(moment);
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "not in the folder when " << MomentName(moment);
    if (moment == Moment::kMoving) {
      EXPECT_EQ(attributes & ~kOrdinary, 0u) << "moving: " << Describe(attributes);
    } else {
      EXPECT_EQ(attributes & kept, kept) << MomentName(moment) << ": " << Describe(attributes);
    }
  }
  EXPECT_EQ(seen, (std::vector<Moment>{Moment::kMade, Moment::kWritten, Moment::kFlushed, Moment::kMoving}));
  EXPECT_EQ(record.placedAs, Widen(placing.target));
  EXPECT_TRUE(record.goneAfterMove);
  EXPECT_NE(record.placed, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(record.placed & ~kOrdinary, 0u) << "placed: " << Describe(record.placed);
  EXPECT_EQ(ListedAttributes(Long(dir.File(placing.target)).c_str()) & ~kOrdinary, 0u);
  EXPECT_EQ(support::FolderNames(dir.path().string()),
            placing.file == Written::kPalette ? Names{"newpal.pal"} : (Names{"newpal.pal", "result.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Files, TemporaryFileMarks,
                         testing::Values(Placing{"Palette", Written::kPalette, "newpal.pal"},
                                         Placing{"Listing", Written::kListing, "result.txt"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Folders whose names Windows' path rules would change, a trailing dot or
// space dropped, so that a path the system gives back for the folder held
// may name another one: made, looked at and removed in the \\?\ form, which
// alone reaches them, each with the folder those rules name beside it.
struct HeldName {
  const char* name;
  const char* held;       // below the scratch folder
  const char* lookalike;  // what Windows' rules make of `held`
};

class HeldFolder : public testing::TestWithParam<HeldName> {
 protected:
  void SetUp() override {
    for (const char* folder : {GetParam().held, GetParam().lookalike}) {
      std::string path = dir.path().string();
      std::string_view rest = folder;
      while (!rest.empty()) {
        const std::size_t split = rest.find('\\');
        path += '\\';
        path += rest.substr(0, split);
        rest = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
        if (std::find(made.begin(), made.end(), path) != made.end()) continue;
        ASSERT_TRUE(CreateDirectoryW(Long(path).c_str(), nullptr)) << path << ": error " << GetLastError();
        made.push_back(path);
      }
    }
  }

  void TearDown() override {
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
      for (const std::string& name : support::FolderNames(Long(*folder)))
        DeleteFileW(Long(*folder + "\\" + name).c_str());
      RemoveDirectoryW(Long(*folder).c_str());
    }
  }

  [[nodiscard]] std::string In(const char* folder) const { return dir.path().string() + "\\" + folder; }

  ScratchDir dir;
  std::vector<std::string> made;
};

TEST_P(HeldFolder, GetsBothFilesAndTheLookalikeNone) {
  const std::string held = In(GetParam().held);
  // Opened as it is spelt: Windows' rules would open the lookalike.
  std::string literal = "\\\\?\\";
  literal += held;
  PaletteFolder folder;
  ASSERT_EQ(folder.Open(literal.c_str()), 0);
  PaletteStatus status;
  ASSERT_TRUE(WritePaletteFile(Record(GreyRamp()).get(), folder, "newpal.pal", status))
      << "error " << status.systemError;
  ASSERT_TRUE(LoadPaletteFile(folder, "newpal.pal", "result.txt", status))
      << PaletteErrorName(status.error) << ", error " << status.systemError;
  EXPECT_EQ(ReadLong(held + "\\newpal.pal"), GreyRampFile());
  EXPECT_EQ(ReadLong(held + "\\result.txt"), GreyRampListing());
  EXPECT_EQ(support::FolderNames(Long(held)), (Names{"newpal.pal", "result.txt"}));
  EXPECT_EQ(support::FolderNames(Long(In(GetParam().lookalike))), Names{});
}

INSTANTIATE_TEST_SUITE_P(Names, HeldFolder,
                         testing::Values(HeldName{"DotEndsAFolderAbove", "Tools.\\Desk", "Tools\\Desk"},
                                         HeldName{"DotEndsIt", "Desk.", "Desk"},
                                         HeldName{"SpaceEndsIt", "Desk ", "Desk"}),
                         [](const auto& test) { return std::string(test.param.name); });

// The names in `folder` that a folder view shows: those not hidden.
Names ShownNames(const std::string& folder) {
  Names shown;
  for (const std::string& name : support::FolderNames(folder)) {
    const DWORD attributes = ListedAttributes(Long(folder + "\\" + name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_HIDDEN) == 0)
      shown.push_back(name);
  }
  return shown;
}

// Renames the folder `from` to `to`, and where `lookalike` is set, makes a
// folder of that path at the old place; at once, or at the first write it
// sees, in the middle of a file's replacing: after its making, before its
// placing.
struct MoveOnWrite {
  std::string from;
  std::string to;
  std::string lookalike;
  bool tried = false;
  DWORD error = 0;

  void Now() {
    tried = true;
    error = MoveFileExW(Long(from).c_str(), Long(to).c_str(), 0) ? 0 : GetLastError();
    if (error == 0 && !lookalike.empty()) {
      CreateDirectoryW(Long(from).c_str(), nullptr);
      CreateDirectoryW(Long(lookalike).c_str(), nullptr);
    }
  }
};
MoveOnWrite* g_move = nullptr;
const ImportPatch* g_movePatch = nullptr;

BOOL WINAPI MovingWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  if (g_move != nullptr && !g_move->tried) g_move->Now();
  return g_movePatch->Original<decltype(&WriteFile)>()(file, data, size, written, overlapped);
}

struct Move {
  const char* name;
  bool duringTheWrite;  // else before it starts
  bool lookalike;       // a folder put where the held one was
};

class HeldFolderMoved : public testing::TestWithParam<Move> {};

// The folder above the one held renamed, as another program or the user
// may, and perhaps a folder of the same path put in its place: nothing
// reaches that other folder, and what the writer made is placed in the
// folder held, wherever it now is, or else removed or at least left hidden;
// moved before the write, with nothing in its place, the writer makes
// nothing and says the path is not found. (Windows refuses such a rename
// while a folder below is held; Wine, which renames and removes a file only
// by the path it was opened at, lets it happen, and can then do neither.)
TEST_P(HeldFolderMoved, NothingReachesAnotherFolderOrStaysInSight) {
  const Move& when = GetParam();
  ScratchDir dir;
  const std::string above = dir.File("above");
  const std::string moved = dir.File("moved");
  ASSERT_TRUE(CreateDirectoryW(Long(above).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Long(above + "\\Desk").c_str(), nullptr));
  PaletteFolder folder;
  ASSERT_EQ(folder.Open((above + "\\Desk").c_str()), 0);

  MoveOnWrite move{above, moved, when.lookalike ? above + "\\Desk" : ""};
  if (!when.duringTheWrite) move.Now();
  PaletteStatus status;
  bool done = false;
  {
    const ImportPatch patch("WriteFile", reinterpret_cast<ULONG_PTR>(&MovingWriteFile));
    g_movePatch = &patch;
    g_move = &move;
    done = WritePaletteFile(Record(GreyRamp()).get(), folder, "newpal.pal", status);
    g_move = nullptr;
  }
  ASSERT_TRUE(move.tried) << "no write was seen";
  if (move.error == ERROR_SHARING_VIOLATION || move.error == ERROR_ACCESS_DENIED)
    GTEST_SKIP() << "this system refuses to rename a folder above one held open";
  ASSERT_EQ(move.error, 0u);

  const std::string held = moved + "\\Desk";
  if (when.lookalike) {
    EXPECT_EQ(support::FolderNames(above + "\\Desk"), Names{});
  } else {
    EXPECT_EQ(support::FolderNames(dir.path()), Names{"moved"});
  }
  EXPECT_EQ(ShownNames(held), done ? Names{"newpal.pal"} : Names{});
  if (done) {
    EXPECT_EQ(ReadLong(held + "\\newpal.pal"), GreyRampFile());
  } else {
    EXPECT_EQ(status.error, PaletteError::kWriteFailed);
  }
  if (!done && !when.duringTheWrite && !when.lookalike) {
    EXPECT_EQ(static_cast<DWORD>(status.systemError), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(support::FolderNames(held), Names{});
  }
  // Whatever stayed, hidden, is the writer's own.
  const Names left = support::FolderNames(held);
  for (const std::string& name : left) {
    if (name != "newpal.pal") {
      EXPECT_EQ(name.rfind(".newpal.pal.", 0), 0u) << name;
    }
  }
  RecordProperty("placed", done ? "yes" : "no");
  RecordProperty("left", std::to_string(left.size() - (done ? 1 : 0)));
  // The moved folders go, even with a file in them the writer could not remove.
  for (const std::string& name : left) DeleteFileW(Long(held + "\\" + name).c_str());
}

INSTANTIATE_TEST_SUITE_P(Moves, HeldFolderMoved,
                         testing::Values(Move{"BeforeTheWrite", false, false},
                                         Move{"BeforeTheWriteWithALookalikeInItsPlace", false, true},
                                         Move{"DuringTheWrite", true, false},
                                         Move{"DuringTheWriteWithALookalikeInItsPlace", true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// What stands in the way, and the code the system gives for it.
enum class Obstacle { kNone, kFolderAtPalette, kFolderAtListing };
enum class Step { kWrite, kLoad };

struct Refusal {
  const char* name;
  Obstacle obstacle;
  Step step;
  const char* palette;  // in the scratch folder; "NUL" as it is
  PaletteError error;
  DWORD systemError;
};

class Refused : public testing::TestWithParam<Refusal> {
 protected:
  ScratchDir dir;
};

// ERROR_DIRECTORY_NOT_SUPPORTED, which the MinGW headers do not name.
constexpr DWORD kFolderNotSupported = 336;

TEST_P(Refused, GivesTheSystemsCodeAndLeavesWhatWasThere) {
  const Refusal& refusal = GetParam();
  const std::string palette = refusal.palette == std::string("NUL") ? "NUL" : dir.File(refusal.palette);
  const std::string listing = dir.File("result.txt");
  if (refusal.obstacle == Obstacle::kFolderAtPalette) fs::create_directory(palette);
  if (refusal.obstacle == Obstacle::kFolderAtListing) fs::create_directory(listing);
  if (refusal.step == Step::kLoad && refusal.obstacle == Obstacle::kFolderAtListing)
    WriteBytes(palette, GreyRampFile());
  const Names before = dir.Names();

  PaletteStatus status;
  const bool done = refusal.step == Step::kWrite
                        ? WritePaletteFile(Record(GreyRamp()).get(), palette.c_str(), status)
                        : LoadPaletteFile(palette.c_str(), listing.c_str(), status);
  EXPECT_FALSE(done);
  EXPECT_EQ(status.error, refusal.error) << PaletteErrorName(status.error);
  EXPECT_EQ(static_cast<DWORD>(status.systemError), refusal.systemError);
  // No temporary file is left, and a folder in the way stays, empty.
  EXPECT_EQ(dir.Names(), before);
  for (const std::string& path : {palette, listing}) {
    if (fs::is_directory(path)) {
      EXPECT_TRUE(fs::is_empty(path)) << path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, Refused,
    testing::Values(Refusal{"WriteOverAFolder", Obstacle::kFolderAtPalette, Step::kWrite, "newpal.pal",
                            PaletteError::kWriteFailed, ERROR_ACCESS_DENIED},
                    Refusal{"WriteIntoAnAbsentFolder", Obstacle::kNone, Step::kWrite, "absent\\newpal.pal",
                            PaletteError::kWriteFailed, ERROR_PATH_NOT_FOUND},
                    Refusal{"WriteToAPathEndingInASeparator", Obstacle::kNone, Step::kWrite, "absent\\",
                            PaletteError::kWriteFailed, kFolderNotSupported},
                    Refusal{"ListingOverAFolder", Obstacle::kFolderAtListing, Step::kLoad, "newpal.pal",
                            PaletteError::kWriteFailed, ERROR_ACCESS_DENIED},
                    Refusal{"LoadAnAbsentFile", Obstacle::kNone, Step::kLoad, "newpal.pal",
                            PaletteError::kUnreadable, ERROR_FILE_NOT_FOUND},
                    Refusal{"LoadAFolder", Obstacle::kFolderAtPalette, Step::kLoad, "newpal.pal",
                            PaletteError::kUnreadable, kFolderNotSupported},
                    // A device opens, yet is no file; the system has no code for that.
                    Refusal{"LoadADevice", Obstacle::kNone, Step::kLoad, "NUL", PaletteError::kUnreadable,
                            0}),
    [](const auto& test) { return std::string(test.param.name); });

// Names no code page holds reach the file through the UTF-16 forms, and the
// listing's facts are the check's.
TEST(WideNames, CheckAndListTheFileTheyName) {
  ScratchDir dir;
  // "ł" and "ы", which no single ANSI code page holds together.
  const std::wstring name = Widen(dir.File("")) + L"\u0142\u044b.pal";
  std::vector<Entry> colours = Pattern(3);
  for (Entry& entry : colours) entry[3] = 0;
  const Bytes file = PaletteFileFields{.entries = colours, .beyond = Bytes(2, 0)}.Build();
  const HANDLE out = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(out, file.data(), static_cast<DWORD>(file.size()), &written, nullptr));
  CloseHandle(out);

  PaletteStatus status;
  PaletteFacts checked;
  ASSERT_TRUE(CheckPaletteFile(name.c_str(), status, checked)) << PaletteErrorName(status.error);
  EXPECT_EQ(checked.entries, 3u);
  EXPECT_EQ(checked.warnings, PaletteWarningBit(PaletteWarning::kTrailingData));
  StringSink sink;
  PaletteFacts listed;
  ASSERT_TRUE(ListPaletteFile(name.c_str(), sink, status, &listed));
  EXPECT_EQ(sink.text, ReferenceListing(colours));
  EXPECT_EQ(listed.fileSize, file.size());
  EXPECT_EQ(listed.warnings, checked.warnings);

  const std::wstring absent = Widen(dir.File("")) + L"\u0142.pal";
  PaletteFacts none;
  EXPECT_FALSE(ListPaletteFile(absent.c_str(), sink, status, &none));
  EXPECT_EQ(status.error, PaletteError::kUnreadable);
  EXPECT_EQ(static_cast<DWORD>(status.systemError), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(none.headSize, 0u);
}

}  // namespace
