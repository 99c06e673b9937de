// tintwell-convert under an address-space limit: a file with a line of
// 100 MB, a stream that never ends, a file that claims 4 billion colours
// and one that claims 4 GiB. Each is refused for what it is, with its
// numbers, never for want of memory, and leaves no output: the converter
// holds no more than its bound, whatever the input claims or gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "e2e_support.h"
#include "scratch_dir.h"

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Twice the largest input and its room, and the program: anything that
// kept more, or read on past the bound, would fail here.
constexpr const char* kLimit = "--as=805306368";

struct LimitCase {
  const char* name;
  std::string setup;    // shell lines that make in.* in the folder
  std::string input;    // INPUT as given
  std::string before;   // a command the converter's input is piped from, or ""
  std::string verdict;  // the start of the line after "INPUT: refused: "
};

class UnderALimit : public testing::TestWithParam<LimitCase> {
 protected:
  ScratchDir dir_;
};

TEST_P(UnderALimit, IsRefusedForWhatItIsAndWritesNothing) {
  const std::optional<fs::path> prlimit = e2e::FindInPath("prlimit");
  ASSERT_TRUE(prlimit) << "needs prlimit (util-linux)";
  const std::string run = std::string("\"$1\" ") + kLimit + " -- \"$0\" " + GetParam().input + " out.pal";
  const std::string script = "cd \"$2\" && " + GetParam().setup + " && " +
                             (GetParam().before.empty() ? "exec " + run : GetParam().before + " | " + run);
  const e2e::Result result =
      e2e::Run({"/bin/sh", "-c", script, TINTWELL_CONVERTER, prlimit->string(), dir_.path().string()},
               {"PATH=/usr/bin:/bin"}, 120s);
  ASSERT_TRUE(result.exitCode) << "did not end";
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_TRUE(result.out.starts_with(GetParam().input + ": refused: " + GetParam().verdict)) << result.out;
  EXPECT_EQ(result.out.find("out-of-memory"), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(dir_.path() / "out.pal"));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UnderALimit,
    testing::Values(
        LimitCase{
            "HundredMegabyteLine",
            "{ printf 'GIMP Palette\\n1 2 3 '; head -c 100000000 /dev/zero | tr '\\0' x; echo; } >in.gpl",
            "in.gpl", "", "line-too-long: line 2 is longer than 4096 bytes"},
        LimitCase{"StreamThatNeverEnds", "true", "-", "yes",
                  "too-large: the input goes on past 268578822 bytes"},
        LimitCase{"FourBillionColours",
                  "printf 'JASC-PAL\\r\\n0100\\r\\n4000000000\\r\\n0 0 0\\r\\n' >in.pal", "in.pal", "",
                  "too-many-colours: the colour count on line 3 says 4000000000 colours"},
        LimitCase{"FourGibibytes", "printf RIFF >in.pal && truncate -s 4G in.pal", "in.pal", "",
                  "too-large: the file has 4294967296 bytes"}),
    support::CaseName());

}  // namespace
