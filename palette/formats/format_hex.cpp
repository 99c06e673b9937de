// The two rows of colours in hex, one a line.
//
// lospec-hex: "rrggbb" a line, as Lospec's palette list downloads them, in
// either case. Lospec writes nothing else, so a leading '#', a blank line,
// a comment or blanks around the digits are refused: files with them come
// from elsewhere, and what they mean there is not known.
//
// paint-net: Paint.NET's palette .txt: lines beginning with ';' are
// comments, every other line is a colour, "AARRGGBB" in hex. Lospec names
// the palette in a comment ";Palette Name: ...", which is read as its
// title, and the writer names it the same way. Paint.NET shows the first
// 96 colours; the row says so, and the reader keeps them all.
#include "format_rows.h"

namespace tintwell {
namespace {

constexpr std::string_view kHexLine = "a colour line of 6 hex digits, rrggbb";
constexpr std::string_view kPaintNetLine = "a ';' comment or a colour line of 8 hex digits, aarrggbb";
constexpr std::string_view kPaletteName = ";Palette Name:";

// Whether every line in `head` is a line `complete` takes, the last one,
// cut short where the head ends before the file, only as far as it goes:
// `partial` takes what it has of it. At least one line must be whole, or
// the one cut short must begin with `opening` (a ';' comment says enough).
template <typename Complete, typename Partial>
bool EveryLine(std::span<const std::uint8_t> head, std::uint64_t fileSize, Complete complete, Partial partial,
               char opening = '\0') {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  std::size_t at = 0;
  bool whole = false;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) {
      const std::string_view rest = Part(text, at);
      if (fileSize == head.size()) return complete(rest);
      return (whole || (opening != '\0' && rest.starts_with(opening))) && partial(rest);
    }
    std::string_view line = Part(text, at, lf - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!complete(line)) return false;
    whole = true;
    at = lf + 1;
  }
  return whole;
}

// Whether `text` can begin a line of `digits` hex digits and its line end.
bool HexPrefix(std::string_view text, std::size_t digits) {
  if (text.size() > digits + 1) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == digits ? text[i] != '\r' : HexValue(text[i]) < 0) return false;
  }
  return true;
}

// The alpha, red, green and blue of a colour line of `digits` hex digits
// (the alpha 255 without its two); false when it is none.
bool ReadHexColour(std::string_view line, std::size_t digits, std::uint8_t (&argb)[4]) {
  if (line.size() != digits) return false;
  const std::size_t first = digits == 8 ? 0 : 1;
  argb[0] = 255;
  for (std::size_t i = 0; i < digits / 2; ++i) {
    const int value = HexByte(line.data() + 2 * i);
    if (value < 0) return false;
    argb[first + i] = static_cast<std::uint8_t>(value);
  }
  return true;
}

// One pass over a file of hex colour lines; with a builder, the colours go into it.
template <bool PaintNet>
FormatRefusal Scan(ByteSpan input, std::uint32_t& count, bool& anyAlpha, std::string_view& title,
                   PaletteBuilder* builder) {
  TextLines lines(input);
  FormatRefusal refusal;
  std::string_view line;
  count = 0;
  anyAlpha = false;
  bool named = false;
  while (lines.Next(line, refusal)) {
    const std::uint64_t number = lines.Number();
    if (PaintNet && line.starts_with(';')) {
      // The first ";Palette Name:" comment names the palette.
      if (named || !StartsWith(line, kPaletteName)) continue;
      named = true;
      title = TrimBlanks(Part(line, kPaletteName.size()));
      const FormatRefusal refused = RefuseName(title, number, "the palette's name");
      if (refused.reason != FormatReason::kNone) return refused;
      continue;
    }
    std::uint8_t argb[4];
    if (!ReadHexColour(line, PaintNet ? 8 : 6, argb))
      return Refuse(FormatReason::kBadLine, number, 0, 0, PaintNet ? kPaintNetLine : kHexLine);
    if (count == kMostTextColours)
      return Refuse(FormatReason::kTooManyColours, number, kMostTextColours, std::uint64_t{count} + 1);
    ++count;
    anyAlpha |= argb[0] != 255;
    if (builder != nullptr) builder->Add({argb[1], argb[2], argb[3]}, argb[0]);
  }
  return refusal;
}

