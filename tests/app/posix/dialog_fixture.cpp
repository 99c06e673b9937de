#include "dialog_fixture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <optional>
#include <thread>

#include "prerequisites.h"
#include "program_run.h"

namespace dialog {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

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

}  // namespace

fs::path Artifacts() { return TINTWELL_ARTIFACT_DIR; }

void ExpectOnlyTheLine(const std::string& err) {
  EXPECT_TRUE(err.starts_with(support::kFailureLine + " ")) << err;
  EXPECT_TRUE(err.ends_with("\n")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

bool WaitForTheErrorIcon(const std::function<std::string()>& shoot) {
  // Fewer strongly red pixels than the icon's disc has once drawn.
  constexpr std::size_t kIconRed = 500;
  const auto drawnBy = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    if (e2e::CountRedPixels(shoot()) >= kIconRed) return true;
    if (std::chrono::steady_clock::now() >= drawnBy) return false;
    std::this_thread::sleep_for(100ms);
  }
}

void DialogOnXServer::SetUp() {
  std::string missing;
  for (const char* tool : {"Xvfb", "xdotool", "xprop", "xwininfo", "import", "convert", "tesseract"}) {
    if (const std::optional<fs::path> found = e2e::FindInPath(tool)) {
      tools_.push_back(found->string());
    } else {
      missing += std::string(" ") + tool;
    }
  }
  // The program loads GTK the same way.
  if (::dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_LOCAL) == nullptr) missing += " libgtk-3.so.0";
  if (!missing.empty()) {
    MISSING_PREREQUISITE("needs" + missing +
                         " (Debian: xvfb xdotool x11-utils imagemagick tesseract-ocr libgtk-3-0)");
  }
}

void DialogOnXServer::TearDown() {
  // The test's own server, and only it: Child signals no other process.
  if (server_) server_->Stop(5s);
  server_.reset();
}

bool DialogOnXServer::StartServer(const std::string& screen) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe for Xvfb's display";
    return false;
  }
  // -displayfd picks a free display and reports it once clients can connect.
  // -noreset: by default the server starts afresh whenever its last client
  // leaves (a closed box, an xdotool that has looked), and a client that
  // connects meanwhile is turned away, so GTK's start fails now and then.
  // The abstract socket alone, which clients try first: a socket in
  // /tmp/.X11-unix (made if missing) and a lock file would touch /tmp.
  server_ = std::make_unique<e2e::Child>(
      std::vector<std::string>{Tool("Xvfb"), "-displayfd", "3", "-noreset", "-screen", "0", screen,
                               "-nolisten", "tcp", "-nolisten", "unix"},
      std::vector<std::string>{"PATH=/usr/bin:/bin"}, pipeFds[1]);
  ::close(pipeFds[1]);
  const std::optional<std::string> display = ReadDisplayNumber(pipeFds[0], 30s);
  ::close(pipeFds[0]);
  if (!server_->started() || !display) {
    ADD_FAILURE() << "Xvfb reported no display: " << server_->Stderr();
    server_.reset();
    return false;
  }
  display_ = ":" + *display;
  return true;
}

void DialogOnXServer::KillServer() {
  if (server_) server_->Signal(SIGKILL);
}

std::string DialogOnXServer::ServerStderr() const { return server_ ? server_->Stderr() : ""; }

std::string DialogOnXServer::Display() const { return server_ ? display_ : ""; }

std::vector<std::string> DialogOnXServer::RunEnv(const fs::path& home) const {
  // A display without a session bus makes GLib start one with dbus-launch,
  // where dbus-x11 is installed: it stays in the run's process group, for
  // the display's life, and would pass for something the run left running.
  // With none at all the runs are the same wherever the suite runs.
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=disabled:"};
  if (!home.empty()) env.push_back("HOME=" + home.string());
  if (server_) env.push_back("DISPLAY=" + display_);
  return env;
}

std::string DialogOnXServer::WaitForBox(e2e::Child& program, std::chrono::seconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (program.Wait(0ms)) return "";
    const e2e::Result found = X({"xdotool", "search", "--onlyvisible", "--name", "^tintwell$"});
    if (found.exitCode == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
    std::this_thread::sleep_for(50ms);
  }
  return "";
}

bool DialogOnXServer::PressEnterIn(const std::string& window) const {
  const e2e::Result pressed = X({"xdotool", "windowfocus", "--sync", window, "key", "Return"});
  EXPECT_EQ(pressed.exitCode, 0) << pressed.err;
  return pressed.exitCode == 0;
}

bool DialogOnXServer::CloseAnyBoxAndExpectTheLine(e2e::Child& program) const {
  const std::string window = WaitForBox(program);
  if (!window.empty()) (void)X({"xdotool", "windowfocus", "--sync", window, "key", "Return"});
  const std::optional<int> code = program.Wait(30s);
  EXPECT_TRUE(code) << "the run did not end; box shown: " << !window.empty();
  if (code) {
    EXPECT_EQ(*code, 0) << "stderr: " << program.Stderr();
  }
  EXPECT_EQ(program.Stdout(), "");
  EXPECT_TRUE(program.Stderr().starts_with(support::kFailureLine + " The palette file ")) << program.Stderr();
  return !window.empty();
}

std::string DialogOnXServer::CaptureDrawn(const std::string& window, const std::string& artifact) const {
  if (!WaitForTheErrorIcon([&] { return X({"import", "-window", window, "-depth", "8", "ppm:-"}).out; })) {
    ADD_FAILURE() << "the dialog-error icon is not drawn";
    return "";
  }
  const e2e::Result png = X({"import", "-window", window, "png:-"});
  EXPECT_EQ(png.exitCode, 0) << png.err;
  fs::create_directories(Artifacts());
  e2e::WriteFile(Artifacts() / artifact, png.out);
  std::cout << "screenshot: " << (Artifacts() / artifact).string() << "\n";
  return png.out;
}

e2e::Result DialogOnXServer::X(std::vector<std::string> argv) const {
  argv.front() = Tool(argv.front());
  return e2e::Run(argv, {"DISPLAY=" + display_, "PATH=/usr/bin:/bin"}, 20s);
}

std::string DialogOnXServer::Tool(const std::string& name) const {
  for (const std::string& path : tools_) {
    if (fs::path(path).filename() == name) return path;
  }
  return name;
}

}  // namespace dialog
