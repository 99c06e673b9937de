// The XDG desktop lookup: user-dirs.dirs parsing, where the file is looked
// for, the fallbacks, and the MAX_PATH contract of SHGetSpecialFolderPathA.
#include "desktop_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct ParseCase {
  const char* name;
  const char* text;
  const char* home;
  std::optional<std::string> desktop;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class UserDirsText : public testing::TestWithParam<ParseCase> {};

TEST_P(UserDirsText, NamesTheDesktopFolder) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(DesktopFromUserDirs(c.text, c.home), c.desktop) << "text:\n" << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UserDirsText,
    testing::Values(
        ParseCase{"Absolute", "XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/home/ann", "/srv/desk"},
        ParseCase{"UnderHome", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/home/ann",
                  "/home/ann/Schreibtisch"},
        ParseCase{"HomeWithSlashIsHome", "XDG_DESKTOP_DIR=\"$HOME/\"\n", "/home/ann", "/home/ann"},
        ParseCase{"BareHomeIsHome", "XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/ann", "/home/ann"},
        ParseCase{"HomeEndingInSlash", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n", "/home/ann/", "/home/ann/Desk"},
        ParseCase{"HomeIsRoot", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n", "/", "/Desk"},
        ParseCase{"TrailingSlashDropped", "XDG_DESKTOP_DIR=\"/srv/desk/\"\n", "/home/ann", "/srv/desk"},
        ParseCase{"TrailingSlashUnderHomeDropped", "XDG_DESKTOP_DIR=\"$HOME/Desk/\"\n", "/home/ann",
                  "/home/ann/Desk"},
        ParseCase{"RootStaysRoot", "XDG_DESKTOP_DIR=\"/\"\n", "/home/ann", "/"},
        ParseCase{"BlanksAroundTheKeyAndEquals", " \tXDG_DESKTOP_DIR \t= \t\"$HOME/Spaced\"\n", "/home/ann",
                  "/home/ann/Spaced"},
        ParseCase{"ValueEndsAtClosingQuote", "XDG_DESKTOP_DIR=\"/srv/desk\"   \n", "/home/ann", "/srv/desk"},
        ParseCase{"CrLfLineEnd", "XDG_DESKTOP_DIR=\"/srv/desk\"\r\n", "/home/ann", "/srv/desk"},
        ParseCase{"NoNewlineAtEnd", "XDG_DESKTOP_DIR=\"/srv/desk\"", "/home/ann", "/srv/desk"},
        ParseCase{"LastLineWins", "XDG_DESKTOP_DIR=\"/first\"\nXDG_DESKTOP_DIR=\"$HOME/second\"\n",
                  "/home/ann", "/home/ann/second"},
        ParseCase{"AmongOtherKeys",
                  "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                  "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
                  "/home/ann", "/home/ann/Desk"},
        ParseCase{"CommentIgnored", "# XDG_DESKTOP_DIR=\"$HOME/Wrong\"\n#XDG_DESKTOP_DIR=\"/wrong\"\n",
                  "/home/ann", std::nullopt},
        ParseCase{"CommentAfterTheLineIgnored",
                  "XDG_DESKTOP_DIR=\"$HOME/Right\"\n# XDG_DESKTOP_DIR=\"$HOME/Wrong\"\n", "/home/ann",
                  "/home/ann/Right"},
        ParseCase{"InvalidLaterLineKeepsEarlier", "XDG_DESKTOP_DIR=\"/srv/desk\"\nXDG_DESKTOP_DIR=\"Desk\"\n",
                  "/home/ann", "/srv/desk"},
        ParseCase{"OtherKeyOnly", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ann", std::nullopt},
        ParseCase{"LongerKey", "XDG_DESKTOP_DIRS=\"/srv/desk\"\n", "/home/ann", std::nullopt},
        ParseCase{"RelativeValue", "XDG_DESKTOP_DIR=\"Desktop\"\n", "/home/ann", std::nullopt},
        ParseCase{"OtherVariable", "XDG_DESKTOP_DIR=\"$HOMEDIR/Desk\"\n", "/home/ann", std::nullopt},
        ParseCase{"Unquoted", "XDG_DESKTOP_DIR=/srv/desk\n", "/home/ann", std::nullopt},
        ParseCase{"NoClosingQuote", "XDG_DESKTOP_DIR=\"/srv/desk\n", "/home/ann", std::nullopt},
        ParseCase{"NoEquals", "XDG_DESKTOP_DIR \"/srv/desk\"\n", "/home/ann", std::nullopt},
        ParseCase{"Empty", "", "/home/ann", std::nullopt}),
    [](const testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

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
    Restore("HOME", savedHome_);
    Restore("XDG_CONFIG_HOME", savedConfigHome_);
  }

  static void WriteUserDirs(const fs::path& configFolder, const std::string& text) {
    fs::create_directories(configFolder);
    std::ofstream(configFolder / "user-dirs.dirs", std::ios::binary) << text;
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

TEST_F(DesktopLookup, EmptyXdgConfigHomeMeansDotConfig) {
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  ::setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(DesktopFolder(), (home_ / "Bureau").string());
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
  EXPECT_FALSE(fs::exists(home_ / "Bureau"));
  EXPECT_FALSE(fs::exists(home_ / "Desktop"));
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOP, TRUE));
  EXPECT_FALSE(fs::exists(home_ / "Bureau")) << "even when asked to create it";
}

TEST_F(DesktopLookup, HomeComesFromPasswdWhenUnsetOrEmpty) {
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->pw_dir[0], '\0');
  // An empty config folder keeps this user's real user-dirs.dirs out of it.
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  const std::string expected = (fs::path(entry->pw_dir) / "Desktop").lexically_normal().string();
  for (const bool unset : {true, false}) {
    SCOPED_TRACE(unset ? "HOME unset" : "HOME empty");
    if (unset) {
      ::unsetenv("HOME");
    } else {
      ::setenv("HOME", "", 1);
    }
    EXPECT_EQ(HomeFolder(), std::string(entry->pw_dir));
    EXPECT_EQ(DesktopFolder(), expected);
  }
}

TEST_F(DesktopLookup, RelativeResultIsNoFolder) {
  ::setenv("HOME", "relative/home", 1);
  EXPECT_EQ(DesktopFolder(), std::nullopt);
  char path[MAX_PATH] = "junk";
  EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOP, FALSE));
  EXPECT_STREQ(path, "");
}

