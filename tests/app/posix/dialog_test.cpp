// The failure box on a real X server: a private Xvfb, the program's GTK
// dialog found by its title, looked at, read back, and closed with Enter;
// and displays that take a connection and never answer.
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "case_name.h"
#include "dialog_fixture.h"
#include "e2e_support.h"
#include "prerequisites.h"
#include "proc_mounted.h"
#include "program_run.h"

namespace {

using dialog::Artifacts;
using dialog::DialogOnXServer;
using dialog::ExpectOnlyTheLine;
using dialog::kBoxDeadline;
using dialog::kEndMargin;
using support::PrintTo;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What e2e::LiveProcessesInGroup finds once a run's group has ended; where
// no /proc tells it, the test skips before it starts.
const std::optional<std::vector<pid_t>> kNoneLeft = std::vector<pid_t>{};
const std::string kNeedsProcForLeftovers =
    std::string(support::kNeedsProc) + ", which tells what the run left running";

// A UNIX socket that listens and never accepts: a client's connect
// succeeds, and its first read waits for ever. An address starting with a
// NUL is in the abstract namespace; a path is removed with the socket.
class SilentSocket {
 public:
  // Nothing when the address is taken.
  static std::unique_ptr<SilentSocket> Listen(const std::string& address) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (address.empty() || address.size() >= sizeof where.sun_path) return nullptr;
    std::copy(address.begin(), address.end(), where.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), length) != 0 || ::listen(fd, 16) != 0) {
      ::close(fd);
      return nullptr;
    }
    return std::unique_ptr<SilentSocket>(new SilentSocket(fd, address));
  }
  ~SilentSocket() {
    ::close(fd_);
    // Bound by this socket, so the name is ours to remove.
    if (address_[0] != '\0') ::unlink(address_.c_str());
  }
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;

 private:
  SilentSocket(int fd, std::string address) : fd_(fd), address_(std::move(address)) {}
  int fd_;
  std::string address_;
};

// An X display that takes connections and never answers, at a number no X
// server has: the abstract socket "/tmp/.X11-unix/X<n>", which X clients
// try first and which a starting X server must bind too, so a taken number
// is passed over. Nothing of it is in /tmp, as nothing of the tests' own
// Xvfb is (see the dialog fixture).
class SilentXDisplay {
 public:
  static std::unique_ptr<SilentXDisplay> Claim() {
    const int first = 700 + static_cast<int>(::getpid() % 200);
    for (int n = first; n < first + 100; ++n) {
      std::unique_ptr<SilentSocket> socket =
          SilentSocket::Listen(std::string(1, '\0') + "/tmp/.X11-unix/X" + std::to_string(n));
      if (socket) return std::unique_ptr<SilentXDisplay>(new SilentXDisplay(n, std::move(socket)));
    }
    return nullptr;
  }
  SilentXDisplay(const SilentXDisplay&) = delete;
  SilentXDisplay& operator=(const SilentXDisplay&) = delete;

  std::string display() const { return ":" + std::to_string(number_); }

 private:
  SilentXDisplay(int number, std::unique_ptr<SilentSocket> socket)
      : number_(number), socket_(std::move(socket)) {}
  int number_;
  std::unique_ptr<SilentSocket> socket_;
};

