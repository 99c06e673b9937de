// The file functions of <tintwell/palette.h>: bytes in from the file, through
// the checks of palette_bytes.h, and out to the files that replace their
// targets.
#include <tintwell/palette.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "file_io.h"
#include "palette_bytes.h"

namespace tintwell {
namespace {

bool Fail(PaletteStatus& status, PaletteError error, int systemError = 0) {
  status = {error, systemError};
  return false;
}

bool Replaced(int error, PaletteStatus& status) {
  if (error != 0) return Fail(status, PaletteError::kWriteFailed, error);
  status = {};
  return true;
}

// The checked record of the file at `path`; the file is closed again before
// this returns, so nothing written afterwards can meet it still open.
std::optional<PaletteRecord> LoadRecord(const char* path, PaletteStatus& status) noexcept {
  if (path == nullptr) {
    Fail(status, PaletteError::kUnreadable);
    return std::nullopt;
  }
  InputFile file(path);
  if (!file.IsOpen()) {
    Fail(status, PaletteError::kUnreadable, file.OpenError());
    return std::nullopt;
  }
  Checked<PaletteRecord> record = LoadPaletteRecord(file);
  if (!record) {
    Fail(status, record.Error());
    return std::nullopt;
  }
  status = {};
  return std::move(*record);
}

// A record's listing as the contents of the file that replaces the old one.
class ListingContents final : public FileContents {
 public:
  explicit ListingContents(const PaletteRecord& record)
      : record_(record), pieces_(record.Bytes(), record.Count()) {}
  ByteSpan Next() noexcept override {
    const std::string_view piece = pieces_.Next();
    return {reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()};
  }
  void Restart() noexcept override { pieces_ = ListingPieces(record_.Bytes(), record_.Count()); }

 private:
  const PaletteRecord& record_;
  ListingPieces pieces_;
};

}  // namespace

bool WritePaletteFile(const LOGPALETTE* palette, const char* path, PaletteStatus& status) noexcept {
  if (palette == nullptr || path == nullptr) return Fail(status, PaletteError::kWriteFailed);
  const std::uint32_t dataSize = PaletteDataSize(palette->palNumEntries);
  const std::array<std::uint8_t, kFileHeaderSize> header = PaletteFileHeader(dataSize);
  const ByteSpan parts[] = {header, ByteSpan(reinterpret_cast<const std::uint8_t*>(palette), dataSize)};
  return Replaced(ReplaceFileContents(path, parts), status);
}

bool WritePaletteFile(const LOGPALETTE* palette, const char* path) noexcept {
  PaletteStatus status;
  return WritePaletteFile(palette, path, status);
}

bool LoadPaletteFile(const char* palettePath, const char* listingPath, PaletteStatus& status) noexcept {
  if (palettePath != nullptr && listingPath == nullptr) return Fail(status, PaletteError::kWriteFailed);
  const std::optional<PaletteRecord> record = LoadRecord(palettePath, status);
  if (!record) return false;
  ListingContents listing(*record);
  return Replaced(ReplaceFileContents(listingPath, listing), status);
}

bool LoadPaletteFile(const char* palettePath, const char* listingPath) noexcept {
  PaletteStatus status;
  return LoadPaletteFile(palettePath, listingPath, status);
}

bool CheckPaletteFile(const char* path, PaletteStatus& status, std::uint32_t& entries) noexcept {
  const std::optional<PaletteRecord> record = LoadRecord(path, status);
  if (!record) return false;
  entries = record->Count();
  return true;
}

bool ListPaletteFile(const char* path, ListingSink& sink, PaletteStatus& status) noexcept {
  const std::optional<PaletteRecord> record = LoadRecord(path, status);
  if (!record) return false;
  ListingPieces pieces(record->Bytes(), record->Count());
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
    if (!sink.Write(piece)) return Fail(status, PaletteError::kWriteFailed);
  }
  return true;
}

}  // namespace tintwell
