#include "palette_file.h"

#include <array>
#include <optional>
#include <string_view>

#include "file_io.h"
#include "palette_bytes.h"

namespace {

bool Fail(PaletteStatus& status, PaletteError error, int systemError = 0) {
  status = {error, systemError};
  return false;
}

bool Replace(const char* path, std::span<const ByteSpan> parts, PaletteStatus& status) {
  const int error = ReplaceFileContents(path, parts);
  if (error != 0) return Fail(status, PaletteError::kWriteFailed, error);
  status = {};
  return true;
}

}  // namespace

bool WritePaletteFile(const LOGPALETTE* palette, const char* path, PaletteStatus& status) {
  if (palette == nullptr || path == nullptr) return Fail(status, PaletteError::kWriteFailed);
  const std::uint32_t dataSize = PaletteDataSize(palette->palNumEntries);
  const std::array<std::uint8_t, kFileHeaderSize> header = PaletteFileHeader(dataSize);
  const ByteSpan parts[] = {header, ByteSpan(reinterpret_cast<const std::uint8_t*>(palette), dataSize)};
  return Replace(path, parts, status);
}

bool WritePaletteFile(const LOGPALETTE* palette, const char* path) {
  PaletteStatus status;
  return WritePaletteFile(palette, path, status);
}

bool LoadPaletteFile(const char* palettePath, const char* listingPath, PaletteStatus& status) {
  if (palettePath == nullptr) return Fail(status, PaletteError::kUnreadable);
  if (listingPath == nullptr) return Fail(status, PaletteError::kWriteFailed);
  try {
    std::optional<Checked<PaletteListing>> listing;
    {
      InputFile file(palettePath);
      if (!file.IsOpen()) return Fail(status, PaletteError::kUnreadable, file.OpenError());
      listing.emplace(LoadPaletteListing(file));
    }  // the palette file is closed before the listing is written
    if (!*listing) return Fail(status, listing->Error());
    const std::string_view text = (*listing)->Text();
    const ByteSpan parts[] = {ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())};
    return Replace(listingPath, parts, status);
  } catch (...) {
    // Only allocation throws here; it ends the load like a failed check.
    return Fail(status, PaletteError::kOutOfMemory);
  }
}

bool LoadPaletteFile(const char* palettePath, const char* listingPath) {
  PaletteStatus status;
  return LoadPaletteFile(palettePath, listingPath, status);
}
