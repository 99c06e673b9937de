// The failure box on a real X server: a private Xvfb, the program's GTK
// dialog found by its title, looked at, read back, and closed with Enter.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProgram = TINTWELL_PROGRAM;
const fs::path kArtifacts = TINTWELL_ARTIFACT_DIR;

// The display number Xvfb writes to the pipe once it accepts clients.
std::optional<std::string> ReadDisplayNumber(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string text;
  while (text.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return std::nullopt;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char chunk[32];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) return std::nullopt;  // Xvfb ended without a display
    text.append(chunk, static_cast<std::size_t>(got));
  }
  text.erase(text.find('\n'));
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return text;
}

class DialogOnXServer : public testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    for (const char* tool : {"Xvfb", "xdotool", "xprop", "import", "convert", "tesseract"}) {
      if (const std::optional<fs::path> found = e2e::FindInPath(tool)) {
        tools_.push_back(found->string());
      } else {
        missing += std::string(" ") + tool;
      }
    }
    // The program loads GTK the same way.
    if (::dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_LOCAL) == nullptr) missing += " libgtk-3.so.0";
    if (!missing.empty()) {
      if (e2e::PrerequisitesRequired()) FAIL() << "missing under CI:" << missing;
      GTEST_SKIP() << "needs" << missing
                   << " (Debian: xvfb xdotool x11-utils imagemagick tesseract-ocr libgtk-3-0)";
    }
  }

  std::vector<std::string> XEnv() const { return {"DISPLAY=:" + display_, "PATH=/usr/bin:/bin"}; }

  // Runs one of the X tools against the test's own server.
  e2e::Result X(std::vector<std::string> argv) const {
    argv.front() = tool(argv.front());
    return e2e::Run(argv, XEnv(), 20s);
  }

  std::string tool(const std::string& name) const {
    for (const std::string& path : tools_) {
      if (fs::path(path).filename() == name) return path;
    }
    return name;
  }

  std::vector<std::string> tools_;
  std::string display_;
};

TEST_F(DialogOnXServer, ShowsTheErrorBoxAndEndsWhenEnterClosesIt) {
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  // -displayfd picks a free display and reports it once clients can connect.
  e2e::Child xvfb({tool("Xvfb"), "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"},
                  {"PATH=/usr/bin:/bin"}, pipeFds[1]);
  ::close(pipeFds[1]);
  const std::optional<std::string> display = ReadDisplayNumber(pipeFds[0], 30s);
  ::close(pipeFds[0]);
  ASSERT_TRUE(xvfb.started());
  ASSERT_TRUE(display) << "Xvfb reported no display: " << xvfb.Stderr();
  display_ = *display;

  ScratchDir temp;
  const fs::path desktop = temp.path() / "home/Desktop";
  fs::create_directories(desktop / "newpal.pal");  // the write fails: a folder has its name
  e2e::Child program(
      {kProgram}, {"HOME=" + (temp.path() / "home").string(), "PATH=/usr/bin:/bin", "DISPLAY=:" + display_});
  ASSERT_TRUE(program.started());

  std::string window;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (window.empty() && std::chrono::steady_clock::now() < deadline) {
    ASSERT_FALSE(program.Wait(0ms)) << "ended before any window showed; stderr: " << program.Stderr()
                                    << "; Xvfb's stderr: " << xvfb.Stderr();
    const e2e::Result found = X({"xdotool", "search", "--onlyvisible", "--name", "^tintwell$"});
    if (found.exitCode == 0) window = found.out.substr(0, found.out.find('\n'));
    if (window.empty()) std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(window.empty()) << "no visible window titled tintwell; stderr: " << program.Stderr();

  const e2e::Result properties =
      X({"xprop", "-id", window, "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE", "WM_NAME"});
  EXPECT_NE(properties.out.find("_NET_WM_STATE_MODAL"), std::string::npos) << properties.out;
  EXPECT_NE(properties.out.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << properties.out;
  EXPECT_NE(properties.out.find("WM_NAME(STRING) = \"tintwell\""), std::string::npos) << properties.out;

  // The window may be mapped before it is drawn: wait for the icon's red.
  std::size_t red = 0;
  const auto drawnBy = std::chrono::steady_clock::now() + 20s;
  while (red < 500 && std::chrono::steady_clock::now() < drawnBy) {
    red = e2e::CountRedPixels(X({"import", "-window", "root", "-depth", "8", "ppm:-"}).out);
    if (red < 500) std::this_thread::sleep_for(100ms);
  }
  EXPECT_GE(red, 500u) << "the dialog-error icon is not drawn";
  fs::create_directories(kArtifacts);
  const fs::path screenshot = kArtifacts / "failure-dialog.png";
  EXPECT_EQ(X({"import", "-window", "root", screenshot.string()}).exitCode, 0);
  std::cout << "screenshot: " << screenshot.string() << "\n";
  // The main text stays the program's own; the reason is the secondary text.
  const std::optional<std::string> text = e2e::ReadTextInScreenshot(e2e::ReadFile(screenshot));
  ASSERT_TRUE(text) << "tesseract could not read the screenshot";
  EXPECT_NE(text->find("Loading Failed!"), std::string::npos) << *text;
  EXPECT_NE(text->find("could not be written: Is a directory."), std::string::npos) << *text;

  // No window manager runs, so focus is set by hand before the key.
  const e2e::Result closed = X({"xdotool", "windowfocus", "--sync", window, "key", "Return"});
  EXPECT_EQ(closed.exitCode, 0) << closed.err;
  EXPECT_EQ(program.Wait(20s), 0) << "the program did not end with 0 after Enter";
  EXPECT_EQ(program.Stdout(), "");
  // The line is written too, for the journal of a run started from a menu.
  EXPECT_EQ(program.Stderr(), "tintwell: Loading Failed! The palette file " +
                                  (desktop / "newpal.pal").string() +
                                  " could not be written: Is a directory.\n");
  EXPECT_FALSE(fs::exists(desktop / "result.txt"));

  xvfb.Stop(5s);
}

}  // namespace