TEST_F(DialogOnXServer, ShowsTheErrorBoxAndEndsWhenEnterClosesIt) {
  ASSERT_TRUE(StartServer());
  ScratchDir temp;
  const fs::path desktop = temp.path() / "home/Desktop";
  fs::create_directories(desktop / "newpal.pal");  // the write fails: a folder has its name
  e2e::Child program({support::Program()}, RunEnv(temp.path() / "home"));
  ASSERT_TRUE(program.started());
  const std::string window = WaitForBox(program);
  ASSERT_FALSE(window.empty()) << "no visible window titled tintwell; stderr: " << program.Stderr()
                               << "; Xvfb's stderr: " << ServerStderr();

  const e2e::Result properties =
      X({"xprop", "-id", window, "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE", "WM_NAME"});
  EXPECT_NE(properties.out.find("_NET_WM_STATE_MODAL"), std::string::npos) << properties.out;
  EXPECT_NE(properties.out.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << properties.out;
  EXPECT_NE(properties.out.find("WM_NAME(STRING) = \"tintwell\""), std::string::npos) << properties.out;

  // The box alone: beside the empty black rest of the screen, tesseract
  // reads some paths as a few stray letters.
  const std::string png = CaptureDrawn(window, "failure-dialog.png");
  ASSERT_FALSE(png.empty());
  // The main text stays the program's own; the reason is the secondary text.
  const std::optional<std::string> text = e2e::ReadTextInScreenshot(png);
  ASSERT_TRUE(text) << "tesseract could not read the screenshot";
  EXPECT_NE(text->find("Loading Failed!"), std::string::npos) << *text;
  EXPECT_NE(text->find("could not be written: Is a directory."), std::string::npos) << *text;

  EXPECT_TRUE(PressEnterIn(window));
  EXPECT_EQ(program.Wait(20s), 0) << "the program did not end with 0 after Enter";
  EXPECT_EQ(program.Stdout(), "");
  // The line is written too, for the journal of a run started from a menu.
  // (An instrumented build may add its own report after it.)
  const std::string line = "tintwell: Loading Failed! The palette file " + (desktop / "newpal.pal").string() +
                           " could not be written: Is a directory.\n";
  EXPECT_EQ(program.Stderr().substr(0, line.size()), line);
  EXPECT_FALSE(fs::exists(desktop / "result.txt"));
}

// The box shown, then the X server gone: GDK ends the process that showed
// it, which is not the run.
TEST_F(DialogOnXServer, ServerKilledUnderTheBoxLeavesTheRunEndingWithZero) {
  ASSERT_TRUE(StartServer());
  ScratchDir temp;
  fs::create_directories(temp.path() / "home/Desktop/newpal.pal");
  e2e::Child program({support::Program()}, RunEnv(temp.path() / "home"));
  ASSERT_FALSE(WaitForBox(program).empty()) << "no box; stderr: " << program.Stderr();
  KillServer();
  EXPECT_EQ(program.Wait(20s), 0) << "stderr: " << program.Stderr();
  EXPECT_EQ(program.Stdout(), "");
  EXPECT_TRUE(program.Stderr().starts_with("tintwell: Loading Failed! The palette file "))
      << program.Stderr();
}

struct BrokenGtkCase {
  const char* name;
  // Spoils what GTK reads, under the run's home; gives extra environment.
  std::function<std::vector<std::string>(const fs::path& home)> spoil;
};

class DialogWithABrokenGtk : public DialogOnXServer, public testing::WithParamInterface<BrokenGtkCase> {};

// GTK dies showing the box: the run has said why, writes nothing on stdout
// (not even GTK's own "Bail out!") and ends with 0.
TEST_P(DialogWithABrokenGtk, LeavesTheLineAndEndsWithZero) {
  ASSERT_TRUE(StartServer());
  ScratchDir temp;
  const fs::path home = temp.path() / "home";
  fs::create_directories(home / "Desktop/newpal.pal");
  std::vector<std::string> env = RunEnv(home);
  const std::vector<std::string> extra = GetParam().spoil(home);
  if (HasFatalFailure()) return;
  env.insert(env.end(), extra.begin(), extra.end());
  e2e::Child program({support::Program()}, env);
  EXPECT_FALSE(CloseAnyBoxAndExpectTheLine(program)) << "the box showed although GTK was broken";
}

// The installed GTK 3 library, as the program's dlopen finds it.
fs::path InstalledGtk() {
  void* gtk = ::dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_LOCAL);
  Dl_info info{};
  if (gtk == nullptr || ::dladdr(::dlsym(gtk, "gtk_init_check"), &info) == 0) return {};
  return info.dli_fname;
}

// A corrupt PNG for every error and missing-image icon of the theme GTK
// uses, in the user's own icon folder, where GTK looks first.
std::vector<std::string> CorruptIcons(const fs::path& home) {
  const fs::path theme = "/usr/share/icons/Adwaita";
  const fs::path mine = home / ".local/share/icons/Adwaita";
  fs::create_directories(mine);
  fs::copy_file(theme / "index.theme", mine / "index.theme");
  std::size_t spoiled = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(theme)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("dialog-error") && !name.starts_with("image-missing")) continue;
    const fs::path copy = mine / entry.path().lexically_relative(theme);
    fs::create_directories(copy.parent_path());
    e2e::WriteFile(copy, "\x89PNG\r\n\x1a\ncut short");
    ++spoiled;
  }
  EXPECT_GT(spoiled, 0u) << "no error icons in " << theme;
  return {};
}

