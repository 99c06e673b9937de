// The rows of the format table and what their readers and writers share:
// the lines of a text file, numbers and hex digits, names checked as
// UTF-8, and output into the caller's buffer. Private to the library and
// its tests.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include <tintwell/palette_formats.h>

#include "text_out.h"

namespace tintwell {

using ByteSpan = std::span<const std::uint8_t>;

// Each row's four functions.
#define TINTWELL_FORMAT_ROW(Name)                                                                       \
  bool Recognise##Name(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept;            \
  PaletteRead Read##Name(std::span<const std::uint8_t> input, std::span<std::uint8_t> memory) noexcept; \
  PaletteWrite Size##Name(const Palette& palette, const WriteOptions& options) noexcept;                \
  PaletteWrite Write##Name(const Palette& palette, const WriteOptions& options,                         \
                           std::span<std::uint8_t> out) noexcept;
TINTWELL_FORMAT_ROW(Riff)
TINTWELL_FORMAT_ROW(Jasc)
TINTWELL_FORMAT_ROW(Gimp)
TINTWELL_FORMAT_ROW(LospecHex)
TINTWELL_FORMAT_ROW(PaintNet)
TINTWELL_FORMAT_ROW(Act)
#undef TINTWELL_FORMAT_ROW

// The recognisers of the neighbours that no signature alone tells
// (format_neighbours.cpp).
bool RecogniseEmpty(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept;
bool RecogniseAco(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept;
bool RecogniseRiffForm(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept;
bool RecogniseRiffPaletteChunk(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept;
bool RecogniseBmp(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept;

// What the loader's facts would say of a RIFF file's head, for its words,
// and a refusal for the loader's reason `error` with them.
PaletteFacts RiffHeadFacts(ByteSpan input) noexcept;
PaletteRead RefuseRiff(PaletteError error, const PaletteFacts& facts) noexcept;
// The palette of `count` RIFF entries (red, green, blue, flags) at
// `entries`, in `memory`.
PaletteRead ReadRiffEntries(const std::uint8_t* entries, std::uint32_t count,
                            std::span<std::uint8_t> memory) noexcept;

// The most colours a text format holds: as many as a RIFF palette, so a
// reader stops a file of millions of lines at the first one past it.
inline constexpr std::uint32_t kMostTextColours = 65535;

inline FormatRefusal Refuse(FormatReason reason, std::uint64_t line = 0, std::uint64_t expected = 0,
                            std::uint64_t found = 0, std::string_view what = {}) {
  FormatRefusal refusal;
  refusal.reason = reason;
  refusal.line = line;
  refusal.expected = expected;
  refusal.found = found;
  refusal.what = what;
  return refusal;
}

inline PaletteRead Refused(FormatRefusal refusal) {
  PaletteRead read;
  read.refusal = refusal;
  return read;
}

inline PaletteWrite Unwritable(FormatRefusal refusal) {
  PaletteWrite write;
  write.refusal = refusal;
  return write;
}

inline PaletteWrite Written(std::size_t size) {
  PaletteWrite write;
  write.size = size;
  return write;
}

// Whether a writer's size fits in `out`; where it does not, `size` says
// kNoRoom. False as well for a size that is a refusal already.
inline bool FitsIn(PaletteWrite& size, std::span<const std::uint8_t> out) {
  if (size && out.size() < size.size)
    size = Unwritable(Refuse(FormatReason::kNoRoom, 0, size.size, out.size()));
  return static_cast<bool>(size);
}

// The top bit of each of the 8 bytes at `at` that is '\r' or below: of the
// lowest byte flagged, exactly (the bytes above it may be flagged falsely).
inline std::uint64_t BytesBelowCr(const std::uint8_t* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return (word - 0x0E0E0E0E0E0E0E0Eull) & ~word & 0x8080808080808080ull;
}

// The lines of a text file, each without its line end: LF, or CR LF. A
// last line may lack its end. A line is looked at no further than
// kLongestLine bytes, however long it runs.
class TextLines {
 public:
  explicit TextLines(ByteSpan text) : text_(text) {}

  // The next line into `line`; false at the end of the text, or when the
  // line is refused, which `refusal` then says (its reason is otherwise
  // left alone).
  bool Next(std::string_view& line, FormatRefusal& refusal) {
    if (at_ == text_.size()) return false;
    ++number_;
    const std::uint8_t* start = text_.data() + at_;
    const std::size_t rest = text_.size() - at_;
    // The longest line, its CR and its LF. One look at each byte finds the
    // line's end and any NUL or CR in it, eight bytes at a time: lines are
    // short, and a call of memchr per line would cost more than the line.
    const std::size_t window = rest < kLongestLine + 2 ? rest : kLongestLine + 2;
    std::size_t end = 0;
    std::size_t cr = window;
    while (end < window) {
      if (window - end >= 8) {
        const std::uint64_t low = BytesBelowCr(start + end);
        if (low == 0) {
          end += 8;
          continue;
        }
        end += static_cast<std::size_t>(std::countr_zero(low)) / 8;
      } else if (start[end] > '\r') {
        ++end;
        continue;
      }
      const std::uint8_t c = start[end];
      if (c == '\n') break;
      if (c == 0) {
        refusal = Refuse(FormatReason::kNulByte, number_);
        return false;
      }
      if (c == '\r' && cr == window) cr = end;
      ++end;
    }
    std::size_t length = end;
    if (end < window) {
      at_ += end + 1;
      if (length != 0 && start[length - 1] == '\r') --length;
    } else if (window == rest) {
      at_ = text_.size();
    } else {
      length = kLongestLine + 1;
    }
    if (length > kLongestLine) {
      refusal = Refuse(FormatReason::kLineTooLong, number_, kLongestLine);
      return false;
    }
    if (cr < length) {
      refusal = Refuse(FormatReason::kBadLineEnd, number_);
      return false;
    }
    line = std::string_view(reinterpret_cast<const char*>(start), length);
    return true;
  }

  // The line Next last gave, from 1.
  [[nodiscard]] std::uint64_t Number() const { return number_; }

 private:
  ByteSpan text_;
  std::size_t at_ = 0;
  std::uint64_t number_ = 0;
};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Each byte's value as a hex digit, or -1: a look-up, since the hex
// readers spend most of their time here.
extern const std::array<std::int8_t, 256> kHexValues;

// A hex digit's value, or -1.
inline int HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

// Two hex digits at `text`, or -1.
inline int HexByte(const char* text) {
  const int high = HexValue(text[0]);
  const int low = HexValue(text[1]);
  return high < 0 || low < 0 ? -1 : high << 4 | low;
}

// Whether `text` is `count` hex digits.
inline bool AllHex(std::string_view text, std::size_t count) {
  if (text.size() != count) return false;
  for (const char c : text) {
    if (HexValue(c) < 0) return false;
  }
  return true;
}

// Up to `most` decimal digits at `at`, no sign; their value, or -1 when none.
inline std::int64_t ReadDecimal(std::string_view text, std::size_t& at, std::size_t most) {
  const std::size_t start = at;
  std::int64_t value = 0;
  while (at < text.size() && at - start < most && IsDigit(text[at])) value = value * 10 + (text[at++] - '0');
  return at == start ? -1 : value;
}

// A colour value that ReadDecimal read on line `number` as its byte; false
// with the refusal where it is past 255.
inline bool ColourByte(std::int64_t value, std::uint64_t number, std::uint8_t& byte, FormatRefusal& refusal) {
  if (value > 255) {
    refusal = Refuse(FormatReason::kValueOutOfRange, number, 255, static_cast<std::uint64_t>(value),
                     "a colour value");
    return false;
  }
  byte = static_cast<std::uint8_t>(value);
  return true;
}

// `text` without the spaces and tabs at either end.
inline std::string_view TrimBlanks(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return Part(text, first, last - first);
}

// Why a name or title cannot be written as one text line that reads back
// the same (trimmed of blanks at its ends where `trimmed`), or empty when it can.
std::string_view UnwritableText(std::string_view text, bool trimmed) noexcept;

// Why a name or title read on line `line` cannot be kept, or kNone.
FormatRefusal RefuseName(std::string_view text, std::uint64_t line, std::string_view what) noexcept;

// The decimal digits of 0 to 255, and how many there are.
struct DecimalByte {
  std::array<char, 3> digits;
  std::uint8_t size;
};
extern const std::array<DecimalByte, 256> kDecimalBytes;
// "%3d" of 0 to 255, right-aligned in 3.
extern const std::array<std::array<char, 3>, 256> kPaddedDecimalBytes;
extern const char kLowerHex[16];
extern const char kUpperHex[16];

// Output into a buffer already known to be large enough.
class ByteOut {
 public:
  explicit ByteOut(std::uint8_t* at) : start_(at), at_(at) {}
  ByteOut& operator<<(std::string_view text) {
    if (!text.empty()) std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
    return *this;
  }
  ByteOut& Char(char c) {
    *at_++ = static_cast<std::uint8_t>(c);
    return *this;
  }
  ByteOut& Decimal(std::uint8_t value) {
    const DecimalByte& d = kDecimalBytes[value];
    std::memcpy(at_, d.digits.data(), 3);  // the buffer has room for the line, which follows
    at_ += d.size;
    return *this;
  }
  ByteOut& Number(std::uint64_t value) {
    char digits[kDecimalRoom];
    return *this << DecimalText(value, digits);
  }
  ByteOut& Hex(std::uint8_t value, const char (&digits)[16]) {
    at_[0] = static_cast<std::uint8_t>(digits[value >> 4]);
    at_[1] = static_cast<std::uint8_t>(digits[value & 0xF]);
    at_ += 2;
    return *this;
  }
  [[nodiscard]] std::size_t Size() const { return static_cast<std::size_t>(at_ - start_); }

 private:
  std::uint8_t* start_;
  std::uint8_t* at_;
};

// The number of decimal digits of `value`.
inline std::size_t DecimalDigits(std::uint64_t value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// The title a format that must name its palette writes.
inline std::string_view WrittenTitle(const Palette& palette, const WriteOptions& options) {
  if (!palette.Title().empty()) return palette.Title();
  return options.defaultTitle.empty() ? std::string_view("Untitled") : options.defaultTitle;
}

}  // namespace tintwell
