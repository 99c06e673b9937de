// tintwell-convert's whole run over its arguments, the same on every
// platform, and what each platform's main gives it: the arguments as text,
// the files they name, standard input, output and error. Nothing here
// allocates: the platforms keep what they hand over in static storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <tintwell/palette_formats.h>

namespace converter {

// Standard output, where every write counts: a line, a palette or the help
// that does not arrive is an error of the run.
class Output {
 public:
  // Text, such as a line; false once anything written so far was lost.
  virtual bool Write(std::string_view text) = 0;
  // A palette's bytes, as they are, whatever standard output is.
  virtual bool WriteBytes(std::span<const std::uint8_t> bytes) = 0;
  // Flushes and closes it, as the last thing before the exit status is
  // decided: true when everything written arrived; otherwise false, with
  // the system's words for why in `why` (valid until the next call).
  virtual bool Close(std::string_view& why) = 0;

 protected:
  Output() = default;
  Output(const Output&) = default;
  Output& operator=(const Output&) = default;
  ~Output() = default;
};

class System {
 public:
  // The arguments after the program's name, as text: bytes on POSIX
  // systems, UTF-8 on Windows.
  [[nodiscard]] virtual std::span<const std::string_view> Arguments() const = 0;
  // The file argument `index` names, as the platform opens it.
  virtual tintwell::PaletteInput Input(std::size_t index) = 0;
  virtual tintwell::PaletteOutput OutputFile(std::size_t index) = 0;
  // Standard input, for the name "-".
  virtual tintwell::PaletteReader& StandardInput() = 0;
  virtual Output& StandardOutput() = 0;
  // Writes `line` and the line end to standard error.
  virtual void ErrorLine(std::string_view line) = 0;
  // How lines on standard output end: "\n", or "\r\n" on Windows.
  [[nodiscard]] virtual std::string_view LineEnd() const = 0;
  // The characters that part a path's folders: "/", or "\\/:" on Windows.
  [[nodiscard]] virtual std::string_view Separators() const = 0;

 protected:
  System() = default;
  System(const System&) = default;
  System& operator=(const System&) = default;
  ~System() = default;
};

// The longest argument the run names whole in its lines; a longer one
// names no file any system opens, and is cut in what it says.
inline constexpr std::size_t kLongestName = 64 * 1024;

// The row of a stable name, such as "gimp-palette", in any case; null for
// none, an extension among them.
const tintwell::FormatRow* FormatOfName(std::string_view name) noexcept;
// The row of the extension of `output`'s last part (after its last
// separator): "pal" (a RIFF palette), "gpl", "hex", "txt" or "act"; null for
// none.
const tintwell::FormatRow* FormatOfExtension(std::string_view output, std::string_view separators) noexcept;

// The exit status: 0 when the file was converted, 1 when it was refused,
// 2 on a usage error, when the output could not be written, or when
// standard output lost anything.
int RunConverter(System& system);

}  // namespace converter
