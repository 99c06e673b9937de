// Standard input on POSIX systems, read(2) until the buffer is full or the
// stream ends; an interrupted read is read again.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "console.h"

namespace {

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

}  // namespace

tintwell::PaletteReader& cli::StandardInput() noexcept { return standardInput; }
