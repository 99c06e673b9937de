// What each byte is to a POSIX shell reading a word, as far as the
// user-dirs.dirs reader asks: one table lookup per question.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace shell_chars {

enum CharClass : std::uint8_t {
  kNameStart = 1u << 0,
  kNameChar = 1u << 1,
  kWordEnd = 1u << 2,     // ends an unquoted word
  kBreaksWord = 1u << 3,  // starts a redirection, a pipe, a subshell or a command substitution
  kSpecialParameter = 1u << 4,
  kPlainAfterDollar = 1u << 5,   // a `$` before it stays a dollar sign in every shell
  kPlainUnquoted = 1u << 6,      // taken as it stands outside quotes
  kPlainDoubleQuoted = 1u << 7,  // taken as it stands inside double quotes
};

constexpr bool In(std::string_view set, unsigned c) {
  return set.find(static_cast<char>(c)) != std::string_view::npos;
}

constexpr std::array<std::uint8_t, 256> MakeCharClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (unsigned c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    unsigned bits = 0;
    if (letter || c == '_') bits |= kNameStart;
    if (letter || digit || c == '_') bits |= kNameChar;
    if (In(" \t\n;", c)) bits |= kWordEnd;
    if (In("&|<>()`", c)) bits |= kBreaksWord;
    if (In("0123456789@*#?-$!", c)) bits |= kSpecialParameter;
    if (In(" \t\n;/.,:=+%^", c)) bits |= kPlainAfterDollar;
    // A tilde expands after a colon, so both go the long way.
    if ((bits & (kWordEnd | kBreaksWord)) == 0 && !In("'\"\\$~:", c)) bits |= kPlainUnquoted;
    if (!In("\"\\$`", c)) bits |= kPlainDoubleQuoted;
    classes[c] = static_cast<std::uint8_t>(bits);
  }
  return classes;
}

inline constexpr std::array<std::uint8_t, 256> kCharClasses = MakeCharClasses();

// `c` is a byte, or kEnd (-1), which belongs to no class.
inline bool Is(int c, CharClass what) {
  return c >= 0 && (kCharClasses[static_cast<unsigned>(c)] & what) != 0;
}
inline bool Is(char c, CharClass what) { return (kCharClasses[static_cast<unsigned char>(c)] & what) != 0; }

}  // namespace shell_chars
