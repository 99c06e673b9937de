#include "file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>
#include <string_view>

#include "input_file_checks.h"
#include "palette_file.h"

namespace tintwell {
namespace {

constexpr int kCreateAttempts = 100;

std::uint64_t RandomBits() {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
  // Without the kernel's generator the name is merely hard to guess; O_EXCL
  // still keeps the file ours. The clock and the process id are asked for
  // directly: as imports they would cost every start for a path that a
  // kernel with getrandom never takes (docs/design.md, the start-up budget).
  static std::atomic<std::uint64_t> counter{0};
  timespec now{};
  (void)::syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
  const auto process = static_cast<std::uint64_t>(::syscall(SYS_getpid));
  bits = static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec) << 30 ^
         process << 40 ^ counter.fetch_add(1) * 0x9E3779B97F4A7C15u;
  return bits * 0xBF58476D1CE4E5B9u;
}

// The status of the open file `fd`. fstatat's form of fstat: the two are
// one system call, and one import serves both (docs/design.md, the start-up
// budget).
int StatusOf(int fd, struct stat& status) { return ::fstatat(fd, "", &status, AT_EMPTY_PATH); }

// Removes `name` in `folder`. Only a failed replace removes anything, so it
// is asked of the kernel directly rather than imported.
void RemoveName(int folder, const char* name) { (void)::syscall(SYS_unlinkat, folder, name, 0); }

// 0, or the errno of the write that failed.
int WriteAll(int fd, ByteSpan bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    // A write of nothing would never end; it means no room left.
    if (written == 0) return ENOSPC;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

// Where a file is replaced: a folder held open and the file's name in it.
// Working relative to the folder keeps the temporary name, longer than the
// target's, from pushing a path that fits past the system's limit, and a
// folder held open from being swapped for another on the way.
struct Place {
  int fd;
  const char* name;
};

// The folder at `path` held to work in, or -1 with errno set (openat
// throughout: one import fewer, docs/design.md, the start-up budget). Opened to
// read where the user may list it; where only writing and searching are
// allowed (a drop folder of mode 0300), held by O_PATH instead, which every
// *at call here, O_TMPFILE, linkat and renameat take as well. A folder that
// cannot be searched either is refused as the first open refused it: no
// name in it could be reached.
int OpenFolder(const char* path) {
  const int fd = ::openat(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  const int held = ::openat(AT_FDCWD, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held < 0) return -1;
  // Looking up "." in it takes search permission, as any name there would.
  const int searched = ::openat(held, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (searched < 0) {
    ::close(held);
    errno = EACCES;
    return -1;
  }
  ::close(searched);
  return held;
}

// The folder a path names its file in, opened for as long as this lives.
class OpenedFolder {
 public:
  OpenedFolder() = default;
  OpenedFolder(const OpenedFolder&) = delete;
  OpenedFolder& operator=(const OpenedFolder&) = delete;
  ~OpenedFolder() {
    if (place_.fd >= 0) ::close(place_.fd);
  }

  // 0, or why the folder cannot be opened.
  int Open(const char* path) {
    const std::string_view whole(path);
    const std::size_t slash = whole.rfind('/');
    place_.name = slash == std::string_view::npos ? path : path + slash + 1;
    // The folder's path is copied into a buffer of the system's limit: no
    // allocation, and a longer one could not be opened anyway.
    char folder[PATH_MAX];
    if (slash == std::string_view::npos) {
      std::memcpy(folder, ".", 2);
    } else if (slash == 0) {
      std::memcpy(folder, "/", 2);
    } else if (slash < sizeof folder) {
      std::memcpy(folder, path, slash);
      folder[slash] = '\0';
    } else {
      return ENAMETOOLONG;
    }
    place_.fd = OpenFolder(folder);
    return place_.fd >= 0 ? 0 : errno;
  }

  [[nodiscard]] const Place& Where() const { return place_; }

 private:
  Place place_ = {-1, nullptr};
};

// Signal sets as the kernel takes them, one bit per signal, and its mask
// calls made directly, for the start-up budget (docs/design.md): glibc's
// wrappers would be imports of their own. All glibc's pthread_sigmask adds
// is to keep its own two signals (32 and 33) out of a set, and these never
// hold them. The kernel's set is 8 bytes on every architecture but MIPS.
using SignalBits = std::uint64_t;

constexpr SignalBits Bit(int number) { return SignalBits{1} << (number - 1); }

// The calling thread's signal mask, with signals added for a while.
class HeldSignals {
 public:
  HeldSignals() = default;
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  ~HeldSignals() { Release(); }

  // Holds `signals` beside those the caller holds, in place of any this
  // held before: one call moves from one set to the next.
  void Hold(SignalBits signals) {
    if (!held_) {
      held_ = ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &signals, &saved_, sizeof signals) == 0;
      return;
    }
    const SignalBits mask = saved_ | signals;
    (void)::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &mask, nullptr, sizeof mask);
  }
  void Release() {
    if (held_) ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &saved_, nullptr, sizeof saved_);
    held_ = false;
  }
  // Whether the caller itself held `number` back already.
  [[nodiscard]] bool HeldBefore(int number) const { return held_ && (saved_ & Bit(number)) != 0; }

 private:
  SignalBits saved_ = 0;
  bool held_ = false;
};

// The signals a user or a session sends to end a program are held back while
// a temporary name exists, so that one arriving then ends the process only
// once the name is renamed over the target or removed. Blocking rather than
// handlers that remove the name and re-raise: it leaves the caller's own
// handlers and their flags alone, needs no name in global state for a
// handler to read half-written, and a signal that came meanwhile still does
// whatever the caller arranged for it, a moment later. SIGKILL cannot be
// held: it still leaves the name when it comes between the link of an
// unnamed file and its rename, or at any time during a named one's write.
constexpr SignalBits kEndingSignals = Bit(SIGHUP) | Bit(SIGINT) | Bit(SIGTERM);

// Held while the contents are written, so a write past the file-size limit
// fails with EFBIG like any other rather than ending a caller that left the
// signal at its default.
constexpr SignalBits kFileSizeSignal = Bit(SIGXFSZ);

// Writes `contents` while `held` holds SIGXFSZ. The signal a write past the
// limit raised is taken back before the mask is restored, unless the caller
// held it already and so may have one of its own pending.
int WriteContents(int fd, FileContents& contents, const HeldSignals& held) {
  for (ByteSpan part = contents.Next(); !part.empty(); part = contents.Next()) {
    const int error = WriteAll(fd, part);
    if (error == 0) continue;
    if (error == EFBIG && !held.HeldBefore(SIGXFSZ)) {
      const timespec noWait{};
      while (::syscall(SYS_rt_sigtimedwait, &kFileSizeSignal, nullptr, &noWait, sizeof kFileSizeSignal) < 0 &&
             errno == EINTR) {
      }
    }
    return error;
  }
  return 0;
}

// What opening or naming a file gives where this system offers no unnamed
// files, or no /proc to name one through: the caller starts over with a
// named one (docs/design.md, replacing a file). Never an errno, which are
// all positive.
constexpr int kNeedsNamedFile = -1;

// "/proc/self/fd/<fd>", the path that reaches an open file of no name.
void ProcPath(int fd, char (&out)[32]) {
  constexpr std::string_view kPrefix = "/proc/self/fd/";
  char digits[16];
  std::size_t count = 0;
  auto value = static_cast<unsigned>(fd);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::memcpy(out, kPrefix.data(), kPrefix.size());
  char* next = out + kPrefix.size();
  while (count > 0) *next++ = digits[--count];
  *next = '\0';
}

// A file this call made in the folder: unnamed where the file system allows
// it, so that a process ended while writing and flushing it leaves nothing,
// and given a temporary name only once it is whole and on the disk.
// Otherwise it has that name from the start. Unless it was renamed into
// place the name is removed again, and only while it still holds the very
// file made here, which its descriptor, open until then, tells.
class TemporaryFile {
 public:
  explicit TemporaryFile(const Place& place) : place_(place) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // The held signals are released after this body, once the name is gone.
  ~TemporaryFile() {
    if (named_) RemoveNameIfOurs();
    if (fd_ >= 0) ::close(fd_);
  }

