// The built program where the desktop's file system makes no unnamed files,
// or where no /proc is there to name one through: it writes each file under
// a temporary name instead, with the same outcome, and leaves nothing else;
// without /proc it still reads user-dirs.dirs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "e2e_support.h"
#include "folder_names.h"
#include "grey_ramp.h"
#include "prerequisites.h"
#include "program_run.h"
#include "signals.h"

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using e2e::ReadFile;
using Names = std::vector<std::string>;

const std::string kLimitedFileSystem = TINTWELL_LIMITED_FS_SHIM;

// Which calls the limit refuses.
enum class Refuses { kNothing, kOncePerFile, kOncePerPlacedFile };

struct Limit {
  const char* name;
  std::vector<std::string> env;  // for the preloaded library
  Refuses refuses;
};

const Limit kLimits[] = {
    {"Unlimited", {}, Refuses::kNothing},
    {"TmpfileNotSupported", {"TINTWELL_REFUSE_TMPFILE=" + std::to_string(EOPNOTSUPP)}, Refuses::kOncePerFile},
    {"TmpfileUnknownToTheKernel",
     {"TINTWELL_REFUSE_TMPFILE=" + std::to_string(EISDIR)},
     Refuses::kOncePerFile},
    {"TmpfileInvalid", {"TINTWELL_REFUSE_TMPFILE=" + std::to_string(EINVAL)}, Refuses::kOncePerFile},
    {"NoProc", {"TINTWELL_REFUSE_PROC_LINK=" + std::to_string(ENOENT)}, Refuses::kOncePerFile},
    {"NoHardLinks", {"TINTWELL_REFUSE_PROC_LINK=" + std::to_string(EPERM)}, Refuses::kOncePerFile},
    // The files are in place by then: the run still succeeds.
    {"FolderFlushFails",
     {"TINTWELL_REFUSE_FOLDER_FLUSH=" + std::to_string(EIO)},
     Refuses::kOncePerPlacedFile},
};

struct Outcome {
  const char* name;
  std::function<void(const fs::path& desktop)> plant;
  Names left;                                        // the desktop's names afterwards
  std::function<std::string(const fs::path&)> line;  // on stderr; nothing for a success
  int tried;                                         // files the run set out to write
  int placed;                                        // of them, renamed into place
};

const Outcome kOutcomes[] = {
    {"Success", [](const fs::path&) {}, {"newpal.pal", "result.txt"}, nullptr, 2, 2},
    {"PaletteNameIsAFolder",
     [](const fs::path& desktop) { fs::create_directories(desktop / "newpal.pal" / "keep"); },
     {"newpal.pal"},
     [](const fs::path& desktop) {
       return "The palette file " + (desktop / "newpal.pal").string() +
              " could not be written: Is a directory.";
     },
     1,
     0},
    {"ListingNameIsAFolder",
     [](const fs::path& desktop) { fs::create_directories(desktop / "result.txt" / "keep"); },
     {"newpal.pal", "result.txt"},
     [](const fs::path& desktop) {
       return "The listing " + (desktop / "result.txt").string() + " could not be written: Is a directory.";
     },
     2,
     1},
};

// How many of the log's lines are `line`.
long CountLines(const std::string& log, const std::string& line) {
  long count = 0;
  for (std::size_t at = log.find(line + '\n'); at != std::string::npos; at = log.find(line + '\n', at + 1)) {
    if (at == 0 || log[at - 1] == '\n') ++count;
  }
  return count;
}

class LimitedSystem : public testing::TestWithParam<std::tuple<Limit, Outcome>> {
 protected:
  fs::path Desktop() const { return scratch_.path() / "home/Desktop"; }
  fs::path Log() const { return scratch_.path() / "file-system.log"; }

  ScratchDir scratch_;
};

