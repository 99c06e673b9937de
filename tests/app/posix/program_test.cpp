// The built program run as a user would run it, with HOME (and
// XDG_CONFIG_HOME) pointing into a temporary folder and no display.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "e2e_support.h"
#include "failing_read_file.h"
#include "folder_names.h"
#include "grey_ramp.h"
#include "prerequisites.h"
#include "program_run.h"

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using namespace std::string_literals;
using e2e::ReadFile;
using e2e::WriteFile;

using support::FilesUnder;
using support::kFailureLine;
using support::ProgramRun;

// Creates the folders of an absolute path exactly `length` characters long
// under `base`.
fs::path MakeFolderOfLength(const fs::path& base, std::size_t length) {
  // Appends names of up to 200 characters until the path has the wanted length. The base must be
  // at least two characters shorter than `length`, room for a slash and a one-letter name; a base
  // already that long or longer comes back as it is, which is why LongDesktop asserts the size.
  std::string path = base.string();
  while (path.size() < length) {
    const std::size_t need = length - path.size();  // a slash plus the name
    // 200 stays under the 255 bytes Linux file systems commonly allow one name. `need` is at least
    // 1 inside the loop, so `need - 1` cannot wrap.
    std::size_t take = std::min<std::size_t>(need - 1, 200);
    // With 202 characters to go, a name of 200 would leave 1, enough for a slash but no name.
    // Taking 199 leaves 2, and the next round adds a slash and one letter.
    if (need - 1 - take == 1) --take;  // a lone slash cannot follow
    path += '/';
    path += std::string(take, 'd');
  }
  // Folders that already exist are no error here, so a second call with the same arguments gives
  // the same path again. DesktopPathTooLong relies on that when it builds its reason after the
  // run.
  fs::create_directories(path);
  return path;
}

// Pins the expected bytes that the other tests compare with, so that a mistake in those helpers
// shows up here and not as a failure of the program.
TEST(ExpectedFiles, FollowTheFileFormat) {
  const std::string palette = support::ExpectedPaletteFile();
  ASSERT_EQ(palette.size(), 1048u);
  // The numbers are little-endian: the RIFF size 0x0410 is 1040, the 1048 bytes less the first 8;
  // the data size 0x0404 is 1028, four bytes of version and count plus 256 entries of 4. Then come
  // version 0x0300 and count 0x0100. The explicit length 24 is needed because the literal holds
  // zero bytes, at which a plain conversion would stop.
  EXPECT_EQ(palette.substr(0, 24),
            std::string("RIFF\x10\x04\x00\x00PAL data\x04\x04\x00\x00\x00\x03\x00\x01", 24));
  // The `s` suffix keeps the zero flag byte that ends each entry; entry 0 is white and entry 1 one
  // step darker.
  EXPECT_EQ(palette.substr(24, 8), "\xFF\xFF\xFF\x00\xFE\xFE\xFE\x00"s);
  // The last entry starts at 24 + 255 * 4 = 1044: black, with its flags zero as well.
  EXPECT_EQ(palette.substr(1044), std::string(4, '\0'));

  const std::string listing = support::ExpectedListing();
  // Index and components are padded to three places, so each row has the same 22 characters: 5 for
  // the index in brackets, 2 for the colon and space, 13 for the colour and 2 for the line end.
  ASSERT_EQ(listing.size(), 256u * 22);
  EXPECT_EQ(listing.substr(0, 22), "[  0]: (255,255,255)\r\n");
  EXPECT_EQ(listing.substr(22, 22), "[  1]: (254,254,254)\r\n");
  EXPECT_EQ(listing.substr(listing.size() - 22), "[255]: (000,000,000)\r\n");
}

TEST_F(ProgramRun, WritesBothFilesExactlyAndSilently) {
  // The desktop has to be there before the run, since the program does not create a missing one;
  // the DesktopMissing case checks that.
  fs::create_directories(Desktop());
  ExpectSuccessIn(RunProgram(), Desktop());
}

