#include "e2e_support.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "proc_mounted.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

constexpr auto kPollInterval = 10ms;

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, int passFd,
             bool ownGroup)
    : ownGroup_(ownGroup) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (logs_.path() / "stdout").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (logs_.path() / "stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
  // Nothing the test runner left open reaches the child, so it starts with
  // the same descriptors wherever the suite runs (a file limit counts them).
  posix_spawn_file_actions_addclosefrom_np(&actions, passFd >= 0 ? 4 : 3);
  std::vector<char*> args = CStrings(argv);
  std::vector<char*> envp = CStrings(env);
  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error == 0) pid_ = pid;
}

Child::~Child() {
  if (started() && !exitCode_) Stop(2s);
}

std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
  if (!started() || exitCode_) return exitCode_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitCode_;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void Child::Stop(std::chrono::milliseconds grace) {
  if (!started() || exitCode_) return;
  Signal(SIGTERM);
  if (Wait(grace)) return;
  Signal(SIGKILL);
  Wait(10s);
}

void Child::Signal(int signal) {
  // An unreaped child keeps its pid, so this never reaches another process.
  if (started() && !exitCode_) ::kill(ownGroup_ ? -pid_ : pid_, signal);
}

std::string Child::Stdout() const { return ReadFile(logs_.path() / "stdout"); }
std::string Child::Stderr() const { return ReadFile(logs_.path() / "stderr"); }

Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           std::chrono::milliseconds timeout, int passFd) {
  Child child(argv, env, passFd);
  if (!child.started()) throw std::runtime_error("could not start " + argv.at(0));
  Result result;
  result.exitCode = child.Wait(timeout);
  if (!result.exitCode) child.Stop(2s);
  result.out = child.Stdout();
  result.err = child.Stderr();
  return result;
}

std::optional<std::vector<pid_t>> LiveProcessesInGroup(pid_t group) {
  if (!support::ProcMounted()) return std::nullopt;
  std::vector<pid_t> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // The command, the second field, is in parentheses and may hold blanks.
    // A process that ends meanwhile fails the read (ESRCH), which the
    // stream library would throw for.
    std::string stat(1024, '\0');
    const int fd = ::open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd >= 0 ? ::read(fd, stat.data(), stat.size()) : -1;
    if (fd >= 0) ::close(fd);
    stat.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) continue;  // ended meanwhile
    std::istringstream fields(stat.substr(end + 1));
    char state = 0;
    pid_t parent = 0;
    pid_t processGroup = 0;
    fields >> state >> parent >> processGroup;
    if (fields && processGroup == group && state != 'Z') found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

std::optional<fs::path> FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw std::runtime_error("could not write " + path.string());
}

std::size_t CountRedPixels(const std::string& ppm) {
  std::istringstream in(ppm);
  std::string magic;
  unsigned width = 0, height = 0, maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  if (magic != "P6" || maxValue != 255) return 0;
  in.get();  // the one blank before the pixels
  const auto start = static_cast<std::size_t>(in.tellg());
  const std::size_t pixels = std::size_t{width} * height;
  if (ppm.size() < start + 3 * pixels) return 0;
  std::size_t red = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const auto r = static_cast<std::uint8_t>(ppm[start + 3 * i]);
    const auto g = static_cast<std::uint8_t>(ppm[start + 3 * i + 1]);
    const auto b = static_cast<std::uint8_t>(ppm[start + 3 * i + 2]);
    if (r > 150 && g < 90 && b < 90) ++red;
  }
  return red;
}

namespace {

const std::vector<std::string> kAdminEnv = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};

// useradd and userdel give up when another process holds the account files' lock.
bool AccountsLocked(const Result& result) { return result.exitCode == 1 || result.exitCode == 10; }

