// Lists 1,000 lines with short indexes (0 to 999) and 1,000 with long ones
// (64,535 to 65,534), each in a function of its own, so that callgrind can
// count the instructions of each (bench/listing_cost.sh).
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include <tintwell/palette.h>

#include "palette_listing.h"

namespace {

constexpr std::uint32_t kLines = 1000;

// Not inlined, so each shows as a function of its own.
[[gnu::noinline]] char* ListShortIndexes(std::span<const std::uint8_t> record, char* out) {
  return tintwell::WritePaletteListing(record, 0, kLines, out);
}

[[gnu::noinline]] char* ListLongIndexes(std::span<const std::uint8_t> record, char* out) {
  return tintwell::WritePaletteListing(record, 65535 - kLines, kLines, out);
}

}  // namespace

int main() {
  std::vector<tintwell::LOGPALETTE> block((tintwell::PaletteDataSize(65535) + 7) / 8);
  tintwell::LOGPALETTE& record = block.front();
  record.palVersion = tintwell::kPaletteVersion;
  record.palNumEntries = 65535;
  for (unsigned i = 0; i < 65535; ++i) {
    record.palPalEntry[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                             static_cast<std::uint8_t>(i * 7), 0};
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(&record),
                                            tintwell::PaletteDataSize(65535));
  std::vector<char> out(kLines * tintwell::kLongestListingLine);
  const char* shortEnd = ListShortIndexes(bytes, out.data());
  const char* longEnd = ListLongIndexes(bytes, out.data());
  std::printf("%td %td\n", shortEnd - out.data(), longEnd - out.data());
  return 0;
}
