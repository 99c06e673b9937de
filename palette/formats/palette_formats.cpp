// The format table: each format one row of what it is called, what it
// holds, how it is recognised, read and written. Recognition walks the rows
// in order, as file(1) walks its magic, so a format without a signature
// (.act) comes last.
#include <tintwell/palette_formats.h>

#include <array>

#include "format_rows.h"

namespace tintwell {
namespace {

// Answers three questions from one constant table: which row a name or extension means, which row
// a file's first bytes match, and what a palette would lose in a row's format. The leading rows
// can be read and written, and the searches by name and content walk only those; the rows after
// them carry just a description and a way to be recognised. Each search returns the first match,
// so the order of rows is part of the behaviour. Results point into static constants, so a caller
// may keep them.
constexpr std::array<std::string_view, 1> kPal = {"pal"};
constexpr std::array<std::string_view, 1> kGpl = {"gpl"};
constexpr std::array<std::string_view, 1> kHex = {"hex"};
constexpr std::array<std::string_view, 1> kTxt = {"txt"};
constexpr std::array<std::string_view, 1> kAct = {"act"};

// Signatures, as the files begin.
constexpr std::array<std::string_view, 1> kPngSignature = {"\x89PNG\r\n\x1a\n"};
// A view made from a literal ends at its first zero byte, so a signature holding one would need an
// explicit length.
constexpr std::array<std::string_view, 2> kGifSignatures = {"GIF87a", "GIF89a"};
constexpr std::array<std::string_view, 1> kGzipSignature = {"\x1f\x8b\x08"};
// A local file header, an empty archive's end record, or a spanned archive's mark.
constexpr std::array<std::string_view, 3> kZipSignatures = {"PK\x03\x04", "PK\x05\x06", "PK\x07\x08"};
// Two letters alone are too common a start: RecogniseBmp tells the rest.
constexpr std::array<std::string_view, 1> kBmpSignature = {"BM"};
constexpr std::array<std::string_view, 1> kRifxSignature = {"RIFX"};
constexpr std::array<std::string_view, 1> kAseSignature = {"ASEF"};

// Counts the leading rows that have read, encodedSize and write set. A new readable format goes
// before the "empty" row and raises this number; otherwise the searches would miss it or take in a
// row that is only named.
constexpr std::size_t kReadable = 6;

// The six formats' rows, then the neighbours', which are only named: one table.
constexpr std::array<FormatRow, kReadable + 11> kAllRows = {{
    {.name = "riff-palette",
     .what = "a RIFF palette",
     .extensions = kPal,
     .mostColours = 65535,
     .flags = true,
     .recognise = RecogniseRiff,
     .read = ReadRiff,
     .encodedSize = SizeRiff,
     .write = WriteRiff,
     .looksLike = "a RIFF palette"},
    {.name = "jasc-pal",
     .what = "a JASC-PAL palette",
     .extensions = kPal,
     .mostColours = kMostTextColours,
     .recognise = RecogniseJasc,
     .read = ReadJasc,
     .encodedSize = SizeJasc,
     .write = WriteJasc,
     .looksLike = "a JASC-PAL text palette"},
    {.name = "gimp-palette",
     .what = "a GIMP palette",
     .extensions = kGpl,
     .mostColours = kMostTextColours,
     .names = true,
     .title = true,
     .columns = true,
     .recognise = RecogniseGimp,
     .read = ReadGimp,
     .encodedSize = SizeGimp,
     .write = WriteGimp,
     .looksLike = "a GIMP palette (.gpl)"},
    {.name = "lospec-hex",
     .what = "a Lospec hex palette",
     .extensions = kHex,
     .mostColours = kMostTextColours,
     .recognise = RecogniseLospecHex,
     .read = ReadLospecHex,
     .encodedSize = SizeLospecHex,
     .write = WriteLospecHex,
     .looksLike = "a Lospec hex palette (.hex)"},
    {.name = "paint-net",
     .what = "a Paint.NET palette",
     .extensions = kTxt,
     .mostColours = kMostTextColours,
     .shownAtMost = 96,
     .alpha = AlphaHold::kFull,
     .title = true,
     .recognise = RecognisePaintNet,
     .read = ReadPaintNet,
     .encodedSize = SizePaintNet,
     .write = WritePaintNet,
     .looksLike = "a Paint.NET palette (.txt)"},
    {.name = "adobe-act",
     .what = "an Adobe colour table",
     .extensions = kAct,
     .leastColours = 1,
     .mostColours = 256,
     .alpha = AlphaHold::kOneTransparent,
     .recognise = RecogniseAct,
     .read = ReadAct,
     .encodedSize = SizeAct,
     .write = WriteAct,
     .looksLike = "an Adobe colour table (.act)"},
    // Files that are only named: nothing they hold, nothing read or written.
    {.name = "empty", .what = "an empty file", .recognise = RecogniseEmpty, .looksLike = "an empty file"},
    {.name = "adobe-aco",
     .what = "an Adobe swatch file (.aco)",
     .recognise = RecogniseAco,
     .looksLike = "an Adobe swatch file (.aco)"},
    {.name = "adobe-ase",
     .what = "an Adobe swatch exchange file (.ase)",
     .signatures = kAseSignature,
     .looksLike = "an Adobe swatch exchange file (.ase)"},
    {.name = "rifx",
     .what = "a RIFX file, a RIFF file with big-endian numbers",
     .signatures = kRifxSignature,
     .looksLike = "a RIFX file, a RIFF file with big-endian numbers"},
    {.name = "riff-form",
     .what = "a RIFF file of another kind",
     .recognise = RecogniseRiffForm,
     .looksLike = "a RIFF file of another kind"},
    {.name = "riff-palette-chunk",
     .what = "a RIFF palette with another chunk before its data",
     .recognise = RecogniseRiffPaletteChunk,
     .looksLike = "a RIFF palette with another chunk before its data"},
    {.name = "png", .what = "a PNG image", .signatures = kPngSignature, .looksLike = "a PNG image"},
    {.name = "bmp",
     .what = "a BMP image",
     .recognise = RecogniseBmp,
     .signatures = kBmpSignature,
     .looksLike = "a BMP image"},
    {.name = "gif", .what = "a GIF image", .signatures = kGifSignatures, .looksLike = "a GIF image"},
    {.name = "gzip",
     .what = "a gzip-compressed file",
     .signatures = kGzipSignature,
     .looksLike = "a gzip-compressed file"},
    {.name = "zip", .what = "a zip archive", .signatures = kZipSignatures, .looksLike = "a zip archive"},
}};
// RecognisePaletteFormat calls recognise on each of these rows without testing it, so a row that
// has only signatures must stay out of this view.
constexpr std::span<const FormatRow> kRows = std::span(kAllRows).first(kReadable);

// Counts the items that pass the test; an empty range gives 0.
template <typename Range, typename Test>
std::uint64_t CountOf(const Range& range, Test test) {
  std::uint64_t count = 0;
  for (const auto& item : range) count += test(item) ? 1u : 0u;
  return count;
}

// Appends at the next free entry, so the list needs room for one entry of each kind of loss:
// PaletteLosses notes a kind at most once. A limit of 0 stands for losses that have no bound to
// report.
void Note(LossList& list, PaletteLoss loss, std::uint64_t count, std::uint64_t limit = 0) {
  list.entries[list.size++] = {loss, count, limit};
}

}  // namespace

// The RIFF palette must stay the first row, because RiffRow in palette_files.cpp takes the front
// of this span to repair or explain a RIFF file.
std::span<const FormatRow> PaletteFormats() noexcept { return kRows; }

// Includes the rows that are only named, which set no read, encodedSize or write; a caller must
// not call those through a row taken from here unchecked.
std::span<const FormatRow> KnownFormats() noexcept { return kAllRows; }

// Names are tried over all readable rows before any extension, so a full name wins. Two rows share
// "pal": it finds the RIFF row because that comes first, and JASC-PAL is reached by "jasc-pal".
// Returns null when nothing matches.
const FormatRow* FindFormatByName(std::string_view name) noexcept {
  for (const FormatRow& row : kRows) {
    if (SameIgnoringCase(name, row.name)) return &row;
  }
  // Drops one leading dot, so ".gpl" and "gpl" find the same row. This comes after the pass over
  // names, which compares the text as given.
  if (name.starts_with('.')) name.remove_prefix(1);
  for (const FormatRow& row : kRows) {
    for (const std::string_view extension : row.extensions) {
      if (SameIgnoringCase(name, extension)) return &row;
    }
  }
  return nullptr;
}

// fileSize is the size of the whole file, while head is only its beginning. Null means no readable
// row matched; Decode then still sends RIFF and RIFX files to the RIFF row for its refusal.
const FormatRow* RecognisePaletteFormat(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept {
  // Cuts a longer head to the common size, so the answer does not depend on how much a caller
  // happened to pass.
  if (head.size() > kFormatHeadSize) head = head.first(kFormatHeadSize);
  for (const FormatRow& row : kRows) {
    if (row.recognise(head, fileSize)) return &row;
  }
  return nullptr;
}

// Only reports, leaving the palette as it is; an empty list means none of these losses was found.
LossList PaletteLosses(const Palette& palette, const FormatRow& row) noexcept {
  LossList list;
  const std::uint32_t size = palette.Size();
  if (size < row.leastColours) Note(list, PaletteLoss::kTooFewColours, size, row.leastColours);
  if (size > row.mostColours) Note(list, PaletteLoss::kTooManyColours, size, row.mostColours);
  // Counts every alpha below 255, the fully clear ones included. With kOneTransparent, a single
  // alpha of 0 is kept (1 and 1), a single 128 is a loss (1 and 0), and two zeros are a loss of 2.
  const std::uint64_t translucent =
      CountOf(palette.Alphas(), [](std::uint8_t alpha) { return alpha != 255; });
  const std::uint64_t clear = CountOf(palette.Alphas(), [](std::uint8_t alpha) { return alpha == 0; });
  // An .act file's transparent index says one colour of alpha 0, and no other.
  const bool keptAlpha = row.alpha == AlphaHold::kFull ||
                         (row.alpha == AlphaHold::kOneTransparent && translucent == 1 && clear == 1);
  if (translucent != 0 && !keptAlpha) Note(list, PaletteLoss::kAlpha, translucent);
  // The count covers only colours that have a name: 16 colours with 3 named report 3.
  if (palette.HasNames() && !row.names)
    Note(list, PaletteLoss::kNames,
         CountOf(palette.Names(), [](std::string_view name) { return !name.empty(); }));
  const std::uint64_t flagged = CountOf(palette.Flags(), [](std::uint8_t flags) { return flags != 0; });
  if (flagged != 0 && !row.flags) Note(list, PaletteLoss::kFlags, flagged);
  if (!palette.Title().empty() && !row.title) Note(list, PaletteLoss::kTitle, 1);
  // Here the count is the column setting itself, not a number of things lost.
  if (palette.Columns() != 0 && !row.columns) Note(list, PaletteLoss::kColumns, palette.Columns());
  // A bound of 0 means none is set. With the Paint.NET row's 96, a palette of 100 is noted with
  // count 100 and limit 96, separately from the test against mostColours.
  if (row.shownAtMost != 0 && size > row.shownAtMost)
    Note(list, PaletteLoss::kNotAllShown, size, row.shownAtMost);
  return list;
}

}  // namespace tintwell
