// The checker on POSIX systems: file names are the bytes given, standard
// output goes through stdio with a buffer of 64 KiB, and every write to it
// is checked up to its close.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include <tintwell/palette.h>

#include "tintwell_check.h"

namespace {

using tintwell::ListingSink;
using tintwell::PaletteFacts;
using tintwell::PaletteStatus;

// A file by its path, an argument and so NUL-terminated.
class PathFile final : public checker::File {
 public:
  explicit PathFile(std::string_view path) : path_(path) {}
  [[nodiscard]] std::string_view Name() const override { return path_; }
  bool Check(PaletteStatus& status, PaletteFacts& facts) override {
    return tintwell::CheckPaletteFile(path_.data(), status, facts);
  }
  bool List(ListingSink& sink, PaletteStatus& status, PaletteFacts& facts) override {
    return tintwell::ListPaletteFile(path_.data(), sink, status, facts);
  }

 private:
  std::string_view path_;
};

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
class StandardOutput final : public checker::Output {
 public:
  StandardOutput() : interactive_(::isatty(STDOUT_FILENO) == 1) {
    // A full buffer for files and pipes, so a listing leaves in few writes;
    // a terminal still sees each line as it is done.
    // Before any output, so it cannot fail for want of a stream in use.
    (void)std::setvbuf(stdout, buffer_.data(), interactive_ ? _IOLBF : _IOFBF, buffer_.size());
  }
  [[nodiscard]] bool Interactive() const override { return interactive_; }
  bool Write(std::string_view text) override {
    if (error_ != 0) return false;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Fail();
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

  std::array<char, 65536> buffer_{};
  std::array<char, 512> words_{};
  int error_ = 0;
  bool interactive_;
};

class PosixSystem final : public checker::System {
 public:
  PosixSystem(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
  }
  [[nodiscard]] std::span<const std::string_view> Arguments() const override { return arguments_; }
  bool VisitFiles(std::size_t index, checker::FileVisitor& visitor) override {
    PathFile file(arguments_[index]);
    return visitor.Visit(file, 1);
  }
  tintwell::PaletteReader& StandardInput() override { return standardInput_; }
  checker::Output& StandardOutput() override { return standardOutput_; }
  void ErrorLine(std::string_view line) override {
    // Standard error is the last resort: a failure there has nowhere to go.
    (void)std::fwrite(line.data(), 1, line.size(), stderr);
    (void)std::fputc('\n', stderr);
  }
  [[nodiscard]] std::string_view LineEnd() const override { return "\n"; }

 private:
  std::vector<std::string_view> arguments_;
  StandardInputReader standardInput_;
  ::StandardOutput standardOutput_;
};

}  // namespace

int main(int argc, char** argv) {
  // Static: the buffer stdio is given must outlive every use of stdout.
  static PosixSystem system(argc, argv);
  return checker::RunChecker(system);
}
