// The writer and the loader against the ways Windows spells a path, paths
// past MAX_PATH, and the system's own codes for what refuses them.
#include <windows.h>
#include <gtest/gtest.h>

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
// calls reach the system through this exe's import table, so for a while the
// test puts functions of its own in that table and looks at the folder from
// inside them, while the writer waits in its step: every look is made, at
// its step, and none races the writer.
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

std::wstring NameIn(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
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

// What the watch saw of the temporary files whose names begin with `prefix`.
struct StepRecord {
  std::wstring prefix;
  std::vector<std::wstring> made;  // their paths, as the writer named them
  DWORD requested = 0;             // the attributes the writer asked for
  HANDLE file = INVALID_HANDLE_VALUE;
  std::vector<std::pair<Moment, DWORD>> looks;
  DWORD placed = INVALID_FILE_ATTRIBUTES;  // the target's, once moved
  bool goneAfterMove = false;
};

StepRecord* g_record = nullptr;
const ImportPatch* g_patches[4] = {};
enum Patched { kCreate, kWrite, kFlush, kMove };

template <typename Function>
Function Original(Patched which) {
  return g_patches[which]->Original<Function>();
}

// Looks without disturbing the error code the writer is about to read.
void LookAt(const std::wstring& path, Moment moment) {
  const DWORD error = GetLastError();
  g_record->looks.emplace_back(moment, ListedAttributes(path.c_str()));
  SetLastError(error);
}

HANDLE WINAPI WatchedCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE model) {
  const HANDLE file =
      Original<decltype(&CreateFileW)>(kCreate)(name, access, share, security, disposition, flags, model);
  if (g_record != nullptr && file != INVALID_HANDLE_VALUE && NameIn(name).rfind(g_record->prefix, 0) == 0) {
    g_record->made.emplace_back(name);
    g_record->requested = flags;
    g_record->file = file;
    LookAt(name, Moment::kMade);
  }
  return file;
}

BOOL WINAPI WatchedWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                             LPOVERLAPPED overlapped) {
  if (g_record != nullptr && file == g_record->file) LookAt(g_record->made.back(), Moment::kWritten);
  return Original<decltype(&WriteFile)>(kWrite)(file, data, size, written, overlapped);
}

BOOL WINAPI WatchedFlushFileBuffers(HANDLE file) {
  if (g_record != nullptr && file == g_record->file) LookAt(g_record->made.back(), Moment::kFlushed);
  return Original<decltype(&FlushFileBuffers)>(kFlush)(file);
}

BOOL WINAPI WatchedMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  const bool ours = g_record != nullptr && !g_record->made.empty() && g_record->made.back() == from;
  if (ours) LookAt(from, Moment::kMoving);
  const BOOL moved = Original<decltype(&MoveFileExW)>(kMove)(from, to, flags);
  if (ours) {
    const DWORD error = GetLastError();
    g_record->placed = ListedAttributes(to);
    g_record->goneAfterMove = ListedAttributes(from) == INVALID_FILE_ATTRIBUTES;
    SetLastError(error);
  }
  return moved;
}

// The writer's steps watched while it is alive.
class StepWatch {
 public:
  explicit StepWatch(StepRecord& record) {
    g_record = &record;
    g_patches[kCreate] = &create_;
    g_patches[kWrite] = &write_;
    g_patches[kFlush] = &flush_;
    g_patches[kMove] = &move_;
  }
  ~StepWatch() { g_record = nullptr; }
  StepWatch(const StepWatch&) = delete;
  StepWatch& operator=(const StepWatch&) = delete;

 private:
  ImportPatch create_{"CreateFileW", reinterpret_cast<ULONG_PTR>(&WatchedCreateFileW)};
  ImportPatch write_{"WriteFile", reinterpret_cast<ULONG_PTR>(&WatchedWriteFile)};
  ImportPatch flush_{"FlushFileBuffers", reinterpret_cast<ULONG_PTR>(&WatchedFlushFileBuffers)};
  ImportPatch move_{"MoveFileExW", reinterpret_cast<ULONG_PTR>(&WatchedMoveFileExW)};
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
  ASSERT_TRUE(ListPaletteFile(name.c_str(), sink, status, listed));
  EXPECT_EQ(sink.text, ReferenceListing(colours));
  EXPECT_EQ(listed.fileSize, file.size());
  EXPECT_EQ(listed.warnings, checked.warnings);

  const std::wstring absent = Widen(dir.File("")) + L"\u0142.pal";
  PaletteFacts none;
  EXPECT_FALSE(ListPaletteFile(absent.c_str(), sink, status, none));
  EXPECT_EQ(status.error, PaletteError::kUnreadable);
  EXPECT_EQ(static_cast<DWORD>(status.systemError), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(none.headSize, 0u);
}

}  // namespace
