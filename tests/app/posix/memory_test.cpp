// The run when memory runs out: every allocation of a run made to fail in
// turn (from it on, and it alone), and tight address-space and data limits.
// Whatever fails, the run ends with 0, each file is its old or its new
// version, whole, nothing else is left, and a failed run says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "e2e_support.h"
#include "folder_names.h"
#include "grey_ramp.h"
#include "program_run.h"

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::ReadFile;
using e2e::WriteFile;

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

// Counts a whole run's allocations, then fails each in turn.
TEST_F(OutOfMemory, EveryAllocationFailingKeepsThePromises) {
  const fs::path count = Root() / "count";
  const e2e::Result counted = Run({"LD_PRELOAD=" + kShim, "TINTWELL_ALLOC_COUNT=" + count.string()});
  ASSERT_EQ(counted.exitCode, 0) << counted.err;
  ASSERT_EQ(counted.err, "");
  const unsigned long total = std::stoul(ReadFile(count));
  ASSERT_GT(total, 0u) << "the shim saw no allocation";
  RecordProperty("allocations", std::to_string(total));
  for (unsigned long n = 1; n <= total + 1; ++n) {
    for (const char* mode : {"FROM", "AT"}) {
      const std::string what = std::string("allocation ") + std::to_string(n) + " failing, " + mode;
      const e2e::Result result =
          Run({"LD_PRELOAD=" + kShim, std::string("TINTWELL_FAIL_ALLOC_") + mode + "=" + std::to_string(n)});
      ExpectKept(result, what);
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
