// The library's load over a palette file held in memory, for the suites,
// the fuzz targets and the benchmark: the same checks as on a file, with a
// size the file system might report, and a count of what was read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <tintwell/palette.h>

#include "palette_format.h"

namespace support {

// A file in memory as the loader reads one: its size as reported, which
// may differ from what it holds, and its bytes in order.
class MemorySource final : public tintwell::PaletteSource {
 public:
  MemorySource(std::span<const std::uint8_t> file, std::uint64_t reported)
      : file_(file), reported_(reported) {}
  explicit MemorySource(std::span<const std::uint8_t> file) : MemorySource(file, file.size()) {}
  [[nodiscard]] std::uint64_t ReportedSize() const override { return reported_; }
  std::size_t Read(std::span<std::uint8_t> buffer, int& error) override;
  // How many bytes were read.
  [[nodiscard]] std::size_t BytesRead() const { return read_; }

 private:
  std::span<const std::uint8_t> file_;
  std::uint64_t reported_;
  std::size_t read_ = 0;
};

// What a load over a file in memory says.
struct MemoryLoad {
  tintwell::PaletteStatus status;
  tintwell::PaletteFacts facts;
  std::optional<std::string> listing;  // the whole listing, when the file passed
};

// The load of `file`, its size reported as `reported` (by default its own
// size; tintwell::kUnknownSize as for a pipe).
MemoryLoad LoadFromMemory(std::span<const std::uint8_t> file,
                          std::optional<std::uint64_t> reported = std::nullopt);

// The whole listing of a checked record.
std::string ListingOf(const tintwell::PaletteRecord& record);

}  // namespace support
