// The palette value and its builder: the layout every reader fills, and
// the one place that knows it.
#include <tintwell/palette_formats.h>

#include <algorithm>
#include <cstring>

#include "palette_value.h"

namespace tintwell {
namespace {

// A name record's length, 7 bits a byte, low bits first, the top bit set
// on every byte but the last: a name of up to 127 bytes costs one byte.
std::size_t ReadLength(const std::uint8_t*& at) {
  // Undoes WriteLength: the bytes AC 02 give 0x2C + (2 << 7) = 300. The pointer is the caller's
  // own and ends on the first byte of the name. Only a byte with its top bit clear stops the loop.
  std::size_t length = 0;
  for (unsigned shift = 0;; shift += 7) {
    const std::uint8_t byte = *at++;
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return length;
  }
}

std::uint8_t* WriteLength(std::uint8_t* out, std::size_t length) {
  // 127 still fits one byte; 128 becomes 80 01. The cast keeps the low 8 bits, of which the top
  // one is set to say more follow.
  while (length >= 0x80) {
    *out++ = static_cast<std::uint8_t>(length | 0x80);
    length >>= 7;
  }
  *out++ = static_cast<std::uint8_t>(length);
  return out;
}

}  // namespace

// Must agree with WriteLength byte for byte, since Add checks for room with this before it writes:
// 127 needs 128 bytes, 128 needs 130.
std::size_t NameRecordSize(std::size_t length) noexcept {
  std::size_t size = 1;
  for (std::size_t rest = length; rest >= 0x80; rest >>= 7) ++size;
  return size + length;
}

std::string_view PaletteNames::Iterator::operator*() const noexcept {
  if (at_ == nullptr) return {};
  // Reads through a copy, so looking at a name does not move the iterator.
  const std::uint8_t* at = at_;
  const std::size_t length = ReadLength(at);
  return {reinterpret_cast<const char*>(at), length};
}

PaletteNames::Iterator& PaletteNames::Iterator::operator++() noexcept {
  // Without records there is nothing to skip, but the index still advances.
  if (at_ != nullptr) {
    const std::size_t length = ReadLength(at_);
    at_ += length;
  }
  ++index_;
  return *this;
}

std::span<const Rgb> Palette::Colours() const noexcept {
  // Rgb is three bytes without padding, so the colours are the bytes as laid out.
  return {reinterpret_cast<const Rgb*>(colours_), colours_ != nullptr ? size_ : 0u};
}

// A palette without alphas is opaque throughout. The index is not checked and must be below
// Size().
std::uint8_t Palette::AlphaAt(std::uint32_t index) const noexcept {
  return alphas_ != nullptr ? alphas_[index] : std::uint8_t{255};
}

// A stored part and an absent one compare as different, even if the stored alphas are all 255.
// Finish drops such parts, so palettes built with different PaletteParts can still be equal.
bool operator==(const Palette& a, const Palette& b) noexcept {
  if (a.size_ != b.size_ || a.columns_ != b.columns_ || a.Title() != b.Title()) return false;
  const auto same = [](std::span<const std::uint8_t> x, std::span<const std::uint8_t> y) {
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size()) == 0);
  };
  const std::size_t bytes = 3 * std::size_t{a.size_};
  if (bytes != 0 && std::memcmp(a.colours_, b.colours_, bytes) != 0) return false;
  if (!same(a.Alphas(), b.Alphas()) || !same(a.Flags(), b.Flags()) || a.HasNames() != b.HasNames())
    return false;
  return !a.HasNames() || std::equal(a.Names().begin(), a.Names().end(), b.Names().begin());
}

PaletteBuilder::PaletteBuilder(std::span<std::uint8_t> memory, std::uint32_t colours,
                               PaletteParts parts) noexcept
    : memory_(memory), capacity_(colours), parts_(parts) {
  // Colours, alphas and flags have fixed places sized by capacity: 10 colours with alphas take 40
  // bytes, and names start at 40 and grow upwards.
  const std::size_t fixed = std::size_t{colours} * (3u + (parts.alphas ? 1u : 0u) + (parts.flags ? 1u : 0u));
  namesEnd_ = fixed;
  failed_ = fixed > memory.size();
}

