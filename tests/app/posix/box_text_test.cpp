// What the error box shows of a reason's bytes: controls, stray bytes and
// the characters a reader cannot see escaped, everything else as it is,
// and the box's escapes spelled as the line's quoting spells them.
#include "box_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <tintwell/palette.h>

#include "case_name.h"

namespace {

using support::PrintTo;

struct ShownCase {
  const char* name;
  std::string text;
  std::string shown;
  C1Origin c1 = C1Origin::kUtf8;
};

std::string Shown(std::string_view text, C1Origin c1 = C1Origin::kUtf8) {
  std::string bytes(4096, '\0');
  BoxText box(bytes);
  box.Append(text, c1);
  EXPECT_FALSE(box.Cut());
  return std::string(box.View());
}

class BoxTextShows : public testing::TestWithParam<ShownCase> {};

TEST_P(BoxTextShows, WhatCannotBeSeenAsAnEscape) {
  const ShownCase& c = GetParam();
  EXPECT_EQ(Shown(c.text, c.c1), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Plain, BoxTextShows,
    testing::Values(ShownCase{"Ascii", "The desktop folder /home/a/Desktop does not exist.",
                              "The desktop folder /home/a/Desktop does not exist."},
                    ShownCase{"Quote", "it's", "it's"}, ShownCase{"Empty", "", ""},
                    ShownCase{"Umlaut", "f\xc3\xbcr", "f\xc3\xbcr"},
                    ShownCase{"Japanese", "\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
                    // Letters of a right-to-left script are seen as what they are.
                    ShownCase{"Hebrew", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
                              "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
                    ShownCase{"CombiningAcute", "e\xcc\x81", "e\xcc\x81"},
                    ShownCase{"Emoji", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
                    // Drawn as a box or a code: something shows.
                    ShownCase{"Unassigned", "\xcd\xb8", "\xcd\xb8"},
                    ShownCase{"ConvertedUmlaut", "f\xc3\xbcr", "f\xc3\xbcr", C1Origin::kOneByteCharset}),
    support::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Controls, BoxTextShows,
    testing::Values(ShownCase{"Newline", "two\nlines", "two\\x0alines"}, ShownCase{"Tab", "a\tb", "a\\x09b"},
                    ShownCase{"CarriageReturn", "a\rb", "a\\x0db"},
                    ShownCase{"Escape", "red\x1b[31m", "red\\x1b[31m"},
                    ShownCase{"Delete", "del\x7f", "del\\x7f"},
                    ShownCase{"C1InUtf8", "c1\xc2\x9b", "c1\\xc2\\x9b"},
                    ShownCase{"FirstC1InUtf8", "\xc2\x80", "\\xc2\\x80"},
                    ShownCase{"C1FromOneByte", "c1\xc2\x9b", "c1\\x9b", C1Origin::kOneByteCharset},
                    ShownCase{"LastC1FromOneByte", "\xc2\x9f", "\\x9f", C1Origin::kOneByteCharset}),
    support::CaseName());

INSTANTIATE_TEST_SUITE_P(NoCharacter, BoxTextShows,
                         testing::Values(ShownCase{"StrayByte", "f\xfcr", "f\\xfcr"},
                                         ShownCase{"CutShortAtTheEnd", "ab\xe2\x80", "ab\\xe2\\x80"},
                                         ShownCase{"CutShortByAnother",
                                                   "\xe2\x80"
                                                   "a",
                                                   "\\xe2\\x80a"},
                                         ShownCase{"Overlong", "\xc0\xaf", "\\xc0\\xaf"},
                                         ShownCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                                         ShownCase{"PastTheLastCodePoint", "\xf4\x90\x80\x80",
                                                   "\\xf4\\x90\\x80\\x80"},
                                         ShownCase{"LoneContinuation", "\x80", "\\x80"}),
                         support::CaseName());

INSTANTIATE_TEST_SUITE_P(Unseen, BoxTextShows,
                         testing::Values(
                             // The desktop's name reversed the rest of the reason, and a zero-width
                             // space made it pass for another.
                             ShownCase{"RightToLeftOverride", "/home/a/Desk\xe2\x80\xaetop does not exist.",
                                       "/home/a/Desk\\u202etop does not exist."},
                             ShownCase{"ZeroWidthSpace", "Desk\xe2\x80\x8btop", "Desk\\u200btop"},
                             ShownCase{"ZeroWidthJoiner",
                                       "a\xe2\x80\x8d"
                                       "b",
                                       "a\\u200db"},
                             ShownCase{"SoftHyphen",
                                       "a\xc2\xad"
                                       "b",
                                       "a\\u00adb"},
                             ShownCase{"ByteOrderMark",
                                       "\xef\xbb\xbf"
                                       "a",
                                       "\\ufeffa"},
                             ShownCase{"LeftToRightMark", "a\xe2\x80\x8e", "a\\u200e"},
                             ShownCase{"ArabicLetterMark", "a\xd8\x9c", "a\\u061c"},
                             ShownCase{"RightToLeftIsolate",
                                       "a\xe2\x81\xa7"
                                       "b",
                                       "a\\u2067b"},
                             ShownCase{"PopDirectionalFormatting", "a\xe2\x80\xac", "a\\u202c"},
                             ShownCase{"TagLatinA", "a\xf3\xa0\x81\x81", "a\\U000e0041"},
                             ShownCase{"VariationSelector", "a\xef\xb8\x8f", "a\\ufe0f"},
                             ShownCase{"HangulFiller", "a\xe3\x85\xa4", "a\\u3164"},
                             ShownCase{"LineSeparator",
                                       "a\xe2\x80\xa8"
                                       "b",
                                       "a\\u2028b"},
                             ShownCase{"ParagraphSeparator",
                                       "a\xe2\x80\xa9"
                                       "b",
                                       "a\\u2029b"},
                             ShownCase{"NoBreakSpace",
                                       "a\xc2\xa0"
                                       "b",
                                       "a\\u00a0b"},
                             ShownCase{"EmSpace",
                                       "a\xe2\x80\x83"
                                       "b",
                                       "a\\u2003b"},
                             ShownCase{"IdeographicSpace",
                                       "a\xe3\x80\x80"
                                       "b",
                                       "a\\u3000b"},
                             ShownCase{"PrivateUse", "a\xee\x80\x80", "a\\ue000"},
                             ShownCase{"SupplementaryPrivateUse", "a\xf3\xb0\x80\x80", "a\\U000f0000"},
                             ShownCase{"Noncharacter", "a\xef\xbf\xbe", "a\\ufffe"},
                             ShownCase{"PlaneNoncharacter", "a\xf0\x9f\xbf\xbf", "a\\U0001ffff"},
                             // Converted from the locale's character set, the same rule holds.
                             ShownCase{"ConvertedNoBreakSpace",
                                       "no\xc2\xa0"
                                       "break",
                                       "no\\u00a0break", C1Origin::kOneByteCharset},
                             ShownCase{"ConvertedRightToLeftMark", "a\xe2\x80\x8f", "a\\u200f",
                                       C1Origin::kOneByteCharset}),
                         support::CaseName());

// UTF-8 of code point `code`, which is past U+007F.
std::string Encode(std::uint32_t code) {
  std::string bytes;
  if (code < 0x800) {
    bytes += static_cast<char>(0xC0 | code >> 6);
  } else if (code < 0x10000) {
    bytes += static_cast<char>(0xE0 | code >> 12);
    bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | code >> 18);
    bytes += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
  }
  bytes += static_cast<char>(0x80 | (code & 0x3F));
  return bytes;
}

// The box and the line are one rule: wherever QuoteName escapes a
// character the box escapes it too, spelled alike, and wherever QuoteName
// leaves one as it is, so does the box. Tried at each end of every range
// of characters the rule escapes (each escaped by both), at the
// characters beside them, and at a few visible ones.
TEST(BoxText, EscapesWhatTheLineEscapesSpelledAlike) {
  constexpr std::uint32_t kEscapedEnds[] = {
      0x0080,  0x009F,  0x00A0,  0x00AD,  0x034F,  0x0600,  0x0605,  0x061C,   0x06DD,  0x070F,  0x0890,
      0x0891,  0x08E2,  0x115F,  0x1160,  0x1680,  0x17B4,  0x17B5,  0x180B,   0x180F,  0x2000,  0x200F,
      0x2028,  0x202F,  0x205F,  0x206F,  0x3000,  0x3164,  0xE000,  0xF8FF,   0xFDD0,  0xFDEF,  0xFE00,
      0xFE0F,  0xFEFF,  0xFFA0,  0xFFF0,  0xFFFB,  0xFFFE,  0xFFFF,  0x110BD,  0x110CD, 0x13430, 0x1343F,
      0x1BCA0, 0x1BCA3, 0x1D173, 0x1D17A, 0xE0000, 0xE0FFF, 0xF0000, 0x10FFFF, 0x1FFFE, 0x2FFFF};
  constexpr std::uint32_t kVisible[] = {0x00A1, 0x00E9, 0x05D0, 0x0627, 0x4E00, 0xFB1D, 0x1F600, 0x20000};
  std::array<char, 64> quoted{};
  const auto expectAlike = [&](std::uint32_t code) {
    const std::string character = Encode(code);
    const std::string line(tintwell::QuoteName(character, quoted));
    const std::string box = Shown(character);
    if (line == character) {
      EXPECT_EQ(box, character) << "U+" << std::hex << code << ": the line shows it, the box escapes it";
    } else {
      // The line's $'...' holds the one escape; the box shows it bare.
      EXPECT_EQ("$'" + box + "'", line) << "U+" << std::hex << code;
    }
    return line != character;
  };
  for (const std::uint32_t end : kEscapedEnds) {
    EXPECT_TRUE(expectAlike(end)) << "U+" << std::hex << end << " is shown as it is";
    for (const std::uint32_t beside : {end - 1, end + 1}) {
      if (beside > 0x7F && beside <= 0x10FFFF && (beside < 0xD800 || beside > 0xDFFF)) expectAlike(beside);
    }
  }
  for (const std::uint32_t visible : kVisible)
    EXPECT_FALSE(expectAlike(visible)) << "U+" << std::hex << visible << " is escaped";
}

struct CutCase {
  std::string text;
  std::string shown;
  bool cut;
  std::string then;  // once "z" and the byte 0xfc are appended
};

TEST(BoxText, AddsEachEscapeWholeOrNotAtAll) {
  // Room for 9 bytes and the terminator. Once something was left out nothing
  // more goes in, not even what would fit: no text reads on past a gap.
  for (const CutCase& c : {CutCase{"abcd\xe2\x80\xae"
                                   "e",
                                   "abcd", true, "abcd"},
                           CutCase{"abc\xf3\xa0\x81\x81", "abc", true, "abc"},
                           CutCase{"abcdefgh\xe6\x97\xa5", "abcdefgh", true, "abcdefgh"},
                           CutCase{"abcde\xfc", "abcde\\xfc", false, "abcde\\xfc"},
                           CutCase{"abcd\xfc", "abcd\\xfc", false, "abcd\\xfcz"}}) {
    std::array<char, 10> bytes{};
    BoxText box(bytes);
    box.Append(c.text);
    EXPECT_EQ(box.View(), c.shown);
    EXPECT_EQ(box.Cut(), c.cut) << c.shown;
    box.Append("z");
    box.AppendByte(0xfc);
    EXPECT_EQ(box.View(), c.then);
    EXPECT_TRUE(box.Cut()) << c.shown;
  }
}

TEST(BoxText, AppendsAByteTheConversionStoppedAt) {
  std::array<char, 32> bytes{};
  BoxText box(bytes);
  box.Append("f", C1Origin::kOneByteCharset);
  box.AppendByte(0xfc);
  box.Append("r\xc2\xa0", C1Origin::kOneByteCharset);
  EXPECT_EQ(box.View(), "f\\xfcr\\u00a0");
  EXPECT_FALSE(box.Cut());
}

TEST(BoxText, TellsUtf8FromOtherBytes) {
  for (const std::string_view valid : {"", "ascii", "f\xc3\xbcr", "\xe2\x80\xae", "\xf4\x8f\xbf\xbf"})
    EXPECT_TRUE(IsValidUtf8(valid)) << valid;
  for (const std::string_view invalid :
       {"f\xfcr", "\xe2\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ok\x80", "\xff"})
    EXPECT_FALSE(IsValidUtf8(invalid)) << invalid;
}

}  // namespace