INSTANTIATE_TEST_SUITE_P(
    Breakage, DialogWithABrokenGtk,
    testing::Values(BrokenGtkCase{"TruncatedLibrary",
                                  [](const fs::path& home) {
                                    const fs::path gtk = InstalledGtk();
                                    EXPECT_FALSE(gtk.empty()) << "libgtk-3.so.0 not found";
                                    const fs::path lib = home.parent_path() / "lib";
                                    fs::create_directories(lib);
                                    // The ELF header and little more: dlopen maps past its end.
                                    e2e::WriteFile(lib / "libgtk-3.so.0",
                                                   e2e::ReadFile(gtk).substr(0, 64 * 1024));
                                    return std::vector<std::string>{"LD_LIBRARY_PATH=" + lib.string()};
                                  }},
                    BrokenGtkCase{"CorruptIconTheme", CorruptIcons}),
    support::CaseName());

// The sanitizer pass leaves these out: its own checks need descriptors and
// address space of their own.
struct LimitCase {
  const char* name;
  std::string limit;  // a prlimit option
};

class DialogUnderALimit : public DialogOnXServer, public testing::WithParamInterface<LimitCase> {};

// Whatever a limit does to GTK, the run has said why and ends with 0: with
// the box closed by Enter where one shows, or at once.
TEST_P(DialogUnderALimit, EndsWithZeroAndTheLine) {
  const std::optional<fs::path> prlimit = e2e::FindInPath("prlimit");
  ASSERT_TRUE(prlimit) << "needs prlimit (util-linux)";
  ASSERT_TRUE(StartServer());
  ScratchDir temp;
  fs::create_directories(temp.path() / "home/Desktop/newpal.pal");
  e2e::Child program({prlimit->string(), GetParam().limit, "--", support::Program()},
                     RunEnv(temp.path() / "home"));
  RecordProperty("box_shown", CloseAnyBoxAndExpectTheLine(program) ? "yes" : "no");
}

INSTANTIATE_TEST_SUITE_P(Limits, DialogUnderALimit,
                         testing::Values(LimitCase{"FourFiles", "--nofile=4"},
                                         LimitCase{"FiveFiles", "--nofile=5"},
                                         LimitCase{"SixFiles", "--nofile=6"},
                                         LimitCase{"AddressSpace40MiB", "--as=41943040"},
                                         LimitCase{"AddressSpace48MiB", "--as=50331648"},
                                         LimitCase{"AddressSpace64MiB", "--as=67108864"},
                                         LimitCase{"AddressSpace80MiB", "--as=83886080"},
                                         LimitCase{"AddressSpace256MiB", "--as=268435456"}),
                         support::CaseName());

struct SilentDisplayCase {
  const char* name;
  bool silentX;        // DISPLAY names an X socket that never answers
  bool silentWayland;  // WAYLAND_DISPLAY names a Wayland socket that never answers
  bool liveX;          // DISPLAY names the test's own Xvfb
};

class DialogOnASilentDisplay : public DialogOnXServer,
                               public testing::WithParamInterface<SilentDisplayCase> {};