TEST_F(ProgramRun, ReplacesAnOlderPaletteAndRepeatsByteForByte) {
  fs::create_directories(Desktop());
  // Both old files are longer than what replaces them, 4096 bytes against 1048 and 9000 against
  // 5632, so a write that overwrote without truncating would leave a tail and fail the comparison.
  WriteFile(Desktop() / "newpal.pal", std::string(4096, '\xAB'));
  WriteFile(Desktop() / "result.txt", std::string(9000, 'x'));
  ExpectSuccessIn(RunProgram(), Desktop());
  const std::string firstPalette = ReadFile(Desktop() / "newpal.pal");
  const std::string firstListing = ReadFile(Desktop() / "result.txt");

  // This run starts from the program's own output instead of foreign bytes, and must end with the
  // same files.
  ExpectSuccessIn(RunProgram(), Desktop());
  EXPECT_EQ(ReadFile(Desktop() / "newpal.pal"), firstPalette);
  EXPECT_EQ(ReadFile(Desktop() / "result.txt"), firstListing);
}

// Any desktop the kernel takes works, up to the longest whose file paths
// still fit its 4096 bytes; Windows' 260 characters mean nothing here.
class LongDesktop : public ProgramRun, public testing::WithParamInterface<std::size_t> {};

TEST_P(LongDesktop, GetsBothFiles) {
  const fs::path folder = MakeFolderOfLength(Root() / "long", GetParam());
  ASSERT_EQ(folder.string().size(), GetParam());
  fs::create_directories(Home() / ".config");
  // The folder lies outside the home folder, so it is named by its absolute path and not through
  // $HOME.
  WriteFile(Home() / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + folder.string() + "\"\n");
  ExpectSuccessIn(RunProgram(), folder);
}

// 4084 characters and "/newpal.pal" make 4095, the most PATH_MAX holds; the
// temporary name beside it is longer still.
INSTANTIATE_TEST_SUITE_P(Lengths, LongDesktop, testing::Values(248, 249, 260, 1000, 4000, 4084));

// A run that needs no box loads no library beyond libc, even where a display
// is set: no GUI library, no shared C++ runtime, not even libm.
TEST_F(ProgramRun, LoadsOnlyTheCRuntime) {
  fs::create_directories(Desktop());
  const fs::path log = Root() / "ld-debug";
  // LD_DEBUG_OUTPUT sends the loader's messages to a file instead of stderr, so the run's stderr
  // can still be required to be empty.
  const e2e::Result result =
      RunProgram({"DISPLAY=:64999", "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + log.string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");

  std::set<std::string> loaded;
  const std::regex fileLine(R"(file=(\S+))");
  for (const fs::directory_entry& entry : fs::directory_iterator(Root())) {
    // The loader adds a dot and the process id to the name it was given, so the log is found by
    // its prefix. Other entries of the root are passed over.
    if (!entry.path().filename().string().starts_with("ld-debug.")) continue;
    const std::string text = ReadFile(entry.path());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), fileLine); it != std::sregex_iterator();
         ++it) {
      // Reduced to file names, because the log may give a library once by bare name and again by
      // full path; the set merges the two.
      loaded.insert(fs::path((*it)[1].str()).filename().string());
    }
  }
  // Without this check an empty set would pass the loop below without testing anything.
  ASSERT_FALSE(loaded.empty()) << "the dynamic loader wrote no log";
  for (const std::string& name : loaded) {
    // The loader's own name differs between architectures, for example ld-linux-x86-64.so.2, hence
    // the prefix.
    EXPECT_TRUE(name == "libc.so.6" || name.starts_with("ld-linux")) << "loaded " << name;
  }
}

// One arrangement of user-dirs.dirs files and XDG_CONFIG_HOME, with the folder it must lead to.
// The paths are relative because the temporary root is not known when the cases are instantiated.
struct UserDirsCase {
  const char* name;
  // Files to write, relative to the temporary root; "@ROOT@" in a text
  // stands for that root.
  std::vector<std::pair<std::string, std::string>> files;
  // XDG_CONFIG_HOME relative to the root ("" sets it empty); unset when nothing.
  std::optional<std::string> configHome;
  std::string desktop;  // the folder the files must land in
};

