// Preloaded into a run: a hostile neighbour's moves at the worst moments.
//
//   TINTWELL_SWAP_DESKTOP=DIR  once the palette file has been renamed into
//   TINTWELL_SWAP_DECOY=OTHER  place, DIR is moved to DIR.moved and a link to
//                              OTHER put at DIR, before the load begins
//   TINTWELL_FAIL_READ=NAME    reads of a file opened as NAME (or .../NAME)
//   TINTWELL_FAIL_AFTER=N      fail with EIO once N bytes of it have been read
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "open_mode.h"

namespace {

// The descriptor of the file whose reads fail, and what has been read of it.
int failingFd = -1;
std::size_t readSoFar = 0;

bool Names(const char* path, const char* name) {
  const std::string_view given(path);
  const std::string_view wanted(name);
  return given == wanted || (given.size() > wanted.size() && given.ends_with(wanted) &&
                             given[given.size() - wanted.size() - 1] == '/');
}

template <typename Function>
Function Next(const char* name) {
  Function function = nullptr;
  void* symbol = ::dlsym(RTLD_NEXT, name);
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

}  // namespace

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  const int result = next(fromFolder, from, toFolder, to);
  const char* desktop = std::getenv("TINTWELL_SWAP_DESKTOP");
  const char* decoy = std::getenv("TINTWELL_SWAP_DECOY");
  static bool swapped = false;
  if (result == 0 && !swapped && desktop != nullptr && decoy != nullptr && Names(to, "newpal.pal")) {
    swapped = true;
    const std::string moved = std::string(desktop) + ".moved";
    if (::rename(desktop, moved.c_str()) != 0 || ::symlink(decoy, desktop) != 0) std::abort();
  }
  return result;
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  mode_t mode = 0;
  SHIM_OPEN_MODE(flags, mode);
  const int fd = next(folder, path, flags, mode);
  const char* failing = std::getenv("TINTWELL_FAIL_READ");
  if (fd >= 0 && failing != nullptr && (flags & O_ACCMODE) == O_RDONLY && Names(path, failing)) {
    failingFd = fd;
    readSoFar = 0;
  }
  return fd;
}

extern "C" int close(int fd) {
  static const auto next = Next<int (*)(int)>("close");
  if (fd == failingFd) failingFd = -1;
  return next(fd);
}

extern "C" ssize_t read(int fd, void* buffer, std::size_t size) {
  static const auto next = Next<ssize_t (*)(int, void*, std::size_t)>("read");
  if (fd != failingFd || failingFd < 0) return next(fd, buffer, size);
  const char* after = std::getenv("TINTWELL_FAIL_AFTER");
  const std::size_t good = after != nullptr ? std::strtoul(after, nullptr, 10) : 0;
  if (readSoFar >= good) {
    errno = EIO;
    return -1;
  }
  const ssize_t got = next(fd, buffer, size < good - readSoFar ? size : good - readSoFar);
  if (got > 0) readSoFar += static_cast<std::size_t>(got);
  return got;
}