// A display that takes the connection and never answers keeps GTK waiting
// in gtk_init_check for ever, and GTK tries Wayland before X: the run gives
// its box up at the deadline, its child ended and reaped, and ends with 0.
TEST_P(DialogOnASilentDisplay, GivesTheBoxUpAtTheDeadline) {
  if (!support::ProcMounted()) MISSING_PREREQUISITE(kNeedsProcForLeftovers);
  const SilentDisplayCase& c = GetParam();
  ScratchDir temp;
  const fs::path home = temp.path() / "home";
  fs::create_directories(home / "Desktop/newpal.pal");
  if (c.liveX) {
    ASSERT_TRUE(StartServer());
  }
  std::vector<std::string> env = RunEnv(home);
  std::unique_ptr<SilentXDisplay> silentX;
  if (c.silentX) {
    silentX = SilentXDisplay::Claim();
    ASSERT_TRUE(silentX) << "no free X display number to claim";
    env.push_back("DISPLAY=" + silentX->display());
  }
  std::unique_ptr<SilentSocket> silentWayland;
  if (c.silentWayland) {
    const fs::path run = temp.path() / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms(0700));
    silentWayland = SilentSocket::Listen((run / "wayland-0").string());
    ASSERT_TRUE(silentWayland);
    env.insert(env.end(), {"XDG_RUNTIME_DIR=" + run.string(), "WAYLAND_DISPLAY=wayland-0"});
  }

  const auto start = std::chrono::steady_clock::now();
  // Its own process group: whatever the run starts is found by it, and
  // ended with it should the run hang.
  e2e::Child program({support::Program()}, env, -1, true);
  ASSERT_TRUE(program.started());
  const std::optional<int> code = program.Wait(kBoxDeadline + kEndMargin);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(code) << "the run still waits for its box after "
                    << std::chrono::duration_cast<std::chrono::seconds>(took).count()
                    << " s; stderr: " << program.Stderr();
  EXPECT_EQ(*code, 0);
  EXPECT_GE(took, kBoxDeadline) << "the display was not given its time";
  EXPECT_EQ(program.Stdout(), "");
  ExpectOnlyTheLine(program.Stderr());
  EXPECT_EQ(e2e::LiveProcessesInGroup(program.pid()), kNoneLeft) << "left running";
}

INSTANTIATE_TEST_SUITE_P(Displays, DialogOnASilentDisplay,
                         testing::Values(SilentDisplayCase{"SilentX", true, false, false},
                                         SilentDisplayCase{"SilentWayland", false, true, false},
                                         SilentDisplayCase{"SilentWaylandBesideLiveX", false, true, true}),
                         support::CaseName());

struct HeldBoxCase {
  const char* name;
  bool outputClosed;  // the run starts with stdout and stderr closed
};

class DialogHeldOpen : public DialogOnXServer, public testing::WithParamInterface<HeldBoxCase> {};

// Once the box is up the user may take as long as they like: the run waits
// past the deadline until the box is closed. With the run's stdout and
// stderr closed, the child's word that its box is up must not be lost when
// its output goes to /dev/null.
TEST_P(DialogHeldOpen, StaysUpPastTheDeadlineUntilClosed) {
  if (!support::ProcMounted()) MISSING_PREREQUISITE(kNeedsProcForLeftovers);
  ASSERT_TRUE(StartServer());
  ScratchDir temp;
  const fs::path home = temp.path() / "home";
  fs::create_directories(home / "Desktop/newpal.pal");
  std::vector<std::string> argv = {support::Program()};
  if (GetParam().outputClosed) argv = {"/bin/sh", "-c", "exec \"$0\" >&- 2>&-", support::Program()};
  e2e::Child program(argv, RunEnv(home), -1, true);
  const std::string window = WaitForBox(program);
  ASSERT_FALSE(window.empty()) << "no box; stderr: " << program.Stderr();

  EXPECT_FALSE(program.Wait(kBoxDeadline + 2s)) << "the run ended while its box was up";
  const e2e::Result stillUp = X({"xdotool", "search", "--onlyvisible", "--name", "^tintwell$"});
  EXPECT_NE(stillUp.out.find(window), std::string::npos) << "the box went away by itself";

  EXPECT_TRUE(PressEnterIn(window));
  EXPECT_EQ(program.Wait(20s), 0) << "the run did not end with 0 once the box was closed";
  EXPECT_EQ(program.Stdout(), "");
  if (!GetParam().outputClosed) ExpectOnlyTheLine(program.Stderr());
  EXPECT_EQ(e2e::LiveProcessesInGroup(program.pid()), kNoneLeft) << "left running";
}

INSTANTIATE_TEST_SUITE_P(Output, DialogHeldOpen,
                         testing::Values(HeldBoxCase{"Open", false}, HeldBoxCase{"Closed", true}),
                         support::CaseName());

