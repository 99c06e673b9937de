// UTF-8 as the text kit reads it: one decoder, whether a text is valid
// throughout, and the one rule of what a name may show as it is, for the
// quoting of names, the box's text and tintwell-check's JSON. Private to
// this tree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tintwell {

struct Utf8Character {
  std::size_t length;  // 0 where no valid character starts
  std::uint32_t code;
};

// The valid UTF-8 character at `at` in `text`: overlong forms, surrogates
// and code points past U+10FFFF are none, nor is a sequence cut short.
inline Utf8Character DecodeUtf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned first = byte(at);
  if (first < 0x80) return {1, first};
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07;
  } else {
    return {0, 0};
  }
  if (text.size() - at < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  constexpr std::array<std::uint32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {0, 0};
  return {length, code};
}

inline std::size_t Utf8Length(std::string_view text, std::size_t at) { return DecodeUtf8(text, at).length; }

// Whether `text` is UTF-8 throughout, as DecodeUtf8 reads it.
inline bool IsValidUtf8(std::string_view text) noexcept {
  std::size_t at = 0;
  while (at < text.size()) {
    // Names are mostly ASCII: eight bytes at a time while they are.
    if (text.size() - at >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, sizeof word);
      if ((word & 0x8080808080808080ull) == 0) {
        at += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = Utf8Length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// C0 controls, DEL and C1 controls: they move the cursor, start escape
// sequences or are not shown at all.
constexpr bool IsControl(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

// Characters a reader cannot see as what they are, which would let two
// names look alike or a name pass for words around it:
// - format characters (zero-width spaces and joiners, the soft hyphen, the
//   byte-order mark, bidirectional marks, embeddings, overrides and
//   isolates, which reorder what follows, tag characters) and the other
//   characters renderers draw as nothing (variation selectors, fillers);
// - line and paragraph separators, which break the line;
// - spaces other than the ASCII one, which pass for it;
// - private-use characters and noncharacters, which have no agreed look.
// Unassigned code points are not among them: they are drawn as a box or a
// code, which shows that something is there. Nor does the rule tell apart
// characters that merely look alike (a Latin from a Cyrillic a, a letter
// with its accent composed or combined).
constexpr bool IsUnseen(std::uint32_t code) {
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
  };
  constexpr Range kUnseen[] = {
      {0x00A0, 0x00A0},    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},
      {0x1680, 0x1680},    {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x206F},    {0x3000, 0x3000},   {0x3164, 0x3164},   {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},
      {0xFE00, 0xFE0F},    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD},  {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
      {0xF0000, 0x10FFFF},
  };
  // U+xFFFE and U+xFFFF are noncharacters in every plane.
  if ((code & 0xFFFE) == 0xFFFE) return true;
  for (const Range& range : kUnseen) {
    if (code < range.first) return false;
    if (code <= range.last) return true;
  }
  return false;
}

// How a character of a name is shown on a line.
enum class NameCharacter : std::uint8_t {
  kPlain,    // as it is
  kQuote,    // the single quote, which the quoting itself uses
  kEscaped,  // as an escape: a control character or one IsUnseen
  kInvalid,  // a byte of no valid character, escaped as that byte
};

// Whether the eight bytes of `word` hold one that is not printable ASCII,
// or a quote. Each test is exact for "any byte": a borrow or a carry that
// crosses into the next byte starts only at a byte that is itself flagged.
constexpr bool HasUnplainByte(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const std::uint64_t control = (word - 0x20 * kOnes) & ~word;  // a byte below 0x20
  const std::uint64_t high = (word + kOnes) | word;             // a byte above 0x7E
  const std::uint64_t quotes = word ^ ('\'' * kOnes);
  const std::uint64_t quote = (quotes - kOnes) & ~quotes;  // a byte of 0x27
  return ((control | high | quote) & kHighBits) != 0;
}

constexpr bool IsPlainAsciiByte(char c) { return c >= 0x20 && c < 0x7F && c != '\''; }

// Copies `name` to `out`, which has room for its bytes, when it is printable
// ASCII throughout with no quote, and so shown as it is without decoding:
// where the copy ends, or null for any other name (`out` may then hold part
// of it). Most names are plain, and a checker that names thousands of files
// would spend its time decoding them; eight bytes are tested and copied at
// once, the last eight overlapping the word before them.
inline char* CopyPlainAsciiName(std::string_view name, char* out) {
  const std::size_t size = name.size();
  if (size < 8) {
    for (std::size_t at = 0; at < size; ++at) {
      if (!IsPlainAsciiByte(name[at])) return nullptr;
      out[at] = name[at];
    }
    return size != 0 ? out + size : nullptr;
  }
  const auto copy = [&](std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + at, sizeof word);
    std::memcpy(out + at, &word, sizeof word);
    return !HasUnplainByte(word);
  };
  for (std::size_t at = 0; at + 8 < size; at += 8) {
    if (!copy(at)) return nullptr;
  }
  return copy(size - 8) ? out + size : nullptr;
}

// Whether `name` is as CopyPlainAsciiName copies it.
inline bool IsPlainAsciiName(std::string_view name) {
  const std::size_t size = name.size();
  if (size < 8) {
    for (const char c : name) {
      if (!IsPlainAsciiByte(c)) return false;
    }
    return size != 0;
  }
  const auto plain = [&](std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + at, sizeof word);
    return !HasUnplainByte(word);
  };
  for (std::size_t at = 0; at + 8 < size; at += 8) {
    if (!plain(at)) return false;
  }
  return plain(size - 8);
}

// What the character at `at` is, with its length and code point.
inline NameCharacter ClassifyNameCharacter(std::string_view text, std::size_t at, Utf8Character& character) {
  character = DecodeUtf8(text, at);
  if (character.length == 0) {
    character = {1, static_cast<unsigned char>(text[at])};
    return NameCharacter::kInvalid;
  }
  if (character.code == '\'') return NameCharacter::kQuote;
  if (IsControl(character.code) || IsUnseen(character.code)) return NameCharacter::kEscaped;
  return NameCharacter::kPlain;
}

}  // namespace tintwell