class UserDirsRun : public ProgramRun, public testing::WithParamInterface<UserDirsCase> {};

TEST_P(UserDirsRun, WritesIntoTheNamedFolder) {
  const UserDirsCase& c = GetParam();
  // Decoys: the fallback and every folder a wrong reading could pick.
  for (const char* decoy : {"home/Desktop", "home/Wrong", "home/First", "elsewhere/Desk"}) {
    // The decoys really exist, so a run that misread the file would find a usable folder and write
    // there, instead of stopping with a message about a missing one.
    fs::create_directories(Root() / decoy);
  }
  fs::create_directories(Root() / c.desktop);
  for (const auto& [relative, text] : c.files) {
    fs::create_directories((Root() / relative).parent_path());
    // The root replaces the marker only now that it is known. A $HOME in the text stays as
    // written, for the program to expand: the dollar sign is special to regex_replace in the
    // replacement, not in the text searched.
    WriteFile(Root() / relative, std::regex_replace(text, std::regex("@ROOT@"), Root().string()));
  }
  std::vector<std::string> env;
  if (c.configHome) {
    // Three states are told apart: no value adds no variable, an empty value passes
    // "XDG_CONFIG_HOME=", and a relative one becomes an absolute path under the root.
    env.push_back("XDG_CONFIG_HOME=" + (c.configHome->empty() ? "" : (Root() / *c.configHome).string()));
  }
  ExpectSuccessIn(RunProgram(env), Root() / c.desktop);
}

// An empty XDG_CONFIG_HOME must count as unset and lead to ~/.config. A missing file or a missing
// key falls back to ~/Desktop, and where the key stands twice the later line decides.
INSTANTIATE_TEST_SUITE_P(
    Variants, UserDirsRun,
    testing::Values(
        UserDirsCase{"AbsolutePath",
                     {{"home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"@ROOT@/elsewhere/Desk\"\n"}},
                     std::nullopt,
                     "elsewhere/Desk"},
        UserDirsCase{"UnderHome",
                     {{"home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"}},
                     std::nullopt,
                     "home/Schreibtisch"},
        UserDirsCase{"HomeItself",
                     {{"home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\"\n"}},
                     std::nullopt,
                     "home"},
        UserDirsCase{"Comments",
                     {{"home/.config/user-dirs.dirs",
                       "# XDG_DESKTOP_DIR=\"$HOME/Wrong\"\nXDG_DESKTOP_DIR=\"$HOME/Right\"\n"
                       "#XDG_DESKTOP_DIR=\"$HOME/Wrong\"\n"}},
                     std::nullopt,
                     "home/Right"},
        UserDirsCase{"MissingFile", {}, std::nullopt, "home/Desktop"},
        UserDirsCase{"MissingKey",
                     {{"home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"}},
                     std::nullopt,
                     "home/Desktop"},
        UserDirsCase{"XdgConfigHomeSet",
                     {{"home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Wrong\"\n"},
                      {"config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"}},
                     "config",
                     "home/Bureau"},
        UserDirsCase{"XdgConfigHomeEmpty",
                     {{"home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"}},
                     "",
                     "home/Bureau"},
        UserDirsCase{"LastLineWins",
                     {{"home/.config/user-dirs.dirs",
                       "XDG_DESKTOP_DIR=\"$HOME/First\"\nXDG_DESKTOP_DIR=\"$HOME/Second\"\n"}},
                     std::nullopt,
                     "home/Second"}),
    support::CaseName());

