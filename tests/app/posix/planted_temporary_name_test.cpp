// A symlink and a FIFO planted at the very temporary names a run will try:
// with getrandom made to give fixed bytes, those names are known before the
// run starts. The run must not write through the link, must not block on
// the FIFO, and must leave every plant, and what the link points at, as
// they were.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "case_name.h"
#include "e2e_support.h"
#include "folder_names.h"
#include "grey_ramp.h"
#include "program_run.h"

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::WriteFile;

constexpr std::uint64_t kFixedRandom = 0x0123456789ABCDEFu;

// The name the writer gives its temporary file beside `name` for these bits:
// a dot, the name, a dot, then eight characters taken from the bits in base
// 36, lowest digit first. Written out here, not taken from the library.
std::string TemporaryNameFor(const std::string& name, std::uint64_t random) {
  constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 8; ++i, random /= 36) suffix += kAlphabet[random % 36];
  return "." + name + "." + suffix;
}

enum class Plant { kNothing, kSymlinkToVictim, kFifo };

struct PlantCase {
  const char* name;
  Plant atPalette;  // at the palette's temporary name
  Plant atListing;  // at the listing's
  // What the line says after "tintwell: Loading Failed! ", with @DESKTOP@
  // for the desktop folder.
  std::string reason;
};

class PlantedTemporaryName : public support::ProgramRun, public testing::WithParamInterface<PlantCase> {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    fs::create_directories(Desktop());
    fs::create_directories(Root() / "outside");
    WriteFile(Victim(), "the victim's own file\n");
  }

  fs::path Victim() const { return Root() / "outside/victim"; }

  void PlantAt(const fs::path& path, Plant plant) const {
    switch (plant) {
      case Plant::kNothing:
        break;
      case Plant::kSymlinkToVictim:
        fs::create_symlink(Victim(), path);
        break;
      case Plant::kFifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        break;
    }
  }

  // What stands at `path`, without following it.
  static std::string Describe(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status)) return "link to " + fs::read_symlink(path).string();
    if (fs::is_fifo(status)) return "fifo";
    if (fs::is_regular_file(status)) return "file: " + ReadFile(path);
    return fs::exists(status) ? "something else" : "nothing";
  }
};

TEST(TemporaryNameFor, FollowsTheWritersAlphabet) {
  // 0 is "a" eight times; 35 is "9" then seven "a"; 36 carries into the second digit.
  EXPECT_EQ(TemporaryNameFor("newpal.pal", 0), ".newpal.pal.aaaaaaaa");
  EXPECT_EQ(TemporaryNameFor("newpal.pal", 35), ".newpal.pal.9aaaaaaa");
  EXPECT_EQ(TemporaryNameFor("result.txt", 36 + 2), ".result.txt.cbaaaaaa");
}

TEST_P(PlantedTemporaryName, TouchesNeitherThePlantNorTheVictim) {
  const PlantCase& c = GetParam();
  const fs::path paletteTemp = Desktop() / TemporaryNameFor("newpal.pal", kFixedRandom);
  const fs::path listingTemp = Desktop() / TemporaryNameFor("result.txt", kFixedRandom);
  PlantAt(paletteTemp, c.atPalette);
  PlantAt(listingTemp, c.atListing);
  if (HasFatalFailure()) return;
  const std::vector<std::string> planted = support::FolderNames(Desktop());
  const std::string paletteBefore = Describe(paletteTemp);
  const std::string listingBefore = Describe(listingTemp);
  const fs::perms victimMode = fs::status(Victim()).permissions();

  const e2e::Result result = RunProgram(
      {"LD_PRELOAD=" TINTWELL_FIXED_RANDOM_SHIM, "TINTWELL_FIXED_RANDOM=" + std::to_string(kFixedRandom)});

  ASSERT_TRUE(result.exitCode) << "the run did not end: blocked on the FIFO?";
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  std::string reason = c.reason;
  reason.replace(reason.find("@DESKTOP@"), 9, Desktop().string());
  EXPECT_EQ(result.err, support::kFailureLine + " " + reason + "\n");

  EXPECT_EQ(ReadFile(Victim()), "the victim's own file\n") << "written through the link";
  EXPECT_EQ(fs::status(Victim()).permissions(), victimMode);
  EXPECT_EQ(support::FolderNames(Root() / "outside"), std::vector<std::string>{"victim"});
  EXPECT_EQ(Describe(paletteTemp), paletteBefore);
  EXPECT_EQ(Describe(listingTemp), listingBefore);

  // Besides the plants, only finished outputs, each exact.
  std::vector<std::string> expected = planted;
  if (c.atPalette == Plant::kNothing) {
    expected.push_back("newpal.pal");
    EXPECT_EQ(ReadFile(Desktop() / "newpal.pal"), support::ExpectedPaletteFile());
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(support::FolderNames(Desktop()), expected) << "debris, or a listing of a palette never written";
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedTemporaryName,
    testing::Values(PlantCase{"SymlinkAtThePalettesNameFifoAtTheListings", Plant::kSymlinkToVictim,
                              Plant::kFifo,
                              "The palette file @DESKTOP@/newpal.pal could not be written: File exists."},
                    PlantCase{"FifoAtThePalettesNameSymlinkAtTheListings", Plant::kFifo,
                              Plant::kSymlinkToVictim,
                              "The palette file @DESKTOP@/newpal.pal could not be written: File exists."},
                    PlantCase{"SymlinkAtTheListingsName", Plant::kNothing, Plant::kSymlinkToVictim,
                              "The listing @DESKTOP@/result.txt could not be written: File exists."},
                    PlantCase{"FifoAtTheListingsName", Plant::kNothing, Plant::kFifo,
                              "The listing @DESKTOP@/result.txt could not be written: File exists."}),
    support::CaseName());

}  // namespace
