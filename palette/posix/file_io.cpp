#include "file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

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

bool WriteAll(int fd, ByteSpan bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of nothing would never end; it means no room left.
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// A file this call created under a name of its own. Unless it was renamed
// into place it is removed again, and only while that name still holds
// the very file created here.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!created_ || placed_) return;
    struct stat now {};
    if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) {
      ::unlink(path_.c_str());
    }
  }

  bool Create(const char* target) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      path_ = TemporaryNameBeside(target, "/", RandomBits());
      // 0666 so the umask gives it the mode of any new file.
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ >= 0) break;
      if (errno != EEXIST && errno != EINTR) return false;
    }
    if (fd_ < 0) return false;
    struct stat created {};
    if (::fstat(fd_, &created) != 0) {
      // It cannot be told apart later, so it goes now while the name is surely ours.
      ::unlink(path_.c_str());
      return false;
    }
    created_ = true;
    device_ = created.st_dev;
    inode_ = created.st_ino;
    return true;
  }

  [[nodiscard]] bool Write(ByteSpan bytes) const { return WriteAll(fd_, bytes); }

  // Flushed to the disk and closed before the rename, so after a crash the
  // target holds either the old contents or all of the new.
  bool PlaceAt(const char* target) {
    if (::fsync(fd_) != 0) return false;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return false;
    if (::rename(path_.c_str(), target) != 0) return false;
    placed_ = true;
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool placed_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace

InputFile::InputFile(const char* path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; fstat then refuses it.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    ::close(fd);
    return;
  }
  handle_ = fd;
  size_ = static_cast<std::uint64_t>(info.st_size);
}

InputFile::~InputFile() {
  if (IsOpen()) ::close(static_cast<int>(handle_));
}

bool InputFile::ReadExactly(std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer = buffer.subspan(static_cast<std::size_t>(got));
  }
  return true;
}

bool ReplaceFileContents(const char* path, std::span<const ByteSpan> parts) {
  if (path == nullptr || path[0] == '\0') return false;
  try {
    TemporaryFile file;
    if (!file.Create(path)) return false;
    for (const ByteSpan part : parts) {
      if (!file.Write(part)) return false;
    }
    return file.PlaceAt(path);
  } catch (...) {
    // Only the name's allocation throws; it fails like any other step.
    return false;
  }
}
