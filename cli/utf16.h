// Names in UTF-16, as Windows gives them, spelt in UTF-8 for the output and
// the arguments of the console programs. Portable, so that its tests run on
// every platform.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace cli {

// The most UTF-8 bytes `units` UTF-16 units can take: 3 for a unit of the
// basic plane or a lone surrogate, 4 for a pair.
constexpr std::size_t Utf8Room(std::size_t units) { return 3 * units; }

// `text` in UTF-8, written into `out` and returned as a view of it. A
// surrogate without its partner, which no UTF-8 can hold, is written as the
// three bytes its code point would take (as WTF-8 does): bytes of no valid
// character, which QuoteName then shows escaped, so two names never come
// out alike and none loses a character. With less room than
// Utf8Room(text.size()), it stops at the last character that fits.
std::string_view Utf8FromUtf16(std::u16string_view text, std::span<char> out);

}  // namespace cli
