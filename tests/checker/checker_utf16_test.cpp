// Windows' UTF-16 names as tintwell-check writes them: UTF-8, and a lone
// surrogate as bytes QuoteName shows escaped, never as a stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tintwell/palette.h>
#include "case_name.h"
#include "utf16.h"

namespace {

using support::PrintTo;

struct Utf16Case {
  const char* name;
  std::u16string given;
  std::string utf8;
  std::string shown;  // as QuoteName writes it
};

class NameFromUtf16 : public testing::TestWithParam<Utf16Case> {};

// The UTF-8 of `text`, in exactly the room the checker gives it.
std::string Utf8Of(std::u16string_view text) {
  std::vector<char> out(cli::Utf8Room(text.size()));
  return std::string(cli::Utf8FromUtf16(text, out));
}

std::string Shown(const std::string& name) {
  std::vector<char> out(tintwell::QuotedNameRoom(name.size()));
  return std::string(tintwell::QuoteName(name, out));
}

TEST_P(NameFromUtf16, IsItsUtf8) {
  const std::string utf8 = Utf8Of(GetParam().given);
  EXPECT_EQ(utf8, GetParam().utf8);
  EXPECT_EQ(Shown(utf8), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    CheckerNames, NameFromUtf16,
    testing::Values(
        Utf16Case{"Ascii", u"good.pal", "good.pal", "good.pal"},
        // The names an ANSI code page turned into others.
        Utf16Case{"LWithStroke", u"\u0142.pal", "\xc5\x82.pal", "\xc5\x82.pal"},
        Utf16Case{"Cyrillic", u"\u044b.pal", "\xd1\x8b.pal", "\xd1\x8b.pal"},
        Utf16Case{"FullWidthDashes", u"\uff0d\uff0dlist", "\xef\xbc\x8d\xef\xbc\x8dlist",
                  "\xef\xbc\x8d\xef\xbc\x8dlist"},
        Utf16Case{"FullWidthBackslash", u"a\uff3cb.pal",
                  "a\xef\xbc\xbc"
                  "b.pal",
                  "a\xef\xbc\xbc"
                  "b.pal"},
        Utf16Case{"SurrogatePair", u"\U0001F3A8.pal", "\xf0\x9f\x8e\xa8.pal", "\xf0\x9f\x8e\xa8.pal"},
        Utf16Case{"LoneHighSurrogate", std::u16string{u'a', char16_t{0xD800}, u'b'},
                  "a\xed\xa0\x80"
                  "b",
                  "'a'$'\\xed\\xa0\\x80''b'"},
        Utf16Case{"LoneLowSurrogate", std::u16string{char16_t{0xDC00}}, "\xed\xb0\x80", "$'\\xed\\xb0\\x80'"},
        Utf16Case{"PairInTheWrongOrder", std::u16string{char16_t{0xDC00}, char16_t{0xD800}},
                  "\xed\xb0\x80\xed\xa0\x80", "$'\\xed\\xb0\\x80\\xed\\xa0\\x80'"},
        Utf16Case{"HighSurrogateAtTheEnd", std::u16string{u'x', char16_t{0xDBFF}}, "x\xed\xaf\xbf",
                  "'x'$'\\xed\\xaf\\xbf'"}),
    support::CaseName());

// A lone surrogate is not the replacement character, nor dropped.
TEST(CheckerNamesFromUtf16, KeepTwoNamesApart) {
  const std::string lone = Utf8Of(std::u16string{u'a', char16_t{0xD800}});
  const std::string replaced = Utf8Of(u"a\uFFFD");
  const std::string dropped = Utf8Of(u"a");
  EXPECT_NE(Shown(lone), Shown(replaced));
  EXPECT_NE(Shown(lone), Shown(dropped));
}

}  // namespace

// With too little room it stops at a whole character, never past the room.
TEST(CheckerNamesFromUtf16, StopAtAWholeCharacter) {
  std::vector<char> out(5, '#');
  EXPECT_EQ(cli::Utf8FromUtf16(u"ab\U0001F3A8", out), "ab");
  EXPECT_EQ(std::string(out.begin() + 2, out.end()), "###");
  std::vector<char> room(6);
  EXPECT_EQ(cli::Utf8FromUtf16(u"ab\U0001F3A8", room), "ab\xf0\x9f\x8e\xa8");
}
