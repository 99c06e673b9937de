// The built program in an odd or hostile environment: a file-size limit, a
// closed stderr pipe, user-dirs.dirs planted as a FIFO, a device, a folder or
// a huge file, or leased by another process, HOME and XDG_CONFIG_HOME that
// are not absolute, and desktop folders whose names need escaping in
// user-dirs.dirs.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "e2e_support.h"
#include "grey_ramp.h"
#include "prerequisites.h"
#include "program_run.h"
#include "signals.h"

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using e2e::ReadFile;
using e2e::WriteFile;

using support::kFailureLine;
using support::kOldListing;
using support::kOldPalette;
// A run that has not ended by then is stuck.
constexpr auto kPromptly = 10s;
// Keeps a run that reads without bound from taking the machine's memory. A
// sanitized program reserves more address space than that for its shadow
// memory; its allocator's own size cap ends such a run instead.
const std::string kMemoryLimit = "--as="s + TINTWELL_ADDRESS_SPACE_LIMIT;

// Runs that must end promptly, each from a desktop that exists, with the
// signals a hostile environment uses at their default action.
class HostileRun : public support::ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    fs::create_directories(Desktop());
    deadline_ = kPromptly;
    support::RestoreDefaultAction({SIGPIPE, SIGXFSZ});
  }

  void TearDown() override {
    if (!savedFolder_.empty()) fs::current_path(savedFolder_);
  }

  // Later runs start in `folder`, where a relative path would be read.
  void WorkIn(const fs::path& folder) {
    if (savedFolder_.empty()) savedFolder_ = fs::current_path();
    fs::current_path(folder);
  }

  static void WriteUserDirs(const fs::path& configFolder, const std::string& text) {
    fs::create_directories(configFolder);
    WriteFile(configFolder / "user-dirs.dirs", text);
  }

  fs::path savedFolder_;
};

struct SizeLimitCase {
  const char* name;
  unsigned long limit;  // bytes any one file may grow to
  bool paletteFits;     // the 1048-byte palette does, the 5632-byte listing never
  const char* what;     // how the line names the file that did not fit
};

class FileSizeLimit : public HostileRun, public testing::WithParamInterface<SizeLimitCase> {};

TEST_P(FileSizeLimit, FailsLikeAnyWriteAndKeepsTheOldFiles) {
  const SizeLimitCase& c = GetParam();
  const std::optional<fs::path> prlimit = e2e::FindInPath("prlimit");
  if (!prlimit) MISSING_PREREQUISITE("needs prlimit (Debian: util-linux)");
  WriteFile(Desktop() / "newpal.pal", kOldPalette);
  WriteFile(Desktop() / "result.txt", kOldListing);
  const e2e::Result result = RunProgram({}, {prlimit->string(), "--fsize=" + std::to_string(c.limit), "--"});
  ASSERT_TRUE(result.exitCode) << "the run did not end";
  EXPECT_EQ(result.exitCode, 0) << "killed by signal " << *result.exitCode - 128;
  EXPECT_EQ(result.out, "");
  const fs::path file = Desktop() / (c.paletteFits ? "result.txt" : "newpal.pal");
  EXPECT_EQ(result.err,
            kFailureLine + " " + c.what + " " + file.string() + " could not be written: File too large.\n");
  EXPECT_EQ(Added(), std::set<std::string>{}) << "debris left";
  EXPECT_EQ(ReadFile(Desktop() / "newpal.pal"), c.paletteFits ? support::ExpectedPaletteFile() : kOldPalette);
  EXPECT_EQ(ReadFile(Desktop() / "result.txt"), kOldListing);
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit,
                         testing::Values(SizeLimitCase{"PaletteDoesNotFit", 600, false, "The palette file"},
                                         SizeLimitCase{"ListingDoesNotFit", 2048, true, "The listing"}),
                         support::CaseName());

// The failure line goes into a pipe nobody reads any more.
TEST_F(HostileRun, ClosedStderrPipeChangesNothing) {
  fs::create_directories(Desktop() / "newpal.pal");  // makes the run fail
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  // The pipe reaches the program as fd 3; the shell makes it stderr and execs.
  const e2e::Result result = RunProgram({}, {"/bin/sh", "-c", "exec \"$0\" 2>&3 3>&-"}, ends[1]);
  ::close(ends[1]);
  ASSERT_TRUE(result.exitCode) << "the run did not end";
  EXPECT_EQ(result.exitCode, 0) << "killed by signal " << *result.exitCode - 128;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Added(), std::set<std::string>{});
}

