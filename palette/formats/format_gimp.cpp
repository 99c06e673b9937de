// The gimp-palette row: GIMP's .gpl. "GIMP Palette", then before the first
// colour an optional "Name: title" and "Columns: N" line, "#" comments and
// blank lines anywhere, and a line per colour: three decimal numbers 0 to
// 255 apart by spaces or tabs, and after more of them a name to the end of
// the line, trimmed. GIMP itself writes LF; files edited on Windows have CR
// LF. GIMP's palette editor shows 0 to 256 columns, so Columns: is read in
// that range.
#include "format_rows.h"
#include "palette_value.h"

namespace tintwell {
namespace {

constexpr std::string_view kColourLine =
    "a colour line, 3 decimal numbers 0 to 255 and a name, apart by blanks";
constexpr std::uint64_t kMostColumns = 256;
// A file this short is refused by some programs that read .gpl files; the
// writer pads its comment line to reach it.
constexpr std::size_t kShortestFile = 50;
constexpr std::string_view kNameLine = "Name: ";
constexpr std::string_view kColumnsLine = "Columns: ";

std::size_t SkipBlanks(std::string_view line, std::size_t at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  return at;
}

// The colour and name of a colour line; false with the refusal otherwise.
bool ReadColourLine(std::string_view line, std::uint64_t number, Rgb& colour, std::string_view& name,
                    FormatRefusal& refusal) {
  std::uint8_t values[3];
  std::size_t at = SkipBlanks(line, 0);
  for (int i = 0; i < 3; ++i) {
    if (i != 0) {
      const std::size_t before = at;
      at = SkipBlanks(line, at);
      if (at == before) {
        refusal = Refuse(FormatReason::kBadLine, number, 0, 0, kColourLine);
        return false;
      }
    }
    const std::int64_t value = ReadDecimal(line, at, 18);
    if (value < 0 || (at < line.size() && IsDigit(line[at]))) {
      refusal = Refuse(FormatReason::kBadLine, number, 0, 0, kColourLine);
      return false;
    }
    if (!ColourByte(value, number, values[i], refusal)) return false;
  }
  if (at != line.size() && !IsBlank(line[at])) {
    refusal = Refuse(FormatReason::kBadLine, number, 0, 0, kColourLine);
    return false;
  }
  colour = {values[0], values[1], values[2]};
  name = TrimBlanks(Part(line, at));
  refusal = RefuseName(name, number, "the colour's name");
  return refusal.reason == FormatReason::kNone;
}

// What the first reading finds: what the memory must hold.
struct GimpShape {
  std::uint32_t count = 0;
  std::size_t nameBytes = 0;  // the name records, when any colour has a name
  bool anyName = false;
  std::string_view title;
  std::uint16_t columns = 0;
};

// The lines before the first colour that are neither comments nor blank:
// "Name:" and "Columns:", each once at most.
class HeaderLines {
 public:
  // Whether `line` is one of them; `refusal` says when it is one refused.
  bool Take(std::string_view line, std::uint64_t number, GimpShape& shape, FormatRefusal& refusal) {
    if (StartsWith(line, "Name:")) {
      refusal = named_ ? Refuse(FormatReason::kBadLine, number, 0, 0,
                                "a colour line, and the palette has had its Name: line")
                       : RefuseName(TrimBlanks(Part(line, 5)), number, "the palette's name");
      named_ = true;
      shape.title = TrimBlanks(Part(line, 5));
      return true;
    }
    if (!StartsWith(line, "Columns:")) return false;
    const std::string_view digits = TrimBlanks(Part(line, 8));
    std::size_t at = 0;
    const std::int64_t columns = ReadDecimal(digits, at, 18);
    if (hasColumns_ || columns < 0 || at != digits.size()) {
      refusal = Refuse(FormatReason::kBadLine, number, 0, 0,
                       "a colour line, nor the one Columns: line of a decimal number");
    } else if (static_cast<std::uint64_t>(columns) > kMostColumns) {
      refusal = Refuse(FormatReason::kValueOutOfRange, number, kMostColumns,
                       static_cast<std::uint64_t>(columns), "the columns");
    } else {
      shape.columns = static_cast<std::uint16_t>(columns);
    }
    hasColumns_ = true;
    return true;
  }

