// The arguments on Windows: the wide entry's UTF-16, so no code page stands
// between a name and its file, each spelt in UTF-8 once for the run's text.
#include <windows.h>

#include <algorithm>
#include <span>

#include "console.h"
#include "utf16.h"
#include "win32/handles.h"

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

// The command line holds 32767 UTF-16 units at most, and so its arguments
// at most that many units and half as many arguments.
constexpr std::size_t kCommandLineUnits = 32768;
constexpr std::size_t kMostArguments = kCommandLineUnits / 2;

std::size_t argumentCount = 0;
wchar_t** arguments = nullptr;
// Every argument in UTF-8, one after another, and a view of each.
char argumentText[cli::Utf8Room(kCommandLineUnits)];
std::string_view argumentViews[kMostArguments];

}  // namespace

namespace cli {

// A surrogate without its partner is spelt as WTF-8 does (Utf8FromUtf16),
// bytes of no valid character that the programs' quoting shows escaped.
void KeepArguments(int argc, wchar_t** argv) noexcept {
  arguments = argv;
  std::size_t used = 0;
  const std::size_t count = argc > 1 ? static_cast<std::size_t>(argc - 1) : 0;
  for (std::size_t i = 0; i < count && i < kMostArguments; ++i) {
    const std::wstring_view wide = argv[i + 1];
    const std::string_view text = Utf8FromUtf16({reinterpret_cast<const char16_t*>(wide.data()), wide.size()},
                                                std::span(argumentText).subspan(used));
    argumentViews[i] = text;
    used += text.size();
  }
  argumentCount = std::min(count, kMostArguments);
}

std::size_t ArgumentCount() noexcept { return argumentCount; }

std::string_view Argument(std::size_t index) noexcept { return argumentViews[index]; }

bool IsOptionShaped(std::size_t index) noexcept {
  const std::string_view argument = argumentViews[index];
  return argument.size() >= 2 && argument[0] == '-';
}

const wchar_t* WideArgument(std::size_t index) noexcept { return arguments[index + 1]; }

tintwell::PaletteInput InputNamed(std::size_t index) noexcept { return arguments[index + 1]; }

tintwell::PaletteOutput OutputNamed(std::size_t index) noexcept { return arguments[index + 1]; }

std::string_view LineEnd() noexcept { return "\r\n"; }

std::string_view Separators() noexcept { return "\\/:"; }

}  // namespace cli
