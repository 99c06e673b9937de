// tintwell-convert on Windows: standard output through a buffer of 64 KiB,
// written with the system's own calls so that each failure comes with the
// system's own code, and text to a console through the wide call; the
// arguments in UTF-16, standard input and error are the console seam's
// (cli/). Everything it hands the run lives in static storage.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include <tintwell/palette_formats.h>

#include "console.h"
#include "console_system.h"
#include "tintwell_convert.h"
#include "win32/handles.h"

namespace {

std::string_view TextOf(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The first failure is kept to be told at the close.
class StandardOutput final : public converter::Output {
 public:
  StandardOutput() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)), console_(cli::IsConsole(handle_)) {}
  bool Write(std::string_view text) override {
    if (error_ != 0) return false;
    if (console_) {
      error_ = static_cast<DWORD>(cli::Write(cli::Stream::kOutput, text));
      return error_ == 0;
    }
    return WriteBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  bool WriteBytes(std::span<const std::uint8_t> bytes) override {
    if (error_ != 0) return false;
    if (size_ + bytes.size() > sizeof buffer_) Flush();
    if (bytes.size() >= sizeof buffer_) {
      if (error_ == 0) error_ = cli::WriteAll(handle_, TextOf(bytes));
    } else if (!bytes.empty()) {
      std::memcpy(buffer_ + size_, bytes.data(), bytes.size());
      size_ += bytes.size();
    }
    return error_ == 0;
  }
  bool Close(std::string_view& why) override {
    Flush();
    const int closed = cli::CloseOutput();
    if (closed != 0 && error_ == 0) error_ = static_cast<DWORD>(closed);
    if (error_ == 0) return true;
    why = tintwell::SystemErrorText(static_cast<int>(error_), words_);
    return false;
  }

 private:
  void Flush() {
    if (error_ == 0 && size_ != 0) error_ = cli::WriteAll(handle_, TextOf({buffer_, size_}));
    size_ = 0;
  }

  HANDLE handle_;
  bool console_;
  std::uint8_t buffer_[65536] = {};
  std::size_t size_ = 0;
  char words_[512] = {};
  DWORD error_ = 0;
};

}  // namespace

// The wide entry (linked with -municode): the arguments as the command line
// spelt them, which no ANSI code page may hold.
int wmain(int argc, wchar_t** argv) {
  cli::KeepArguments(argc, argv);
  return converter::RunOnConsole<StandardOutput>();
}
