// Standard input on Windows, read until the buffer is full or the stream
// ends; a pipe whose writer is gone has simply ended.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "console.h"

namespace {

class StandardInputReader final : public tintwell::PaletteReader {
 public:
  std::size_t Read(std::span<std::uint8_t> buffer, int& error) noexcept override {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
      error = ERROR_INVALID_HANDLE;
      return 0;
    }
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      const auto want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - filled, 1u << 20));
      DWORD got = 0;
      if (ReadFile(input, buffer.data() + filled, want, &got, nullptr) == 0) {
        const DWORD code = GetLastError();
        if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) error = static_cast<int>(code);
        break;
      }
      if (got == 0) break;
      filled += got;
    }
    return filled;
  }
};

StandardInputReader standardInput;

}  // namespace

tintwell::PaletteReader& cli::StandardInput() noexcept { return standardInput; }