// The child's libraries may warn about anything on its stderr: Pango about
// text that is no UTF-8 (a dozen lines), GLib about a user with no home at
// all (four). None of it is the run's: its stderr holds its one line.
TEST_F(DialogOnXServer, LeavesOnlyTheLineOnStderrForANameThatIsNoUtf8) {
  ASSERT_TRUE(StartServer());
  ScratchDir temp;
  const fs::path home = temp.path() / "f\xfcr";
  fs::create_directories(home / "Desktop/newpal.pal");
  e2e::Child program({support::Program()}, RunEnv(home));
  EXPECT_TRUE(CloseAnyBoxAndExpectTheLine(program)) << "no box showed";
  ExpectOnlyTheLine(program.Stderr());
}

TEST_F(DialogOnXServer, LeavesOnlyTheLineOnStderrForAUserWithNoHome) {
  const std::optional<fs::path> setpriv = e2e::FindInPath("setpriv");
  if (::geteuid() != 0 || !setpriv) {
    MISSING_PREREQUISITE(
        "running as a user the user database does not know needs root and setpriv (util-linux)");
  }
  // A user id no account has, and no HOME: the run knows no home folder.
  uid_t stranger = 64999;
  while (stranger > 60000 && ::getpwuid(stranger) != nullptr) --stranger;
  ASSERT_EQ(::getpwuid(stranger), nullptr) << "every user id tried has an account";
  ASSERT_TRUE(StartServer());
  ScratchDir temp;
  // The build tree may be out of that user's reach.
  fs::permissions(temp.path(), fs::perms(0755));
  const fs::path program = support::CopyProgramInto(temp.path());
  const std::string id = std::to_string(stranger);
  e2e::Child run({setpriv->string(), "--reuid=" + id, "--regid=" + id, "--clear-groups", program.string()},
                 RunEnv({}));
  const std::string window = WaitForBox(run);
  EXPECT_FALSE(window.empty()) << "no box; stderr: " << run.Stderr();
  if (!window.empty()) (void)PressEnterIn(window);
  EXPECT_EQ(run.Wait(20s), 0);
  EXPECT_EQ(run.Stdout(), "");
  EXPECT_TRUE(run.Stderr().starts_with(support::kFailureLine + " No home folder is known")) << run.Stderr();
  ExpectOnlyTheLine(run.Stderr());
}

// An ISO-8859-1 locale of the test's own, made by localedef under
// `folder`, for LOCPATH; its name, or nothing with `why` set.
std::optional<std::string> MakeLatin1Locale(const fs::path& folder, std::string& why) {
  const std::optional<fs::path> localedef = e2e::FindInPath("localedef");
  if (!localedef || !fs::exists("/usr/share/i18n/locales/en_US") ||
      !fs::exists("/usr/share/i18n/charmaps/ISO-8859-1.gz")) {
    why = "needs localedef and the locale sources (Debian: libc-bin, locales)";
    return std::nullopt;
  }
  const std::string name = "en_US.ISO-8859-1";
  fs::create_directories(folder);
  // Exit status 1 is a warning; the locale is made all the same.
  const e2e::Result made =
      e2e::Run({localedef->string(), "-i", "en_US", "-f", "ISO-8859-1", (folder / name).string()},
               {"PATH=/usr/bin:/bin"}, 60s);
  if (!fs::exists(folder / name / "LC_CTYPE")) {
    why = "localedef made no " + name + ": " + made.err;
    return std::nullopt;
  }
  return name;
}

// The run's locale: C.UTF-8, C (ASCII) or an ISO-8859-1 one.
enum class Locale { kUtf8, kAscii, kLatin1 };

// Where the name stands: the home folder, under which the palette cannot
// be written (a folder has its name), or a desktop folder user-dirs.dirs
// names, which does not exist. Either way the reason goes on past the name.
enum class NameOf { kHome, kDesktop };

struct ShownNameCase {
  const char* name;
  std::string folder;  // the folder's name as the file system has it
  Locale locale;
  std::string shown;  // how the box shows it
  NameOf of = NameOf::kHome;
};

// `name` as it goes inside a shell's double quotes.
std::string DoubleQuoted(const std::string& name) {
  std::string quoted;
  for (const char c : name) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') quoted += '\\';
    quoted += c;
  }
  return quoted;
}

