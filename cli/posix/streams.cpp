// Standard output and error on POSIX systems, written with write(2) so that
// every failure comes with its errno; the callers keep their own buffers.
#include <unistd.h>

#include <cerrno>

#include "console.h"

namespace {

int Descriptor(cli::Stream stream) { return stream == cli::Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

namespace cli {

int Write(Stream stream, std::string_view bytes) noexcept {
  const int fd = Descriptor(stream);
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    // A write of nothing would never end; it means no room left.
    if (wrote == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
}

bool Interactive(Stream stream) noexcept { return ::isatty(Descriptor(stream)) == 1; }

int CloseOutput() noexcept { return ::close(STDOUT_FILENO) == 0 ? 0 : errno; }

}  // namespace cli
