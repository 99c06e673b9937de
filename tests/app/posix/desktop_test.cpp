// The desktop lookup's system side: where user-dirs.dirs is looked for,
// what kind of file is read and how, the fallbacks, and what the run's
// FindDesktopFolder makes of the folder found: its bytes, or why not.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "case_name.h"
#include "desktop.h"
#include "desktop_support.h"
#include "failing_read_file.h"
#include "platform.h"
#include "prerequisites.h"
#include "scratch_dir.h"

namespace {

using support::DesktopFolder;
using support::HomeFolder;
using support::PrintTo;

namespace fs = std::filesystem;
using namespace std::string_literals;

// The longest path a PATH_MAX buffer holds, with its terminator.
constexpr std::size_t kLongest = PATH_MAX - 1;

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.flush()) << "could not write " << file;
}

// `home` and `name` joined as the lookup joins them.
std::string JoinedUnder(const std::string& home, const std::string& name) {
  return (fs::path(home) / name).lexically_normal().string();
}

// Sets HOME and XDG_CONFIG_HOME for one test and puts them back after it.
class DesktopLookup : public testing::Test {
 protected:
  void SetUp() override {
    home_ = root_ / "home";
    fs::create_directories(home_);
    Save("HOME", savedHome_);
    Save("XDG_CONFIG_HOME", savedConfigHome_);
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }

  void TearDown() override {
    if (!savedFolder_.empty()) fs::current_path(savedFolder_);
    Restore("HOME", savedHome_);
    Restore("XDG_CONFIG_HOME", savedConfigHome_);
  }

  static void WriteUserDirs(const fs::path& configFolder, const std::string& text) {
    fs::create_directories(configFolder);
    WriteText(configFolder / "user-dirs.dirs", text);
  }

  // Runs the rest of the test in `folder`, the way a relative path would be read.
  void WorkIn(const fs::path& folder) {
    savedFolder_ = fs::current_path();
    fs::current_path(folder);
  }

  ScratchDir scratch_;
  const fs::path root_ = scratch_.path();
  fs::path home_;