TEST_P(LimitedSystem, GivesTheSameFilesAndLeavesNothingElse) {
  const auto& [limit, outcome] = GetParam();
  fs::create_directories(Desktop());
  outcome.plant(Desktop());
  std::vector<std::string> env = {"HOME=" + (scratch_.path() / "home").string(), "PATH=/usr/bin:/bin",
                                  "LD_PRELOAD=" + kLimitedFileSystem,
                                  "TINTWELL_FILE_SYSTEM_LOG=" + Log().string()};
  env.insert(env.end(), limit.env.begin(), limit.env.end());

  const e2e::Result result = e2e::Run({support::Program()}, env);

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, outcome.line ? "tintwell: Loading Failed! " + outcome.line(Desktop()) + "\n" : "");
  EXPECT_EQ(support::FolderNames(Desktop()), outcome.left);
  for (const char* planted : {"newpal.pal", "result.txt"}) {
    if (fs::is_directory(Desktop() / planted)) {
      EXPECT_EQ(support::FolderNames(Desktop() / planted), Names{"keep"});
    }
  }
  if (fs::is_regular_file(Desktop() / "newpal.pal")) {
    EXPECT_EQ(ReadFile(Desktop() / "newpal.pal"), support::ExpectedPaletteFile());
  }
  if (fs::is_regular_file(Desktop() / "result.txt")) {
    EXPECT_EQ(ReadFile(Desktop() / "result.txt"), support::ExpectedListing());
  }
  // Files of their own, with the mode any new file gets.
  const mode_t umask = ::umask(0);
  ::umask(umask);
  for (const std::string& name : outcome.left) {
    struct stat info {};
    ASSERT_EQ(::lstat((Desktop() / name).c_str(), &info), 0) << name;
    if (!S_ISREG(info.st_mode)) continue;
    EXPECT_EQ(info.st_nlink, 1u) << name;
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~umask) << name;
  }
  // The run met its limit where it should have, so went the way meant for
  // it, and flushed the folder after each rename.
  const std::string log = ReadFile(Log());
  const long refused = CountLines(log, "refused tmpfile") + CountLines(log, "refused proc link") +
                       CountLines(log, "refused folder flush");
  switch (limit.refuses) {
    case Refuses::kNothing:
      EXPECT_EQ(refused, 0) << log;
      break;
    case Refuses::kOncePerFile:
      EXPECT_EQ(refused, outcome.tried) << log;
      break;
    case Refuses::kOncePerPlacedFile:
      EXPECT_EQ(refused, outcome.placed) << log;
      break;
  }
  EXPECT_EQ(CountLines(log, "flushed folder"),
            limit.refuses == Refuses::kOncePerPlacedFile ? 0 : outcome.placed)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, LimitedSystem,
                         testing::Combine(testing::ValuesIn(kLimits), testing::ValuesIn(kOutcomes)),
                         [](const testing::TestParamInfo<std::tuple<Limit, Outcome>>& param) {
                           return std::string(std::get<0>(param.param).name) + "_" +
                                  std::get<1>(param.param).name;
                         });

struct NamedCase {
  const char* name;
  int signal;
  bool unnamed;  // else the file system makes no unnamed files
};

class SignalOnceNamed : public testing::TestWithParam<NamedCase> {
 protected:
  // The run starts with the signals at their default action, whatever this
  // process inherited, so only the program could change what they do.
  void SetUp() override { support::RestoreDefaultAction({SIGHUP, SIGINT, SIGTERM}); }
};