class DialogShowingAName : public DialogOnXServer, public testing::WithParamInterface<ShownNameCase> {
 protected:
  // What tesseract reads in the box of a run that meets the folder `folder`
  // under `root`, with `env` added; the box is closed afterwards.
  std::string ReadBox(const fs::path& root, const std::string& folder, const std::vector<std::string>& env,
                      const std::string& artifact) {
    fs::path home = root / folder;
    if (GetParam().of == NameOf::kHome) {
      fs::create_directories(home / "Desktop/newpal.pal");
    } else {
      home = root / "home";
      fs::create_directories(home / ".config");
      e2e::WriteFile(home / ".config/user-dirs.dirs",
                     "XDG_DESKTOP_DIR=\"$HOME/" + DoubleQuoted(folder) + "\"\n");
    }
    std::vector<std::string> fullEnv = RunEnv(home);
    fullEnv.insert(fullEnv.end(), env.begin(), env.end());
    e2e::Child program({support::Program()}, fullEnv);
    const std::string window = WaitForBox(program);
    if (window.empty()) {
      ADD_FAILURE() << "no box; stderr: " << program.Stderr();
      return "";
    }
    const std::string png = CaptureDrawn(window, artifact);
    const std::optional<std::string> text = png.empty() ? std::nullopt : e2e::ReadTextInScreenshot(png);
    EXPECT_TRUE(text) << "tesseract could not read the box";
    (void)PressEnterIn(window);
    EXPECT_EQ(program.Wait(20s), 0);
    EXPECT_EQ(program.Stdout(), "");
    EXPECT_TRUE(program.Stderr().starts_with(support::kFailureLine)) << program.Stderr();
    return text.value_or("");
  }
};

