// What the file functions of <tintwell/palette.h> share with each
// platform's own forms of them. Private to the library.
#pragma once

#include <optional>

#include <tintwell/palette.h>

#include "file_io.h"
#include "palette_format.h"
#include "palette_load.h"

namespace tintwell {

// A reader of the caller's, as the loader reads.
class ReaderSource final : public PaletteSource {
 public:
  explicit ReaderSource(PaletteReader& reader) : reader_(reader) {}
  [[nodiscard]] std::uint64_t ReportedSize() const override { return kUnknownSize; }
  std::size_t Read(std::span<std::uint8_t> buffer, int& error) override {
    return reader_.Read(buffer, error);
  }

 private:
  PaletteReader& reader_;
};

// The checked record of `file`, which is closed again before this returns,
// so nothing written afterwards can meet it still open.
std::optional<PaletteRecord> LoadRecord(InputFile&& file, PaletteStatus& status,
                                        PaletteFacts* facts) noexcept;

// The checks alone of `file`, closed again before this returns; with
// load::ModelViews, what the reader models show of it too (of a file that
// cannot be opened, what they show of nothing).
template <typename Views = load::NoViews>
bool CheckFile(InputFile&& file, PaletteStatus& status, PaletteFacts& facts, Views views = Views()) noexcept {
  if (!file.IsOpen()) {
    load::ClearFacts(facts);
    status = {PaletteError::kUnreadable, file.OpenError()};
    views.See(facts, false);
    return false;
  }
  return load::LoadFrom(file, status, &facts, nullptr, std::move(views));
}

// The listing of `record`, when there is one, handed to `sink`.
bool ListRecord(const std::optional<PaletteRecord>& record, ListingSink& sink,
                PaletteStatus& status) noexcept;

// Writes the record at `palette`, laid out as LOGPALETTE, to `path`, or to
// `name` in `folder`.
bool WriteRecordTo(const void* palette, const char* path, PaletteStatus& status) noexcept;
bool WriteRecordInto(const void* palette, const PaletteFolder& folder, const char* name,
                     PaletteStatus& status) noexcept;

}  // namespace tintwell
