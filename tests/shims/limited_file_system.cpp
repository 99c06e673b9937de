// Preloaded into a run: the system looks like one whose desktop cannot hold
// unnamed files, or one without /proc, or one that cannot flush a folder, as
// the environment asks.
//
//   TINTWELL_REFUSE_TMPFILE=N       openat with O_TMPFILE fails with errno N,
//                                   as on vfat (EOPNOTSUPP) or an old kernel
//                                   (EISDIR)
//   TINTWELL_REFUSE_PROC_LINK=N     linkat from a path under /proc fails with
//                                   errno N: ENOENT where /proc is not mounted
//   TINTWELL_REFUSE_FOLDER_FLUSH=N  fsync of a folder fails with errno N
//   TINTWELL_SIGNAL_WHEN_NAMED=N    signal N is sent to the process right after
//                                   the first temporary file gets its name, by
//                                   a link from /proc or an exclusive create
//   TINTWELL_FILE_SYSTEM_LOG=PATH   one line is appended to PATH for each of
//                                   those calls and each folder flushed, so a
//                                   test can tell which way the run went
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "open_mode.h"

namespace {

// The errno the variable asks for, or 0.
int Refusal(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::atoi(value) : 0;
}

void Log(std::string_view line) {
  const char* log = std::getenv("TINTWELL_FILE_SYSTEM_LOG");
  if (log == nullptr) return;
  const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

// Sends the signal asked for, once; `result` is what the naming call gave.
int SignalWhenNamed(int result) {
  static bool sent = false;
  const int number = Refusal("TINTWELL_SIGNAL_WHEN_NAMED");
  if (result < 0 || number == 0 || sent) return result;
  sent = true;
  const int saved = errno;
  ::kill(::getpid(), number);
  errno = saved;
  return result;
}

int Refuse(int error, std::string_view line) {
  Log(line);
  errno = error;
  return -1;
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
  using OpenAt = int (*)(int, const char*, int, ...);
  static const auto next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
  mode_t mode = 0;
  SHIM_OPEN_MODE(flags, mode);
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (const int error = Refusal("TINTWELL_REFUSE_TMPFILE")) return Refuse(error, "refused tmpfile\n");
  }
  const int fd = next(folder, path, flags, mode);
  return (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) ? SignalWhenNamed(fd) : fd;
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  using LinkAt = int (*)(int, const char*, int, const char*, int);
  static const auto next = reinterpret_cast<LinkAt>(::dlsym(RTLD_NEXT, "linkat"));
  if (std::strncmp(from, "/proc/", 6) == 0) {
    if (const int error = Refusal("TINTWELL_REFUSE_PROC_LINK")) return Refuse(error, "refused proc link\n");
    return SignalWhenNamed(next(fromFolder, from, toFolder, to, flags));
  }
  return next(fromFolder, from, toFolder, to, flags);
}

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto next = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    if (const int error = Refusal("TINTWELL_REFUSE_FOLDER_FLUSH"))
      return Refuse(error, "refused folder flush\n");
    Log("flushed folder\n");
  }
  return next(fd);
}
