// The run when memory runs out. It asks for none of its own: the palette it
// loads back fits the loader's static block, and every text it makes has a
// static buffer, so its allocations are counted and must be none, whether
// it succeeds or fails. What still can fail for memory is the load of a
// larger palette, which a run meets only when such a file stands in for its
// own: each allocation of that run is made to fail in turn (from it on, and
// it alone). And tight address-space and data limits. Whatever fails, the
// run ends with 0, each file is its old or its new version, whole, nothing
// else is left, and a failed run says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "e2e_support.h"
#include "folder_names.h"
#include "grey_ramp.h"
#include "palette_files.h"
#include "program_run.h"

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::ReadFile;
using e2e::WriteFile;
using namespace std::string_literals;

const std::string kShim = TINTWELL_FAILING_MALLOC_SHIM;
using support::kOldListing;
using support::kOldPalette;

// Whether the dynamic loader handed control to the program: its log, from
// LD_DEBUG=files, says so. A process the loader could not start (it ends
// with 127 and its own message, or dies before it can say anything) is not a
// run of the program at all.
bool Started(const fs::path& logs) {
  for (const fs::directory_entry& entry : fs::directory_iterator(logs)) {
    if (ReadFile(entry.path()).find("transferring control: " + support::Program()) != std::string::npos)
      return true;
  }
  return false;
}

class OutOfMemory : public support::ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    fs::create_directories(Desktop());
  }

  // A run over the files of an earlier one.
  e2e::Result Run(const std::vector<std::string>& env, const std::vector<std::string>& wrapper = {}) {
    WriteFile(Desktop() / "newpal.pal", kOldPalette);
    WriteFile(Desktop() / "result.txt", kOldListing);
    return RunProgram(env, wrapper);
  }

  // The promises of any run that started; `what` names the case.
  void ExpectKept(const e2e::Result& result, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(result.exitCode) << "the run did not end";
    EXPECT_EQ(*result.exitCode, 0) << "stderr: " << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(support::FolderNames(Desktop()), (std::vector<std::string>{"newpal.pal", "result.txt"}))
        << "debris left";
    const std::string palette = ReadFile(Desktop() / "newpal.pal");
    const std::string listing = ReadFile(Desktop() / "result.txt");
    EXPECT_TRUE(palette == kOldPalette || palette == support::ExpectedPaletteFile()) << "a partial palette";
    EXPECT_TRUE(listing == kOldListing || listing == support::ExpectedListing()) << "a partial listing";
    const bool succeeded = palette == support::ExpectedPaletteFile() && listing == support::ExpectedListing();
    if (succeeded) {
      EXPECT_EQ(result.err, "") << "a run that wrote both files reported a failure";
    } else {
      EXPECT_TRUE(result.err.starts_with(support::kFailureLine + " "))
          << "a failed run said nothing: " << result.err;
    }
  }
};

// The allocations the failing allocator counted in a run that ended, or
// nothing when it wrote no count.
std::optional<unsigned long> CountAllocations(const e2e::Result& result, const fs::path& count) {
  if (!result.exitCode || !fs::exists(count)) return std::nullopt;
  return std::stoul(ReadFile(count));
}

struct NoMemoryCase {
  const char* name;
  // Makes the run fail, or not; a stand-in palette for its load when it gives one.
  std::function<std::optional<std::string>(const fs::path& desktop)> arrange;
  bool succeeds;
};

class AskingForNoMemory : public OutOfMemory, public testing::WithParamInterface<NoMemoryCase> {};

TEST_P(AskingForNoMemory, CountsNoAllocation) {
  const fs::path standIn = Root() / "stand-in.pal";
  const std::optional<std::string> standInBytes = GetParam().arrange(Desktop());
  std::string preload = kShim;
  std::vector<std::string> env;
  if (standInBytes) {
    WriteFile(standIn, *standInBytes);
    preload = std::string(TINTWELL_STAND_IN_SHIM) + ":" + kShim;
    env.push_back("TINTWELL_STAND_IN=" + standIn.string());
  }
  const fs::path count = Root() / "count";
  env.insert(env.end(), {"LD_PRELOAD=" + preload, "TINTWELL_ALLOC_COUNT=" + count.string()});
  const e2e::Result result = RunProgram(env);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.empty(), GetParam().succeeds) << result.err;
  if (GetParam().succeeds) {
    EXPECT_EQ(ReadFile(Desktop() / "result.txt"), support::ExpectedListing());
  }
  EXPECT_EQ(CountAllocations(result, count), 0u) << "allocations of the run";
}

