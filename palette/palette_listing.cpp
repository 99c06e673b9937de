#include "palette_listing.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tintwell {
namespace {

// Three characters per value, looked up rather than computed: the listing
// is most of a run's own work.
using Digits = std::array<char, 3>;

// "%03d" of every value below 1000: the channels, and the last three digits
// of a long index.
constexpr std::array<Digits, 1000> kPaddedDigits = [] {
  std::array<Digits, 1000> table{};
  for (unsigned v = 0; v < table.size(); ++v) {
    table[v] = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                static_cast<char>('0' + v % 10)};
  }
  return table;
}();

// "%3d" of every index below 1000: right-aligned in three columns.
constexpr std::array<Digits, 1000> kShortIndexDigits = [] {
  std::array<Digits, 1000> table{};
  for (unsigned v = 0; v < table.size(); ++v) {
    table[v] = {v >= 100 ? static_cast<char>('0' + v / 100) : ' ',
                v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ', static_cast<char>('0' + v % 10)};
  }
  return table;
}();

char* PutDigits(char* out, const Digits& digits) {
  std::memcpy(out, digits.data(), digits.size());
  return out + digits.size();
}

// "%3d" past 999, where the field is as wide as the number: the digits of
// one index, counted up to the next line's rather than divided out afresh,
// so a line costs about the same whatever its index. They are kept in one
// word, first digit lowest, and stored whole: bytes written one by one and
// read back as eight would stall the store buffer on every line.
class LongIndex {
 public:
  explicit LongIndex(std::uint32_t value) {
    for (; value != 0 || length_ == 0; value /= 10) {
      word_ = word_ << 8 | static_cast<std::uint64_t>('0' + value % 10);
      ++length_;
    }
  }

  // Writes the digits at `out`; up to 8 bytes past them may be written too,
  // which the rest of the line then overwrites.
  char* Put(char* out) const {
    std::memcpy(out, &word_, sizeof word_);
    return out + length_;
  }

  void Next() {
    for (unsigned i = length_; i-- > 0;) {
      const unsigned shift = 8 * i;
      if ((word_ >> shift & 0xFF) != '9') {
        word_ += std::uint64_t{1} << shift;
        return;
      }
      word_ -= std::uint64_t{'9' - '0'} << shift;
    }
    // 9999 to 10000: one digit more, in front.
    word_ = word_ << 8 | '1';
    ++length_;
  }

 private:
  std::uint64_t word_ = 0;
  unsigned length_ = 0;
};

// A fixed piece of a line, without the literal's terminating NUL.
template <std::size_t Size>
char* PutText(char* out, const char (&text)[Size]) {
  std::memcpy(out, text, Size - 1);
  return out + (Size - 1);
}

// "]: (R,G,B)\r\n" of one entry.
char* PutColour(char* out, const std::uint8_t* entry) {
  out = PutDigits(PutText(out, "]: ("), kPaddedDigits[entry[0]]);
  *out++ = ',';
  out = PutDigits(out, kPaddedDigits[entry[1]]);
  *out++ = ',';
  out = PutDigits(out, kPaddedDigits[entry[2]]);
  return PutText(out, ")\r\n");
}

}  // namespace

char* WritePaletteListing(std::span<const std::uint8_t> record, std::uint32_t first, std::uint32_t count,
                          char* out) noexcept {
  const std::uint8_t* entry = record.data() + 4 + 4 * std::size_t{first};
  const std::uint32_t end = first + count;
  const std::uint32_t shortEnd = std::min(end, static_cast<std::uint32_t>(kShortIndexDigits.size()));
  std::uint32_t i = first;
  for (; i < shortEnd; ++i, entry += 4) {
    *out = '[';
    out = PutColour(PutDigits(out + 1, kShortIndexDigits[i]), entry);
  }
  if (i < end) {
    LongIndex index(i);
    for (; i < end; ++i, entry += 4, index.Next()) {
      *out = '[';
      out = PutColour(index.Put(out + 1), entry);
    }
  }
  return out;
}

std::string_view ListingPieces::Next() noexcept {
  const std::uint32_t lines = std::min(count_ - next_, kListingPieceLines);
  if (lines == 0) return {};
  char* end = WritePaletteListing(record_, next_, lines, text_);
  next_ += lines;
  return {text_, static_cast<std::size_t>(end - text_)};
}

}  // namespace tintwell