// The failure line goes to a file already past the file-size limit, where
// the run's stderr was sent: its write fails like any other, and the run,
// whose palette did not fit either, still ends with 0.
TEST_F(HostileRun, FailureLineIntoAFilePastTheSizeLimitEndsWithZero) {
  const std::optional<fs::path> prlimit = e2e::FindInPath("prlimit");
  if (!prlimit) MISSING_PREREQUISITE("needs prlimit (Debian: util-linux)");
  WriteFile(Desktop() / "newpal.pal", kOldPalette);
  const fs::path log = Root() / "log";
  const std::string logged(4096, 'x');
  WriteFile(log, logged);
  const e2e::Result result = RunProgram(
      {}, {prlimit->string(), "--fsize=600", "--", "/bin/sh", "-c", "exec \"$0\" 2>>'" + log.string() + "'"});
  ASSERT_TRUE(result.exitCode) << "the run did not end";
  EXPECT_EQ(result.exitCode, 0) << "killed by signal " << *result.exitCode - 128;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFile(log), logged);
  EXPECT_EQ(ReadFile(Desktop() / "newpal.pal"), kOldPalette);
  EXPECT_EQ(Added(), std::set<std::string>{}) << "debris left";
}

struct PlantCase {
  const char* name;
  std::function<void(const fs::path& root, const fs::path& file)> plant;
};

class PlantedUserDirs : public HostileRun, public testing::WithParamInterface<PlantCase> {};

// Whatever stands at user-dirs.dirs, the run ends at once and uses ~/Desktop;
// a decoy that a reading of it would pick stays empty.
TEST_P(PlantedUserDirs, EndsPromptlyAndUsesDesktop) {
  const PlantCase& c = GetParam();
  const std::optional<fs::path> prlimit = e2e::FindInPath("prlimit");
  if (!prlimit) MISSING_PREREQUISITE("needs prlimit (Debian: util-linux)");
  fs::create_directories(Root() / "decoy");
  fs::create_directories(Home() / ".config");
  c.plant(Root(), Home() / ".config" / "user-dirs.dirs");
  ExpectSuccessAddingOnly(RunProgram({}, {prlimit->string(), kMemoryLimit, "--"}), Desktop());
  EXPECT_TRUE(fs::is_empty(Root() / "decoy"));
}

