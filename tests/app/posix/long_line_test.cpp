// The failure line at its longest: a missing desktop and the user-dirs.dirs
// that names it, each near the path limit and each name quoted in full, make
// a line of many KiB that must still come whole, as one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "e2e_support.h"
#include "prerequisites.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using support::kFailureLine;
using support::LongQuotedNames;

// The line's two names as it quotes them, between its words.
struct QuotedNames {
  std::string desktop;
  std::string userDirs;
};

std::optional<QuotedNames> Split(const std::string& line) {
  const std::string start = kFailureLine + " The desktop folder ";
  const std::string between = ", which ";
  const std::string end = " names, does not exist.\n";
  if (!line.starts_with(start) || !line.ends_with(end)) return std::nullopt;
  const std::size_t split = line.find(between, start.size());
  if (split == std::string::npos) return std::nullopt;
  return QuotedNames{line.substr(start.size(), split - start.size()),
                     line.substr(split + between.size(), line.size() - end.size() - split - between.size())};
}

class LongestLine : public support::ProgramRun {
 protected:
  // The line of a run whose desktop is missing, named at long quoted paths.
  std::string LineFor(const LongQuotedNames& names) {
    const e2e::Result result = RunProgram({"XDG_CONFIG_HOME=" + names.configHome.string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    return result.err;
  }

  // What bash makes of `quoted` as a word: the name it stands for.
  static std::string Unquoted(const std::string& quoted) {
    const e2e::Result shell = e2e::Run({"bash", "-c", "printf %s " + quoted}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(shell.exitCode, 0) << shell.err;
    return shell.out;
  }
};

TEST_F(LongestLine, NamesBothPathsWholeOnOneLine) {
  if (!e2e::FindInPath("bash")) MISSING_PREREQUISITE("needs bash to read the line's $'...' quoting");
  const LongQuotedNames names = support::PlantLongQuotedNames(Root(), 0);
  ASSERT_EQ(names.desktop.string().size(), 3846u);
  const std::string line = LineFor(names);
  // Past the 16 KiB at which a line was once cut.
  EXPECT_GT(line.size(), 16384u);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "not one line";
  const std::optional<QuotedNames> quoted = Split(line);
  ASSERT_TRUE(quoted) << "not the line of a missing desktop: " << line.substr(0, 200) << " ... "
                      << line.substr(line.size() > 200 ? line.size() - 200 : 0);
  EXPECT_EQ(Unquoted(quoted->desktop), names.desktop.string());
  EXPECT_EQ(Unquoted(quoted->userDirs), names.userDirs.string());

  // Paths that differ only in their last characters give lines of their own.
  fs::remove_all(Root() / "c");
  EXPECT_NE(LineFor(support::PlantLongQuotedNames(Root(), 1)), line);
}

}  // namespace
