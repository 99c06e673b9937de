#include "file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

constexpr int kCreateAttempts = 100;

std::uint64_t RandomBits() {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
  // Without the kernel's generator the name is merely hard to guess; O_EXCL still keeps the file ours.
  static std::atomic<std::uint64_t> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  bits = static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec) << 30 ^
         static_cast<std::uint64_t>(::getpid()) << 40 ^ counter.fetch_add(1) * 0x9E3779B97F4A7C15u;
  return bits * 0xBF58476D1CE4E5B9u;
}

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

// The folder a path names its file in, opened, and the file's name in it.
// Working relative to the folder keeps the temporary name, longer than the
// target's, from pushing a path that fits past the system's limit.
class Folder {
 public:
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }

  // 0, or why the folder cannot be opened.
  int Open(const char* path) {
    const std::string_view whole(path);
    const std::size_t slash = whole.rfind('/');
    name_ = slash == std::string_view::npos ? path : path + slash + 1;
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
    // openat throughout: each function the program imports costs every run its lookup.
    fd_ = ::openat(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd_ >= 0 ? 0 : errno;
  }

  [[nodiscard]] int Fd() const { return fd_; }
  [[nodiscard]] const char* Name() const { return name_; }

 private:
  int fd_ = -1;
  const char* name_ = nullptr;
};

// A file this call created under a name of its own. Unless it was renamed
// into place it is removed again, and only while that name still holds
// the very file created here.
class TemporaryFile {
 public:
  explicit TemporaryFile(const Folder& folder) : folder_(folder) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!created_ || placed_) return;
    struct stat now {};
    if (::fstatat(folder_.Fd(), name_, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == device_ &&
        now.st_ino == inode_) {
      ::unlinkat(folder_.Fd(), name_, 0);
    }
  }

  // 0, or why no file could be created.
  int Create() {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      TemporaryName(folder_.Name(), RandomBits(), name_);
      // 0666 so the umask gives it the mode of any new file.
      fd_ = ::openat(folder_.Fd(), name_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ >= 0) break;
      if (errno != EEXIST && errno != EINTR) return errno;
    }
    if (fd_ < 0) return EEXIST;
    struct stat created {};
    if (::fstat(fd_, &created) != 0) {
      const int error = errno;
      // It cannot be told apart later, so it goes now while the name is surely ours.
      ::unlinkat(folder_.Fd(), name_, 0);
      return error;
    }
    created_ = true;
    device_ = created.st_dev;
    inode_ = created.st_ino;
    return 0;
  }

  [[nodiscard]] int Write(ByteSpan bytes) const { return WriteAll(fd_, bytes); }

  // Flushed to the disk and closed before the rename, so after a crash the
  // target holds either the old contents or all of the new.
  int PlaceAt(const char* target) {
    if (::fsync(fd_) != 0) return errno;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return errno;
    if (::renameat(folder_.Fd(), name_, folder_.Fd(), target) != 0) return errno;
    placed_ = true;
    return 0;
  }

 private:
  const Folder& folder_;
  char name_[kLongestFileName + 1] = {};
  int fd_ = -1;
  bool created_ = false;
  bool placed_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace

InputFile::InputFile(const char* path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; fstat then refuses it.
  const int fd = ::openat(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    openError_ = errno;
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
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

std::size_t InputFile::Read(std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer.data() + filled, buffer.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

int ReplaceFileContents(const char* path, std::span<const ByteSpan> parts) {
  if (path == nullptr || path[0] == '\0') return ENOENT;
  // Nothing here allocates: every name lives in a buffer of the system's limit.
  Folder folder;
  if (const int error = folder.Open(path)) return error;
  if (folder.Name()[0] == '\0') return EISDIR;
  TemporaryFile file(folder);
  if (const int error = file.Create()) return error;
  for (const ByteSpan part : parts) {
    if (const int error = file.Write(part)) return error;
  }
  return file.PlaceAt(folder.Name());
}