// A signal that comes the moment the palette's temporary file has its name
// ends the run only once that name is gone: after the rename the palette is
// whole in place, and nothing else is there.
TEST_P(SignalOnceNamed, EndsTheRunAfterTheRename) {
  const NamedCase& c = GetParam();
  ScratchDir scratch;
  const fs::path desktop = scratch.path() / "home/Desktop";
  fs::create_directories(desktop);
  std::vector<std::string> env = {"HOME=" + (scratch.path() / "home").string(), "PATH=/usr/bin:/bin",
                                  "LD_PRELOAD=" + kLimitedFileSystem,
                                  "TINTWELL_SIGNAL_WHEN_NAMED=" + std::to_string(c.signal)};
  if (!c.unnamed) env.push_back("TINTWELL_REFUSE_TMPFILE=" + std::to_string(EOPNOTSUPP));

  const e2e::Result result = e2e::Run({support::Program()}, env);

  EXPECT_EQ(result.exitCode, 128 + c.signal) << result.err;
  EXPECT_EQ(support::FolderNames(desktop), Names{"newpal.pal"});
  EXPECT_EQ(ReadFile(desktop / "newpal.pal"), support::ExpectedPaletteFile());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalOnceNamed,
    testing::Values(NamedCase{"TermUnnamed", SIGTERM, true}, NamedCase{"InterruptUnnamed", SIGINT, true},
                    NamedCase{"HangupUnnamed", SIGHUP, true}, NamedCase{"TermNamed", SIGTERM, false},
                    NamedCase{"InterruptNamed", SIGINT, false}, NamedCase{"HangupNamed", SIGHUP, false}),
    support::CaseName());

// No stand-in for the missing /proc: a mount namespace of the run's own where
// an empty tmpfs covers it.
class WithoutProc : public testing::Test {
 protected:
  void SetUp() override {
    const std::optional<fs::path> unshare = e2e::FindInPath("unshare");
    if (::geteuid() != 0 || !unshare) {
      const std::string why = "needs root and unshare (Debian: util-linux) for a mount namespace";
      MISSING_PREREQUISITE(why);
    }
    unshare_ = *unshare;
    // Root alone may not do: in a chroot, whose root is no mount point, the
    // namespace's mounts cannot be made private, and a container may refuse
    // mount namespaces altogether. The same namespace around true tells.
    const e2e::Result probe = e2e::Run(Around("/bin/true"), {"PATH=/usr/bin:/bin"});
    if (probe.exitCode != 0) {
      MISSING_PREREQUISITE("cannot hide /proc in a mount namespace of the run's own here: " +
                           (probe.err.empty() ? std::string("unshare gave no reason") : probe.err));
    }
    fs::create_directories(Desktop());
  }

  // `program` with an empty tmpfs over /proc, in a mount namespace of its own.
  std::vector<std::string> Around(const std::string& program) const {
    const char* const cover = "mount -t tmpfs none /proc && test ! -e /proc/self && exec \"$0\"";
    return {unshare_.string(), "--mount", "--propagation", "private", "--", "/bin/sh", "-c", cover, program};
  }

  e2e::Result RunProgram() const {
    return e2e::Run(Around(support::Program()),
                    {"HOME=" + (scratch_.path() / "home").string(), "PATH=/usr/bin:/bin"});
  }

  // A silent run that left exactly both files in `folder`.
  static void ExpectBothFilesIn(const e2e::Result& result, const fs::path& folder) {
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(support::FolderNames(folder), (Names{"newpal.pal", "result.txt"}));
    EXPECT_EQ(ReadFile(folder / "newpal.pal"), support::ExpectedPaletteFile());
    EXPECT_EQ(ReadFile(folder / "result.txt"), support::ExpectedListing());
  }

  fs::path Desktop() const { return scratch_.path() / "home/Desktop"; }

  ScratchDir scratch_;
  fs::path unshare_;
};

TEST_F(WithoutProc, RunWritesBothFilesAndNothingElse) { ExpectBothFilesIn(RunProgram(), Desktop()); }

// The lookup reads user-dirs.dirs by its name again where it cannot reopen
// the file it looked at through /proc.
TEST_F(WithoutProc, RunReadsUserDirs) {
  const fs::path bureau = scratch_.path() / "home/Bureau";
  fs::create_directories(bureau);
  fs::create_directories(scratch_.path() / "home/.config");
  e2e::WriteFile(scratch_.path() / "home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  ExpectBothFilesIn(RunProgram(), bureau);
  EXPECT_TRUE(fs::is_empty(Desktop()));
}

}  // namespace