  // 0, kNeedsNamedFile where the file system makes no unnamed files (vfat,
  // some network file systems, a kernel before 3.11), or why it failed.
  int OpenUnnamed() {
    // 0666 so the umask gives it the mode of any new file.
    fd_ = ::openat(place_.fd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd_ < 0) return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? kNeedsNamedFile : errno;
    return 0;
  }

  // 0, or why no file could be created.
  int CreateNamed() {
    signals_.Hold(kEndingSignals);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      TemporaryName(place_.name, RandomBits(), name_);
      fd_ = ::openat(place_.fd, name_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        named_ = true;
        return 0;
      }
      if (errno != EEXIST && errno != EINTR) return errno;
    }
    return EEXIST;
  }

  // With SIGXFSZ held from here until the file is named (an unnamed one) or
  // renamed (a named one, whose name holds the ending signals already).
  int Write(FileContents& contents) {
    signals_.Hold(named_ ? kEndingSignals | kFileSizeSignal : kFileSizeSignal);
    return WriteContents(fd_, contents, signals_);
  }

  // Flushed to the disk, named, renamed and closed, so after a crash the
  // target holds either the old contents or all of the new. An unnamed file
  // that cannot be named gives kNeedsNamedFile.
  int PlaceAt(const char* target) {
    if (::fsync(fd_) != 0) return errno;
    if (!named_) {
      if (const int error = Link()) return error;
    }
    if (::renameat(place_.fd, name_, place_.fd, target) != 0) return errno;
    named_ = false;
    signals_.Release();
    // Closed only once in place: flushed, it has nothing left that closing
    // could fail to write, and until the rename its descriptor is what
    // tells that the name still holds this very file.
    (void)::close(fd_);
    fd_ = -1;
    return 0;
  }

