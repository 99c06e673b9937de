// Text composed in a buffer of the caller's, as the library's words are:
// no allocation, and never a byte past the buffer. Private to the library
// and the programs built beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace tintwell {

class TextOut {
 public:
  explicit TextOut(std::span<char> out) : out_(out) {
    if (!out_.empty()) out_[0] = '\0';
  }

  // Appends what fits, cut at a whole UTF-8 character; the text stays NUL-terminated.
  TextOut& operator<<(std::string_view text) {
    if (out_.empty() || full_) return *this;
    const std::size_t room = out_.size() - 1 - size_;
    std::size_t take = text.size();
    if (take > room) {
      take = room;
      while (take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
      full_ = true;
    }
    if (take != 0) std::memcpy(out_.data() + size_, text.data(), take);
    size_ += take;
    out_[size_] = '\0';
    return *this;
  }

  TextOut& Number(std::uint64_t value) {
    char digits[20];
    std::size_t count = 0;
    do {
      digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    return *this << std::string_view(digits + sizeof digits - count, count);
  }

  // `value` in lower-case hexadecimal, at least `width` digits.
  TextOut& Hex(std::uint32_t value, int width) {
    char digits[8];
    int count = 0;
    do {
      digits[7 - count++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0 || count < width);
    return *this << std::string_view(digits + 8 - count, static_cast<std::size_t>(count));
  }

  [[nodiscard]] std::string_view View() const { return {out_.data(), size_}; }

 private:
  std::span<char> out_;
  std::size_t size_ = 0;
  bool full_ = false;
};

}  // namespace tintwell
