#include "palette_in_memory.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "palette_listing.h"

namespace support {

std::size_t MemorySource::Read(std::span<std::uint8_t> buffer, int& /*error*/) {
  const std::size_t size = std::min(buffer.size(), file_.size() - read_);
  if (size != 0) std::memcpy(buffer.data(), file_.data() + read_, size);
  read_ += size;
  return size;
}

std::string ListingOf(const tintwell::PaletteRecord& record) {
  std::string listing;
  tintwell::ListingPieces pieces(record.Bytes(), record.Count());
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) listing += piece;
  return listing;
}

MemoryLoad LoadFromMemory(std::span<const std::uint8_t> file, std::optional<std::uint64_t> reported) {
  MemorySource source(file, reported.value_or(file.size()));
  MemoryLoad load;
  const std::optional<tintwell::PaletteRecord> record = LoadPaletteRecord(source, load.status, &load.facts);
  if (record) load.listing = ListingOf(*record);
  return load;
}

}  // namespace support
