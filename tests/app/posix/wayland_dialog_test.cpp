// The failure box in a Wayland-only session: a private headless sway, the
// program's GTK dialog found by its title in the compositor's tree, looked at,
// and closed with the compositor's close request.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialog_fixture.h"
#include "e2e_support.h"
#include "folder_names.h"
#include "prerequisites.h"
#include "proc_mounted.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using dialog::Artifacts;
using dialog::kBoxDeadline;

// The first entry in `folder` whose name starts with `prefix` and is a socket.
std::optional<fs::path> FindSocket(const fs::path& folder, const std::string& prefix) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with(prefix) && entry.is_socket()) return entry.path();
  }
  return std::nullopt;
}

// The window titled exactly "tintwell" in `swaymsg -t get_tree` output: its
// container id and type, which sway prints before a node's name, and its
// shell and process, printed after it.
struct Window {
  std::string id;
  std::string type;
  std::string shell;
  std::string pid;
};

std::optional<Window> FindTintwellWindow(const std::string& tree) {
  const std::size_t name = tree.find("\"name\": \"tintwell\"");
  if (name == std::string::npos) return std::nullopt;
  const std::string before = tree.substr(0, name);
  static const std::regex idLine(R"re("id": (\d+),\s*"type": "([a-z_]+)")re");
  std::optional<Window> window;
  for (auto it = std::sregex_iterator(before.begin(), before.end(), idLine); it != std::sregex_iterator();
       ++it) {
    window = Window{(*it)[1].str(), (*it)[2].str(), "", ""};
  }
  if (!window) return std::nullopt;
  // The same node's fields end where the next node's id begins.
  const std::string after = tree.substr(name, tree.find("\"id\": ", name) - name);
  std::smatch match;
  if (std::regex_search(after, match, std::regex(R"re("shell": "([a-z_]+)")re"))) window->shell = match[1];
  if (std::regex_search(after, match, std::regex(R"re("pid": (\d+))re"))) window->pid = match[1];
  return window;
}

// The parent's pid from /proc/PID/stat, whose second field, the command,
// is in parentheses and may hold blanks.
std::string ParentOf(const std::string& pid) {
  const std::string stat = e2e::ReadFile("/proc/" + pid + "/stat");
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return "";
  std::istringstream fields(stat.substr(end + 1));
  std::string state;
  std::string parent;
  fields >> state >> parent;
  return parent;
}

// The account the session runs as. sway refuses to start as root, so a
// suite run as root makes an account for it; any other user runs it as
// themself, as a user would.
class SessionAccount {
 public:
  // Nothing, with `why` set, where root could make no account.
  static std::unique_ptr<SessionAccount> ForThisUser(std::string& why) {
    if (::geteuid() != 0) return std::unique_ptr<SessionAccount>(new SessionAccount(nullptr));
    std::unique_ptr<e2e::TestUser> user = e2e::TestUser::Create(why);
    if (!user) {
      why = "sway refuses to run as root, and no account could be made for it: " + why;
      return nullptr;
    }
    return std::unique_ptr<SessionAccount>(new SessionAccount(std::move(user)));
  }

  std::vector<std::string> As(const std::vector<std::string>& argv) const {
    return user_ ? user_->As(argv) : argv;
  }
  // Gives `path` to the account; what this user makes is theirs already.
  void Own(const fs::path& path) const {
    if (user_) {
      ASSERT_EQ(::chown(path.c_str(), user_->uid(), user_->gid()), 0) << path;
    }
  }

 private:
  explicit SessionAccount(std::unique_ptr<e2e::TestUser> user) : user_(std::move(user)) {}
  std::unique_ptr<e2e::TestUser> user_;
};