std::optional<std::string> FindAdminTool(const std::string& name) {
  if (const std::optional<fs::path> found = FindInPath(name)) return found->string();
  for (const char* folder : {"/usr/sbin", "/sbin", "/usr/bin"}) {
    const fs::path candidate = fs::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

constexpr char kAccountPrefix[] = "twtest";
constexpr char kAccountComment[] = "tintwell test, pid ";

// Removes the accounts of test processes that were killed before they could.
void RemoveOrphanedAccounts(const std::string& userdel) {
  std::vector<std::string> orphans;
  ::setpwent();
  while (const passwd* entry = ::getpwent()) {
    const std::string name = entry->pw_name;
    const std::string comment = entry->pw_gecos != nullptr ? entry->pw_gecos : "";
    if (!name.starts_with(kAccountPrefix) || !comment.starts_with(kAccountComment)) continue;
    const long pid = std::strtol(comment.c_str() + sizeof kAccountComment - 1, nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) orphans.push_back(name);
  }
  ::endpwent();
  // userdel refuses an account that still runs a process.
  for (const std::string& name : orphans) Run({userdel, name}, kAdminEnv);
}

}  // namespace

std::unique_ptr<TestUser> TestUser::Create(std::string& why) {
  if (::geteuid() != 0) {
    why = "making a test account needs root";
    return nullptr;
  }
  const std::optional<std::string> useradd = FindAdminTool("useradd");
  if (!useradd || !FindAdminTool("userdel") || !FindAdminTool("setpriv")) {
    why = "needs useradd, userdel and setpriv (Debian: passwd, util-linux)";
    return nullptr;
  }
  RemoveOrphanedAccounts(*FindAdminTool("userdel"));
  std::random_device random;
  char name[32];
  std::snprintf(name, sizeof name, "%s%08x", kAccountPrefix, static_cast<unsigned>(random()));
  const std::string comment = kAccountComment + std::to_string(::getpid());
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  Result made;
  do {
    made = Run({*useradd, "-M", "-U", "-s", "/usr/sbin/nologin", "-c", comment, name}, kAdminEnv);
    if (!AccountsLocked(made)) break;
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  if (made.exitCode != 0) {
    why = "useradd failed: " + made.err;
    return nullptr;
  }
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwnam_r(name, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
    why = std::string("useradd made no account named ") + name;
    Run({*FindAdminTool("userdel"), name}, kAdminEnv);
    return nullptr;
  }
  return std::unique_ptr<TestUser>(new TestUser(name, entry.pw_uid, entry.pw_gid));
}

TestUser::~TestUser() {
  const std::string userdel = FindAdminTool("userdel").value_or("userdel");
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (AccountsLocked(Run({userdel, name_}, kAdminEnv)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
}

std::vector<std::string> TestUser::As(const std::vector<std::string>& argv) const {
  // A test that dies takes what it started as the account with it.
  std::vector<std::string> full = {FindAdminTool("setpriv").value_or("setpriv"),
                                   "--pdeathsig",
                                   "TERM",
                                   "--reuid=" + std::to_string(uid_),
                                   "--regid=" + std::to_string(gid_),
                                   "--clear-groups",
                                   "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

std::optional<std::string> ReadTextInScreenshot(const std::string& png) {
  const std::optional<fs::path> convert = FindInPath("convert");
  const std::optional<fs::path> tesseract = FindInPath("tesseract");
  if (!convert || !tesseract) return std::nullopt;
  ScratchDir work;
  WriteFile(work.path() / "shot.png", png);
  // Grey, three times the size: GTK's 9-10 pt text is too small for it as drawn.
  const Result scaled = Run({convert->string(), (work.path() / "shot.png").string(), "-colorspace", "Gray",
                             "-resize", "300%", (work.path() / "large.png").string()},
                            {"PATH=/usr/bin:/bin"}, 60s);
  if (scaled.exitCode != 0) return std::nullopt;
  // On one thread: tesseracts of tests run side by side, each with OpenMP's
  // spinning threads, take a minute where each alone takes a second.
  const Result read = Run({tesseract->string(), (work.path() / "large.png").string(), "stdout"},
                          {"PATH=/usr/bin:/bin", "OMP_THREAD_LIMIT=1"}, 60s);
  if (read.exitCode != 0) return std::nullopt;
  std::string text;
  for (const char c : read.out) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
    if (!blank) {
      text += c;
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace e2e
