// The text kit: text composed in a buffer of the caller's, as every line
// the library, the program and the checker write is. No allocation, and
// never a byte past the buffer, so a run that has already failed can still
// say why. Private to this tree: the library and the programs built beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace tintwell {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// `count` bytes of `text` from `at`, or as many as there are: substr without
// the exception it throws for a position past the end, which would pull the
// exception runtime into a program built without exceptions.
constexpr std::string_view Part(std::string_view text, std::size_t at,
                                std::size_t count = std::string_view::npos) noexcept {
  if (at > text.size()) at = text.size();
  const std::size_t rest = text.size() - at;
  return {text.data() + at, count < rest ? count : rest};
}

// Whether `text` begins with `prefix`: starts_with without the substr it is
// written with, whose throw an unoptimised build keeps.
constexpr bool StartsWith(std::string_view text, std::string_view prefix) noexcept {
  return Part(text, 0, prefix.size()) == prefix;
}

// Whether `a` and `b` are the same but for the case of ASCII letters.
constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Room for the decimal digits of any 64-bit number.
inline constexpr std::size_t kDecimalRoom = 20;

// The decimal digits of `value`, written at the end of `room`.
inline std::string_view DecimalText(std::uint64_t value, char (&room)[kDecimalRoom]) {
  std::size_t count = 0;
  do {
    room[kDecimalRoom - 1 - count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return {room + kDecimalRoom - count, count};
}

class TextOut {
 public:
  explicit TextOut(std::span<char> out) : out_(out) {
    if (!out_.empty()) out_[0] = '\0';
  }

  // Appends what fits, cut at a whole UTF-8 character; the text stays
  // NUL-terminated. Once something was cut, nothing more is added, so a
  // text never reads on past a gap.
  TextOut& operator<<(std::string_view text) {
    if (out_.empty() || cut_) return *this;
    const std::size_t room = out_.size() - 1 - size_;
    std::size_t take = text.size();
    if (take > room) {
      take = room;
      while (take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
      cut_ = true;
    }
    if (take != 0) std::memcpy(out_.data() + size_, text.data(), take);
    size_ += take;
    out_[size_] = '\0';
    return *this;
  }

  TextOut& operator<<(char c) { return *this << std::string_view(&c, 1); }

  TextOut& Number(std::uint64_t value) {
    char digits[kDecimalRoom];
    return *this << DecimalText(value, digits);
  }

  // `value` in lower-case hexadecimal, at least `width` digits.
  TextOut& Hex(std::uint32_t value, int width) {
    char digits[8];
    int count = 0;
    do {
      digits[7 - count++] = kHexDigits[value & 0xF];
      value >>= 4;
    } while (value != 0 || count < width);
    return *this << std::string_view(digits + 8 - count, static_cast<std::size_t>(count));
  }

  // A four-character code (a RIFF chunk id or form type) in double quotes,
  // each byte that is not printable ASCII, and '"' and '\', as \xHH.
  TextOut& Code(const std::uint8_t* code) {
    *this << '"';
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t c = code[i];
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        *this << static_cast<char>(c);
      } else {
        *this << "\\x";
        Hex(c, 2);
      }
    }
    return *this << '"';
  }

  [[nodiscard]] std::string_view View() const { return {out_.data(), size_}; }
  [[nodiscard]] const char* CString() const { return out_.empty() ? "" : out_.data(); }
  [[nodiscard]] std::size_t Size() const { return size_; }
  [[nodiscard]] bool Empty() const { return size_ == 0; }
  // Whether anything was left out for want of room.
  [[nodiscard]] bool Cut() const { return cut_; }
  // Empty again, the whole buffer free.
  void Clear() {
    size_ = 0;
    cut_ = false;
    if (!out_.empty()) out_[0] = '\0';
  }

 private:
  std::span<char> out_;
  std::size_t size_ = 0;
  bool cut_ = false;
};

// A TextOut with a buffer of its own of `Capacity` bytes, terminator
// included; static or a member where it is large, never on a small stack.
template <std::size_t Capacity>
class TextBuffer : public TextOut {
 public:
  TextBuffer() : TextOut(bytes_) {}
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

 private:
  char bytes_[Capacity];  // NOLINT(cppcoreguidelines-pro-type-member-init): TextOut ends it at once
};

}  // namespace tintwell
