// The format table: each format one row of what it is called, what it
// holds, how it is recognised, read and written. Recognition walks the rows
// in order, as file(1) walks its magic, so a format without a signature
// (.act) comes last.
#include <tintwell/palette_formats.h>

#include <array>

#include "format_rows.h"

namespace tintwell {
namespace {

constexpr std::array<std::string_view, 1> kPal = {"pal"};
constexpr std::array<std::string_view, 1> kGpl = {"gpl"};
constexpr std::array<std::string_view, 1> kHex = {"hex"};
constexpr std::array<std::string_view, 1> kTxt = {"txt"};
constexpr std::array<std::string_view, 1> kAct = {"act"};

// A row of a file that is only named: nothing it holds, nothing read or written.
constexpr FormatRow Neighbour(std::string_view name, std::string_view what, FormatRecogniser recognise,
                              std::span<const std::string_view> signatures) {
  return {name,  what,  {},        0,       0,       0,       AlphaHold::kNone, false, false,
          false, false, recognise, nullptr, nullptr, nullptr, signatures,       what};
}

// Signatures, as the files begin.
constexpr std::array<std::string_view, 1> kPngSignature = {"\x89PNG\r\n\x1a\n"};
constexpr std::array<std::string_view, 2> kGifSignatures = {"GIF87a", "GIF89a"};
constexpr std::array<std::string_view, 1> kGzipSignature = {"\x1f\x8b\x08"};
// A local file header, an empty archive's end record, or a spanned archive's mark.
constexpr std::array<std::string_view, 3> kZipSignatures = {"PK\x03\x04", "PK\x05\x06", "PK\x07\x08"};
// Two letters alone are too common a start: RecogniseBmp tells the rest.
constexpr std::array<std::string_view, 1> kBmpSignature = {"BM"};
constexpr std::array<std::string_view, 1> kRifxSignature = {"RIFX"};
constexpr std::array<std::string_view, 1> kAseSignature = {"ASEF"};

constexpr std::size_t kReadable = 6;

// The six formats' rows, then the neighbours', which are only named: one table.
constexpr std::array<FormatRow, kReadable + 11> kAllRows = {{
    {"riff-palette",
     "a RIFF palette",
     kPal,
     0,
     65535,
     0,
     AlphaHold::kNone,
     true,
     false,
     false,
     false,
     RecogniseRiff,
     ReadRiff,
     SizeRiff,
     WriteRiff,
     {},
     "a RIFF palette"},
    {"jasc-pal",
     "a JASC-PAL palette",
     kPal,
     0,
     kMostTextColours,
     0,
     AlphaHold::kNone,
     false,
     false,
     false,
     false,
     RecogniseJasc,
     ReadJasc,
     SizeJasc,
     WriteJasc,
     {},
     "a JASC-PAL text palette"},
    {"gimp-palette",
     "a GIMP palette",
     kGpl,
     0,
     kMostTextColours,
     0,
     AlphaHold::kNone,
     false,
     true,
     true,
     true,
     RecogniseGimp,
     ReadGimp,
     SizeGimp,
     WriteGimp,
     {},
     "a GIMP palette (.gpl)"},
    {"lospec-hex",
     "a Lospec hex palette",
     kHex,
     0,
     kMostTextColours,
     0,
     AlphaHold::kNone,
     false,
     false,
     false,
     false,
     RecogniseLospecHex,
     ReadLospecHex,
     SizeLospecHex,
     WriteLospecHex,
     {},
     "a Lospec hex palette (.hex)"},
    {"paint-net",
     "a Paint.NET palette",
     kTxt,
     0,
     kMostTextColours,
     96,
     AlphaHold::kFull,
     false,
     false,
     true,
     false,
     RecognisePaintNet,
     ReadPaintNet,
     SizePaintNet,
     WritePaintNet,
     {},
     "a Paint.NET palette (.txt)"},
    {"adobe-act",
     "an Adobe colour table",
     kAct,
     1,
     256,
     0,
     AlphaHold::kOneTransparent,
     false,
     false,
     false,
     false,
     RecogniseAct,
     ReadAct,
     SizeAct,
     WriteAct,
     {},
     "an Adobe colour table (.act)"},
    Neighbour("empty", "an empty file", RecogniseEmpty, {}),
    Neighbour("adobe-aco", "an Adobe swatch file (.aco)", RecogniseAco, {}),
    Neighbour("adobe-ase", "an Adobe swatch exchange file (.ase)", nullptr, kAseSignature),
    Neighbour("rifx", "a RIFX file, a RIFF file with big-endian numbers", nullptr, kRifxSignature),
    Neighbour("riff-form", "a RIFF file of another kind", RecogniseRiffForm, {}),
    Neighbour("riff-palette-chunk", "a RIFF palette with another chunk before its data",
              RecogniseRiffPaletteChunk, {}),
    Neighbour("png", "a PNG image", nullptr, kPngSignature),
    Neighbour("bmp", "a BMP image", RecogniseBmp, kBmpSignature),
    Neighbour("gif", "a GIF image", nullptr, kGifSignatures),
    Neighbour("gzip", "a gzip-compressed file", nullptr, kGzipSignature),
    Neighbour("zip", "a zip archive", nullptr, kZipSignatures),
}};
constexpr std::span<const FormatRow> kRows = std::span(kAllRows).first(kReadable);

template <typename Range, typename Test>
std::uint64_t CountOf(const Range& range, Test test) {
  std::uint64_t count = 0;
  for (const auto& item : range) count += test(item) ? 1u : 0u;
  return count;
}

void Note(LossList& list, PaletteLoss loss, std::uint64_t count, std::uint64_t limit = 0) {
  list.entries[list.size++] = {loss, count, limit};
}

}  // namespace

std::span<const FormatRow> PaletteFormats() noexcept { return kRows; }

std::span<const FormatRow> KnownFormats() noexcept { return kAllRows; }

const FormatRow* FindFormatByName(std::string_view name) noexcept {
  for (const FormatRow& row : kRows) {
    if (SameIgnoringCase(name, row.name)) return &row;
  }
  if (name.starts_with('.')) name.remove_prefix(1);
  for (const FormatRow& row : kRows) {
    for (const std::string_view extension : row.extensions) {
      if (SameIgnoringCase(name, extension)) return &row;
    }
  }
  return nullptr;
}

const FormatRow* RecognisePaletteFormat(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept {
  if (head.size() > kFormatHeadSize) head = head.first(kFormatHeadSize);
  for (const FormatRow& row : kRows) {
    if (row.recognise(head, fileSize)) return &row;
  }
  return nullptr;
}

LossList PaletteLosses(const Palette& palette, const FormatRow& row) noexcept {
  LossList list;
  const std::uint32_t size = palette.Size();
  if (size < row.leastColours) Note(list, PaletteLoss::kTooFewColours, size, row.leastColours);
  if (size > row.mostColours) Note(list, PaletteLoss::kTooManyColours, size, row.mostColours);
  const std::uint64_t translucent =
      CountOf(palette.Alphas(), [](std::uint8_t alpha) { return alpha != 255; });
  const std::uint64_t clear = CountOf(palette.Alphas(), [](std::uint8_t alpha) { return alpha == 0; });
  // An .act file's transparent index says one colour of alpha 0, and no other.
  const bool keptAlpha = row.alpha == AlphaHold::kFull ||
                         (row.alpha == AlphaHold::kOneTransparent && translucent == 1 && clear == 1);
  if (translucent != 0 && !keptAlpha) Note(list, PaletteLoss::kAlpha, translucent);
  if (palette.HasNames() && !row.names)
    Note(list, PaletteLoss::kNames,
         CountOf(palette.Names(), [](std::string_view name) { return !name.empty(); }));
  const std::uint64_t flagged = CountOf(palette.Flags(), [](std::uint8_t flags) { return flags != 0; });
  if (flagged != 0 && !row.flags) Note(list, PaletteLoss::kFlags, flagged);
  if (!palette.Title().empty() && !row.title) Note(list, PaletteLoss::kTitle, 1);
  if (palette.Columns() != 0 && !row.columns) Note(list, PaletteLoss::kColumns, palette.Columns());
  if (row.shownAtMost != 0 && size > row.shownAtMost)
    Note(list, PaletteLoss::kNotAllShown, size, row.shownAtMost);
  return list;
}

}  // namespace tintwell
