// The adobe-act row: Photoshop's colour table. 256 RGB triples, 768 bytes;
// or 772, the triples followed by the colours in use (1 to 256) and the
// transparent colour's index (0xFFFF for none), both big-endian 16-bit.
// The file has no signature: only its size tells it.
#include "format_rows.h"

namespace tintwell {
namespace {

constexpr std::size_t kColourBytes = 768;
constexpr std::size_t kCountedSize = 772;
constexpr std::uint32_t kNoTransparent = 0xFFFF;

std::uint32_t ReadBe16(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0] << 8 | bytes[1]);
}

// The one transparent colour an .act file can say, when the palette's alpha
// is exactly that: one colour of alpha 0, every other opaque.
std::uint32_t TransparentIndex(const Palette& palette) {
  const std::span<const std::uint8_t> alphas = palette.Alphas();
  std::uint32_t index = kNoTransparent;
  for (std::uint32_t i = 0; i < alphas.size(); ++i) {
    if (alphas[i] == 255) continue;
    if (alphas[i] != 0 || index != kNoTransparent) return kNoTransparent;
    index = i;
  }
  return index;
}

}  // namespace

bool RecogniseAct(std::span<const std::uint8_t> /*head*/, std::uint64_t fileSize) noexcept {
  return fileSize == kColourBytes || fileSize == kCountedSize;
}

PaletteRead ReadAct(std::span<const std::uint8_t> input, std::span<std::uint8_t> memory) noexcept {
  if (input.size() != kColourBytes && input.size() != kCountedSize)
    return Refused(Refuse(FormatReason::kBadSize, 0, kColourBytes, input.size()));
  std::uint32_t count = 256;
  std::uint32_t transparent = kNoTransparent;
  if (input.size() == kCountedSize) {
    count = ReadBe16(input.data() + kColourBytes);
    transparent = ReadBe16(input.data() + kColourBytes + 2);
    if (count == 0) return Refused(Refuse(FormatReason::kTooFewColours, 0, 1, 0));
    if (count > 256)
      return Refused(Refuse(FormatReason::kValueOutOfRange, 0, 256, count, "the colour count"));
    if (transparent != kNoTransparent && transparent >= count)
      return Refused(
          Refuse(FormatReason::kValueOutOfRange, 0, count - 1, transparent, "the transparent index"));
  }
  const PaletteParts parts{.alphas = transparent != kNoTransparent, .flags = false, .names = false};
  const std::size_t need = PaletteBuilderRoom(count, parts, 0, 0);
  if (memory.size() < need) return Refused(Refuse(FormatReason::kNoRoom, 0, need, memory.size()));
  PaletteBuilder builder(memory, count, parts);
  // Rgb is three bytes, so the file's triples are the colours as they lie.
  const std::span<const Rgb> colours(reinterpret_cast<const Rgb*>(input.data()), count);
  if (transparent == kNoTransparent) {
    builder.AddColours(colours);
  } else {
    builder.AddColours(colours.first(transparent));
    builder.Add(colours[transparent], 0);
    builder.AddColours(colours.subspan(transparent + 1));
  }
  PaletteRead read;
  read.palette = builder.Finish();
  return read;
}

PaletteWrite SizeAct(const Palette& palette, const WriteOptions& /*options*/) noexcept {
  if (palette.Size() == 0) return Unwritable(Refuse(FormatReason::kTooFewColours, 0, 1, 0));
  if (palette.Size() > 256) return Unwritable(Refuse(FormatReason::kTooManyColours, 0, 256, palette.Size()));
  // 768 bytes would show the padding after fewer colours as colours of its own.
  const bool counted = palette.Size() < 256 || TransparentIndex(palette) != kNoTransparent;
  return Written(counted ? kCountedSize : kColourBytes);
}

PaletteWrite WriteAct(const Palette& palette, const WriteOptions& options,
                      std::span<std::uint8_t> out) noexcept {
  PaletteWrite size = SizeAct(palette, options);
  if (!FitsIn(size, out)) return size;
  const std::size_t used = 3 * std::size_t{palette.Size()};
  std::memcpy(out.data(), palette.Colours().data(), used);
  std::memset(out.data() + used, 0, kColourBytes - used);
  if (size.size == kCountedSize) {
    const std::uint32_t transparent = TransparentIndex(palette);
    std::uint8_t* tail = out.data() + kColourBytes;
    tail[0] = static_cast<std::uint8_t>(palette.Size() >> 8);
    tail[1] = static_cast<std::uint8_t>(palette.Size());
    tail[2] = static_cast<std::uint8_t>(transparent >> 8);
    tail[3] = static_cast<std::uint8_t>(transparent);
  }
  return size;
}

}  // namespace tintwell
