// Running the built program and the helpers around it (Xvfb, xdotool) as
// child processes with an environment of the test's choosing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace e2e {

using namespace std::chrono_literals;

// A process started with exactly `env` as its environment, stdin from
// /dev/null and stdout and stderr captured. `passFd`, when given, becomes the
// child's fd 3. The destructor kills and reaps a child still running; only
// this one process is ever signalled.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, int passFd = -1);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  // The exit code (128 + signal when killed by one) once the child has ended
  // within `timeout`; nothing while it still runs.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  // SIGTERM, then SIGKILL when it has not ended after `grace`.
  void Stop(std::chrono::milliseconds grace);
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  ScratchDir logs_;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

struct Result {
  std::optional<int> exitCode;  // nothing when the deadline passed
  std::string out;
  std::string err;
};

// Runs a program to its end, or kills it at the deadline.
Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           std::chrono::milliseconds timeout = 30s);

// The program as PATH finds it, or nothing.
std::optional<std::filesystem::path> FindInPath(const std::string& name);

// CI runs must have every prerequisite; elsewhere a missing one skips.
bool PrerequisitesRequired();

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
// The names in a folder, sorted.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

// The files a run must leave, computed from their format alone.
std::string ExpectedPaletteFile();
std::string ExpectedListing();

}  // namespace e2e
