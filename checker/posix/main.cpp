// The checker on POSIX systems: file names are the bytes given, straight
// from argv; standard output and error are written with write(2), the run
// keeping its own buffer, so every failure comes with its errno.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include <tintwell/palette.h>

#include "tintwell_check.h"

namespace {

int argumentCount = 0;
char** arguments = nullptr;

// Standard input's bytes, a buffer full at a time however a pipe parts them.
class StandardInputReader final : public tintwell::PaletteReader {
 public:
  std::size_t Read(std::span<std::uint8_t> buffer, int& error) noexcept override {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      const ssize_t got = ::read(STDIN_FILENO, buffer.data() + filled, buffer.size() - filled);
      if (got > 0) {
        filled += static_cast<std::size_t>(got);
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        error = errno;
        break;
      }
    }
    return filled;
  }
};

StandardInputReader standardInput;

int Descriptor(checker::Stream stream) {
  return stream == checker::Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

namespace checker::platform {

std::size_t ArgumentCount() { return argumentCount > 1 ? static_cast<std::size_t>(argumentCount - 1) : 0; }

std::string_view Argument(std::size_t index) { return arguments[index + 1]; }

bool IsOptionShaped(std::size_t index) {
  const char* argument = arguments[index + 1];
  return argument[0] == '-' && argument[1] != '\0';
}

bool TakeFiles(std::size_t index, std::string_view argument, FileTaker& taker) {
  return taker.Take(File{.name = argument, .input = arguments[index + 1]}, 1);
}

tintwell::PaletteReader& StandardInput() { return standardInput; }

int Write(Stream stream, std::string_view bytes) {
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

bool Interactive(Stream stream) { return ::isatty(Descriptor(stream)) == 1; }

int CloseOutput() { return ::close(STDOUT_FILENO) == 0 ? 0 : errno; }

std::string_view LineEnd() { return "\n"; }

}  // namespace checker::platform

int main(int argc, char** argv) {
  argumentCount = argc;
  arguments = argv;
  return checker::RunChecker();
}