template <bool PaintNet>
PaletteRead ReadHex(std::span<const std::uint8_t> input, std::span<std::uint8_t> memory) {
  std::uint32_t count = 0;
  bool anyAlpha = false;
  std::string_view title;
  const FormatRefusal refusal = Scan<PaintNet>(input, count, anyAlpha, title, nullptr);
  if (refusal.reason != FormatReason::kNone) return Refused(refusal);
  const PaletteParts parts{.alphas = anyAlpha, .flags = false, .names = false};
  const std::size_t need = PaletteBuilderRoom(count, parts, 0, title.size());
  if (memory.size() < need) return Refused(Refuse(FormatReason::kNoRoom, 0, need, memory.size()));
  PaletteBuilder builder(memory, count, parts);
  builder.SetTitle(title);
  Scan<PaintNet>(input, count, anyAlpha, title, &builder);
  PaletteRead read;
  read.palette = builder.Finish();
  return read;
}

PaletteWrite TooMany(const Palette& palette) {
  return Unwritable(Refuse(FormatReason::kTooManyColours, 0, kMostTextColours, palette.Size()));
}

}  // namespace

bool RecogniseLospecHex(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept {
  return EveryLine(
      head, fileSize, [](std::string_view line) { return AllHex(line, 6); },
      [](std::string_view rest) { return HexPrefix(rest, 6); });
}

PaletteRead ReadLospecHex(std::span<const std::uint8_t> input, std::span<std::uint8_t> memory) noexcept {
  return ReadHex<false>(input, memory);
}

PaletteWrite SizeLospecHex(const Palette& palette, const WriteOptions& /*options*/) noexcept {
  if (palette.Size() > kMostTextColours) return TooMany(palette);
  return Written(7 * std::size_t{palette.Size()});
}

PaletteWrite WriteLospecHex(const Palette& palette, const WriteOptions& options,
                            std::span<std::uint8_t> out) noexcept {
  PaletteWrite size = SizeLospecHex(palette, options);
  if (!FitsIn(size, out)) return size;
  ByteOut text(out.data());
  for (const Rgb& colour : palette.Colours())
    text.Hex(colour.red, kLowerHex).Hex(colour.green, kLowerHex).Hex(colour.blue, kLowerHex).Char('\n');
  return size;
}

bool RecognisePaintNet(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept {
  return EveryLine(
      head, fileSize, [](std::string_view line) { return line.starts_with(';') || AllHex(line, 8); },
      [](std::string_view rest) { return rest.starts_with(';') || HexPrefix(rest, 8); }, ';');
}

PaletteRead ReadPaintNet(std::span<const std::uint8_t> input, std::span<std::uint8_t> memory) noexcept {
  return ReadHex<true>(input, memory);
}

PaletteWrite SizePaintNet(const Palette& palette, const WriteOptions& options) noexcept {
  if (palette.Size() > kMostTextColours) return TooMany(palette);
  const std::string_view title = WrittenTitle(palette, options);
  const std::string_view why = UnwritableText(title, true);
  if (!why.empty()) return Unwritable(Refuse(FormatReason::kUnwritableTitle, 0, 0, 0, why));
  return Written(kPaletteName.size() + 1 + title.size() + 2 + 10 * std::size_t{palette.Size()});
}

PaletteWrite WritePaintNet(const Palette& palette, const WriteOptions& options,
                           std::span<std::uint8_t> out) noexcept {
  PaletteWrite size = SizePaintNet(palette, options);
  if (!FitsIn(size, out)) return size;
  ByteOut text(out.data());
  text << kPaletteName << " " << WrittenTitle(palette, options) << "\r\n";
  const std::span<const Rgb> colours = palette.Colours();
  const std::span<const std::uint8_t> alphas = palette.Alphas();
  for (std::uint32_t i = 0; i < palette.Size(); ++i) {
    const Rgb& colour = colours[i];
    text.Hex(alphas.empty() ? std::uint8_t{255} : alphas[i], kUpperHex)
        .Hex(colour.red, kUpperHex)
        .Hex(colour.green, kUpperHex)
        .Hex(colour.blue, kUpperHex)
        .Char('\r')
        .Char('\n');
  }
  return size;
}

}  // namespace tintwell