// A way to make the run fail, in the order it is used: `arrange` prepares the root, the program
// runs with `env`, `reason` gives the expected text, and `check` looks at what is left. The
// functions take the root as an argument because it exists only once the test runs.
struct FailureCase {
  const char* name;
  std::function<void(const fs::path& root)> arrange;
  std::vector<std::string> env;
  // May be empty, and is tested before the call. `arrange` and `reason` are called untested, so
  // each case must supply them; calling an empty std::function throws.
  std::function<void(const fs::path& root)> check;  // beyond the common checks
  // What the line must say after "tintwell: Loading Failed! ".
  std::function<std::string(const fs::path& root)> reason;
};

// A folder at the palette's name makes it unwritable, even for root.
void PaletteNameTaken(const fs::path& root) {
  fs::create_directories(root / "home/Desktop/newpal.pal");
  // The file inside keeps the folder from being empty, so removing it with a plain rmdir would
  // fail too.
  WriteFile(root / "home/Desktop/newpal.pal/keep", "");
}

class FailureWithoutDisplay : public ProgramRun, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailureWithoutDisplay, PrintsTheLineAndExitsZero) {
  const FailureCase& c = GetParam();
  c.arrange(Root());
  const e2e::Result result = RunProgram(c.env);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  // Compared whole, so a second line, a missing newline or an extra message on stderr also fails.
  EXPECT_EQ(result.err, kFailureLine + " " + c.reason(Root()) + "\n");
  for (const std::string& file : FilesUnder(Root())) {
    // Compares the last component alone: where result.txt is itself a folder, the file in it is
    // called "keep" and is not taken for a listing.
    EXPECT_FALSE(fs::path(file).filename() == "result.txt") << "a listing at " << file;
  }
  if (c.check) c.check(Root());
}

// The run writes its palette, but its load reads a file that fails a check:
// the line names the file and the check.
TEST_F(ProgramRun, PaletteThatDoesNotLoadBackIsNamedWithItsCheck) {
  fs::create_directories(Desktop());
  const fs::path standIn = Root() / "stand-in.pal";
  std::string file = support::ExpectedPaletteFile();
  // The version's low byte, at offset 20, is already zero, so this one change turns 0x0300 into
  // 0x0200. Size and entries stay valid, which leaves the version as the check that fails.
  file[21] = 0x02;  // palVersion 0x0200
  WriteFile(standIn, file);
  // An older listing is put there to show that a palette that fails to load back leaves it
  // untouched.
  WriteFile(Desktop() / "result.txt", "an older listing\r\n");
  const e2e::Result result =
      RunProgram({"LD_PRELOAD=" TINTWELL_STAND_IN_SHIM, "TINTWELL_STAND_IN=" + standIn.string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kFailureLine + " The palette file " + (Desktop() / "newpal.pal").string() +
                            " did not load back: the palette version is not 0x0300.\n");
  EXPECT_EQ(ReadFile(Desktop() / "newpal.pal"), support::ExpectedPaletteFile())
      << "the write itself succeeded";
  EXPECT_EQ(ReadFile(Desktop() / "result.txt"), "an older listing\r\n");
}

// A desktop of root's, 0755, run by an ordinary account: the line says the
// system's own words for it.
TEST(ProgramAsAnotherUser, DesktopItMayNotWriteIsNamed) {
  std::string why;
  const std::unique_ptr<e2e::TestUser> user = e2e::TestUser::Create(why);
  if (!user) MISSING_PREREQUISITE("needs a test account: " + why);
  ScratchDir temp;
  const fs::path desktop = temp.path() / "home/Desktop";
  fs::create_directories(desktop);
  for (const fs::path& folder : {temp.path(), temp.path() / "home", desktop}) {
    // Set explicitly, so that neither the umask nor the scratch folder's own mode matters: the
    // account can reach the desktop through each folder but write to none of them.
    fs::permissions(folder, fs::perms(0755));
  }
  const e2e::Result result = support::RunAs(*user, temp.path(), temp.path() / "home");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kFailureLine + " The palette file " + (desktop / "newpal.pal").string() +
                            " could not be written: Permission denied.\n");
  // Also rules out a temporary file left behind by the failed write.
  EXPECT_TRUE(fs::is_empty(desktop));
}

