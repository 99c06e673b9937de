#include "palette_file.h"

#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "palette_bytes.h"
#include "file_io.h"

namespace {

// Everything after the RIFF size field, checked against the bytes the file
// really holds before anything is allocated; nothing past it is read.
std::optional<std::vector<std::uint8_t>> ReadRiffPayload(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::array<std::uint8_t, kRiffHeaderSize> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
  const std::optional<std::uint32_t> riffSize = ReadRiffSize(header);
  if (!riffSize) return std::nullopt;

  if (!in.seekg(0, std::ios::end)) return std::nullopt;
  const std::streamoff length = in.tellg();
  if (length < 0 || static_cast<std::uint64_t>(length) - kRiffHeaderSize < *riffSize) return std::nullopt;
  if (!in.seekg(static_cast<std::streamoff>(kRiffHeaderSize))) return std::nullopt;

  std::vector<std::uint8_t> payload(*riffSize);
  if (!in.read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(payload.size()))) {
    return std::nullopt;
  }
  return payload;
}

}  // namespace

bool WritePaletteFile(const LOGPALETTE* palette, const char* path) {
  if (palette == nullptr || path == nullptr) return false;
  const std::uint32_t dataSize = PaletteDataSize(palette->palNumEntries);
  const std::array<std::uint8_t, kFileHeaderSize> header = PaletteFileHeader(dataSize);
  const ByteSpan parts[] = {header, ByteSpan(reinterpret_cast<const std::uint8_t*>(palette), dataSize)};
  return ReplaceFileContents(path, parts);
}

bool LoadPaletteFile(const char* palettePath, const char* listingPath) {
  if (palettePath == nullptr || listingPath == nullptr) return false;
  try {
    std::vector<std::uint8_t> record;
    {
      const std::optional<std::vector<std::uint8_t>> payload = ReadRiffPayload(palettePath);
      if (!payload) return false;
      const std::optional<ByteSpan> found = FindPaletteRecord(*payload);
      if (!found) return false;
      record.assign(found->begin(), found->end());
    }  // the payload is released once the record is copied out
    const std::optional<std::uint32_t> count = CheckPaletteRecord(record);
    if (!count) return false;
    std::string listing;
    AppendPaletteListing(record, *count, listing);
    const ByteSpan parts[] = {
        ByteSpan(reinterpret_cast<const std::uint8_t*>(listing.data()), listing.size())};
    return ReplaceFileContents(listingPath, parts);
  } catch (...) {
    // Only allocation throws here; it ends the load like a failed check.
    return false;
  }
}
