// What the dialog tests share: the deadlines, the screenshots' folder, the
// wait for the drawn box and the check of the run's line; and the fixture
// of the X11 ones, a private Xvfb per test, on which the program's box is
// found by its title, looked at, read back and closed with Enter. Every
// wait polls with a deadline; teardown ends the test's own server and
// nothing else.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace dialog {

// How long a run waits for its box to come up, as the manual page says.
inline constexpr std::chrono::seconds kBoxDeadline{10};
// What a run may take beyond it: killing and reaping the child.
inline constexpr std::chrono::seconds kEndMargin{5};

// Where screenshots are kept for a look after the run.
std::filesystem::path Artifacts();

// Exactly the run's one line on stderr: nothing GTK, GLib or Pango said.
void ExpectOnlyTheLine(const std::string& err);

// Polls `shoot` (a PPM of the screen or a window) until the error icon's
// red shows in it, which may be a moment after the window is mapped.
bool WaitForTheErrorIcon(const std::function<std::string()>& shoot);

class DialogOnXServer : public testing::Test {
 protected:
  // Skips, or fails under CI, when a tool or GTK itself is missing.
  void SetUp() override;
  void TearDown() override;

  // Starts the test's Xvfb with a screen of `screen` (WIDTHxHEIGHTxDEPTH);
  // false, with a failure, when it does not come up.
  bool StartServer(const std::string& screen = "800x600x24");
  // The server gone at once, as when it crashes.
  void KillServer();
  std::string ServerStderr() const;
  // ":N" once the server is up, else "".
  std::string Display() const;

  // The environment of a run: HOME (unless `home` is empty), PATH, the
  // test's DISPLAY once its server is up, and no session bus (see the .cpp).
  std::vector<std::string> RunEnv(const std::filesystem::path& home) const;

  // The id of the visible window titled tintwell once `program` shows one;
  // empty when it ends first or none shows within `timeout`.
  std::string WaitForBox(e2e::Child& program, std::chrono::seconds timeout = std::chrono::seconds(30)) const;
  // Focuses `window` (no window manager runs to do it) and presses Enter.
  bool PressEnterIn(const std::string& window) const;
  // Closes the box with Enter should `program` show one, then checks that
  // the run ends with 0, its line on stderr and nothing on stdout. Gives
  // whether a box showed.
  bool CloseAnyBoxAndExpectTheLine(e2e::Child& program) const;
  // The pixels of `window` once the error icon shows in them, as PNG
  // bytes, also kept as `artifact` in Artifacts(). Empty, with a failure,
  // otherwise.
  std::string CaptureDrawn(const std::string& window, const std::string& artifact) const;

  // Runs one of the X tools against the test's own server.
  e2e::Result X(std::vector<std::string> argv) const;

 private:
  std::string Tool(const std::string& name) const;

  std::vector<std::string> tools_;
  std::unique_ptr<e2e::Child> server_;
  std::string display_;
};

}  // namespace dialog
