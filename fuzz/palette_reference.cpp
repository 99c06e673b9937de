#include "palette_reference.h"

#include <cstdio>
#include <cstring>

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::uint32_t Le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }

bool Is(const std::uint8_t* p, const char* code) { return std::memcmp(p, code, 4) == 0; }

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Only counts a 16-bit palNumEntries can hold can be accepted; D below 4
// wraps far past them, so the record's fields need not be read then.
bool CountFits(std::uint32_t count) { return count <= 0xFFFF; }

}  // namespace

std::optional<std::uint32_t> ReferenceRiffSize(const std::uint8_t* file, std::size_t size) {
  if (size < 8 || !Is(file, "RIFF")) return std::nullopt;
  const std::uint32_t riffSize = Le32(file + 4);
  if (riffSize < 12) return std::nullopt;
  return riffSize;
}

std::optional<std::uint32_t> ReferenceDataSize(const std::uint8_t* payload, std::size_t size) {
  if (size < 12 || !Is(payload, "PAL ") || !Is(payload + 4, "data")) return std::nullopt;
  const std::uint32_t dataSize = Le32(payload + 8);
  if (dataSize == 0 || dataSize > size - 12) return std::nullopt;
  return dataSize;
}

std::optional<std::uint32_t> ReferenceEntryCount(const std::uint8_t* record, std::uint32_t dataSize) {
  const std::uint32_t count = (dataSize - 4u) >> 2;
  if (!CountFits(count)) return std::nullopt;
  if (Le16(record) != 0x0300 || Le16(record + 2) != count) return std::nullopt;
  return count;
}

std::string ReferenceListing(const std::uint8_t* record, std::uint32_t count) {
  std::string listing;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = record + 4 + 4 * std::size_t{i};
    char line[40];
    const int length = std::snprintf(line, sizeof line, "[%3d]: (%03d,%03d,%03d)\r\n", static_cast<int>(i),
                                     entry[0], entry[1], entry[2]);
    listing.append(line, static_cast<std::size_t>(length));
  }
  return listing;
}

std::optional<std::string> ReferenceLoad(const std::uint8_t* file, std::size_t size) {
  // Offsets are those of the layout table, counted from the start of the file.
  if (size < 8 || !Is(file, "RIFF")) return std::nullopt;
  const std::uint32_t riffSize = Le32(file + 4);
  if (riffSize < 12 || riffSize > size - 8) return std::nullopt;
  if (!Is(file + 8, "PAL ") || !Is(file + 12, "data")) return std::nullopt;
  const std::uint32_t dataSize = Le32(file + 16);
  if (dataSize == 0 || dataSize > riffSize - 12) return std::nullopt;
  const std::uint32_t count = (dataSize - 4u) >> 2;
  if (!CountFits(count)) return std::nullopt;
  if (Le16(file + 20) != 0x0300 || Le16(file + 22) != count) return std::nullopt;
  return ReferenceListing(file + 20, count);
}

std::vector<std::uint8_t> ReferenceFileHeader(std::uint32_t dataSize) {
  std::vector<std::uint8_t> header = {'R', 'I', 'F', 'F'};
  PutLe32(header, dataSize + 12);
  for (const char c : {'P', 'A', 'L', ' ', 'd', 'a', 't', 'a'})
    header.push_back(static_cast<std::uint8_t>(c));
  PutLe32(header, dataSize);
  return header;
}