// A mode for a desktop that the test account owns, and what the run must make of it. An empty
// `reason` stands for success and selects the other set of checks.
struct DesktopModeCase {
  const char* name;
  fs::perms mode;
  // What the line says after "tintwell: Loading Failed! "; nothing when the
  // run writes both files.
  std::function<std::string(const fs::path& desktop)> reason;
};

class DesktopOfMode : public testing::TestWithParam<DesktopModeCase> {};

// The account's own desktop, in each mode it may give it: writing and
// searching is all the run needs; what it cannot do, the line names.
TEST_P(DesktopOfMode, GetsBothFilesWhereTheAccountMayWrite) {
  const DesktopModeCase& c = GetParam();
  std::string why;
  const std::unique_ptr<e2e::TestUser> user = e2e::TestUser::Create(why);
  if (!user) MISSING_PREREQUISITE("needs a test account: " + why);
  ScratchDir temp;
  const fs::path desktop = temp.path() / "home/Desktop";
  fs::create_directories(desktop);
  for (const fs::path& folder : {temp.path(), temp.path() / "home"}) {
    fs::permissions(folder, fs::perms(0755));
  }
  // Only the desktop goes to the account, so that the owner bits of the mode under test apply to
  // it. The folders above keep their owner and are opened to others by 0755.
  ASSERT_EQ(::chown(desktop.c_str(), user->uid(), user->gid()), 0);
  fs::permissions(desktop, c.mode);
  const e2e::Result result = support::RunAs(*user, temp.path(), temp.path() / "home");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  if (!c.reason) {
    EXPECT_EQ(result.err, "");
    // The test process lists the folder with its own rights; under mode 0300 the account could not
    // list it itself.
    EXPECT_EQ(support::FolderNames(desktop), (std::vector<std::string>{"newpal.pal", "result.txt"}));
    EXPECT_EQ(ReadFile(desktop / "newpal.pal"), support::ExpectedPaletteFile());
    EXPECT_EQ(ReadFile(desktop / "result.txt"), support::ExpectedListing());
  } else {
    EXPECT_EQ(result.err, kFailureLine + " " + c.reason(desktop) + "\n");
    EXPECT_TRUE(fs::is_empty(desktop));
  }
}

// The answer where the search bit is set but the write bit is not: the folder can be entered, but
// no new entry can be made in it.
std::string PaletteNotPermitted(const fs::path& desktop) {
  return "The palette file " + (desktop / "newpal.pal").string() +
         " could not be written: Permission denied.";
}

// The answer where the search bit is missing: no name inside the folder can be looked up, so even
// the write bit of mode 0200 is of no use.
std::string DesktopNotReached(const fs::path& desktop) {
  return "The desktop folder " + desktop.string() + " cannot be reached: Permission denied.";
}

// The owner digit adds 4 for read, 2 for write and 1 for search: 0300 is write and search and
// succeeds without read, while 0500 is read and search and cannot create the files.
INSTANTIATE_TEST_SUITE_P(ProgramAsAnotherUser, DesktopOfMode,
                         testing::Values(DesktopModeCase{"WriteAndSearch", fs::perms(0300), {}},
                                         DesktopModeCase{"Everything", fs::perms(0700), {}},
                                         DesktopModeCase{"ReadAndSearch", fs::perms(0500),
                                                         PaletteNotPermitted},
                                         DesktopModeCase{"SearchOnly", fs::perms(0100), PaletteNotPermitted},
                                         DesktopModeCase{"WriteOnly", fs::perms(0200), DesktopNotReached},
                                         DesktopModeCase{"Nothing", fs::perms(0000), DesktopNotReached}),
                         support::CaseName());

