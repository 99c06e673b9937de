// The jasc-pal row: Paint Shop Pro's text palette. "JASC-PAL", "0100" and
// the colour count, one a line, then a line per colour of three decimal
// numbers 0 to 255 apart by single spaces; Paint Shop Pro ends its lines
// in CR LF, other writers in LF.
//
// Some writers (Aseprite, since it keeps alpha in its palettes) add a
// fourth number, the alpha, to every colour line; tools that read only
// three refuse such files or misread them. The reader takes either, as
// long as every colour line of a file has the same number of values, and
// keeps the alpha; the writer never writes it, since the programs that
// read three numbers are the format's oldest and most numerous readers.
#include "format_rows.h"

namespace tintwell {
namespace {

constexpr std::string_view kColourLine =
    "a colour line, 3 or 4 decimal numbers 0 to 255 apart by single spaces";

// The values of one colour line.
struct JascLine {
  std::uint8_t values[4];
  std::size_t count;
};

// Reads "R G B" or "R G B A" from `line`; false with the refusal otherwise.
bool ReadColourLine(std::string_view line, std::uint64_t number, JascLine& out, FormatRefusal& refusal) {
  std::size_t at = 0;
  out.count = 0;
  while (true) {
    const std::int64_t value = ReadDecimal(line, at, 3);
    if (value < 0 || out.count == 4) {
      refusal = Refuse(FormatReason::kBadLine, number, 0, 0, kColourLine);
      return false;
    }
    if (!ColourByte(value, number, out.values[out.count++], refusal)) return false;
    if (at == line.size()) break;
    if (line[at] != ' ') {
      refusal = Refuse(FormatReason::kBadLine, number, 0, 0, kColourLine);
      return false;
    }
    ++at;
  }
  if (out.count < 3) {
    refusal = Refuse(FormatReason::kBadLine, number, 0, 0, kColourLine);
    return false;
  }
  return true;
}

// The three header lines: the count the third gives, or the refusal.
FormatRefusal ReadHeader(TextLines& lines, std::uint64_t& claimed) {
  FormatRefusal refusal;
  std::string_view line;
  const auto next = [&](std::string_view expected, std::string_view what) {
    if (!lines.Next(line, refusal)) {
      if (refusal.reason == FormatReason::kNone)
        refusal = Refuse(FormatReason::kTruncated, lines.Number() + 1, 0, 0, what);
      return false;
    }
    if (!expected.empty() && line != expected) {
      refusal = Refuse(FormatReason::kBadHeader, lines.Number(), 0, 0, what);
      return false;
    }
    return true;
  };
  constexpr std::string_view kCountLine = "the colour count in decimal";
  if (!next("JASC-PAL", "\"JASC-PAL\"") || !next("0100", "the version, \"0100\"") || !next({}, kCountLine))
    return refusal;
  std::size_t at = 0;
  const std::int64_t count = ReadDecimal(line, at, 18);
  if (count < 0 || at != line.size())
    return Refuse(FormatReason::kBadHeader, lines.Number(), 0, 0, kCountLine);
  claimed = static_cast<std::uint64_t>(count);
  if (claimed > kMostTextColours)
    return Refuse(FormatReason::kTooManyColours, lines.Number(), kMostTextColours, claimed,
                  "the colour count");
  return {};
}

// The whole file read once: its count, and whether any colour has alpha.
// With a builder, the colours go into it.
FormatRefusal Scan(ByteSpan input, std::uint32_t& count, bool& anyAlpha, PaletteBuilder* builder) {
  TextLines lines(input);
  std::uint64_t claimed = 0;
  FormatRefusal refusal = ReadHeader(lines, claimed);
  if (refusal.reason != FormatReason::kNone) return refusal;
  std::string_view line;
  std::size_t columns = 0;
  std::uint32_t found = 0;
  anyAlpha = false;
  JascLine colour{};
  while (lines.Next(line, refusal)) {
    if (!ReadColourLine(line, lines.Number(), colour, refusal)) return refusal;
    // The first colour line says whether every one has an alpha.
    if (columns == 0) columns = colour.count;
    if (colour.count != columns) return Refuse(FormatReason::kBadLine, lines.Number(), columns, colour.count);
    if (found == kMostTextColours)
      return Refuse(FormatReason::kTooManyColours, lines.Number(), kMostTextColours,
                    std::uint64_t{found} + 1);
    ++found;
    const std::uint8_t alpha = columns == 4 ? colour.values[3] : std::uint8_t{255};
    anyAlpha |= alpha != 255;
    if (builder != nullptr) builder->Add({colour.values[0], colour.values[1], colour.values[2]}, alpha);
  }
  if (refusal.reason != FormatReason::kNone) return refusal;
  if (found != claimed) return Refuse(FormatReason::kCountMismatch, 3, claimed, found);
  count = found;
  return {};
}

constexpr std::string_view kHeader = "JASC-PAL\r\n0100\r\n";

}  // namespace

bool RecogniseJasc(std::span<const std::uint8_t> head, std::uint64_t /*fileSize*/) noexcept {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  return StartsWith(text, "JASC-PAL\r\n") || StartsWith(text, "JASC-PAL\n");
}

PaletteRead ReadJasc(std::span<const std::uint8_t> input, std::span<std::uint8_t> memory) noexcept {
  std::uint32_t count = 0;
  bool anyAlpha = false;
  const FormatRefusal refusal = Scan(input, count, anyAlpha, nullptr);
  if (refusal.reason != FormatReason::kNone) return Refused(refusal);
  const PaletteParts parts{.alphas = anyAlpha, .flags = false, .names = false};
  const std::size_t need = PaletteBuilderRoom(count, parts, 0, 0);
  if (memory.size() < need) return Refused(Refuse(FormatReason::kNoRoom, 0, need, memory.size()));
  PaletteBuilder builder(memory, count, parts);
  Scan(input, count, anyAlpha, &builder);
  PaletteRead read;
  read.palette = builder.Finish();
  return read;
}

PaletteWrite SizeJasc(const Palette& palette, const WriteOptions& /*options*/) noexcept {
  if (palette.Size() > kMostTextColours)
    return Unwritable(Refuse(FormatReason::kTooManyColours, 0, kMostTextColours, palette.Size()));
  std::size_t size = kHeader.size() + DecimalDigits(palette.Size()) + 2;
  for (const Rgb& colour : palette.Colours()) {
    size += std::size_t{kDecimalBytes[colour.red].size} + kDecimalBytes[colour.green].size +
            kDecimalBytes[colour.blue].size + 4;
  }
  return Written(size);
}

PaletteWrite WriteJasc(const Palette& palette, const WriteOptions& options,
                       std::span<std::uint8_t> out) noexcept {
  PaletteWrite size = SizeJasc(palette, options);
  if (!FitsIn(size, out)) return size;
  ByteOut text(out.data());
  text << kHeader;
  text.Number(palette.Size()) << "\r\n";
  for (const Rgb& colour : palette.Colours()) {
    // Each number's three bytes fit before the line's CR LF, which overwrites the spare ones.
    text.Decimal(colour.red).Char(' ').Decimal(colour.green).Char(' ').Decimal(colour.blue) << "\r\n";
  }
  return size;
}

}  // namespace tintwell
