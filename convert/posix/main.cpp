// tintwell-convert on POSIX systems: standard output goes through stdio
// with a buffer of 64 KiB, and every write to it is checked up to its
// close; the rest is the console seam's (cli/).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include <tintwell/palette_formats.h>

#include "console.h"
#include "console_system.h"
#include "tintwell_convert.h"

namespace {

// stdout, whose first failure is kept to be told at its close.
class StandardOutput final : public converter::Output {
 public:
  StandardOutput() {
    // Before any output, so it cannot fail for want of a stream in use.
    (void)std::setvbuf(stdout, buffer_, _IOFBF, sizeof buffer_);
  }
  bool Write(std::string_view text) override {
    return WriteBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  bool WriteBytes(std::span<const std::uint8_t> bytes) override {
    if (error_ != 0) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) Fail();
    return error_ == 0;
  }
  bool Close(std::string_view& why) override {
    if (std::fflush(stdout) != 0) Fail();
    if (std::fclose(stdout) != 0) Fail();
    if (error_ == 0) return true;
    why = tintwell::SystemErrorText(error_, words_);
    return false;
  }

 private:
  void Fail() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  }

  char buffer_[65536] = {};
  char words_[512] = {};
  int error_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  cli::KeepArguments(argc, argv);
  return converter::RunOnConsole<StandardOutput>();
}