class DialogOnWayland : public testing::Test {
 protected:
  void SetUp() override {
    // ParentOf reads it to tell whose window is up.
    if (!support::ProcMounted()) MISSING_PREREQUISITE(support::kNeedsProc);
    std::string missing;
    for (const char* tool : {"sway", "swaymsg", "grim", "convert", "tesseract"}) {
      if (!e2e::FindInPath(tool)) missing += std::string(" ") + tool;
    }
    if (::dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_LOCAL) == nullptr) missing += " libgtk-3.so.0";
    // Wayland clients share their buffers through files in /dev/shm: without
    // a world-writable one sway starts, yet no window is ever drawn.
    struct stat shm {};
    if (::stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode) || (shm.st_mode & 01777) != 01777) {
      missing += " a /dev/shm of mode 1777";
    }
    if (!missing.empty()) {
      MISSING_PREREQUISITE("needs" + missing + " (Debian: sway grim imagemagick tesseract-ocr libgtk-3-0)");
    }
    std::string why;
    account_ = SessionAccount::ForThisUser(why);
    if (!account_) {
      MISSING_PREREQUISITE(why);
    }
  }

  void TearDown() override {
    // Only the compositor's own process group, and before any account made for it goes.
    if (sway_) sway_->Stop(5s);
    sway_.reset();
  }

  fs::path Root() const { return temp_.path(); }

  // The session's environment; no DISPLAY, so GTK can only use Wayland.
  std::vector<std::string> SessionEnv() const {
    std::vector<std::string> env = {"HOME=" + (Root() / "home").string(), "PATH=/usr/bin:/bin",
                                    "XDG_RUNTIME_DIR=" + (Root() / "run").string()};
    if (!waylandDisplay_.empty()) env.push_back("WAYLAND_DISPLAY=" + waylandDisplay_);
    if (!swaySocket_.empty()) env.push_back("SWAYSOCK=" + swaySocket_);
    return env;
  }

  // A failing desktop (a folder at newpal.pal) and a headless sway of the
  // test account's; false, with a failure, when sway does not come up.
  bool StartSession() {
    fs::permissions(Root(), fs::perms(0755));
    const fs::path run = Root() / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms(0700));
    fs::create_directories(Desktop() / "newpal.pal");  // the write fails: a folder has its name
    for (const fs::path& path : {run, Root() / "home", Desktop(), Desktop() / "newpal.pal"}) {
      account_->Own(path);
      if (HasFailure()) return false;
    }
    // No Xwayland: the dialog can only come through the Wayland backend.
    const fs::path config = Root() / "sway.config";
    e2e::WriteFile(config, "xwayland disable\n");
    // Readable by the account whatever the umask.
    fs::permissions(config, fs::perms(0644));
    support::CopyProgramInto(Root());

    std::vector<std::string> swayEnv = SessionEnv();
    swayEnv.insert(swayEnv.end(),
                   {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
    sway_ = std::make_unique<e2e::Child>(account_->As({"sway", "-c", config.string()}), swayEnv, -1, true);
    if (!sway_->started()) {
      ADD_FAILURE() << "sway did not start";
      return false;
    }
    const auto swayDeadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < swayDeadline) {
      if (sway_->Wait(0ms)) {
        ADD_FAILURE() << "sway ended: " << sway_->Stderr();
        return false;
      }
      const std::optional<fs::path> wayland = FindSocket(run, "wayland-");
      const std::optional<fs::path> ipc = FindSocket(run, "sway-ipc.");
      if (wayland && ipc) {
        waylandDisplay_ = wayland->filename().string();
        swaySocket_ = ipc->string();
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    if (waylandDisplay_.empty() || swaySocket_.empty()) {
      ADD_FAILURE() << "sway made no sockets: " << sway_->Stderr();
      return false;
    }
    // The IPC socket can appear before sway answers on it.
    const auto readyBy = std::chrono::steady_clock::now() + 20s;
    while (AsUser({"swaymsg", "-t", "get_version"}).exitCode != 0 &&
           std::chrono::steady_clock::now() < readyBy) {
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  // The window titled tintwell in sway's tree once `tintwell` shows one.
  std::optional<Window> WaitForBox(e2e::Child& tintwell) const {
    std::optional<Window> window;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!window && std::chrono::steady_clock::now() < deadline) {
      if (tintwell.Wait(0ms)) {
        ADD_FAILURE() << "ended before any window showed; stderr: " << tintwell.Stderr();
        return std::nullopt;
      }
      window = FindTintwellWindow(AsUser({"swaymsg", "-t", "get_tree"}).out);
      if (!window) std::this_thread::sleep_for(50ms);
    }
    if (!window) ADD_FAILURE() << "no window titled tintwell in sway's tree; stderr: " << tintwell.Stderr();
    return window;
  }

  fs::path Desktop() const { return Root() / "home/Desktop"; }
  fs::path Program() const { return Root() / "tintwell"; }

  e2e::Result AsUser(const std::vector<std::string>& argv) const {
    return e2e::Run(account_->As(argv), SessionEnv(), 20s);
  }

  std::unique_ptr<SessionAccount> account_;
  ScratchDir temp_;
  std::unique_ptr<e2e::Child> sway_;
  std::string waylandDisplay_;
  std::string swaySocket_;
};

TEST_F(DialogOnWayland, ShowsTheErrorBoxAndEndsWhenTheCompositorClosesIt) {
  ASSERT_TRUE(StartSession());
  const fs::path desktop = Desktop();
  e2e::Child tintwell(account_->As({Program().string()}), SessionEnv());
  ASSERT_TRUE(tintwell.started());
  const std::optional<Window> window = WaitForBox(tintwell);
  ASSERT_TRUE(window);
  // sway floats a window that asks for a fixed size, as a dialog does.
  EXPECT_EQ(window->type, "floating_con");
  EXPECT_EQ(window->shell, "xdg_shell") << "not a native Wayland window";
  // The run's own child shows the box; the run itself loads no GUI library.
  EXPECT_EQ(ParentOf(window->pid), std::to_string(tintwell.pid())) << "the window is not this run's";

  // The window may be mapped before it is drawn.
  EXPECT_TRUE(dialog::WaitForTheErrorIcon([&] {
    return AsUser({"grim", "-t", "ppm", "-"}).out;
  })) << "the dialog-error icon is not drawn";
  const e2e::Result png = AsUser({"grim", "-"});
  ASSERT_EQ(png.exitCode, 0) << png.err;
  fs::create_directories(Artifacts());
  const fs::path screenshot = Artifacts() / "wayland-failure-dialog.png";
  e2e::WriteFile(screenshot, png.out);
  std::cout << "screenshot: " << screenshot.string() << "\n";
  // The main text stays the program's own; the reason is the secondary text.
  const std::optional<std::string> text = e2e::ReadTextInScreenshot(png.out);
  ASSERT_TRUE(text) << "tesseract could not read the screenshot";
  EXPECT_NE(text->find("Loading Failed!"), std::string::npos) << *text;
  EXPECT_NE(text->find("could not be written: Is a directory."), std::string::npos) << *text;

  const e2e::Result closed = AsUser({"swaymsg", "[con_id=" + window->id + "] kill"});
  EXPECT_EQ(closed.exitCode, 0) << closed.out << closed.err;
  EXPECT_EQ(tintwell.Wait(20s), 0) << "the program did not end with 0 after the close request";
  EXPECT_EQ(tintwell.Stdout(), "");
  // The line is written too, for the journal of a run started from a menu.
  // (An instrumented build may add its own report after it.)
  const std::string line = "tintwell: Loading Failed! The palette file " + (desktop / "newpal.pal").string() +
                           " could not be written: Is a directory.\n";
  EXPECT_EQ(tintwell.Stderr().substr(0, line.size()), line);
  EXPECT_FALSE(fs::exists(desktop / "result.txt"));
  EXPECT_EQ(support::FolderNames(desktop), std::vector<std::string>{"newpal.pal"});
}

// The compositor gone while the box is up: GTK ends the child that showed
// it, and the run still ends with 0, having said why.
TEST_F(DialogOnWayland, CompositorKilledUnderTheBoxLeavesTheRunEndingWithZero) {
  ASSERT_TRUE(StartSession());
  e2e::Child tintwell(account_->As({Program().string()}), SessionEnv());
  ASSERT_TRUE(tintwell.started());
  ASSERT_TRUE(WaitForBox(tintwell));
  sway_->Signal(SIGKILL);
  EXPECT_EQ(tintwell.Wait(20s), 0) << "stderr: " << tintwell.Stderr();
  EXPECT_EQ(tintwell.Stdout(), "");
  EXPECT_TRUE(tintwell.Stderr().starts_with("tintwell: Loading Failed! The palette file "))
      << tintwell.Stderr();
}

// Once the box is up the user may take as long as they like: the child's
// word that its box is up reaches the run on Wayland too, and the run waits
// past the deadline until the box is closed.
TEST_F(DialogOnWayland, StaysUpPastTheDeadlineUntilClosed) {
  ASSERT_TRUE(StartSession());
  e2e::Child tintwell(account_->As({Program().string()}), SessionEnv());
  ASSERT_TRUE(tintwell.started());
  const std::optional<Window> window = WaitForBox(tintwell);
  ASSERT_TRUE(window);
  EXPECT_FALSE(tintwell.Wait(kBoxDeadline + 2s)) << "the run ended while its box was up";
  const std::optional<Window> stillUp = FindTintwellWindow(AsUser({"swaymsg", "-t", "get_tree"}).out);
  EXPECT_TRUE(stillUp && stillUp->id == window->id) << "the box went away by itself";
  EXPECT_EQ(AsUser({"swaymsg", "[con_id=" + window->id + "] kill"}).exitCode, 0);
  EXPECT_EQ(tintwell.Wait(20s), 0) << "the run did not end with 0 once the box was closed";
  EXPECT_EQ(tintwell.Stdout(), "");
  const std::string err = tintwell.Stderr();
  EXPECT_TRUE(err.starts_with("tintwell: Loading Failed! The palette file ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
