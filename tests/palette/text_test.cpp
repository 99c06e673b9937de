// The text kit the library's words and the programs' lines are built with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "text_out.h"
#include "utf8.h"

namespace {

using tintwell::TextBuffer;
using tintwell::TextOut;

TEST(TextOut, KeepsWhatFitsStaysTerminatedAndAddsNothingAfterACut) {
  TextBuffer<16> text;
  text << std::string(20, 'a') << "more";
  EXPECT_EQ(text.View(), std::string(15, 'a'));
  EXPECT_EQ(text.CString()[15], '\0');
  EXPECT_TRUE(text.Cut());
  text.Clear();
  EXPECT_TRUE(text.Empty());
  EXPECT_FALSE(text.Cut());
  // A short piece after a cut one would read as if nothing were missing.
  std::vector<char> small(8);
  TextOut cut(small);
  cut << "abcdefghij"
      << "k";
  EXPECT_EQ(cut.View(), "abcdefg");
}

TEST(TextOut, CutsAtAWholeCharacter) {
  TextBuffer<6> text;
  text << "ab\xe2\x82\xac\xe2\x82\xac";  // "ab€€": the second € does not fit
  EXPECT_EQ(text.View(), "ab\xe2\x82\xac");
}

TEST(TextOut, WritesNumbersHexAndCodes) {
  TextBuffer<64> text;
  const std::uint8_t code[4] = {'P', 'A', '"', 0x01};
  text.Number(0) << " ";
  text.Number(18446744073709551615u) << " ";
  text.Hex(0x300, 4) << " ";
  text.Code(code);
  EXPECT_EQ(text.View(), "0 18446744073709551615 0300 \"PA\\x22\\x01\"");
}

TEST(Utf8, DecodesValidCharactersAndRefusesTheRest) {
  struct Case {
    std::string bytes;
    std::size_t length;
    std::uint32_t code;
  };
  const std::vector<Case> cases = {
      {"a", 1, 'a'},
      {"\xc3\xbc", 2, 0xFC},
      {"\xe2\x80\x8b", 3, 0x200B},
      {"\xf0\x9f\x8e\xa8", 4, 0x1F3A8},
      {"\xc0\xaf", 0, 0},          // overlong
      {"\xed\xa0\x80", 0, 0},      // surrogate
      {"\xf4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xe2\x82", 0, 0},          // cut short
      {"\x80", 0, 0},              // a continuation alone
  };
  for (const Case& c : cases) {
    const tintwell::Utf8Character character = tintwell::DecodeUtf8(c.bytes, 0);
    EXPECT_EQ(character.length, c.length) << c.bytes;
    EXPECT_EQ(character.code, c.code) << c.bytes;
  }
}

TEST(Utf8, UnseenCharactersAreTheInvisibleAndTheReordering) {
  for (const std::uint32_t code :
       {0x00A0u, 0x00ADu, 0x061Cu, 0x180Eu,  0x200Bu,  0x200Du,  0x200Eu,  0x2028u,  0x2029u,
        0x202Au, 0x202Eu, 0x2060u, 0x2066u,  0x2069u,  0x3000u,  0xE000u,  0xFDD0u,  0xFE0Fu,
        0xFEFFu, 0xFFF9u, 0xFFFEu, 0x1FFFFu, 0xE0001u, 0xE007Fu, 0xE0100u, 0xF0000u, 0x10FFFDu}) {
    EXPECT_TRUE(tintwell::IsUnseen(code)) << std::hex << code;
  }
  for (const std::uint32_t code :
       {0x20u, 0x61u, 0xE9u, 0x0410u, 0x2014u, 0x20ACu, 0x4E2Du, 0xFFFDu, 0x1F3A8u, 0x30000u, 0xD0000u}) {
    EXPECT_FALSE(tintwell::IsUnseen(code)) << std::hex << code;
  }
}

// A name is plain when every byte is printable ASCII other than the quote.
// The test takes eight bytes at once, the last eight overlapping the word
// before them, so each length and each position of an unplain byte in the
// words and in their overlap is tried, and the copy is checked to be the
// name, byte for byte, and nothing past it.
TEST(Utf8, PlainNamesAreTestedAndCopiedAWordAtATime) {
  const auto plainByte = [](unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '\''; };
  // Each side of every bound: below the blank, DEL and above, the quote and
  // its neighbours, and a byte of UTF-8.
  const unsigned char kBytes[] = {0x00, 0x1F, 0x20, 0x21, 0x26, 0x27, 0x28, 0x7E, 0x7F, 0x80, 0xC3, 0xFF};
  constexpr char kGuard = '#';
  for (std::size_t size = 0; size <= 25; ++size) {
    for (std::size_t at = 0; at < std::max<std::size_t>(size, 1); ++at) {
      for (const unsigned char odd : kBytes) {
        std::string name(size, 'a');
        if (size != 0) name[at] = static_cast<char>(odd);
        const bool plain = size != 0 && plainByte(odd);
        SCOPED_TRACE("size " + std::to_string(size) + ", byte " + std::to_string(odd) + " at " +
                     std::to_string(at));
        EXPECT_EQ(tintwell::IsPlainAsciiName(name), plain);
        std::string copy(size + 8, kGuard);
        char* const end = tintwell::CopyPlainAsciiName(name, copy.data());
        if (!plain) {
          EXPECT_EQ(end, nullptr);
          continue;
        }
        ASSERT_EQ(end, copy.data() + size);
        EXPECT_EQ(copy.substr(0, size), name);
        EXPECT_EQ(copy.substr(size), std::string(8, kGuard));
      }
    }
  }
}

}  // namespace
