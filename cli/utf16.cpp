/*
 * Encodes UTF-16 as UTF-8 straight into the caller's buffer, so the returned view holds only while
 * that buffer stays unchanged, and no terminator follows it.
 */
#include "utf16.h"

#include <cstdint>

namespace cli {

std::string_view Utf8FromUtf16(std::u16string_view text, std::span<char> out) {
  std::size_t size = 0;
  const auto put = [&](std::uint32_t byte) { out[size++] = static_cast<char>(byte); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    const bool high = code >= 0xD800 && code <= 0xDBFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    }
    const std::size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    // `put` checks no bounds and relies on this test; `size` never passes `out.size()`, so the
    // subtraction cannot wrap. With 2 bytes left, a 3-byte character ends the loop with none of it
    // written.
    if (out.size() - size < length) break;
    if (length == 1) {
      put(code);
    } else if (length == 2) {
      put(0xC0 | code >> 6);
      put(0x80 | (code & 0x3F));
    } else if (length == 3) {
      put(0xE0 | code >> 12);
      put(0x80 | (code >> 6 & 0x3F));
      put(0x80 | (code & 0x3F));
    } else {
      // 0x1F600 becomes F0 9F 98 80.
      put(0xF0 | code >> 18);
      put(0x80 | (code >> 12 & 0x3F));
      put(0x80 | (code >> 6 & 0x3F));
      put(0x80 | (code & 0x3F));
    }
  }
  return {out.data(), size};
}

}  // namespace cli
