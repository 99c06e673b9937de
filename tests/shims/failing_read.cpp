// Preloaded into tintwell-check: a disk that fails. Reads of a regular file
// whose name ends as the environment says fail with EIO once they reach a
// given offset, as a bad sector would.
//   TINTWELL_FAIL_READ_NAME=SUFFIX  the files whose paths end in SUFFIX
//   TINTWELL_FAIL_READ_AT=N         bytes before N read as usual, then EIO
// The file is told by the descriptor's own path under /proc/self/fd.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using ReadCall = ssize_t (*)(int, void*, std::size_t);

bool Failing(int fd) {
  const char* suffix = std::getenv("TINTWELL_FAIL_READ_NAME");
  if (suffix == nullptr) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  if (length <= 0) return false;
  return std::string_view(target, static_cast<std::size_t>(length)).ends_with(suffix);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t count) {
  static const auto real = reinterpret_cast<ReadCall>(::dlsym(RTLD_NEXT, "read"));
  if (!Failing(fd)) return real(fd, buffer, count);
  const char* at = std::getenv("TINTWELL_FAIL_READ_AT");
  const off_t failAt = at != nullptr ? std::strtol(at, nullptr, 10) : 0;
  const off_t offset = ::lseek(fd, 0, SEEK_CUR);
  if (offset >= failAt) {
    errno = EIO;
    return -1;
  }
  const auto before = static_cast<std::size_t>(failAt - offset);
  return real(fd, buffer, count < before ? count : before);
}