// A value for a part that was not asked for fails rather than being dropped. Failure sticks: later
// calls return false and Finish gives an empty palette.
bool PaletteBuilder::Add(Rgb colour, std::uint8_t alpha, std::uint8_t flags, std::string_view name) noexcept {
  if (failed_ || size_ == capacity_ || (alpha != 255 && !parts_.alphas) || (flags != 0 && !parts_.flags) ||
      (!name.empty() && !parts_.names) || name.size() > kLongestPaletteName) {
    failed_ = true;
    return false;
  }
  // An empty name still costs its length byte, which keeps the records in step with the colours.
  if (parts_.names) {
    const std::size_t record = NameRecordSize(name.size());
    // The subtraction cannot wrap, because names and title are each admitted only into the room
    // the other leaves.
    if (memory_.size() - titleSize_ - namesEnd_ < record) {
      failed_ = true;
      return false;
    }
    std::uint8_t* out = WriteLength(memory_.data() + namesEnd_, name.size());
    if (!name.empty()) std::memcpy(out, name.data(), name.size());
    namesEnd_ += record;
    anyName_ |= !name.empty();
  }
  std::uint8_t* rgb = memory_.data() + 3 * std::size_t{size_};
  rgb[0] = colour.red;
  rgb[1] = colour.green;
  rgb[2] = colour.blue;
  std::size_t part = 3 * std::size_t{capacity_};
  if (parts_.alphas) {
    memory_[part + size_] = alpha;
    anyAlpha_ |= alpha != 255;
    part += capacity_;
  }
  if (parts_.flags) {
    memory_[part + size_] = flags;
    anyFlags_ |= flags != 0;
  }
  ++size_;
  return true;
}

// Same result as calling Add for each colour with alpha 255, no flags and no name, except that
// nothing is added if they do not all fit.
bool PaletteBuilder::AddColours(std::span<const Rgb> colours) noexcept {
  const auto count = static_cast<std::uint32_t>(colours.size());
  const std::size_t records = parts_.names ? colours.size() : 0;  // a length of 0 each
  if (failed_ || colours.size() > capacity_ - size_ || memory_.size() - titleSize_ - namesEnd_ < records) {
    failed_ = true;
    return false;
  }
  if (count == 0) return true;
  std::memcpy(memory_.data() + 3 * std::size_t{size_}, colours.data(), 3 * colours.size());
  std::size_t part = 3 * std::size_t{capacity_};
  if (parts_.alphas) {
    std::memset(memory_.data() + part + size_, 255, count);
    part += capacity_;
  }
  if (parts_.flags) std::memset(memory_.data() + part + size_, 0, count);
  if (records != 0) std::memset(memory_.data() + namesEnd_, 0, records);
  namesEnd_ += records;
  size_ += count;
  return true;
}

// May come before or after the colours; a second title replaces the first.
bool PaletteBuilder::SetTitle(std::string_view title) noexcept {
  if (failed_) return false;
  // Kept at the end, out of the names' way, until Finish moves it after them.
  if (memory_.size() - namesEnd_ < title.size()) {
    failed_ = true;
    return false;
  }
  titleSize_ = title.size();
  if (!title.empty()) std::memcpy(memory_.data() + memory_.size() - titleSize_, title.data(), titleSize_);
  return true;
}

// The palette points into the builder's memory, which must outlive it. Call this last and once:
// after the moves, the capacity-based offsets no longer describe the bytes.
Palette PaletteBuilder::Finish() noexcept {
  if (failed_) return {};
  Palette palette;
  std::uint8_t* base = memory_.data();
  palette.colours_ = base;
  palette.size_ = size_;
  palette.columns_ = columns_;
  // Each part moves down to follow the one before it: at most as far as a
  // builder of room for more colours than it was given left between them.
  std::size_t at = 3 * std::size_t{size_};
  // `from` steps over every reserved part, `at` only over those kept. With room for 10, alphas and
  // names, and 4 colours added, alphas move from 30 to 12 and names from 40 to 16.
  std::size_t from = 3 * std::size_t{capacity_};
  if (parts_.alphas) {
    if (anyAlpha_) {
      // Source and target may overlap, so memmove. Going upwards in order matters: `at` never
      // passes `from`, so no part still to be moved is overwritten.
      std::memmove(base + at, base + from, size_);
      palette.alphas_ = base + at;
      at += size_;
    }
    from += capacity_;
  }
  if (parts_.flags) {
    if (anyFlags_) {
      std::memmove(base + at, base + from, size_);
      palette.flags_ = base + at;
      at += size_;
    }
    from += capacity_;
  }
  if (anyName_) {
    const std::size_t size = namesEnd_ - from;
    std::memmove(base + at, base + from, size);
    palette.names_ = base + at;
    at += size;
  }
  if (titleSize_ != 0) {
    std::memmove(base + at, base + memory_.size() - titleSize_, titleSize_);
    palette.title_ = reinterpret_cast<const char*>(base + at);
    palette.titleSize_ = titleSize_;
  }
  return palette;
}

}  // namespace tintwell
