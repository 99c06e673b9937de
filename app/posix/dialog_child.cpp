#include "dialog_child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "gtk_box.h"
#include "loaded_symbol.h"

namespace {

// How long the child has to get its box on the screen: starting GTK and
// showing a window takes a second or so even on a loaded machine.
constexpr int kBoxDeadlineMs = 10'000;

using SignalHandler = void (*)(int);

// The process calls only a failed run makes, looked up when it fails: as
// imports they would cost every run's start (docs/design.md, the start-up
// budget).
struct ProcessCalls {
  pid_t (*fork)();
  pid_t (*waitpid)(pid_t pid, int* status, int options);
  int (*dup2)(int from, int to);
  void (*exit)(int status);
  int (*pipe2)(int ends[2], int flags);
  int (*poll)(pollfd* fds, nfds_t count, int timeoutMs);
  int (*kill)(pid_t pid, int signal);
  int (*fcntl)(int fd, int command, ...);
  int (*clockGettime)(clockid_t clock, timespec* time);
  SignalHandler (*setHandler)(int signal, SignalHandler handler);  // signal()
};

std::optional<ProcessCalls> LoadProcessCalls() {
  ProcessCalls calls{};
  if (!LoadSymbol(RTLD_DEFAULT, "fork", calls.fork) || !LoadSymbol(RTLD_DEFAULT, "waitpid", calls.waitpid) ||
      !LoadSymbol(RTLD_DEFAULT, "dup2", calls.dup2) || !LoadSymbol(RTLD_DEFAULT, "_exit", calls.exit) ||
      !LoadSymbol(RTLD_DEFAULT, "pipe2", calls.pipe2) || !LoadSymbol(RTLD_DEFAULT, "poll", calls.poll) ||
      !LoadSymbol(RTLD_DEFAULT, "kill", calls.kill) || !LoadSymbol(RTLD_DEFAULT, "fcntl", calls.fcntl) ||
      !LoadSymbol(RTLD_DEFAULT, "clock_gettime", calls.clockGettime) ||
      !LoadSymbol(RTLD_DEFAULT, "signal", calls.setHandler)) {
    return std::nullopt;
  }
  return calls;
}

// Sends the child's stdout and stderr to /dev/null, first moving the pipe's
// end `upFd` off them should the run have started with them closed; false,
// and nothing moved, when that cannot be done.
bool SilenceChild(const ProcessCalls& calls, int& upFd) {
  if (upFd <= STDERR_FILENO) {
    upFd = calls.fcntl(upFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (upFd < 0) return false;
  }
  const int null = ::openat(AT_FDCWD, "/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return false;
  const bool silenced = calls.dup2(null, STDOUT_FILENO) >= 0 && calls.dup2(null, STDERR_FILENO) >= 0;
  if (null > STDERR_FILENO) ::close(null);
  return silenced;
}

std::int64_t NowMs(const ProcessCalls& calls) {
  timespec now{};
  calls.clockGettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// True once the child says its box is up; false when the child ends first
// or the deadline passes.
bool WaitForBox(const ProcessCalls& calls, int fd) {
  const std::int64_t deadline = NowMs(calls) + kBoxDeadlineMs;
  for (;;) {
    const std::int64_t left = deadline - NowMs(calls);
    if (left <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = calls.poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char byte = 0;
    ssize_t got = 0;
    do {
      got = ::read(fd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1;
  }
}

}  // namespace

void ShowDialogInChild(const char* caption, const char* text, std::string_view detail) {
  if (!HasDisplay()) return;
  const std::optional<ProcessCalls> calls = LoadProcessCalls();
  if (!calls) return;
  // A SIGCHLD ignored by whoever started the run would let the child be
  // reaped behind its back, and its pid be another process's by the kill.
  (void)calls->setHandler(SIGCHLD, SIG_DFL);
  // Without a way to hear from the child, a box could keep the run forever.
  int ends[2];
  if (calls->pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t child = calls->fork();
  if (child < 0) {  // the line already told the user
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  if (child == 0) {
    ::close(ends[0]);
    int upFd = ends[1];
    if (SilenceChild(*calls, upFd)) (void)ShowGtkBox(caption, text, detail, upFd);
    // No exit handlers: the child has nothing of its own to flush.
    calls->exit(0);
  }
  ::close(ends[1]);
  const bool up = WaitForBox(*calls, ends[0]);
  ::close(ends[0]);
  // No box: the child has ended, or the display does not answer. Ended or
  // not, the child is still ours, unreaped, so the signal reaches no other
  // process.
  if (!up) (void)calls->kill(child, SIGKILL);
  int status = 0;
  while (calls->waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

bool HasDisplay() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}