 private:
  bool named_ = false;
  bool hasColumns_ = false;
};

// The whole file read once; with a builder, the colours go into it.
FormatRefusal Scan(ByteSpan input, GimpShape& shape, PaletteBuilder* builder) {
  TextLines lines(input);
  FormatRefusal refusal;
  std::string_view line;
  if (!lines.Next(line, refusal)) {
    if (refusal.reason == FormatReason::kNone)
      refusal = Refuse(FormatReason::kTruncated, 1, 0, 0, "\"GIMP Palette\"");
    return refusal;
  }
  if (line != "GIMP Palette") return Refuse(FormatReason::kBadHeader, 1, 0, 0, "\"GIMP Palette\"");
  shape = {};
  HeaderLines header;
  std::size_t recordBytes = 0;
  while (lines.Next(line, refusal)) {
    const std::uint64_t number = lines.Number();
    if (line.starts_with('#') || TrimBlanks(line).empty()) continue;
    if (shape.count == 0 && header.Take(line, number, shape, refusal)) {
      if (refusal.reason != FormatReason::kNone) return refusal;
      continue;
    }
    Rgb colour{};
    std::string_view name;
    if (!ReadColourLine(line, number, colour, name, refusal)) return refusal;
    if (shape.count == kMostTextColours)
      return Refuse(FormatReason::kTooManyColours, number, kMostTextColours, std::uint64_t{shape.count} + 1);
    ++shape.count;
    shape.anyName |= !name.empty();
    recordBytes += NameRecordSize(name.size());
    if (builder != nullptr) builder->Add(colour, 255, 0, name);
  }
  if (refusal.reason != FormatReason::kNone) return refusal;
  shape.nameBytes = shape.anyName ? recordBytes : 0;
  return {};
}

// The size of the file but for the comment's padding.
std::size_t UnpaddedSize(const Palette& palette, std::string_view title) {
  std::size_t size = 13 + kNameLine.size() + title.size() + 1 + 2;
  if (palette.Columns() != 0) size += kColumnsLine.size() + DecimalDigits(palette.Columns()) + 1;
  size += 12 * std::size_t{palette.Size()};
  if (palette.HasNames()) {
    for (const std::string_view name : palette.Names()) size += name.empty() ? 0 : 1 + name.size();
  }
  return size;
}

}  // namespace

bool RecogniseGimp(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  constexpr std::string_view kHeader = "GIMP Palette";
  if (StartsWith(text, "GIMP Palette\n") || StartsWith(text, "GIMP Palette\r\n")) return true;
  return text == kHeader && fileSize == kHeader.size();
}

PaletteRead ReadGimp(std::span<const std::uint8_t> input, std::span<std::uint8_t> memory) noexcept {
  GimpShape shape;
  const FormatRefusal refusal = Scan(input, shape, nullptr);
  if (refusal.reason != FormatReason::kNone) return Refused(refusal);
  const std::size_t need = 3 * std::size_t{shape.count} + shape.nameBytes + shape.title.size();
  if (memory.size() < need) return Refused(Refuse(FormatReason::kNoRoom, 0, need, memory.size()));
  PaletteBuilder builder(memory, shape.count, {.alphas = false, .flags = false, .names = shape.anyName});
  builder.SetTitle(shape.title);
  builder.SetColumns(shape.columns);
  Scan(input, shape, &builder);
  PaletteRead read;
  read.palette = builder.Finish();
  return read;
}

PaletteWrite SizeGimp(const Palette& palette, const WriteOptions& options) noexcept {
  if (palette.Size() > kMostTextColours)
    return Unwritable(Refuse(FormatReason::kTooManyColours, 0, kMostTextColours, palette.Size()));
  if (palette.Columns() > kMostColumns)
    return Unwritable(
        Refuse(FormatReason::kValueOutOfRange, 0, kMostColumns, palette.Columns(), "the columns"));
  const std::string_view title = WrittenTitle(palette, options);
  const std::string_view why = UnwritableText(title, true);
  if (!why.empty()) return Unwritable(Refuse(FormatReason::kUnwritableTitle, 0, 0, 0, why));
  if (palette.HasNames()) {
    std::uint64_t colour = 0;
    for (const std::string_view name : palette.Names()) {
      ++colour;
      const std::string_view whyNot = UnwritableText(name, true);
      if (!whyNot.empty()) {
        FormatRefusal refusal = Refuse(FormatReason::kUnwritableName, 0, 0, 0, whyNot);
        refusal.colour = colour;
        return Unwritable(refusal);
      }
    }
  }
  const std::size_t size = UnpaddedSize(palette, title);
  return Written(size < kShortestFile ? kShortestFile : size);
}

PaletteWrite WriteGimp(const Palette& palette, const WriteOptions& options,
                       std::span<std::uint8_t> out) noexcept {
  PaletteWrite size = SizeGimp(palette, options);
  if (!FitsIn(size, out)) return size;
  const std::string_view title = WrittenTitle(palette, options);
  ByteOut text(out.data());
  text << "GIMP Palette\n" << kNameLine << title << "\n";
  if (palette.Columns() != 0) (text << kColumnsLine).Number(palette.Columns()) << "\n";
  text << "#";
  for (std::size_t pad = size.size - UnpaddedSize(palette, title); pad != 0; --pad) text.Char(' ');
  text << "\n";
  const std::span<const Rgb> colours = palette.Colours();
  PaletteNames::Iterator name = palette.Names().begin();
  for (std::uint32_t i = 0; i < palette.Size(); ++i, ++name) {
    const Rgb& colour = colours[i];
    const auto& red = kPaddedDecimalBytes[colour.red];
    const auto& green = kPaddedDecimalBytes[colour.green];
    const auto& blue = kPaddedDecimalBytes[colour.blue];
    const char line[12] = {red[0],   red[1], red[2],  ' ',     green[0], green[1],
                           green[2], ' ',    blue[0], blue[1], blue[2],  '\n'};
    const std::string_view named = *name;
    if (named.empty()) {
      text << std::string_view(line, 12);
    } else {
      text << std::string_view(line, 11) << "\t" << named << "\n";
    }
  }
  return size;
}

}  // namespace tintwell