 private:
  // Through /proc: linkat of the descriptor itself (AT_EMPTY_PATH) needs
  // CAP_DAC_READ_SEARCH, which an ordinary user lacks. The ending signals
  // are held in place of SIGXFSZ, in one call.
  int Link() {
    char proc[32];
    ProcPath(fd_, proc);
    signals_.Hold(kEndingSignals);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      TemporaryName(place_.name, RandomBits(), name_);
      if (::linkat(AT_FDCWD, proc, place_.fd, name_, AT_SYMLINK_FOLLOW) == 0) {
        named_ = true;
        return 0;
      }
      // ENOENT: no /proc is mounted. EPERM: a file system without hard links.
      if (errno == ENOENT || errno == EPERM) return kNeedsNamedFile;
      if (errno != EEXIST && errno != EINTR) return errno;
    }
    return EEXIST;
  }

  // Removes the temporary name while it holds the file still open here; a
  // file that cannot be told to be this one is left alone.
  void RemoveNameIfOurs() const {
    struct stat mine {};
    struct stat now {};
    if (StatusOf(fd_, mine) == 0 && ::fstatat(place_.fd, name_, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == mine.st_dev && now.st_ino == mine.st_ino) {
      RemoveName(place_.fd, name_);
    }
  }

  const Place& place_;
  char name_[kLongestFileName + 1] = {};
  int fd_ = -1;
  bool named_ = false;
  HeldSignals signals_;
};

// 0, kNeedsNamedFile, or the errno of the step that failed.
int Replace(const Place& place, FileContents& contents, bool unnamed) {
  TemporaryFile file(place);
  if (const int error = unnamed ? file.OpenUnnamed() : file.CreateNamed()) return error;
  // A named file after an unnamed one that could not be named starts over.
  contents.Restart();
  if (const int error = file.Write(contents)) return error;
  return file.PlaceAt(place.name);
}

