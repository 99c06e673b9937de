// The error box's text as GTK gets it: valid UTF-8 in which nothing can
// pass for what it is not. A name may hold characters that break the box's
// lines, reorder the words after them or draw as nothing; each of those is
// shown by its code instead, under the rule the line's quoting follows
// (utf8.h), so that the box and the line show a name alike. Over bytes
// alone, so its tests need no display.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "text_out.h"
#include "utf8.h"

// Where text's bytes 0x80 to 0x9F came from.
enum class C1Origin : unsigned char {
  kUtf8,            // the text was UTF-8 already: a C1 control shows as its two bytes
  kOneByteCharset,  // converted from a character set that holds C1 controls at those bytes, one each
};

// How far one byte of a failure's detail may grow in the box, for the
// box's buffer: a stray byte or a byte of a C1 control becomes \xHH, and a
// one-byte character set's no-break space converts to a character shown as
// \u00a0. The rarer conversions that grow further are cut short.
inline constexpr std::size_t kBoxTextGrowth = 6;

// The box's text, put together in a buffer of the caller's. What does not
// fit is left out from there on, at a whole character or escape, never in
// the middle of one.
class BoxText {
 public:
  explicit BoxText(std::span<char> out) : out_(out), capacity_(out.size()) {}

  // Appends `text`: a byte of no valid UTF-8 character as \xHH; a control
  // character (C0, DEL, C1) as \xHH of its bytes, or of its one byte as
  // `c1` says; a character IsUnseen names as \uHHHH, or \UHHHHHHHH past
  // U+FFFF; everything else as it is.
  void Append(std::string_view text, C1Origin c1 = C1Origin::kUtf8);
  // Appends a byte that stands for no character, as \xHH.
  void AppendByte(unsigned char byte);

  [[nodiscard]] std::string_view View() const { return out_.View(); }
  [[nodiscard]] const char* CString() const { return out_.CString(); }
  // Whether anything was left out for want of room.
  [[nodiscard]] bool Cut() const { return full_ || out_.Cut(); }

 private:
  void Add(std::string_view piece);

  tintwell::TextOut out_;
  std::size_t capacity_;
  bool full_ = false;
};

// Whether `text` is UTF-8 throughout, as DecodeUtf8 reads it.
using tintwell::IsValidUtf8;
