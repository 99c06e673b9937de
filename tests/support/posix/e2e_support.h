// Running the built program and the helpers around it (Xvfb, xdotool) as
// child processes with an environment of the test's choosing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace e2e {

using namespace std::chrono_literals;

// A process started with exactly `env` as its environment, stdin from
// /dev/null and stdout and stderr captured. `passFd`, when given, becomes the
// child's fd 3. With `ownGroup` it leads a new process group, and signals go
// to that group, so whatever it starts ends with it. The destructor kills and
// reaps a child still running; only this process (or its group) is signalled.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, int passFd = -1,
        bool ownGroup = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit code (128 + signal when killed by one) once the child has ended
  // within `timeout`; nothing while it still runs.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  // SIGTERM, then SIGKILL when it has not ended after `grace`.
  void Stop(std::chrono::milliseconds grace);
  // Sends `signal` while the child has not been reaped.
  void Signal(int signal);
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  ScratchDir logs_;
  pid_t pid_ = -1;
  bool ownGroup_ = false;
  std::optional<int> exitCode_;
};

struct Result {
  std::optional<int> exitCode;  // nothing when the deadline passed
  std::string out;
  std::string err;
};

// Runs a program to its end, or kills it at the deadline; `passFd`, when
// given, becomes its fd 3.
Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           std::chrono::milliseconds timeout = 30s, int passFd = -1);

// The processes, other than zombies, whose process group is `group`: what a
// Child started with `ownGroup` left running. Nothing where no /proc is
// mounted to tell: an empty list would say that nothing was left.
std::optional<std::vector<pid_t>> LiveProcessesInGroup(pid_t group);

// The program as PATH finds it, or nothing.
std::optional<std::filesystem::path> FindInPath(const std::string& name);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
// Strongly red pixels in a binary PPM (P6, maxval 255): the error icon's disc.
std::size_t CountRedPixels(const std::string& ppm);

// The text tesseract reads in a screenshot (PNG bytes), scaled up first so
// that a dialog's small print reads reliably, with runs of blanks and line
// ends made one blank; nothing when tesseract or ImageMagick's convert is
// missing or fails.
std::optional<std::string> ReadTextInScreenshot(const std::string& png);

// An unprivileged account made for one test with useradd and removed with
// userdel; needs root. Commands run as it through setpriv. Its comment names
// the test's process, so a later test removes it if that process was killed.
class TestUser {
 public:
  // Nothing, with `why` set, where no account could be made.
  static std::unique_ptr<TestUser> Create(std::string& why);
  ~TestUser();
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  const std::string& name() const { return name_; }
  // `argv` run with this account's uid and gid and no other groups.
  std::vector<std::string> As(const std::vector<std::string>& argv) const;

 private:
  TestUser(std::string name, uid_t uid, gid_t gid) : name_(std::move(name)), uid_(uid), gid_(gid) {}
  std::string name_;
  uid_t uid_;
  gid_t gid_;
};

}  // namespace e2e
