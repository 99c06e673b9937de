// The writer and the loader against the ways Windows spells a path, paths
// past MAX_PATH, and the system's own codes for what refuses them.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <tintwell/palette.h>
#include "test_files.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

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

Names NamesIn(const std::string& folder) {
  Names names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((Long(folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.emplace_back(name.begin(), name.end());
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

const Bytes& GreyRampFile() {
  static const Bytes file = PaletteFileFields{.entries = GreyRamp()}.Build();
  return file;
}

const Bytes& GreyRampListing() {
  static const Bytes listing = TextBytes(ReferenceListing(GreyRamp()));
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
  EXPECT_EQ(NamesIn(folder), (Names{"newpal.pal", "result.txt"}));
}

struct Spelling {
  const char* name;
  const char* before;   // between the folder and the file's name
  bool forwardSlashes;  // every separator in the folder written as '/'
};

void PrintTo(const Spelling& spelling, std::ostream* out) { *out << spelling.name; }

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

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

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

}  // namespace