// A user-dirs.dirs whose read fails names a folder the run cannot learn: it
// says which file and why instead of guessing ~/Desktop, and writes nothing.
TEST_F(ProgramRun, UnreadableUserDirsIsNamedAndNothingWritten) {
  if (const std::optional<std::string> why = support::FailingReadUnavailable()) MISSING_PREREQUISITE(*why);
  // The fallback folder exists, so a run that ignored the read error and guessed would succeed in
  // writing there and be caught.
  fs::create_directories(Desktop());
  const fs::path userDirs = Home() / ".config" / "user-dirs.dirs";
  fs::create_directories(userDirs.parent_path());
  // The link puts a file whose read fails at the place the program looks. The message is expected
  // to name the link's path, not its target.
  fs::create_symlink(support::kFailingReadFile, userDirs);
  const e2e::Result result = RunProgram();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kFailureLine + " The file " + userDirs.string() +
                            ", which names the desktop folder, cannot be read: Input/output error.\n");
  EXPECT_EQ(Added(), std::set<std::string>{}) << "the run wrote something";
}

// The same for a user-dirs.dirs the account may not read, and for one in a
// folder it may not search.
TEST(ProgramAsAnotherUser, UserDirsItMayNotReadIsNamed) {
  std::string why;
  const std::unique_ptr<e2e::TestUser> user = e2e::TestUser::Create(why);
  if (!user) MISSING_PREREQUISITE("needs a test account: " + why);
  for (const bool closeFolder : {false, true}) {
    SCOPED_TRACE(closeFolder ? "~/.config mode 000" : "user-dirs.dirs mode 000");
    // A fresh root for each pass, so the mode taken away in the first cannot affect the second.
    ScratchDir temp;
    const fs::path home = temp.path() / "home";
    const fs::path userDirs = home / ".config" / "user-dirs.dirs";
    fs::create_directories(home / "Desktop");
    fs::create_directories(userDirs.parent_path());
    // The file names the same folder as the fallback. Whether a run read it or guessed, it would
    // write to ~/Desktop, and the emptiness check below would notice.
    WriteFile(userDirs, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    for (const fs::path& folder : {temp.path(), home, home / "Desktop", userDirs.parent_path()}) {
      fs::permissions(folder, fs::perms(0755));
    }
    // Has to come after the loop above, which gives ~/.config 0755 and would otherwise reopen it.
    // Either way the open is refused with the same error: by the file's own mode, or by the folder
    // that may not be searched.
    fs::permissions(closeFolder ? userDirs.parent_path() : userDirs, fs::perms::none);
    const e2e::Result result = support::RunAs(*user, temp.path(), home);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kFailureLine + " The file " + userDirs.string() +
                              ", which names the desktop folder, cannot be read: Permission denied.\n");
    EXPECT_TRUE(fs::is_empty(home / "Desktop"));
  }
}

