// Names in UTF-16, as Windows gives them, spelt in UTF-8 for the checker's
// output. Portable, so that its tests run on every platform.
#pragma once

#include <string>
#include <string_view>

namespace checker {

// `text` in UTF-8. A surrogate without its partner, which no UTF-8 can
// hold, is written as the three bytes its code point would take (as WTF-8
// does): bytes of no valid character, which QuoteName then shows escaped,
// so two names never come out alike and none loses a character.
std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace checker
