/*
 * Opens the failing file and tries one read, returning the first reason found why it does not act
 * as the tests need.
 */
#include "failing_read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "proc_mounted.h"

namespace support {

std::optional<std::string> FailingReadUnavailable() {
  if (!ProcMounted()) return kNeedsProc;
  const int fd = ::open(kFailingReadFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kFailingReadFile + " cannot be opened: " + std::strerror(errno);
  struct stat status {};
  std::optional<std::string> why;
  char byte = 0;
  // The type is checked before the read. errno counts only after a read that failed, since a
  // success leaves an older value there.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    why = kFailingReadFile + " is not a regular file here";
  } else if (::read(fd, &byte, 1) >= 0 || errno != EIO) {
    why = kFailingReadFile + " reads without EIO here";
  }
  ::close(fd);
  return why;
}

}  // namespace support
