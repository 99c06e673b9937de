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

constexpr std::array<FormatRow, 6> kRows = {{
    {"riff-palette", "a RIFF palette", kPal, 0, 65535, 0, AlphaHold::kNone, true, false, false, false,
     RecogniseRiff, ReadRiff, SizeRiff, WriteRiff},
    {"jasc-pal", "a JASC-PAL palette", kPal, 0, kMostTextColours, 0, AlphaHold::kNone, false, false, false,
     false, RecogniseJasc, ReadJasc, SizeJasc, WriteJasc},
    {"gimp-palette", "a GIMP palette", kGpl, 0, kMostTextColours, 0, AlphaHold::kNone, false, true, true,
     true, RecogniseGimp, ReadGimp, SizeGimp, WriteGimp},
    {"lospec-hex", "a Lospec hex palette", kHex, 0, kMostTextColours, 0, AlphaHold::kNone, false, false,
     false, false, RecogniseLospecHex, ReadLospecHex, SizeLospecHex, WriteLospecHex},
    {"paint-net", "a Paint.NET palette", kTxt, 0, kMostTextColours, 96, AlphaHold::kFull, false, false, true,
     false, RecognisePaintNet, ReadPaintNet, SizePaintNet, WritePaintNet},
    {"adobe-act", "an Adobe colour table", kAct, 1, 256, 0, AlphaHold::kOneTransparent, false, false, false,
     false, RecogniseAct, ReadAct, SizeAct, WriteAct},
}};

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