// Any palette of the grey ramp's size; a version the loader refuses.
std::optional<std::string> RefusedStandIn(const fs::path&) {
  std::string file = support::ExpectedPaletteFile();
  file[21] = 0x02;  // palVersion 0x0200
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AskingForNoMemory,
    testing::Values(NoMemoryCase{"Succeeding", [](const fs::path&) { return std::optional<std::string>(); },
                                 true},
                    NoMemoryCase{"RefusingTheLoadedPalette", RefusedStandIn, false},
                    NoMemoryCase{"FailingToWrite",
                                 [](const fs::path& desktop) {
                                   fs::create_directories(desktop / "newpal.pal");
                                   return std::optional<std::string>();
                                 },
                                 false}),
    support::CaseName());

// A larger palette than the run's own stands in for it at the load, so the
// record is held in a block of its own: the run's one allocation. Counts it,
// then fails each allocation in turn; the load then says why, and the old
// listing stays.
TEST_F(OutOfMemory, EveryAllocationOfALargerLoadFailingKeepsThePromises) {
  const std::vector<Entry> entries = Pattern(1024);
  const fs::path standIn = Root() / "stand-in.pal";
  const Bytes standInBytes = PaletteFileFields{.entries = entries}.Build();
  WriteFile(standIn, std::string(standInBytes.begin(), standInBytes.end()));
  const std::string preload = "LD_PRELOAD="s + TINTWELL_STAND_IN_SHIM + ":" + kShim;
  const std::string standInVariable = "TINTWELL_STAND_IN=" + standIn.string();
  const fs::path count = Root() / "count";
  const e2e::Result counted = Run({preload, standInVariable, "TINTWELL_ALLOC_COUNT=" + count.string()});
  ASSERT_EQ(counted.exitCode, 0) << counted.err;
  ASSERT_EQ(counted.err, "");
  ASSERT_EQ(ReadFile(Desktop() / "result.txt"), ReferenceListing(entries)) << "the stand-in was not loaded";
  const std::optional<unsigned long> total = CountAllocations(counted, count);
  ASSERT_TRUE(total);
  ASSERT_GT(*total, 0u) << "the shim saw no allocation";
  RecordProperty("allocations", std::to_string(*total));
  const std::string refused = support::kFailureLine + " The palette file " +
                              (Desktop() / "newpal.pal").string() +
                              " did not load back: there is not enough memory.\n";
  for (unsigned long n = 1; n <= *total; ++n) {
    for (const char* mode : {"FROM", "AT"}) {
      SCOPED_TRACE(std::string("allocation ") + std::to_string(n) + " failing, " + mode);
      const e2e::Result result = Run(
          {preload, standInVariable, std::string("TINTWELL_FAIL_ALLOC_") + mode + "=" + std::to_string(n)});
      ASSERT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, refused);
      EXPECT_EQ(ReadFile(Desktop() / "newpal.pal"), support::ExpectedPaletteFile());
      EXPECT_EQ(ReadFile(Desktop() / "result.txt"), kOldListing);
      EXPECT_EQ(support::FolderNames(Desktop()), (std::vector<std::string>{"newpal.pal", "result.txt"}))
          << "debris left";
      if (HasFailure()) return;
    }
  }
}

struct LimitCase {
  const char* name;
  std::string option;  // a prlimit option
};

class UnderAMemoryLimit : public OutOfMemory, public testing::WithParamInterface<LimitCase> {};

TEST_P(UnderAMemoryLimit, KeepsThePromisesOrNeverStarts) {
  const std::optional<fs::path> prlimit = e2e::FindInPath("prlimit");
  ASSERT_TRUE(prlimit) << "needs prlimit (util-linux)";
  const fs::path logs = Root() / "loader";
  fs::create_directories(logs);
  const e2e::Result result = Run({"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (logs / "log").string()},
                                 {prlimit->string(), GetParam().option, "--"});
  if (!Started(logs)) {
    RecordProperty("started", "no");
    EXPECT_EQ(ReadFile(Desktop() / "newpal.pal"), kOldPalette);
    EXPECT_EQ(support::FolderNames(Desktop()), (std::vector<std::string>{"newpal.pal", "result.txt"}));
    return;
  }
  ExpectKept(result, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, UnderAMemoryLimit,
    testing::Values(LimitCase{"AddressSpace2_5MiB", "--as=2621440"},
                    LimitCase{"AddressSpace3MiB", "--as=3145728"},
                    LimitCase{"AddressSpace4MiB", "--as=4194304"}, LimitCase{"Data128KiB", "--data=131072"},
                    LimitCase{"Data180KiB", "--data=184320"}, LimitCase{"Data220KiB", "--data=225280"},
                    LimitCase{"Data300KiB", "--data=307200"}, LimitCase{"Data400KiB", "--data=409600"},
                    LimitCase{"Data1MiB", "--data=1048576"}),
    support::CaseName());

}  // namespace