// A line naming the decoy, then comments up to `size` bytes.
std::string DecoyUserDirs(const fs::path& root, std::size_t size) {
  std::string text = "XDG_DESKTOP_DIR=\"" + (root / "decoy").string() + "\"\n";
  text += '#' + std::string(size - text.size() - 2, 'x') + '\n';
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PlantedUserDirs,
    testing::Values(PlantCase{"Fifo", [](const fs::path&,
                                         const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
                    PlantCase{"LinkToDevZero",
                              [](const fs::path&, const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
                    PlantCase{"LargeFile",
                              [](const fs::path& root, const fs::path& f) {
                                WriteFile(f, DecoyUserDirs(root, 64 * 1024 + 1));
                              }},
                    PlantCase{"Folder",
                              [](const fs::path& root, const fs::path& f) {
                                fs::create_directories(f);
                                WriteFile(f / "user-dirs.dirs", DecoyUserDirs(root, 100));
                              }}),
    support::CaseName());

// A process of the test's own that holds a write lease on a file, as a
// program caching it might, and lets the lease go when the kernel signals
// that someone opens the file; the open waits until then.
class LeaseHolder {
 public:
  explicit LeaseHolder(const fs::path& file) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      Hold(file, ends[1]);
    }
    ::close(ends[1]);
    report_ = ends[0];
  }
  ~LeaseHolder() {
    if (report_ >= 0) ::close(report_);
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  // What the holder reported by then: 'L' once it holds the lease, 'B' once
  // the break came and it let the lease go, 'E' when it could not take one.
  std::optional<char> Report(std::chrono::milliseconds timeout) const {
    pollfd ready{report_, POLLIN, 0};
    char what = 0;
    if (report_ < 0 || ::poll(&ready, 1, static_cast<int>(timeout.count())) != 1 ||
        ::read(report_, &what, 1) != 1) {
      return std::nullopt;
    }
    return what;
  }

 private:
  // In the child, which only makes calls safe after a fork.
  [[noreturn]] static void Hold(const fs::path& file, int report) {
    sigset_t broken;
    sigemptyset(&broken);
    sigaddset(&broken, SIGIO);
    ::sigprocmask(SIG_BLOCK, &broken, nullptr);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
      (void)!::write(report, "E", 1);
      ::_exit(1);
    }
    (void)!::write(report, "L", 1);
    const timespec deadline{30, 0};
    if (::sigtimedwait(&broken, nullptr, &deadline) != SIGIO) ::_exit(2);
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    (void)!::write(report, "B", 1);
    ::_exit(0);
  }

  pid_t pid_ = -1;
  int report_ = -1;
};

// A user-dirs.dirs that another process holds a lease on is read once the
// lease is let go, as cat or a shell reads it, not taken for unreadable.
TEST_F(HostileRun, LeasedUserDirsIsReadOnceTheLeaseIsLetGo) {
  fs::create_directories(Home() / "Bureau");
  WriteUserDirs(Home() / ".config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  const LeaseHolder holder(Home() / ".config" / "user-dirs.dirs");
  const std::optional<char> taken = holder.Report(kPromptly);
  ASSERT_TRUE(taken) << "the lease holder did not start";
  if (*taken == 'E') MISSING_PREREQUISITE("this file system takes no lease on " + Home().string());
  ASSERT_EQ(*taken, 'L');
  ExpectSuccessAddingOnly(RunProgram(), Home() / "Bureau");
  EXPECT_EQ(holder.Report(kPromptly), 'B') << "the run met no lease";
}

struct RelativeConfigCase {
  const char* name;
  std::string configHome;              // relative to the run's working folder, the root
  std::optional<std::string> ownText;  // ~/.config/user-dirs.dirs, when there is one
  std::string desktop;                 // relative to the root
};

class RelativeConfigHome : public HostileRun, public testing::WithParamInterface<RelativeConfigCase> {};

// A relative XDG_CONFIG_HOME is invalid and ignored; read from the working
// folder it would reach a decoy config naming a decoy desktop.
TEST_P(RelativeConfigHome, IsIgnored) {
  const RelativeConfigCase& c = GetParam();
  fs::create_directories(Root() / "decoy");
  fs::create_directories(Root() / c.desktop);
  WriteUserDirs(Root() / "decoy-config", "XDG_DESKTOP_DIR=\"" + (Root() / "decoy").string() + "\"\n");
  if (c.ownText) WriteUserDirs(Home() / ".config", *c.ownText);
  WorkIn(Root());
  ExpectSuccessAddingOnly(RunProgram({"XDG_CONFIG_HOME=" + c.configHome}), Root() / c.desktop);
  EXPECT_TRUE(fs::is_empty(Root() / "decoy"));
}

INSTANTIATE_TEST_SUITE_P(
    Values, RelativeConfigHome,
    testing::Values(RelativeConfigCase{"Plain", "decoy-config", std::nullopt, "home/Desktop"},
                    RelativeConfigCase{"DotSlash", "./decoy-config", std::nullopt, "home/Desktop"},
                    RelativeConfigCase{"TrailingSlash", "decoy-config/", std::nullopt, "home/Desktop"},
                    RelativeConfigCase{"OwnConfigRead", "decoy-config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n",
                                       "home/Bureau"}),
    support::CaseName());

// The passwd database as the runs see it, through nss_wrapper: this user's
// entry with a home folder in the scratch folder.
std::optional<fs::path> FindNssWrapper() {
  for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib")) {
    const fs::path library = entry.path() / "libnss_wrapper.so";
    if (entry.is_directory() && fs::exists(library)) return library;
  }
  return std::nullopt;
}

class NotAbsoluteHome : public HostileRun, public testing::WithParamInterface<std::optional<std::string>> {};

// HOME that is not absolute counts as unset: the passwd entry's home is used,
// not a folder found from the working folder, where decoys wait.
TEST_P(NotAbsoluteHome, UsesThePasswdHome) {
  const std::optional<std::string>& home = GetParam();
  const std::optional<fs::path> wrapper = FindNssWrapper();
  if (!wrapper) MISSING_PREREQUISITE("needs libnss_wrapper.so (Debian: libnss-wrapper)");
  const fs::path passwdHome = Root() / "passwd-home";
  fs::create_directories(passwdHome / "Desktop");
  WriteFile(Root() / "passwd", "tintwell:x:" + std::to_string(::getuid()) + ":" + std::to_string(::getgid()) +
                                   ":tintwell test:" + passwdHome.string() + ":/bin/sh\n");
  WriteFile(Root() / "group", "tintwell:x:" + std::to_string(::getgid()) + ":\n");
  std::vector<std::string> env = {"LD_PRELOAD=" + wrapper->string(),
                                  "NSS_WRAPPER_PASSWD=" + (Root() / "passwd").string(),
                                  "NSS_WRAPPER_GROUP=" + (Root() / "group").string()};
  // Without the wrapper in effect a run would write to this user's real desktop.
  const e2e::Result lookup = e2e::Run({"getent", "passwd", std::to_string(::getuid())}, env);
  ASSERT_NE(lookup.out.find(':' + passwdHome.string() + ':'), std::string::npos)
      << "nss_wrapper is not in effect: " << lookup.out << lookup.err;

  // Decoys where a relative HOME would lead from the working folder.
  fs::create_directories(Root() / "decoy");
  WriteUserDirs(Home() / ".config", "XDG_DESKTOP_DIR=\"" + (Root() / "decoy").string() + "\"\n");
  WorkIn(Root());
  home_ = home;
  ExpectSuccessAddingOnly(RunProgram(env), passwdHome / "Desktop");
  EXPECT_TRUE(fs::is_empty(Root() / "decoy"));
  EXPECT_TRUE(fs::is_empty(Desktop()));
}

constexpr const char* kHomeCaseNames[] = {"Unset", "Empty", "Relative", "RelativeDotSlash",
                                          "RelativeTrailingSlash"};

INSTANTIATE_TEST_SUITE_P(Values, NotAbsoluteHome,
                         testing::Values(std::nullopt, "", "home", "./home", "home/"),
                         [](const testing::TestParamInfo<std::optional<std::string>>& param) {
                           return std::string(kHomeCaseNames[param.index]);
                         });

// Desktop folders whose names user-dirs.dirs must escape. A run must land
// where a shell sourcing the file finds XDG_DESKTOP_DIR, or in ~/Desktop
// where the shell finds no absolute folder.
class EscapedName : public HostileRun {
 protected:
  // XDG_DESKTOP_DIR as `sh` reads it from `file`, when it is absolute.
  std::optional<fs::path> ShellDesktop(const fs::path& file, const std::vector<std::string>& env) const {
    std::vector<std::string> fullEnv = {"HOME=" + Home().string(), "PATH=/usr/bin:/bin"};
    fullEnv.insert(fullEnv.end(), env.begin(), env.end());
    const e2e::Result shell = e2e::Run(
        {"sh", "-c", ". \"$1\"; printf %s \"$XDG_DESKTOP_DIR\"", "sh", file.string()}, fullEnv, kPromptly);
    if (shell.exitCode != 0 || !shell.out.starts_with('/')) return std::nullopt;
    return fs::path(shell.out);
  }

  // Runs the program on `file` and checks it against the shell's reading.
  // `refused`: the shell's folder needs an expansion that is not followed,
  // so the run must use ~/Desktop and leave that folder empty.
  void ExpectRunFollowsTheShell(const fs::path& file, const std::vector<std::string>& env, bool refused,
                                std::optional<fs::path>* shellFolderOut = nullptr) {
    const std::optional<fs::path> shellFolder = ShellDesktop(file, env);
    if (shellFolderOut) *shellFolderOut = shellFolder;
    if (shellFolder) {
      ASSERT_TRUE(shellFolder->string().starts_with(Root().string() + "/")) << *shellFolder;
      fs::create_directories(*shellFolder);
    }
    ASSERT_TRUE(!refused || shellFolder) << "a refused case must name a folder to the shell";
    const fs::path expected = shellFolder && !refused ? *shellFolder : Desktop();
    SCOPED_TRACE("expected in " + expected.string());
    std::vector<std::string> fullEnv = {"XDG_CONFIG_HOME=" + file.parent_path().string()};
    fullEnv.insert(fullEnv.end(), env.begin(), env.end());
    ExpectSuccessAddingOnly(RunProgram(fullEnv), expected);
    if (refused) {
      EXPECT_TRUE(fs::is_empty(*shellFolder)) << "followed an expansion to " << *shellFolder;
    }
  }
};

struct ToolCase {
  const char* name;
  std::string folder;  // relative to the root
  // xdg-user-dirs-update writes a double quote unescaped, which no shell reads.
  bool shellReadsIt = true;
};

class EscapedByTheTool : public EscapedName, public testing::WithParamInterface<ToolCase> {};

TEST_P(EscapedByTheTool, LandsWhereTheShellReads) {
  const ToolCase& c = GetParam();
  const std::optional<fs::path> tool = e2e::FindInPath("xdg-user-dirs-update");
  if (!tool) MISSING_PREREQUISITE("needs xdg-user-dirs-update (Debian: xdg-user-dirs)");
  const fs::path folder = Root() / c.folder;
  const fs::path config = Root() / "config";
  fs::create_directories(folder);
  fs::create_directories(config);
  const e2e::Result set =
      e2e::Run({tool->string(), "--set", "DESKTOP", folder.string()},
               {"HOME=" + Home().string(), "XDG_CONFIG_HOME=" + config.string(), "PATH=/usr/bin:/bin"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  std::optional<fs::path> shellFolder;
  ExpectRunFollowsTheShell(config / "user-dirs.dirs", {}, false, &shellFolder);
  EXPECT_EQ(shellFolder, c.shellReadsIt ? std::optional<fs::path>(folder) : std::nullopt)
      << "user-dirs.dirs:\n"
      << ReadFile(config / "user-dirs.dirs");
}

INSTANTIATE_TEST_SUITE_P(
    Names, EscapedByTheTool,
    testing::Values(ToolCase{"Dollar", "home/Desk$top"}, ToolCase{"Backquote", "home/back`quote"},
                    ToolCase{"Backslash", "home/back\\slash"}, ToolCase{"TrailingBackslash", "home/ends\\"},
                    ToolCase{"BackslashDollar", "home/a\\$b"},
                    ToolCase{"DoubleQuote", "home/double\"quote", false},
                    ToolCase{"SingleQuote", "home/single'quote"}, ToolCase{"Blanks", "home/two  blanks "},
                    ToolCase{"Tab", "home/tab\tname"}, ToolCase{"Newline", "home/new\nline"},
                    ToolCase{"HomeInsideTheName", "home/in$HOME"}, ToolCase{"HomeAsTheName", "home/$HOME"},
                    ToolCase{"CommandSubstitution", "home/$(echo x)"}, ToolCase{"Hash", "home/hash #name"},
                    ToolCase{"Tilde", "home/~tilde"}, ToolCase{"Operators", "home/semi;pipe|amp&<lt>(p)"},
                    ToolCase{"NonAscii",
                             "home/B\xC3\xBCr\xC3\xB6 \xE2\x82\xAC \xD0\xA1\xD1\x82\xD0\xBE\xD0\xBB"},
                    ToolCase{"OutsideHome", "elsewhere/Desk$top \\`x\\`"}),
    support::CaseName());

struct HandCase {
  const char* name;
  std::string text;
  bool refused = false;
};

class EscapedByHand : public EscapedName, public testing::WithParamInterface<HandCase> {};

TEST_P(EscapedByHand, LandsWhereTheShellReads) {
  const HandCase& c = GetParam();
  // A folder a wrong reading of some cases would pick.
  fs::create_directories(Home() / "Wrong");
  WriteUserDirs(Root() / "config", c.text);
  ExpectRunFollowsTheShell(Root() / "config" / "user-dirs.dirs", {"OTHER=b"}, c.refused);
  EXPECT_TRUE(fs::is_empty(Home() / "Wrong"));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EscapedByHand,
    testing::Values(HandCase{"EscapedDollar", "XDG_DESKTOP_DIR=\"$HOME/Desk\\$top\"\n"},
                    HandCase{"EscapedQuotes", "XDG_DESKTOP_DIR=\"$HOME/say \\\"hi\\\"\"\n"},
                    HandCase{"Backslashes", "XDG_DESKTOP_DIR=\"$HOME/a\\\\b\\c\"\n"},
                    HandCase{"CommentWithQuotes", "XDG_DESKTOP_DIR=\"$HOME/Right\" # was \"$HOME/Wrong\"\n"},
                    HandCase{"HomeInSingleQuotes", "XDG_DESKTOP_DIR='$HOME/Desk'\n"},
                    HandCase{"Unquoted", "XDG_DESKTOP_DIR=$HOME/Plain\\ desk\n"},
                    HandCase{"Exported", "export XDG_DESKTOP_DIR=\"$HOME/Exported\"\n"},
                    HandCase{"TwoLines", "XDG_DESKTOP_DIR=\"$HOME/two\nlines\"\n"},
                    HandCase{"QuotedNewlineHidesALine",
                             "XDG_DESKTOP_DIR=\"$HOME/Right\"\nXDG_MUSIC_DIR=\"$HOME/"
                             "Mu\nXDG_DESKTOP_DIR=\"$HOME/Wrong\" \"\n"},
                    HandCase{"LastAssignmentUnusable",
                             "XDG_DESKTOP_DIR=\"$HOME/Wrong\"\nXDG_DESKTOP_DIR=\"Desk\"\n"},
                    HandCase{"OtherVariable", "XDG_DESKTOP_DIR=\"$HOME/a$OTHER\"\n", true},
                    HandCase{"Backquotes", "XDG_DESKTOP_DIR=\"$HOME/`echo b`\"\n", true}),
    support::CaseName());

}  // namespace
