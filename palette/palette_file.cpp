// The file functions of <tintwell/palette.h>: bytes in from the file, through
// the checks of palette_format.h, and out to the files that replace their
// targets.
#include <tintwell/palette.h>

#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "palette_file.h"
#include "palette_listing.h"
#include "palette_load.h"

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

// The record's bytes, as much of them as palNumEntries asks for, and the
// file's 20 bytes before them. The count is read as bytes, so the system's
// own record may come in through the same door. A record of the usual size
// is copied behind the header, so that its file is written in one piece,
// with one system call.
class PaletteParts {
 public:
  explicit PaletteParts(const void* palette) {
    const auto* bytes = static_cast<const std::uint8_t*>(palette);
    std::uint16_t entries = 0;
    std::memcpy(&entries, bytes + 2, sizeof entries);
    const std::uint32_t dataSize = PaletteDataSize(entries);
    const std::array<std::uint8_t, kFileHeaderSize> header = PaletteFileHeader(dataSize);
    std::memcpy(file_.data(), header.data(), header.size());
    if (dataSize <= file_.size() - kFileHeaderSize) {
      std::memcpy(file_.data() + kFileHeaderSize, bytes, dataSize);
      parts_ = {ByteSpan(file_.data(), kFileHeaderSize + dataSize), ByteSpan()};
    } else {
      parts_ = {ByteSpan(file_.data(), kFileHeaderSize), ByteSpan(bytes, dataSize)};
    }
  }
  [[nodiscard]] std::span<const ByteSpan> Parts() const { return parts_; }

 private:
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): only what parts_ covers is read
  std::array<std::uint8_t, kFileHeaderSize + PaletteDataSize(256)> file_;
  std::array<ByteSpan, 2> parts_;
};

}  // namespace

// The checked record of `file`, which is closed again before this returns,
// so nothing written afterwards can meet it still open.
std::optional<PaletteRecord> LoadRecord(InputFile&& file, PaletteStatus& status,
                                        PaletteFacts* facts) noexcept {
  // LoadPaletteRecord clears the facts itself: once is enough for a checker of many files.
  if (!file.IsOpen()) {
    if (facts != nullptr) *facts = {};
    Fail(status, PaletteError::kUnreadable, file.OpenError());
    return std::nullopt;
  }
  load::LoadedRecord loaded;
  if (!load::LoadFrom(file, status, facts, &loaded)) return std::nullopt;
  return PaletteRecord(std::move(loaded.block), loaded.dataSize, loaded.count);
}

bool ListRecord(const std::optional<PaletteRecord>& record, ListingSink& sink,
                PaletteStatus& status) noexcept {
  if (!record) return false;
  ListingPieces pieces(record->Bytes(), record->Count());
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
    if (!sink.Write(piece)) return Fail(status, PaletteError::kWriteFailed);
  }
  return true;
}

bool WriteRecordTo(const void* palette, const char* path, PaletteStatus& status) noexcept {
  if (palette == nullptr || path == nullptr) return Fail(status, PaletteError::kWriteFailed);
  const PaletteParts parts(palette);
  PartsContents contents(parts.Parts());
  return Replaced(ReplaceFileContents(path, contents), status);
}

bool WriteRecordInto(const void* palette, const PaletteFolder& folder, const char* name,
                     PaletteStatus& status) noexcept {
  if (palette == nullptr) return Fail(status, PaletteError::kWriteFailed);
  const PaletteParts parts(palette);
  PartsContents contents(parts.Parts());
  return Replaced(ReplaceFileContents(folder, name, contents), status);
}

bool WritePaletteFile(const LOGPALETTE* palette, const char* path, PaletteStatus& status) noexcept {
  return WriteRecordTo(palette, path, status);
}

bool WritePaletteFile(const LOGPALETTE* palette, const char* path) noexcept {
  PaletteStatus status;
  return WritePaletteFile(palette, path, status);
}

bool WritePaletteFile(const LOGPALETTE* palette, const PaletteFolder& folder, const char* name,
                      PaletteStatus& status) noexcept {
  return WriteRecordInto(palette, folder, name, status);
}

bool LoadPaletteFile(const char* palettePath, const char* listingPath, PaletteStatus& status) noexcept {
  if (palettePath == nullptr) return Fail(status, PaletteError::kUnreadable);
  if (listingPath == nullptr) return Fail(status, PaletteError::kWriteFailed);
  const std::optional<PaletteRecord> record = LoadRecord(InputFile(palettePath), status, nullptr);
  if (!record) return false;
  ListingContents listing(*record);
  return Replaced(ReplaceFileContents(listingPath, listing), status);
}

bool LoadPaletteFile(const char* palettePath, const char* listingPath) noexcept {
  PaletteStatus status;
  return LoadPaletteFile(palettePath, listingPath, status);
}

bool LoadPaletteFile(const PaletteFolder& folder, const char* paletteName, const char* listingName,
                     PaletteStatus& status) noexcept {
  const std::optional<PaletteRecord> record = LoadRecord(InputFile(folder, paletteName), status, nullptr);
  if (!record) return false;
  ListingContents listing(*record);
  return Replaced(ReplaceFileContents(folder, listingName, listing), status);
}

namespace {

// The checked record of `input`, when it passes, or nothing.
std::optional<PaletteRecord> LoadInput(const PaletteInput& input, PaletteStatus& status,
                                       PaletteFacts* facts) {
  switch (input.What()) {
    case PaletteInput::Kind::kPath:
      if (input.Path() == nullptr) break;
      return LoadRecord(InputFile(input.Path()), status, facts);
    case PaletteInput::Kind::kInFolder:
      return LoadRecord(InputFile(*input.Folder(), input.Path()), status, facts);
    case PaletteInput::Kind::kWidePath:
#if defined(_WIN32)
      return LoadRecord(InputFile(input.WidePath()), status, facts);
#else
      break;
#endif
    case PaletteInput::Kind::kReader: {
      ReaderSource source(*input.Reader());
      return LoadPaletteRecord(source, status, facts);
    }
  }
  if (facts != nullptr) load::ClearFacts(*facts);
  Fail(status, PaletteError::kUnreadable);
  return std::nullopt;
}

}  // namespace

bool CheckPaletteFile(const PaletteInput& input, PaletteStatus& status, PaletteFacts& facts) noexcept {
  switch (input.What()) {
    case PaletteInput::Kind::kPath:
      if (input.Path() == nullptr) break;
      return CheckInputFile(input.Path(), status, facts);
    case PaletteInput::Kind::kInFolder:
      return CheckFile(InputFile(*input.Folder(), input.Path()), status, facts);
    case PaletteInput::Kind::kWidePath:
#if defined(_WIN32)
      return CheckFile(InputFile(input.WidePath()), status, facts);
#else
      break;
#endif
    case PaletteInput::Kind::kReader: {
      ReaderSource source(*input.Reader());
      return PassesPaletteChecks(source, status, &facts);
    }
  }
  load::ClearFacts(facts);
  return Fail(status, PaletteError::kUnreadable);
}

bool ListPaletteFile(const PaletteInput& input, ListingSink& sink, PaletteStatus& status,
                     PaletteFacts* facts) noexcept {
  return ListRecord(LoadInput(input, status, facts), sink, status);
}

}  // namespace tintwell
