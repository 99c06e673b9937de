// What the text formats share: names checked as UTF-8 and as one line, and
// the digits their writers copy rather than compute.
#include <array>
#include <cstring>

#include "format_rows.h"
#include "utf8.h"

namespace tintwell {
namespace {

// Puts the slow parts of text handling into tables of 256 entries, so a lookup by byte value needs
// no range check. The makers are constexpr and take no input, so the tables are constants. Below
// them, one function turns a bad name into a refusal carrying its line, and the other returns a
// phrase saying why a text cannot be written, or an empty view when it can. Both share the length
// bound and the UTF-8 test.
constexpr std::array<DecimalByte, 256> MakeDecimalBytes() {
  std::array<DecimalByte, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    DecimalByte& entry = table[value];
    const auto digit = [](unsigned d) { return static_cast<char>('0' + d); };
    if (value >= 100) {
      // Digits are left-aligned beside their count: 42 gives '4', '2', ' ' and 2.
      entry = {{digit(value / 100), digit(value / 10 % 10), digit(value % 10)}, 3};
    } else if (value >= 10) {
      entry = {{digit(value / 10), digit(value % 10), ' '}, 2};
    } else {
      entry = {{digit(value), ' ', ' '}, 1};
    }
  }
  return table;
}

constexpr std::array<std::array<char, 3>, 256> MakePaddedDecimalBytes() {
  std::array<std::array<char, 3>, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    const auto digit = [](unsigned d) { return static_cast<char>('0' + d); };
    // Right-aligned to three places. The tens test looks at the whole value, so 105 keeps its
    // inner zero while 7 gets two spaces.
    table[value] = {value >= 100 ? digit(value / 100) : ' ', value >= 10 ? digit(value / 10 % 10) : ' ',
                    digit(value % 10)};
  }
  return table;
}

constexpr std::array<std::int8_t, 256> MakeHexValues() {
  std::array<std::int8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    // -1 marks a character that is no hex digit, hence the signed entries; 'f' and 'F' both give
    // 15.
    int value = -1;
    if (c >= '0' && c <= '9') value = static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') value = static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') value = static_cast<int>(c - 'A' + 10);
    table[c] = static_cast<std::int8_t>(value);
  }
  return table;
}

}  // namespace

const std::array<std::int8_t, 256> kHexValues = MakeHexValues();
const std::array<DecimalByte, 256> kDecimalBytes = MakeDecimalBytes();
const std::array<std::array<char, 3>, 256> kPaddedDecimalBytes = MakePaddedDecimalBytes();
const char kLowerHex[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
const char kUpperHex[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

FormatRefusal RefuseName(std::string_view text, std::uint64_t line, std::string_view what) noexcept {
  // Checked first, so the UTF-8 scan is bounded; a name of exactly kLongestName bytes passes.
  if (text.size() > kLongestName)
    return Refuse(FormatReason::kNameTooLong, line, kLongestName, text.size(), what);
  if (!IsValidUtf8(text)) return Refuse(FormatReason::kNotUtf8Name, line, 0, 0, what);
  return {};
}

std::string_view UnwritableText(std::string_view text, bool trimmed) noexcept {
  if (text.size() > kLongestName) return "is longer than the longest name a text palette holds";
  for (const char c : text) {
    if (c == '\n' || c == '\r') return "holds a line end";
    if (c == '\0') return "holds a NUL byte";
  }
  if (!IsValidUtf8(text)) return "is not valid UTF-8";
  // The empty test must precede front() and back(), which need a character.
  if (trimmed && !text.empty() && (IsBlank(text.front()) || IsBlank(text.back())))
    return "begins or ends with a space or a tab, which a reader trims";
  return {};
}

}  // namespace tintwell
