// tintwell-convert on POSIX systems: file names are the bytes given,
// standard output goes through stdio with a buffer of 64 KiB, and every
// write to it is checked up to its close.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <span>
#include <string_view>

#include <tintwell/palette_formats.h>

#include "tintwell_convert.h"

namespace {

// More arguments than these are more than an INPUT and an OUTPUT with
// every option, which the run refuses whatever they are.
constexpr std::size_t kMostArguments = 256;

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

class PosixSystem final : public converter::System {
 public:
  PosixSystem(int argc, char** argv) : argv_(argv + 1) {
    for (int i = 1; i < argc && count_ < kMostArguments; ++i) arguments_[count_++] = argv[i];
  }
  [[nodiscard]] std::span<const std::string_view> Arguments() const override { return {arguments_, count_}; }
  tintwell::PaletteInput Input(std::size_t index) override { return argv_[index]; }
  tintwell::PaletteOutput OutputFile(std::size_t index) override { return argv_[index]; }
  tintwell::PaletteReader& StandardInput() override { return standardInput_; }
  converter::Output& StandardOutput() override { return standardOutput_; }
  void ErrorLine(std::string_view line) override {
    // Standard error is the last resort: a failure there has nowhere to go.
    (void)std::fwrite(line.data(), 1, line.size(), stderr);
    (void)std::fputc('\n', stderr);
  }
  [[nodiscard]] std::string_view LineEnd() const override { return "\n"; }
  [[nodiscard]] std::string_view Separators() const override { return "/"; }

 private:
  char** argv_;
  std::string_view arguments_[kMostArguments];
  std::size_t count_ = 0;
  StandardInputReader standardInput_;
  ::StandardOutput standardOutput_;
};

// Static: the buffer stdio is given must outlive every use of stdout. Made
// in main, so nothing of it needs a guard.
alignas(PosixSystem) unsigned char theSystem[sizeof(PosixSystem)];

}  // namespace

int main(int argc, char** argv) {
  auto* system = new (theSystem) PosixSystem(argc, argv);
  return converter::RunConverter(*system);
}
