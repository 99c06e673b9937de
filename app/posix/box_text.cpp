#include "box_text.h"

#include <cstdint>

#include "utf8.h"

namespace {

// One escape, put together before it is added, so that it goes in whole.
class Escape {
 public:
  Escape& Byte(unsigned char byte) { return Put("\\x").Hex(byte, 2); }
  Escape& CodePoint(std::uint32_t code) {
    return code <= 0xFFFF ? Put("\\u").Hex(code, 4) : Put("\\U").Hex(code, 8);
  }
  [[nodiscard]] std::string_view View() const { return {text_, size_}; }

 private:
  Escape& Put(std::string_view piece) {
    for (const char c : piece) text_[size_++] = c;
    return *this;
  }
  Escape& Hex(std::uint32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
      text_[size_++] = tintwell::kHexDigits[(value >> shift) & 0xF];
    return *this;
  }

  // The longest: \U0010ffff.
  char text_[10] = {};
  std::size_t size_ = 0;
};

}  // namespace

void BoxText::Append(std::string_view text, C1Origin c1) {
  tintwell::Utf8Character character{};
  for (std::size_t at = 0; at < text.size() && !Cut(); at += character.length) {
    const tintwell::NameCharacter kind = tintwell::ClassifyNameCharacter(text, at, character);
    // Within the text: the character's length is what the text holds of it.
    const std::string_view bytes(text.data() + at, character.length);
    // The quote is special to the line's quoting alone.
    if (kind == tintwell::NameCharacter::kPlain || kind == tintwell::NameCharacter::kQuote) {
      Add(bytes);
      continue;
    }
    const auto first = static_cast<unsigned char>(bytes[0]);
    Escape escape;
    if (kind == tintwell::NameCharacter::kInvalid || character.code < 0x80) {
      escape.Byte(first);
    } else if (character.code < 0xA0) {
      // A C1 control is U+0080 to U+009F: as UTF-8, 0xC2 and the code itself.
      if (c1 == C1Origin::kUtf8) escape.Byte(first);
      escape.Byte(static_cast<unsigned char>(character.code));
    } else {
      escape.CodePoint(character.code);
    }
    Add(escape.View());
  }
}

void BoxText::AppendByte(unsigned char byte) {
  Escape escape;
  Add(escape.Byte(byte).View());
}

void BoxText::Add(std::string_view piece) {
  // The terminator keeps one byte.
  if (full_ || capacity_ == 0 || out_.Size() + piece.size() > capacity_ - 1) {
    full_ = true;
    return;
  }
  out_ << piece;
}
