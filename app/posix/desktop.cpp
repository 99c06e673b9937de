// The desktop folder as the run needs it: the home folder, the user-dirs.dirs
// that may name the folder, read without ever hanging the run, then the
// folder held open, and where that fails, a look at what stands at its path.
#include "desktop.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "loaded_symbol.h"
#include "platform.h"
#include "text_out.h"
#include "user_dirs.h"

namespace {

// What a user-dirs.dirs reads into, and the user database's entry: static,
// as the stack of a good run stays small (docs/design.md), and touched only
// by a run that needs them.
char userDirsText[kMaxUserDirsBytes];
UserDirsRoom userDirsRoom;
char userEntry[16384];

// What reading a file gives for one larger than userDirsText; never an
// errno, which are all positive.
constexpr int kTooLarge = -1;

bool Problem(DesktopFacts& facts, DesktopProblem problem, int systemError = 0) {
  facts.problem = problem;
  facts.systemError = systemError;
  return false;
}

// A variable's value when it is an absolute path; relative ones are invalid.
const char* AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

// `folder` without its trailing slashes, a slash and `name`, into `out`;
// false, leaving "", when that does not fit.
bool JoinUnderFolder(char (&out)[kPathCapacity], std::string_view folder, std::string_view name) {
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  out[0] = '\0';
  if (folder.size() + 1 + name.size() >= kPathCapacity) return false;
  std::memcpy(out, folder.data(), folder.size());
  out[folder.size()] = '/';
  std::memcpy(out + folder.size() + 1, name.data(), name.size());
  out[folder.size() + 1 + name.size()] = '\0';
  return true;
}

// Errors that say no file of ours stands at the name: nothing there, no
// folder on the way, a name too long to be one, a socket or a device
// without a driver, a file too large to open.
bool MeansAbsent(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ENXIO || error == ENODEV ||
         error == EOVERFLOW;
}

int OpenAt(const char* path, int flags) {
  int fd = -1;
  do {
    fd = ::openat(AT_FDCWD, path, flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether the open `fd` is a regular file small enough to read; `error` is
// set when that cannot be told.
bool IsSmallRegularFile(int fd, int& error) {
  struct stat info {};
  // fstatat of the descriptor itself, which the library imports anyway.
  if (::fstatat(fd, "", &info, AT_EMPTY_PATH) != 0) {
    error = errno;
    return false;
  }
  return S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) <= kMaxUserDirsBytes;
}

// The regular file `held` (an O_PATH descriptor of `path`), opened to read:
// through /proc, so that the open waits out a lease as any reader's does
// while nothing but this very file can be met, whatever the name has been
// given to since. The kernel breaks a lease its holder keeps past
// /proc/sys/fs/lease-break-time (45 s by default), so the wait has an end.
// Without /proc the name is opened again without blocking, as it has to be
// where a FIFO may stand there by now; a lease then fails the open with
// EAGAIN instead of being waited out.
int Reopen(int held, const char* path, int& error) {
  char proc[32];
  tintwell::TextOut procPath(proc);
  procPath << "/proc/self/fd/";
  procPath.Number(static_cast<unsigned>(held));
  int fd = OpenAt(proc, O_RDONLY | O_NOCTTY);
  if (fd >= 0 || errno != ENOENT) {
    if (fd < 0) error = errno;
    return fd;
  }
  fd = OpenAt(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (!MeansAbsent(errno)) error = errno;
    return -1;
  }
  if (IsSmallRegularFile(fd, error)) return fd;
  ::close(fd);
  return -1;
}

// The user-dirs.dirs at `path`, open for reading, or -1: with `error` still
// 0 when no file to read stands there (nothing, a FIFO, a device, a socket,
// a folder, a file over kMaxUserDirsBytes).
int OpenUserDirs(const char* path, int& error) {
  // O_PATH only looks at what stands there: it never blocks on a FIFO or a
  // device, and breaks no lease.
  const int held = OpenAt(path, O_PATH);
  if (held < 0) {
    if (!MeansAbsent(errno)) error = errno;
    return -1;
  }
  const int fd = IsSmallRegularFile(held, error) ? Reopen(held, path, error) : -1;
  ::close(held);
  return fd;
}

// The open file's text into userDirsText: 0, kTooLarge, or the errno of the read that failed.
int ReadText(int fd, std::size_t& size) {
  size = 0;
  for (;;) {
    // Once the buffer is full, one byte more tells the file is too large.
    char extra = '\0';
    const bool full = size == sizeof userDirsText;
    const ssize_t got =
        full ? ::read(fd, &extra, 1) : ::read(fd, userDirsText + size, sizeof userDirsText - size);
    if (got == 0) return 0;
    if (got > 0) {
      if (full) return kTooLarge;
      size += static_cast<std::size_t>(got);
    } else if (errno != EINTR) {
      return errno;
    }
  }
}

// Whether the user-dirs.dirs at facts.namedBy decides the desktop: it names
// a folder, now in facts.path, or it stands there but cannot be read, or the
// folder it names is too long, as facts.problem then says. False when it is
// passed over.
bool FolderFromUserDirs(DesktopFacts& facts, std::string_view home) {
  int error = 0;
  const int fd = OpenUserDirs(facts.namedBy, error);
  if (fd < 0) {
    if (error != 0) Problem(facts, DesktopProblem::kUnreadableSettings, error);
    return error != 0;
  }
  std::size_t size = 0;
  error = ReadText(fd, size);
  ::close(fd);
  if (error == kTooLarge) return false;
  if (error != 0) {
    Problem(facts, DesktopProblem::kUnreadableSettings, error);
    return true;
  }
  const NamedFolder named = ReadDesktopFromUserDirs({userDirsText, size}, home, userDirsRoom);
  if (named.tooLong) {
    Problem(facts, DesktopProblem::kTooLong);
    return true;
  }
  if (!named.Named()) return false;
  // It fits: the reading says so.
  std::size_t end = named.head.size();
  if (end != 0) std::memcpy(facts.path, named.head.data(), end);
  if (!named.tail.empty()) {
    facts.path[end++] = '/';
    std::memcpy(facts.path + end, named.tail.data(), named.tail.size());
    end += named.tail.size();
  }
  facts.path[end] = '\0';
  return true;
}

// The desktop folder from $XDG_CONFIG_HOME/user-dirs.dirs (or
// $HOME/.config/user-dirs.dirs when XDG_CONFIG_HOME is not absolute), else
// $HOME/Desktop, into facts.path, and the user-dirs.dirs when that named it
// into facts.namedBy. The folder is neither checked nor created.
bool LookUpDesktop(DesktopFacts& facts) {
  const std::string_view home = FindHomeFolder();
  if (home.empty()) return Problem(facts, DesktopProblem::kNoHome);
  const char* configHome = AbsoluteVariable("XDG_CONFIG_HOME");
  // A path that does not fit names no file.
  const bool fits = configHome != nullptr ? JoinUnderFolder(facts.namedBy, configHome, "user-dirs.dirs")
                                          : JoinUnderFolder(facts.namedBy, home, ".config/user-dirs.dirs");
  if (fits && FolderFromUserDirs(facts, home)) return facts.problem == DesktopProblem::kNone;
  facts.namedBy[0] = '\0';
  if (!JoinUnderFolder(facts.path, home, "Desktop")) return Problem(facts, DesktopProblem::kTooLong);
  return true;
}

}  // namespace

std::string_view FindHomeFolder() {
  if (const char* home = AbsoluteVariable("HOME")) return home;
  // Looked up when HOME is not absolute, which few runs meet: as imports
  // they would cost every run's start (docs/design.md, the start-up budget).
  uid_t (*getUid)() = nullptr;
  int (*getPasswdByUid)(uid_t uid, passwd * record, char* buffer, std::size_t size, passwd** found) = nullptr;
  if (!LoadSymbol(RTLD_DEFAULT, "getuid", getUid) || !LoadSymbol(RTLD_DEFAULT, "getpwuid_r", getPasswdByUid))
    return {};
  passwd record{};
  passwd* found = nullptr;
  if (getPasswdByUid(getUid(), &record, userEntry, sizeof userEntry, &found) != 0 || found == nullptr ||
      record.pw_dir == nullptr || record.pw_dir[0] != '/') {
    return {};
  }
  return record.pw_dir;
}

bool FindDesktopFolder(DesktopFacts& facts, tintwell::PaletteFolder& folder) {
  facts.problem = DesktopProblem::kNone;
  facts.systemError = 0;
  facts.path[0] = '\0';
  facts.namedBy[0] = '\0';
  if (!LookUpDesktop(facts)) return false;
  const int error = folder.Open(facts.path);
  if (error == 0) return true;
  if (error == ENOENT) return Problem(facts, DesktopProblem::kMissing);
  // Not a folder at the path itself, or a file on the way to it.
  struct stat info {};
  if (error == ENOTDIR && ::fstatat(AT_FDCWD, facts.path, &info, 0) == 0 && !S_ISDIR(info.st_mode))
    return Problem(facts, DesktopProblem::kNotAFolder);
  return Problem(facts, DesktopProblem::kUnreachable, error);
}