TEST_F(DesktopLookup, ShellCallCopiesTheFolderWithItsTerminator) {
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"/srv/desk/\"\n");
  char path[MAX_PATH];
  std::memset(path, 'x', sizeof path);
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOP, FALSE));
  EXPECT_STREQ(path, "/srv/desk");
}

TEST_F(DesktopLookup, ShellCallKnowsOnlyTheDesktop) {
  char path[MAX_PATH] = "junk";
  constexpr int kCsidlPersonal = 0x0005;
  EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, kCsidlPersonal, FALSE));
  EXPECT_STREQ(path, "");
}

TEST_F(DesktopLookup, ShellCallRefusesAFolderThatDoesNotFitMaxPath) {
  // A folder of length n needs n + 1 bytes with its terminator.
  for (const std::size_t length : {std::size_t{MAX_PATH} - 1, std::size_t{MAX_PATH}}) {
    SCOPED_TRACE("length " + std::to_string(length));
    const std::string folder = "/" + std::string(length - 1, 'd');
    WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"" + folder + "\"\n");
    char path[MAX_PATH + 8];
    std::memset(path, 'x', sizeof path);
    const bool fits = length < MAX_PATH;
    EXPECT_EQ(SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOP, FALSE), fits ? TRUE : FALSE);
    EXPECT_EQ(std::string(path), fits ? folder : std::string());
    EXPECT_EQ(path[MAX_PATH], 'x') << "wrote past MAX_PATH";
  }
}

}  // namespace
