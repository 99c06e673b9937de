// The run under a stack limit of 32 KiB, set before the program starts: a
// good run, with the standard user-dirs.dirs or none, and a failed one with
// the longest line, each as it is without the limit. Large buffers live in
// static storage, so none of them needs the stack.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "e2e_support.h"
#include "prerequisites.h"
#include "program_run.h"

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::WriteFile;

constexpr unsigned kStackKiB = 32;

struct StackCase {
  const char* name;
  // Sets up the run under `root` (whose home is root/home), and gives what
  // it adds to the environment.
  std::function<std::vector<std::string>(const fs::path& root)> arrange;
  // Whether the run fails, and how its line must end.
  bool fails = false;
  std::string lineEnd;
};

class SmallStack : public support::ProgramRun, public testing::WithParamInterface<StackCase> {};

TEST_P(SmallStack, RunsAsWithoutALimit) {
  const StackCase& c = GetParam();
  const std::optional<fs::path> prlimit = e2e::FindInPath("prlimit");
  if (!prlimit) MISSING_PREREQUISITE("needs prlimit (Debian: util-linux)");
  const std::vector<std::string> env = c.arrange(Root());
  const e2e::Result result =
      RunProgram(env, {prlimit->string(), "--stack=" + std::to_string(kStackKiB * 1024), "--"});
  ASSERT_TRUE(result.exitCode) << "the run did not end";
  EXPECT_EQ(*result.exitCode, 0) << "killed by signal " << *result.exitCode - 128;
  if (!c.fails) {
    ExpectSuccessAddingOnly(result, Desktop());
    return;
  }
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with(support::kFailureLine + " ") && result.err.ends_with(c.lineEnd))
      << result.err.substr(0, 300);
  EXPECT_EQ(Added(), std::set<std::string>{}) << "a failed run wrote something";
  // Whole, as the line of the same run without the limit.
  const e2e::Result unlimited = RunProgram(env);
  EXPECT_EQ(unlimited.exitCode, 0);
  EXPECT_EQ(result.err, unlimited.err);
}

std::vector<std::string> WithDesktop(const fs::path& root) {
  fs::create_directories(root / "home/Desktop");
  return {};
}

// The file xdg-user-dirs-update writes, as most desktops have it.
std::vector<std::string> WithStandardUserDirs(const fs::path& root) {
  fs::create_directories(root / "home/Desktop");
  fs::create_directories(root / "home/.config");
  WriteFile(root / "home/.config/user-dirs.dirs", ReadFile(TINTWELL_STANDARD_USER_DIRS));
  return {};
}

std::vector<std::string> WithoutDesktop(const fs::path&) { return {}; }

std::vector<std::string> WithLongQuotedNames(const fs::path& root) {
  return {"XDG_CONFIG_HOME=" + support::PlantLongQuotedNames(root, 0).configHome.string()};
}

INSTANTIATE_TEST_SUITE_P(Runs, SmallStack,
                         testing::Values(StackCase{"WithoutUserDirs", WithDesktop, false, ""},
                                         StackCase{"WithStandardUserDirs", WithStandardUserDirs, false, ""},
                                         StackCase{"MissingDesktop", WithoutDesktop, true,
                                                   "/home/Desktop does not exist.\n"},
                                         StackCase{"MissingDesktopWithLongQuotedNames", WithLongQuotedNames,
                                                   true, " names, does not exist.\n"}),
                         support::CaseName());

}  // namespace
