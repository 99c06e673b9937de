#include "grey_ramp.h"

#include <cstdint>
#include <cstdio>

namespace support {

namespace {

void AppendLittleEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::string BuildPaletteFile() {
  constexpr std::uint32_t kEntries = 256;
  constexpr std::uint32_t kDataSize = 4 + 4 * kEntries;
  std::string file = "RIFF";
  AppendLittleEndian32(file, kDataSize + 12);
  file += "PAL data";
  AppendLittleEndian32(file, kDataSize);
  file += std::string("\x00\x03\x00\x01", 4);  // version 0x0300, 256 entries
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    const char v = static_cast<char>(255 - i);
    file += {v, v, v, '\0'};
  }
  return file;
}

std::string BuildListing() {
  std::string listing;
  for (int i = 0; i < 256; ++i) {
    char line[32];
    const int v = 255 - i;
    std::snprintf(line, sizeof line, "[%3d]: (%03d,%03d,%03d)\r\n", i, v, v, v);
    listing += line;
  }
  return listing;
}

}  // namespace

const std::string& ExpectedPaletteFile() {
  static const std::string file = BuildPaletteFile();
  return file;
}

const std::string& ExpectedListing() {
  static const std::string listing = BuildListing();
  return listing;
}

}  // namespace support
