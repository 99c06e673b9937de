/*
 * Passes the converter's requests on to the cli functions, except standard output, which goes to
 * the Output handed in at construction.
 */
#include "console_system.h"

#include <new>

#include "console.h"

namespace {

// Raw bytes only: the object begins when RunOnConsole constructs it here, and its destructor is
// not run.
alignas(converter::ConsoleSystem) unsigned char theSystem[sizeof(converter::ConsoleSystem)];

}  // namespace

namespace converter {

// Copied from 0 without gaps, so a position in Arguments() is also the index Input and OutputFile
// pass on; of 300 arguments, the first 256 are kept.
ConsoleSystem::ConsoleSystem(Output& output) noexcept : output_(&output) {
  for (std::size_t i = 0; i < cli::ArgumentCount() && count_ < kMostArguments; ++i)
    arguments_[count_++] = cli::Argument(i);
}

std::span<const std::string_view> ConsoleSystem::Arguments() const { return {arguments_, count_}; }

tintwell::PaletteInput ConsoleSystem::Input(std::size_t index) { return cli::InputNamed(index); }

tintwell::PaletteOutput ConsoleSystem::OutputFile(std::size_t index) { return cli::OutputNamed(index); }

tintwell::PaletteReader& ConsoleSystem::StandardInput() { return cli::StandardInput(); }

Output& ConsoleSystem::StandardOutput() { return *output_; }

void ConsoleSystem::ErrorLine(std::string_view line) { cli::ErrorLine(line); }

std::string_view ConsoleSystem::LineEnd() const { return cli::LineEnd(); }

std::string_view ConsoleSystem::Separators() const { return cli::Separators(); }

int RunOnConsole(Output& output) {
  auto* system = new (theSystem) ConsoleSystem(output);
  return RunConverter(*system);
}

}  // namespace converter