// The box shows valid UTF-8 whatever bytes a path holds: converted from the
// locale's character set when they are not UTF-8, with \xHH for a byte that
// is no character there and for each control character, and with \uHHHH
// for a character that would reorder the words after it or draw as
// nothing. Tesseract reads 0 and O, 1 and l, u and u-umlaut alike, so the
// box is compared with the box of a folder whose name is spelled as the
// box should show it; and the reason after the name must read in order.
TEST_P(DialogShowingAName, ShowsItAsTextWithEscapes) {
  const ShownNameCase& c = GetParam();
  ASSERT_TRUE(StartServer());
  ScratchDir temp;
  std::vector<std::string> env = {"LANG=C.UTF-8"};
  if (c.locale == Locale::kAscii) env = {"LANG=C"};
  if (c.locale == Locale::kLatin1) {
    std::string why;
    const std::optional<std::string> locale = MakeLatin1Locale(temp.path() / "locales", why);
    if (!locale) {
      MISSING_PREREQUISITE(why);
    }
    env = {"LOCPATH=" + (temp.path() / "locales").string(), "LANG=" + *locale};
  }
  const fs::path homes = temp.path() / "homes";
  const std::string shown = ReadBox(homes, c.folder, env, std::string("name-") + c.name + ".png");
  const std::string expected =
      ReadBox(homes, c.shown, {"LANG=C.UTF-8"}, std::string("name-") + c.name + "-as-shown.png");
  ASSERT_FALSE(HasFailure());
  // The words after the name; for a desktop with the file that named it,
  // so the folder looked for is the one named.
  const std::string after = c.of == NameOf::kHome ? "could not be written: Is a directory."
                                                  : "user-dirs.dirs names, does not exist.";
  EXPECT_NE(shown.find(after), std::string::npos) << shown;
  EXPECT_NE(expected.find(after), std::string::npos) << expected;
  EXPECT_EQ(shown, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DialogShowingAName,
    testing::Values(ShownNameCase{"Latin1Umlaut", "f\xfcr", Locale::kLatin1, "f\xc3\xbcr"},
                    ShownNameCase{"Latin1Acute", "caf\xe9", Locale::kLatin1, "caf\xc3\xa9"},
                    ShownNameCase{"Latin1C1", "c1\x9b", Locale::kLatin1, "c1\\x9b"},
                    ShownNameCase{"Latin1NoBreakSpace",
                                  "no\xa0"
                                  "break",
                                  Locale::kLatin1, "no\\u00a0break"},
                    ShownNameCase{"Utf8LocaleStrayByte", "f\xfcr", Locale::kUtf8, "f\\xfcr"},
                    ShownNameCase{"CLocaleStrayByte", "f\xfcr", Locale::kAscii, "f\\xfcr"},
                    ShownNameCase{"Newline", "two\nlines", Locale::kUtf8, "two\\x0alines"},
                    ShownNameCase{"Escape", "red\x1b[31m", Locale::kUtf8, "red\\x1b[31m"},
                    ShownNameCase{"Delete", "del\x7f", Locale::kUtf8, "del\\x7f"},
                    ShownNameCase{"C1InUtf8", "c1\xc2\x9b", Locale::kUtf8, "c1\\xc2\\x9b"},
                    // Unescaped, the rest of the reason reads backwards.
                    ShownNameCase{"DesktopRightToLeftOverride", "Desk\xe2\x80\xaetop", Locale::kUtf8,
                                  "Desk\\u202etop", NameOf::kDesktop},
                    // Unescaped, the name passes for "Desktop".
                    ShownNameCase{"DesktopZeroWidthSpace", "Desk\xe2\x80\x8btop", Locale::kUtf8,
                                  "Desk\\u200btop", NameOf::kDesktop}),
    support::CaseName());

// A window's place and size as xwininfo tells them: x, y, width and height.
std::optional<std::array<int, 4>> Geometry(const std::string& info) {
  std::array<int, 4> geometry{};
  const char* const labels[] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
  for (std::size_t i = 0; i < geometry.size(); ++i) {
    std::smatch match;
    if (!std::regex_search(info, match, std::regex(std::string(labels[i]) + R"(\s+(-?\d+))")))
      return std::nullopt;
    geometry[i] = std::stoi(match[1]);
  }
  return geometry;
}

// A path of long names holds no blank to break its line at: unwrapped, the
// box grows past the screen, heading and OK with it. Wrapped anywhere, it
// fits a 1024-pixel screen, and no hyphen is added where a name breaks.
TEST_F(DialogOnXServer, WrapsALongPathToFitTheScreen) {
  ASSERT_TRUE(StartServer("1024x768x24"));
  ScratchDir temp;
  const std::string longName(255, 'W');  // the longest name, of the widest letter
  const fs::path home = temp.path() / longName / longName;
  fs::create_directories(home / "Desktop/newpal.pal");
  e2e::Child program({support::Program()}, RunEnv(home));
  const std::string window = WaitForBox(program);
  ASSERT_FALSE(window.empty()) << "no box; stderr: " << program.Stderr();
  ASSERT_FALSE(CaptureDrawn(window, "long-path-box.png").empty());

  const e2e::Result info = X({"xwininfo", "-id", window});
  const std::optional<std::array<int, 4>> box = Geometry(info.out);
  ASSERT_TRUE(box) << info.out << info.err;
  const auto [x, y, width, height] = *box;
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LE(x + width, 1024) << "the box is " << width << " px wide";
  EXPECT_LE(y + height, 768) << "the box is " << height << " px high";

  // What of the box the screen shows: the heading, the reason and OK.
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  const std::string crop = std::to_string(std::min(x + width, 1024) - left) + "x" +
                           std::to_string(std::min(y + height, 768) - top) + "+" + std::to_string(left) +
                           "+" + std::to_string(top);
  const e2e::Result screen = X({"import", "-window", "root", "-crop", crop, "+repage", "png:-"});
  ASSERT_EQ(screen.exitCode, 0) << screen.err;
  e2e::WriteFile(Artifacts() / "long-path-screen.png", screen.out);
  const std::optional<std::string> text = e2e::ReadTextInScreenshot(screen.out);
  ASSERT_TRUE(text) << "tesseract could not read the screen";
  EXPECT_NE(text->find("Loading Failed!"), std::string::npos) << *text;
  EXPECT_NE(text->find("could not be written: Is a directory."), std::string::npos) << *text;
  EXPECT_NE(text->find(" OK"), std::string::npos) << *text;
  const std::string path = home.string();
  EXPECT_EQ(std::count(text->begin(), text->end(), '-'), std::count(path.begin(), path.end(), '-'))
      << "a hyphen where a name breaks: " << *text;

  EXPECT_TRUE(PressEnterIn(window));
  EXPECT_EQ(program.Wait(20s), 0);
  ExpectOnlyTheLine(program.Stderr());
}

}  // namespace
