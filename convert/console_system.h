// The System the run is handed on every platform: the console seam's
// arguments, files and streams (cli/), and the platform's standard output,
// which each main.cpp makes as its stream wants it.
#pragma once

#include <cstddef>
#include <new>
#include <span>
#include <string_view>

#include <tintwell/palette_formats.h>

#include "tintwell_convert.h"

namespace converter {

class ConsoleSystem final : public System {
 public:
  // `output` outlives the run, as the platform's static storage does.
  explicit ConsoleSystem(Output& output) noexcept;
  [[nodiscard]] std::span<const std::string_view> Arguments() const override;
  tintwell::PaletteInput Input(std::size_t index) override;
  tintwell::PaletteOutput OutputFile(std::size_t index) override;
  tintwell::PaletteReader& StandardInput() override;
  Output& StandardOutput() override;
  void ErrorLine(std::string_view line) override;
  [[nodiscard]] std::string_view LineEnd() const override;
  [[nodiscard]] std::string_view Separators() const override;

 private:
  // More arguments than these are more than an INPUT and an OUTPUT with
  // every option, which the run refuses whatever they are.
  static constexpr std::size_t kMostArguments = 256;

  Output* output_;
  std::string_view arguments_[kMostArguments];
  std::size_t count_ = 0;
};

// The run over a ConsoleSystem of `output`, made in static storage, so
// that nothing of it needs a guard or the heap: RunConverter's exit status.
// Once, from main, after cli::KeepArguments.
int RunOnConsole(Output& output);

// The same over the platform's standard output, a `StandardOutput` made in
// static storage too: its buffer, which stdio may be given, outlives every
// use of the stream.
template <typename StandardOutput>
int RunOnConsole() {
  alignas(StandardOutput) static unsigned char storage[sizeof(StandardOutput)];
  return RunOnConsole(*new (storage) StandardOutput());
}

}  // namespace converter
