// tintwell-check: says of each palette file whether it passes the loader's
// checks, and which check refuses it, or prints the listing of one.
#include "tintwell_check.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include <tintwell/palette.h>

namespace {

constexpr const char* kUsage = "usage: tintwell-check [--list] [--] FILE...";

// Writes to a C stream, as the checker's only output; a failed write stops the listing.
class StreamSink final : public tintwell::ListingSink {
 public:
  explicit StreamSink(std::FILE* stream) : stream_(stream) {}
  bool Write(std::string_view piece) noexcept override {
    return std::fwrite(piece.data(), 1, piece.size(), stream_) == piece.size();
  }

 private:
  std::FILE* stream_;
};

void PrintRefusal(std::FILE* stream, const char* file, const tintwell::PaletteStatus& status) {
  std::fprintf(stream, "%s: refused: %s: %s\n", file, tintwell::PaletteErrorName(status.error),
               tintwell::PaletteErrorText(status.error));
}

// 0 when the file passed, 1 when it was refused.
int Check(const char* file) {
  tintwell::PaletteStatus status;
  std::uint32_t entries = 0;
  if (!tintwell::CheckPaletteFile(file, status, entries)) {
    PrintRefusal(stdout, file, status);
    return 1;
  }
  std::printf("%s: ok, %lu colours\n", file, static_cast<unsigned long>(entries));
  return 0;
}

int List(const char* file) {
  StreamSink out(stdout);
  tintwell::PaletteStatus status;
  if (tintwell::ListPaletteFile(file, out, status) && std::fflush(stdout) == 0) return 0;
  if (status.error == tintwell::PaletteError::kWriteFailed || status.error == tintwell::PaletteError::kNone) {
    std::fprintf(stderr, "tintwell-check: could not write the listing of %s\n", file);
  } else {
    PrintRefusal(stderr, file, status);
  }
  return 1;
}

int UsageError(const char* why, const char* what = "") {
  std::fprintf(stderr, "tintwell-check: %s%s\n%s\n", why, what, kUsage);
  return 2;
}

}  // namespace

int RunChecker(int argc, char** argv) {
  bool list = false;
  int first = 1;
  for (; first < argc; ++first) {
    const std::string_view argument = argv[first];
    if (argument == "--") {
      ++first;
      break;
    }
    // A lone "-" is a file name like any other.
    if (argument.size() < 2 || argument[0] != '-') break;
    if (argument == "--help") {
      std::printf(
          "%s\n"
          "Checks RIFF palette files as tintwell loads them: prints \"FILE: ok, N colours\"\n"
          "or \"FILE: refused: REASON: why\" for each; exits 0 when all passed, 1 when any\n"
          "was refused, 2 on a usage error. With --list, writes the one FILE's listing,\n"
          "as result.txt would hold it, to standard output.\n",
          kUsage);
      return 0;
    }
    if (argument == "--version") {
      std::printf("tintwell-check %s\n", TINTWELL_VERSION);
      return 0;
    }
    if (argument == "--list") {
      list = true;
      continue;
    }
    return UsageError("unknown option ", argv[first]);
  }
  const int files = argc - first;
  if (files == 0) return UsageError("no file given");
  if (list) {
    if (files != 1) return UsageError("--list takes one file");
    return List(argv[first]);
  }
  int result = 0;
  for (int i = first; i < argc; ++i) {
    if (Check(argv[i]) != 0) result = 1;
  }
  return result;
}
