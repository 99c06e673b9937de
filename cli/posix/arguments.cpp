// The arguments on POSIX systems: the bytes given, straight from argv, each
// measured only when asked for, so a run over many names measures each once.
#include "console.h"

namespace {

int argumentCount = 0;
char** arguments = nullptr;

}  // namespace

namespace cli {

void KeepArguments(int argc, char** argv) noexcept {
  argumentCount = argc;
  arguments = argv;
}

std::size_t ArgumentCount() noexcept {
  return argumentCount > 1 ? static_cast<std::size_t>(argumentCount - 1) : 0;
}

std::string_view Argument(std::size_t index) noexcept { return arguments[index + 1]; }

bool IsOptionShaped(std::size_t index) noexcept {
  const char* argument = arguments[index + 1];
  return argument[0] == '-' && argument[1] != '\0';
}

tintwell::PaletteInput InputNamed(std::size_t index) noexcept { return arguments[index + 1]; }

tintwell::PaletteOutput OutputNamed(std::size_t index) noexcept { return arguments[index + 1]; }

std::string_view LineEnd() noexcept { return "\n"; }

std::string_view Separators() noexcept { return "/"; }

}  // namespace cli