int ReplaceAt(const Place& place, FileContents& contents) {
  int result = Replace(place, contents, true);
  if (result == kNeedsNamedFile) result = Replace(place, contents, false);
  if (result != 0) return result;
  // The rename reaches the disk too, so the new name survives a power cut.
  // Failing that is not reported: the file is in place by then, whole, and an
  // error would tell the caller the old file was left as it was, which is no
  // longer so. A crash can then still bring back the old file, whole as well.
  // A folder held by O_PATH, which the user may not read, cannot be flushed
  // at all (EBADF): no descriptor that could be had reaches it.
  (void)::fsync(place.fd);
  return 0;
}

// 0, or why `name` names no file directly in a folder.
int CheckName(const char* name) {
  if (name == nullptr || name[0] == '\0') return ENOENT;
  // A loop of its own: strchr and strcmp would be two imports for a name of a few bytes.
  std::size_t length = 0;
  for (; name[length] != '\0'; ++length) {
    if (name[length] == '/') return EINVAL;
  }
  if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'))) return EISDIR;
  return 0;
}

// O_NONBLOCK: opening a FIFO must not wait for a writer; fstat then refuses it.
constexpr int kInputFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The rest of a read of `buffer` from `fd` whose first call gave `got`:
// how much of it is filled once the file ends, an error comes (its code
// then in `error`) or it is full.
[[gnu::noinline]] std::size_t ReadOn(int fd, std::span<std::uint8_t> buffer, ssize_t got, int& error) {
  std::size_t filled = 0;
  for (;;) {
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
      if (filled == buffer.size()) break;
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
      break;
    }
    got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
  }
  return filled;
}

}  // namespace

InputFile::InputFile(const char* path) { Open(AT_FDCWD, path); }

InputFile::InputFile(const PaletteFolder& folder, const char* name) {
  if (const int error = CheckName(name)) {
    openError_ = error;
    return;
  }
  Open(static_cast<int>(folder.Handle()), name);
}

void InputFile::Open(std::intptr_t folder, const char* path) {
  const int fd = ::openat(static_cast<int>(folder), path, kInputFlags);
  if (fd < 0) {
    openError_ = errno;
    return;
  }
  struct stat info;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled by the call, read only after it
  if (StatusOf(fd, info) != 0) {
    openError_ = errno;
    ::close(fd);
    return;
  }
  if (!S_ISREG(info.st_mode) || info.st_size < 0) {
    openError_ = S_ISDIR(info.st_mode) ? EISDIR : 0;
    ::close(fd);
    return;
  }
  handle_ = fd;
  size_ = static_cast<std::uint64_t>(info.st_size);
}

InputFile::~InputFile() {
  if (IsOpen()) ::close(static_cast<int>(handle_));
}

// A regular file fills the buffer with one read but at its end; the loop
// for short reads and interruptions is apart, so that a read costs little
// more than its system call.
std::size_t InputFile::Read(std::span<std::uint8_t> buffer, int& error) {
  if (buffer.empty()) return 0;
  const int fd = static_cast<int>(handle_);
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  if (got == static_cast<ssize_t>(buffer.size())) return buffer.size();
  return ReadOn(fd, buffer, got, error);
}

PaletteFolder::~PaletteFolder() {
  if (IsOpen()) ::close(static_cast<int>(handle_));
}

int PaletteFolder::Open(const char* path) noexcept {
  if (IsOpen()) ::close(static_cast<int>(handle_));
  handle_ = kClosed;
  if (path == nullptr || path[0] == '\0') return ENOENT;
  const int fd = OpenFolder(path);
  if (fd < 0) return errno;
  handle_ = fd;
  return 0;
}

int ReplaceFileContents(const char* path, FileContents& contents) noexcept {
  if (path == nullptr || path[0] == '\0') return ENOENT;
  // Nothing here allocates: every name lives in a buffer of the system's limit.
  OpenedFolder folder;
  if (const int error = folder.Open(path)) return error;
  if (folder.Where().name[0] == '\0') return EISDIR;
  return ReplaceAt(folder.Where(), contents);
}

int ReplaceFileContents(const PaletteFolder& folder, const char* name, FileContents& contents) noexcept {
  if (const int error = CheckName(name)) return error;
  if (!folder.IsOpen()) return EBADF;
  return ReplaceAt(Place{static_cast<int>(folder.Handle()), name}, contents);
}

}  // namespace tintwell