// A desktop on a file system with no room left: a small tmpfs, filled.
TEST(ProgramOnAFullDisk, SaysThereIsNoSpace) {
  if (::geteuid() != 0) MISSING_PREREQUISITE("mounting a tmpfs needs root");
  ScratchDir temp;
  const fs::path desktop = temp.path() / "home/Desktop";
  fs::create_directories(desktop);
  // The mount covers the empty desktop with a file system of 64 KiB, so it can be filled without
  // touching the disk below.
  ASSERT_EQ(::mount("tmpfs", desktop.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
  {
    // The stream lives in a block of its own so that it is flushed and closed before the program
    // starts.
    std::ofstream filler(desktop / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Writes until the stream fails. The 64 blocks of 4 KiB come to 256 KiB, four times the size
    // of the mount, so the count is just an upper bound.
    for (int i = 0; i < 64 && filler.write(block.data(), static_cast<std::streamsize>(block.size())); ++i) {
    }
  }
  const e2e::Result result =
      e2e::Run({support::Program()}, {"HOME=" + (temp.path() / "home").string(), "PATH=/usr/bin:/bin"});
  // Read before the unmount, after which the path shows the empty folder underneath and leftovers
  // could no longer be seen.
  const std::vector<std::string> left = support::FolderNames(desktop);
  ::umount2(desktop.c_str(), MNT_DETACH);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, kFailureLine + " The palette file " + (desktop / "newpal.pal").string() +
                            " could not be written: No space left on device.\n");
  // The filler alone may remain: a temporary file that ran out of space must have been removed.
  EXPECT_EQ(left, std::vector<std::string>{"filler"});
}

// Shared by the cases that take the palette's name, with or without a display variable: one that
// leads to no server must not change the line.
std::string PaletteIsAFolder(const fs::path& root) {
  return "The palette file " + (root / "home/Desktop/newpal.pal").string() +
         " could not be written: Is a directory.";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureWithoutDisplay,
    testing::Values(
        FailureCase{"PaletteNameIsAFolder", PaletteNameTaken, {}, {}, PaletteIsAFolder},
        FailureCase{"ListingNameIsAFolder",
                    [](const fs::path& root) {
                      fs::create_directories(root / "home/Desktop/result.txt");
                      WriteFile(root / "home/Desktop/result.txt/keep", "");
                    },
                    {},
                    [](const fs::path& root) {
                      // The palette is written before the listing, so it stays, complete, when the
                      // listing fails.
                      EXPECT_EQ(ReadFile(root / "home/Desktop/newpal.pal"), support::ExpectedPaletteFile());
                    },
                    [](const fs::path& root) {
                      return "The listing " + (root / "home/Desktop/result.txt").string() +
                             " could not be written: Is a directory.";
                    }},
        FailureCase{"DesktopMissing",
                    [](const fs::path&) {},
                    {},
                    [](const fs::path& root) {
                      EXPECT_FALSE(fs::exists(root / "home/Desktop")) << "the desktop folder was created";
                      EXPECT_TRUE(fs::is_empty(root / "home"));
                    },
                    [](const fs::path& root) {
                      return "The desktop folder " + (root / "home/Desktop").string() + " does not exist.";
                    }},
        FailureCase{"UserDirsNamesAMissingFolder",
                    [](const fs::path& root) {
                      // The usual desktop exists beside the missing one that is named; the run
                      // must report the latter and not fall back to the former.
                      fs::create_directories(root / "home/Desktop");
                      fs::create_directories(root / "home/.config");
                      WriteFile(root / "home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
                    },
                    {},
                    [](const fs::path& root) {
                      EXPECT_FALSE(fs::exists(root / "home/Bureau"));
                      EXPECT_TRUE(fs::is_empty(root / "home/Desktop"));
                    },
                    [](const fs::path& root) {
                      // Because the folder came from user-dirs.dirs, the line also names that
                      // file. For the default folder, as in DesktopMissing, that clause is absent.
                      return "The desktop folder " + (root / "home/Bureau").string() + ", which " +
                             (root / "home/.config/user-dirs.dirs").string() + " names, does not exist.";
                    }},
        FailureCase{"DesktopIsAFile",
                    [](const fs::path& root) { WriteFile(root / "home/Desktop", "a file\n"); },
                    {},
                    [](const fs::path& root) { EXPECT_EQ(ReadFile(root / "home/Desktop"), "a file\n"); },
                    [](const fs::path& root) {
                      return "The desktop folder " + (root / "home/Desktop").string() + " is not a folder.";
                    }},
        FailureCase{"DesktopPathTooLong",
                    [](const fs::path& root) {
                      // 4085 characters and "/newpal.pal" make 4096, past PATH_MAX.
                      const fs::path folder = MakeFolderOfLength(root / "long", 4085);
                      fs::create_directories(root / "home/.config");
                      WriteFile(root / "home/.config/user-dirs.dirs",
                                "XDG_DESKTOP_DIR=\"" + folder.string() + "\"\n");
                    },
                    {},
                    [](const fs::path& root) {
                      EXPECT_EQ(FilesUnder(root), std::set<std::string>{}) << "something was written";
                    },
                    [](const fs::path& root) {
                      // The folder exists by now, so this call just works out the same path again.
                      return "The paths of the files in the desktop folder " +
                             MakeFolderOfLength(root / "long", 4085).string() +
                             " would be longer than the system allows.";
                    }},
        FailureCase{"FileOnTheWay",
                    [](const fs::path& root) {
                      // A plain file stands where the path needs a folder. The lookup then fails
                      // with "Not a directory", which the line must keep apart from a folder that
                      // does not exist.
                      WriteFile(root / "file", "a file\n");
                      fs::create_directories(root / "home/.config");
                      WriteFile(root / "home/.config/user-dirs.dirs",
                                "XDG_DESKTOP_DIR=\"" + (root / "file/Desktop").string() + "\"\n");
                    },
                    {},
                    {},
                    [](const fs::path& root) {
                      return "The desktop folder " + (root / "file/Desktop").string() + ", which " +
                             (root / "home/.config/user-dirs.dirs").string() +
                             " names, cannot be reached: Not a directory.";
                    }},
        FailureCase{"DesktopLongerThanAnyPath",
                    [](const fs::path& root) {
                      fs::create_directories(root / "home/.config");
                      // No such folder could be created, so the path of 5001 characters appears in
                      // the file alone. The expected line leaves the path out and says just that
                      // it is too long.
                      WriteFile(root / "home/.config/user-dirs.dirs",
                                "XDG_DESKTOP_DIR=\"/" + std::string(5000, 'd') + "\"\n");
                    },
                    {},
                    {},
                    [](const fs::path&) {
                      return std::string("The desktop folder's path is longer than the system allows.");
                    }},
        // A name cannot break the line or reach the terminal raw.
        FailureCase{"DesktopNamedWithControls",
                    [](const fs::path& root) {
                      fs::create_directories(root / "home/.config");
                      // The newline is inside the quotes and so belongs to the name. The escape
                      // sequence after it would clear the screen of a terminal that received it
                      // raw.
                      WriteFile(root / "home/.config/user-dirs.dirs",
                                "XDG_DESKTOP_DIR=\"$HOME/two\nlines\x1b[2J\"\n");
                    },
                    {},
                    {},
                    [](const fs::path& root) {
                      // Shell quoting: plain stretches stand in '...' and each control character
                      // in $'...', so the name splits into two, \n, lines, \x1b and [2J. Bash
                      // would join these pieces back into the exact name.
                      return "The desktop folder '" + (root / "home/two").string() +
                             "'$'\\n''lines'$'\\x1b''[2J', which " +
                             (root / "home/.config/user-dirs.dirs").string() + " names, does not exist.";
                    }},
        // A name that would look like another on the screen, or turn the
        // line's words around on a terminal that lays out bidi text.
        FailureCase{"DesktopNamedWithInvisibleAndReorderingCharacters",
                    [](const fs::path& root) {
                      fs::create_directories(root / "home/.config");
                      // The bytes e2 80 8b are U+200B, a zero-width space, and e2 80 ae are
                      // U+202E, the right-to-left override. The slash makes this two nested names,
                      // each holding one of them.
                      WriteFile(root / "home/.config/user-dirs.dirs",
                                "XDG_DESKTOP_DIR=\"$HOME/Desk\xe2\x80\x8btop/\xe2\x80\xaelap.exe\"\n");
                    },
                    {},
                    {},
                    [](const fs::path& root) {
                      return "The desktop folder '" + (root / "home/Desk").string() +
                             "'$'\\u200b''top/'$'\\u202e''lap.exe', which " +
                             (root / "home/.config/user-dirs.dirs").string() + " names, does not exist.";
                    }},
        FailureCase{"DisplayWithoutServer", PaletteNameTaken, {"DISPLAY=:64999"}, {}, PaletteIsAFolder},
        FailureCase{
            "WaylandWithoutCompositor",
            PaletteNameTaken,
            {"WAYLAND_DISPLAY=wayland-tintwell-none", "XDG_RUNTIME_DIR=/nonexistent-tintwell-runtime"},
            {},
            PaletteIsAFolder}),
    support::CaseName());

}  // namespace
