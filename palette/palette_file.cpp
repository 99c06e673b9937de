#include "palette_file.h"

#include <array>
#include <optional>

#include "file_io.h"
#include "palette_bytes.h"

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
    std::optional<PaletteListing> listing;
    {
      InputFile file(palettePath);
      if (!file.IsOpen()) return false;
      listing = LoadPaletteListing(file);
    }  // the palette file is closed before the listing is written
    if (!listing) return false;
    const ByteSpan parts[] = {
        ByteSpan(reinterpret_cast<const std::uint8_t*>(listing->Text().data()), listing->Text().size())};
    return ReplaceFileContents(listingPath, parts);
  } catch (...) {
    // Only allocation throws here; it ends the load like a failed check.
    return false;
  }
}