 private:
  static void Save(const char* name, std::optional<std::string>& saved) {
    if (const char* value = std::getenv(name)) saved = value;
  }
  static void Restore(const char* name, const std::optional<std::string>& saved) {
    if (saved) {
      ::setenv(name, saved->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  std::optional<std::string> savedHome_;
  std::optional<std::string> savedConfigHome_;
  fs::path savedFolder_;
};

TEST_F(DesktopLookup, ReadsUserDirsFromDotConfigUnderHome) {
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  EXPECT_EQ(DesktopFolder(), (home_ / "Bureau").string());
}

TEST_F(DesktopLookup, ReadsUserDirsFromXdgConfigHomeAlone) {
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/Wrong\"\n");
  WriteUserDirs(root_ / "config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  EXPECT_EQ(DesktopFolder(), (home_ / "Bureau").string());
}

// The base-directory rules call a relative XDG_CONFIG_HOME invalid: it must
// not be read against the current folder, where a decoy waits.
TEST_F(DesktopLookup, XdgConfigHomeCountsOnlyWhenAbsolute) {
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  WriteUserDirs(root_ / "config", "XDG_DESKTOP_DIR=\"$HOME/Wrong\"\n");
  WorkIn(root_);
  for (const char* value : {"", "config", "./config", "config/", "home/../config"}) {
    SCOPED_TRACE("XDG_CONFIG_HOME=\""s + value + "\"");
    ::setenv("XDG_CONFIG_HOME", value, 1);
    EXPECT_EQ(DesktopFolder(), (home_ / "Bureau").string());
  }
}

TEST_F(DesktopLookup, FallsBackToDesktopUnderHome) {
  EXPECT_EQ(DesktopFolder(), (home_ / "Desktop").string()) << "no user-dirs.dirs";
  WriteUserDirs(home_ / ".config", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
  EXPECT_EQ(DesktopFolder(), (home_ / "Desktop").string()) << "no XDG_DESKTOP_DIR line";
  ::setenv("XDG_CONFIG_HOME", (root_ / "elsewhere").c_str(), 1);
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  EXPECT_EQ(DesktopFolder(), (home_ / "Desktop").string())
      << "the file is only looked for in XDG_CONFIG_HOME";
}

TEST_F(DesktopLookup, CreatesNoFolder) {
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  ASSERT_TRUE(DesktopFolder());
  DesktopFacts facts;
  tintwell::PaletteFolder folder;
  EXPECT_FALSE(FindDesktopFolder(facts, folder));
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_FALSE(fs::exists(home_ / "Bureau"));
  EXPECT_FALSE(fs::exists(home_ / "Desktop"));
}

// A HOME that is not absolute counts as unset; a relative one would
// otherwise be read against the current folder, where decoys wait.
TEST_F(DesktopLookup, HomeComesFromPasswdUnlessAbsolute) {
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->pw_dir[0], '/');
  // An empty config folder keeps this user's real user-dirs.dirs out of it.
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  fs::create_directories(root_ / "config");
  WorkIn(root_);
  const std::string expected = JoinedUnder(entry->pw_dir, "Desktop");
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("home"),
        std::optional<std::string>("./home"), std::optional<std::string>("."),
        std::optional<std::string>("~")}) {
    SCOPED_TRACE(value ? "HOME=\"" + *value + "\"" : "HOME unset");
    if (value) {
      ::setenv("HOME", value->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    EXPECT_EQ(HomeFolder(), std::string(entry->pw_dir));
    EXPECT_EQ(DesktopFolder(), expected);
  }
}

struct FileKindCase {
  const char* name;
  std::function<void(const fs::path& file)> plant;
  bool read;  // whether the file's line counts
};

const std::string kBureauLine = "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";

// A user-dirs.dirs text of exactly `size` bytes that ends in `last`, by
// default naming Bureau on its last line, so a reader that stops early
// misses it.
std::string UserDirsOfSize(std::size_t size, const std::string& last = kBureauLine) {
  const std::size_t padding = size - last.size() - 2;
  return "#" + std::string(padding, 'x') + "\n" + last;
}

class UserDirsFileKind : public DesktopLookup, public testing::WithParamInterface<FileKindCase> {};

// Larger files count as absent as a whole, so no line is used half read.
TEST_P(UserDirsFileKind, IsReadOnlyWhenASmallRegularFile) {
  const FileKindCase& c = GetParam();
  const fs::path config = home_ / ".config";
  fs::create_directories(config);
  c.plant(config / "user-dirs.dirs");
  EXPECT_EQ(DesktopFolder(), (home_ / (c.read ? "Bureau" : "Desktop")).string());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UserDirsFileKind,
    testing::Values(
        FileKindCase{"AtTheLimit", [](const fs::path& f) { WriteText(f, UserDirsOfSize(64 * 1024)); }, true},
        FileKindCase{"OneByteOver", [](const fs::path& f) { WriteText(f, UserDirsOfSize(64 * 1024 + 1)); },
                     false},
        // The last byte of the buffer ends the value, a line continuation, or
        // a quoted string left open: nothing is read past it.
        FileKindCase{"AtTheLimitEndingInTheValue",
                     [](const fs::path& f) {
                       WriteText(f, UserDirsOfSize(64 * 1024, "XDG_DESKTOP_DIR=\"$HOME/Bureau\""));
                     },
                     true},
        FileKindCase{"AtTheLimitEndingInALineContinuation",
                     [](const fs::path& f) {
                       WriteText(f, UserDirsOfSize(64 * 1024, "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\\\n"));
                     },
                     true},
        FileKindCase{
            "AtTheLimitEndingInAnOpenQuote",
            [](const fs::path& f) { WriteText(f, UserDirsOfSize(64 * 1024, "XDG_DESKTOP_DIR=\"$HOME")); },
            false},
        FileKindCase{"OneByteOverEndingInTheValue",
                     [](const fs::path& f) {
                       WriteText(f, UserDirsOfSize(64 * 1024 + 1, "XDG_DESKTOP_DIR=\"$HOME/Bureau\""));
                     },
                     false},
        FileKindCase{
            "LineFirstInALargeFile",
            [](const fs::path& f) { WriteText(f, kBureauLine + "#" + std::string(1 << 20, 'x') + "\n"); },
            false},
        FileKindCase{"LinkToARegularFile",
                     [](const fs::path& f) {
                       WriteText(f.parent_path() / "real-user-dirs", kBureauLine);
                       fs::create_symlink("real-user-dirs", f);
                     },
                     true},
        FileKindCase{"Folder",
                     [](const fs::path& f) {
                       fs::create_directories(f);
                       WriteText(f / "inside", kBureauLine);
                     },
                     false},
        // Nothing to read there: the lookup passes it over, it is no failure.
        FileKindCase{"DanglingLink", [](const fs::path& f) { fs::create_symlink("no-such-file", f); }, false},
        FileKindCase{"LinkToACharacterDevice", [](const fs::path& f) { fs::create_symlink("/dev/null", f); },
                     false},
        FileKindCase{"Socket",
                     [](const fs::path& f) {
                       sockaddr_un address{};
                       address.sun_family = AF_UNIX;
                       ASSERT_LT(f.string().size(), sizeof address.sun_path) << f;
                       std::memcpy(address.sun_path, f.c_str(), f.string().size());
                       const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                       ASSERT_GE(fd, 0) << std::strerror(errno);
                       const int bound =
                           ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                       const int error = errno;
                       ::close(fd);
                       ASSERT_EQ(bound, 0) << std::strerror(error);
                     },
                     false}),
    support::CaseName());

// Where no file can stand: a file on the way, a name longer than a file
// system takes, a path longer than the system takes. Passed over too.
TEST_F(DesktopLookup, UserDirsThatCannotBeThereIsPassedOver) {
  WriteText(root_ / "a-file", kBureauLine);
  for (const std::string& config : {(root_ / "a-file").string(), (root_ / std::string(300, 'n')).string(),
                                    "/" + std::string(kLongest - 10, 'c')}) {
    SCOPED_TRACE("XDG_CONFIG_HOME=" + config.substr(0, 60));
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(DesktopFolder(), (home_ / "Desktop").string());
  }
}

struct UnreadableCase {
  const char* name;
  std::function<std::optional<std::string>()> unavailable;  // why the plant cannot work here, when it cannot
  std::function<void(const fs::path& file)> plant;
  int error;
  const char* cause;  // the system's words for it, as the line gives them
};

class UnreadableUserDirs : public DesktopLookup, public testing::WithParamInterface<UnreadableCase> {};

// A user-dirs.dirs that is there but cannot be read names the folder the
// user chose, so the lookup fails with the file and the cause rather than
// guess ~/Desktop; the run's line says both.
TEST_P(UnreadableUserDirs, IsReportedWithTheFileAndTheCause) {
  const UnreadableCase& c = GetParam();
  if (c.unavailable) {
    if (const std::optional<std::string> why = c.unavailable()) MISSING_PREREQUISITE(*why);
  }
  fs::create_directories(home_ / "Desktop");
  const fs::path file = home_ / ".config" / "user-dirs.dirs";
  fs::create_directories(file.parent_path());
  c.plant(file);
  DesktopFacts facts;
  tintwell::PaletteFolder held;
  EXPECT_FALSE(FindDesktopFolder(facts, held));
  EXPECT_EQ(facts.problem, DesktopProblem::kUnreadableSettings);
  EXPECT_EQ(std::string(facts.namedBy), file.string());
  EXPECT_EQ(facts.systemError, c.error);
  EXPECT_EQ(std::string(facts.path), "");
  char words[256];
  EXPECT_EQ(tintwell::SystemErrorText(facts.systemError, words), c.cause);
}

INSTANTIATE_TEST_SUITE_P(Causes, UnreadableUserDirs,
                         testing::Values(UnreadableCase{"ReadFails", support::FailingReadUnavailable,
                                                        [](const fs::path& f) {
                                                          fs::create_symlink(support::kFailingReadFile, f);
                                                        },
                                                        EIO, "Input/output error"},
                                         UnreadableCase{
                                             "LinkLoop",
                                             {},
                                             [](const fs::path& f) { fs::create_symlink(f.filename(), f); },
                                             ELOOP,
                                             "Too many levels of symbolic links"}),
                         support::CaseName());

// The longest HOME whose ~/Desktop still fits, one byte more, and the
// longest HOME of all with a user-dirs.dirs that names a folder elsewhere:
// only a path the answer needs has to fit.
TEST_F(DesktopLookup, LongestHomesFitWhereTheirPathsDo) {
  const std::string desktop = "/Desktop";
  const std::string fits = "/" + std::string(kLongest - desktop.size() - 1, 'h');
  const auto facts = std::make_unique<DesktopFacts>();
  tintwell::PaletteFolder folder;
  ::setenv("HOME", fits.c_str(), 1);
  EXPECT_FALSE(FindDesktopFolder(*facts, folder));
  // Found, and looked at: a name that long is more than a file system takes.
  EXPECT_EQ(facts->problem, DesktopProblem::kUnreachable);
  EXPECT_EQ(facts->systemError, ENAMETOOLONG);
  EXPECT_EQ(std::string(facts->path), fits + desktop);
  EXPECT_EQ(std::string(facts->namedBy), "");

  ::setenv("HOME", (fits + "h").c_str(), 1);
  EXPECT_FALSE(FindDesktopFolder(*facts, folder));
  EXPECT_EQ(facts->problem, DesktopProblem::kTooLong);

  const std::string longest = "/" + std::string(kLongest - 1, 'h');
  ::setenv("HOME", longest.c_str(), 1);
  WriteUserDirs(root_ / "config", "XDG_DESKTOP_DIR=\"" + (root_ / "desk").string() + "\"\n");
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  EXPECT_FALSE(FindDesktopFolder(*facts, folder));
  EXPECT_EQ(facts->problem, DesktopProblem::kMissing);
  EXPECT_EQ(std::string(facts->path), (root_ / "desk").string());
  EXPECT_EQ(std::string(facts->namedBy), (root_ / "config/user-dirs.dirs").string());
  EXPECT_EQ(facts->systemError, 0);
}

TEST_F(DesktopLookup, FindHoldsTheFolderItNames) {
  fs::create_directories(root_ / "desk");
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"" + (root_ / "desk").string() + "//\"\n");
  DesktopFacts facts;
  std::memset(&facts, 'x', sizeof facts);
  tintwell::PaletteFolder folder;
  ASSERT_TRUE(FindDesktopFolder(facts, folder));
  EXPECT_STREQ(facts.path, (root_ / "desk").c_str());
  EXPECT_STREQ(facts.namedBy, (home_ / ".config/user-dirs.dirs").c_str());
  EXPECT_EQ(facts.problem, DesktopProblem::kNone);
  // The very folder: moved away, it is still the one held.
  ASSERT_TRUE(folder.IsOpen());
  fs::rename(root_ / "desk", root_ / "moved");
  struct stat held {};
  struct stat moved {};
  ASSERT_EQ(::fstat(static_cast<int>(folder.Handle()), &held), 0);
  ASSERT_EQ(::stat((root_ / "moved").c_str(), &moved), 0);
  EXPECT_EQ(held.st_ino, moved.st_ino);
}

TEST_F(DesktopLookup, FindRefusesAFolderLongerThanThePathLimit) {
  const std::string folder = "/" + std::string(PATH_MAX + 10, 'd');
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"" + folder + "\"\n");
  DesktopFacts facts;
  tintwell::PaletteFolder folder_held;
  EXPECT_FALSE(FindDesktopFolder(facts, folder_held));
  EXPECT_EQ(facts.problem, DesktopProblem::kTooLong);
  EXPECT_STREQ(facts.path, "");
}

struct MissingCase {
  const char* name;
  std::function<void(const fs::path& home, const fs::path& root)> plant;
  DesktopProblem problem;
  int systemError;
  std::function<std::string(const fs::path& home, const fs::path& root)> path;
  bool namedByUserDirs;
};

class DesktopNotThere : public DesktopLookup, public testing::WithParamInterface<MissingCase> {};

// The facts name the folder, where it came from and what is wrong with it.
TEST_P(DesktopNotThere, IsReportedWithItsPathAndCause) {
  const MissingCase& c = GetParam();
  c.plant(home_, root_);
  DesktopFacts facts;
  tintwell::PaletteFolder folder;
  EXPECT_FALSE(FindDesktopFolder(facts, folder));
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_EQ(facts.problem, c.problem);
  EXPECT_EQ(facts.systemError, c.systemError);
  EXPECT_EQ(facts.path, c.path(home_, root_));
  EXPECT_EQ(facts.namedBy, c.namedByUserDirs ? (home_ / ".config/user-dirs.dirs").string() : "");
}

INSTANTIATE_TEST_SUITE_P(
    Causes, DesktopNotThere,
    testing::Values(
        MissingCase{"NoDesktopUnderHome", [](const fs::path&, const fs::path&) {}, DesktopProblem::kMissing,
                    0, [](const fs::path& home, const fs::path&) { return (home / "Desktop").string(); },
                    false},
        MissingCase{"UserDirsNamesAMissingFolder",
                    [](const fs::path& home, const fs::path&) {
                      fs::create_directories(home / "Desktop");
                      fs::create_directories(home / ".config");
                      WriteText(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
                    },
                    DesktopProblem::kMissing, 0,
                    [](const fs::path& home, const fs::path&) { return (home / "Bureau").string(); }, true},
        MissingCase{"DanglingLinkAtTheDesktop",
                    [](const fs::path& home, const fs::path& root) {
                      fs::create_symlink(root / "nowhere", home / "Desktop");
                    },
                    DesktopProblem::kMissing, 0,
                    [](const fs::path& home, const fs::path&) { return (home / "Desktop").string(); }, false},
        MissingCase{"FileAtTheDesktop",
                    [](const fs::path& home, const fs::path&) { WriteText(home / "Desktop", "a file\n"); },
                    DesktopProblem::kNotAFolder, 0,
                    [](const fs::path& home, const fs::path&) { return (home / "Desktop").string(); }, false},
        MissingCase{"FileOnTheWay",
                    [](const fs::path& home, const fs::path& root) {
                      WriteText(root / "file", "a file\n");
                      fs::create_directories(home / ".config");
                      WriteText(home / ".config/user-dirs.dirs",
                                "XDG_DESKTOP_DIR=\"" + (root / "file/Desktop").string() + "\"\n");
                    },
                    DesktopProblem::kUnreachable, ENOTDIR,
                    [](const fs::path&, const fs::path& root) { return (root / "file/Desktop").string(); },
                    true}),
    support::CaseName());

}  // namespace
