// The palette formats over bytes in memory: every row's reader on files
// it must take and files it must refuse, its writer on palettes it must
// write the same way back, the losses between them, the room a read needs,
// and which row recognises which file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <tintwell/palette_formats.h>

#include "case_name.h"
#include "palette_in_memory.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace tintwell {
// Where gtest looks for it, beside the type.
void PrintTo(const LossEntry& entry, std::ostream* out) {
  *out << PaletteLossName(entry.loss) << " " << entry.count << "/" << entry.limit;
}
}  // namespace tintwell

namespace {

using support::PrintTo;
using namespace std::string_literals;

using Bytes = std::vector<std::uint8_t>;

// The bytes come from the string's own length, so a NUL inside the text survives only if the
// literal carries the s suffix. A plain literal is cut at its first NUL while it is turned into a
// std::string.
Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Throws where the lookup gives null, so a misspelt row name fails the one test that used it
// instead of leading to a null dereference. The lookup also takes file extensions, so "gpl" would
// find a row here too.
const FormatRow& Row(std::string_view name) {
  const FormatRow* row = FindFormatByName(name);
  if (row == nullptr) throw std::runtime_error("no row " + std::string(name));
  return *row;
}

// A palette as plain values, to build one from and to compare one with.
struct Contents {
  // The three lists below are either empty or exactly as long as this one, since Built and PrintTo
  // index them by colour number.
  std::vector<Rgb> colours;
  std::vector<std::uint8_t> alphas;  // empty: all opaque
  std::vector<std::uint8_t> flags;   // empty: all 0
  std::vector<std::string> names;    // empty: none
  std::string title;
  // 0 stands for no column count.
  std::uint16_t columns = 0;

  // Compares list by list, so alphas of {255, 255} differ from no alphas at all though they mean
  // the same. An expected value has to be in the form that Normal gives before it is compared with
  // a read.
  friend bool operator==(const Contents&, const Contents&) = default;
};

// gtest finds this by argument-dependent lookup when an EXPECT_EQ on two Contents fails. Without
// it the failure would show raw object bytes.
void PrintTo(const Contents& contents, std::ostream* out) {
  *out << contents.colours.size() << " colours";
  // Stops at eight colours, because some cases hold 65535 and a failure would otherwise bury the
  // log. The total is printed first, so a difference in length still shows.
  for (std::size_t i = 0; i < std::min<std::size_t>(contents.colours.size(), 8); ++i) {
    const Rgb& c = contents.colours[i];
    *out << " (" << int{c.red} << "," << int{c.green} << "," << int{c.blue};
    if (!contents.alphas.empty()) *out << " a" << int{contents.alphas[i]};
    if (!contents.flags.empty()) *out << " f" << int{contents.flags[i]};
    if (!contents.names.empty()) *out << " '" << contents.names[i] << "'";
    *out << ")";
  }
  *out << " title '" << contents.title << "' columns " << contents.columns;
}

// Copies everything out of the palette's memory, so the result may outlive the buffer that the
// palette points into. ReadAs relies on this, as its buffer dies when it returns.
Contents ContentsOf(const Palette& palette) {
  Contents contents;
  contents.colours.assign(palette.Colours().begin(), palette.Colours().end());
  contents.alphas.assign(palette.Alphas().begin(), palette.Alphas().end());
  contents.flags.assign(palette.Flags().begin(), palette.Flags().end());
  // Names() gives one empty string per colour even for a palette without names, so without this
  // test a nameless palette would come out with a list of blanks and compare unequal to one with
  // no names.
  if (palette.HasNames()) {
    for (const std::string_view name : palette.Names()) contents.names.emplace_back(name);
  }
  contents.title = palette.Title();
  contents.columns = palette.Columns();
  return contents;
}

// A palette built from a contents, in memory of its own.
class Built {
 public:
  // Sizes the memory first, then feeds the builder one colour at a time and keeps the finished
  // palette. The palette is a view into memory_, which must not be resized or replaced after this.
  explicit Built(const Contents& contents) {
    // The sum of the names' own bytes only. PaletteBuilderRoom is given the parts as well and has
    // to add what storing the names costs on top.
    std::size_t nameBytes = 0;
    for (const std::string& name : contents.names) nameBytes += name.size();
    // A part is asked for only when its list has entries. The builder refuses a value for a part
    // that it was not told about, as the FailsPastItsColoursItsPartsOrItsMemory test shows.
    const PaletteParts parts{.alphas = !contents.alphas.empty(),
                             .flags = !contents.flags.empty(),
                             .names = !contents.names.empty()};
    memory_.resize(PaletteBuilderRoom(static_cast<std::uint32_t>(contents.colours.size()), parts, nameBytes,
                                      contents.title.size()));
    PaletteBuilder builder(memory_, static_cast<std::uint32_t>(contents.colours.size()), parts);
    for (std::size_t i = 0; i < contents.colours.size(); ++i) {
      // A missing list is replaced by the values that say nothing: opaque, flag 0 and no name.
      // These are accepted even when the matching part was not asked for.
      const bool added = builder.Add(contents.colours[i], contents.alphas.empty() ? 255 : contents.alphas[i],
                                     contents.flags.empty() ? 0 : contents.flags[i],
                                     contents.names.empty() ? "" : contents.names[i]);
      // Throws rather than using ASSERT, which needs a function returning void and cannot be used
      // in a constructor.
      if (!added) throw std::runtime_error("the builder refused a colour");
    }
    if (!builder.SetTitle(contents.title)) throw std::runtime_error("the builder refused the title");
    builder.SetColumns(contents.columns);
    palette_ = builder.Finish();
  }
  // A copy would have its own memory_ but a palette_ still pointing into the original's, and would
  // dangle once the original was gone.
  Built(const Built&) = delete;
  Built& operator=(const Built&) = delete;
  [[nodiscard]] const Palette& Value() const { return palette_; }

 private:
  Bytes memory_;
  Palette palette_;
};

// A contents with what a builder leaves out left out: all-opaque alphas, zero
// flags, names all empty.
Contents Normal(Contents contents) {
  // all_of is true for an empty list, so a part that is already absent takes the same path and
  // stays absent.
  if (std::all_of(contents.alphas.begin(), contents.alphas.end(), [](auto a) { return a == 255; }))
    contents.alphas.clear();
  if (std::all_of(contents.flags.begin(), contents.flags.end(), [](auto f) { return f == 0; }))
    contents.flags.clear();
  if (std::all_of(contents.names.begin(), contents.names.end(), [](auto& n) { return n.empty(); }))
    contents.names.clear();
  return contents;
}

// What a read said, with the palette as values.
struct Decoded {
  // Empty when the reader refused the file. In that case the refusal below says why.
  std::optional<Contents> contents;
  FormatRefusal refusal;
};

// Reads `file` as `row` from a copy of exactly its size into exactly
// PaletteRoom of its size, and checks that the palette lies in that memory.
Decoded ReadAs(const FormatRow& row, const Bytes& file) {
  // A vector of exactly the file's size, so a reader that runs past the end leaves the allocation,
  // where a memory checker can catch it, instead of landing in spare capacity.
  const Bytes input = file;
  // Exactly the room the library promises is enough. A file that needs more would be refused with
  // kNoRoom, and the good and dense files would fail because of it.
  Bytes memory(PaletteRoom(input.size()));
  const PaletteRead read = row.read(input, memory);
  Decoded decoded;
  decoded.refusal = read.refusal;
  if (!read) return decoded;
  // A part of size 0 passes without a look at its pointer, which may be null or point anywhere
  // when the part is absent.
  const auto inside = [&](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return size == 0 || (bytes >= memory.data() && bytes + size <= memory.data() + memory.size());
  };
  // Size() counts colours and the check is in bytes, hence the factor of 3 for red, green and
  // blue.
  EXPECT_TRUE(inside(read.palette.Colours().data(), 3 * read.palette.Colours().size()));
  EXPECT_TRUE(inside(read.palette.Alphas().data(), read.palette.Alphas().size()));
  EXPECT_TRUE(inside(read.palette.Flags().data(), read.palette.Flags().size()));
  EXPECT_TRUE(inside(read.palette.Title().data(), read.palette.Title().size()));
  // Has to happen before the return, while `memory` still backs the palette's views.
  decoded.contents = ContentsOf(read.palette);
  return decoded;
}

// Asks for the size, allocates exactly that and writes, which is the two-step use the writers are
// made for. It also checks that both steps agree on the size, so a test that calls this gets that
// check for nothing.
Bytes Encode(const FormatRow& row, const Palette& palette, const WriteOptions& options = {}) {
  const PaletteWrite size = row.encodedSize(palette, options);
  // Throws because there are no bytes to return. Tests that expect a refusal call encodedSize or
  // write on the row themselves.
  if (!size) throw std::runtime_error("the writer refused: "s + FormatRefusalName(size.refusal));
  Bytes out(size.size);
  const PaletteWrite written = row.write(palette, options, out);
  EXPECT_TRUE(written);
  EXPECT_EQ(written.size, size.size);
  return out;
}

// The description is built in the local buffer, so it is copied into a string before that buffer
// goes out of scope.
std::string Words(const FormatRefusal& refusal) {
  char text[512];
  return std::string(DescribeFormatRefusal(refusal, text));
}

// Red and green are the low and high byte of the index, which keeps the first 65536 colours
// distinct, so a swapped or lost entry shows. Colour 300 is (44, 1, 55): 300 - 256 = 44, the high
// byte is 1, and 300 * 7 + 3 = 2103, which leaves 55 modulo 256.
std::vector<Rgb> Ramp(std::size_t count) {
  std::vector<Rgb> colours;
  for (std::size_t i = 0; i < count; ++i) {
    colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                       static_cast<std::uint8_t>(i * 7 + 3)});
  }
  return colours;
}

// A RIFF palette file laid out by hand: header, record, and what follows.
Bytes RiffFile(const std::vector<std::array<std::uint8_t, 4>>& entries, const Bytes& surplus = {},
               const Bytes& trailer = {}) {
  // RIFF stores its sizes with the low byte first, so the bytes are pushed by shifts and do not
  // depend on the byte order of the machine that runs the test.
  const auto put32 = [](Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // The data chunk holds the version and count, 4 bytes, then 4 bytes per entry. Two entries give
  // 4 + 8 = 12. Surplus bytes are inside the chunk and are counted here, while a trailer lies
  // after it and is not.
  const auto dataSize = static_cast<std::uint32_t>(4 + 4 * entries.size() + surplus.size());
  Bytes file = ToBytes("RIFF");
  // The outer size covers what follows its own field: the form name, the data chunk's name and its
  // size field, 12 bytes in all, then the chunk and the trailer. With two entries that is 12 + 12
  // = 24, in a file of 32 bytes.
  put32(file, dataSize + 12 + static_cast<std::uint32_t>(trailer.size()));
  for (const char c : std::string("PAL data")) file.push_back(static_cast<std::uint8_t>(c));
  put32(file, dataSize);
  // The version 0x0300, low byte first.
  file.push_back(0x00);
  file.push_back(0x03);
  file.push_back(static_cast<std::uint8_t>(entries.size()));
  file.push_back(static_cast<std::uint8_t>(entries.size() >> 8));
  for (const auto& entry : entries) file.insert(file.end(), entry.begin(), entry.end());
  file.insert(file.end(), surplus.begin(), surplus.end());
  file.insert(file.end(), trailer.begin(), trailer.end());
  return file;
}

// Lays out the fixed table of 256 colours at 3 bytes each, with unused slots left zero. `colours`
// may hold at most 256, as the table does not grow. `tail` is the colour count and the transparent
// index, in that order.
Bytes ActFile(const std::vector<Rgb>& colours, std::optional<std::pair<std::uint16_t, std::uint16_t>> tail) {
  Bytes file(768, 0);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    file[3 * i] = colours[i].red;
    file[3 * i + 1] = colours[i].green;
    file[3 * i + 2] = colours[i].blue;
  }
  if (tail) {
    // Both numbers of the tail are stored high byte first, the opposite of the RIFF file above. A
    // count of 256 becomes the bytes 1, 0.
    file.push_back(static_cast<std::uint8_t>(tail->first >> 8));
    file.push_back(static_cast<std::uint8_t>(tail->first));
    file.push_back(static_cast<std::uint8_t>(tail->second >> 8));
    file.push_back(static_cast<std::uint8_t>(tail->second));
  }
  return file;
}

// Reserves the full length up front, as one case repeats a 7-byte line ten million times and would
// otherwise copy its 70 MB over and over while growing.
std::string Repeat(const std::string& line, std::size_t times) {
  std::string text;
  text.reserve(line.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += line;
  return text;
}

// ------------------------------------------------------------ good files

struct Good {
  const char* name;
  // A name from the format table, looked up by Row in the tests.
  const char* format;
  Bytes file;
  // Must leave out parts that say nothing, because the comparison is exact. That is why
  // JascAlphaColumnAllOpaque expects no alphas although its file has a column of them.
  Contents expected;
};

std::vector<Good> GoodFiles() {
  // Shared by most of the cases, so that the same two colours are seen through the different
  // formats. The values take in both ends of the range, and 128, which is 80 in hex.
  const std::vector<Rgb> two = {{255, 0, 0}, {0, 128, 255}};
  std::vector<Good> cases = {
      {"JascCrLf",
       "jasc-pal",
       ToBytes("JASC-PAL\r\n0100\r\n2\r\n255 0 0\r\n0 128 255\r\n"),
       {.colours = two}},
      {"JascLf", "jasc-pal", ToBytes("JASC-PAL\n0100\n2\n255 0 0\n0 128 255\n"), {.colours = two}},
      {"JascNoFinalLineEnd",
       "jasc-pal",
       ToBytes("JASC-PAL\r\n0100\r\n2\r\n255 0 0\r\n0 128 255"),
       {.colours = two}},
      {"JascNoColours", "jasc-pal", ToBytes("JASC-PAL\r\n0100\r\n0\r\n"), {}},
      {"JascLeadingZeros",
       "jasc-pal",
       ToBytes("JASC-PAL\n0100\n1\n007 010 255\n"),
       {.colours = {{7, 10, 255}}}},
      {"JascAlphaColumn",
       "jasc-pal",
       ToBytes("JASC-PAL\n0100\n2\n255 0 0 255\n0 128 255 0\n"),
       {.colours = two, .alphas = {255, 0}}},
      {"JascAlphaColumnAllOpaque",
       "jasc-pal",
       ToBytes("JASC-PAL\n0100\n2\n255 0 0 255\n0 128 255 255\n"),
       {.colours = two}},
      {"GimpAsGimpWrites",
       "gimp-palette",
       ToBytes("GIMP Palette\nName: Sunset\nColumns: 4\n#\n255   0   0\tRed\n  0 128 255\tSky blue\n"),
       {.colours = two, .names = {"Red", "Sky blue"}, .title = "Sunset", .columns = 4}},
      {"GimpCrLf",
       "gimp-palette",
       ToBytes("GIMP Palette\r\nName: Sunset\r\n#\r\n255 0 0 Red\r\n0 128 255\r\n"),
       {.colours = two, .names = {"Red", ""}, .title = "Sunset"}},
      {"GimpNoNameLine", "gimp-palette", ToBytes("GIMP Palette\n255 0 0\n0 128 255\n"), {.colours = two}},
      {"GimpHeaderAlone", "gimp-palette", ToBytes("GIMP Palette"), {}},
      {"GimpNoFinalLineEnd",
       "gimp-palette",
       ToBytes("GIMP Palette\n255 0 0\n0 128 255 Sky"),
       {.colours = two, .names = {"", "Sky"}}},
      {"GimpCommentsAndBlankLines",
       "gimp-palette",
       ToBytes("GIMP Palette\n# made by hand\n\n \t\n255 0 0\n# between\n\n0\t128\t255   sky  and  sea \t\n"),
       {.colours = two, .names = {"", "sky  and  sea"}}},
      {"GimpColumnsBeforeName",
       "gimp-palette",
       ToBytes("GIMP Palette\nColumns: 16\nName:   Trimmed  \n255 0 0\n"),
       {.colours = {{255, 0, 0}}, .title = "Trimmed", .columns = 16}},
      {"GimpUtf8Names",
       "gimp-palette",
       ToBytes("GIMP Palette\nName: Fr\xc3\xbchling\n1 2 3 Gr\xc3\xbcn\n"),
       {.colours = {{1, 2, 3}}, .names = {"Gr\xc3\xbcn"}, .title = "Fr\xc3\xbchling"}},
      {"LospecLf", "lospec-hex", ToBytes("ff0000\n0080ff\n"), {.colours = two}},
      {"LospecCrLf", "lospec-hex", ToBytes("ff0000\r\n0080ff\r\n"), {.colours = two}},
      {"LospecEitherCase", "lospec-hex", ToBytes("FF0000\n0080Ff\n"), {.colours = two}},
      {"LospecNoFinalLineEnd", "lospec-hex", ToBytes("ff0000\n0080ff"), {.colours = two}},
      {"LospecEmpty", "lospec-hex", {}, {}},
      {"PaintNetAsLospecWrites",
       "paint-net",
       ToBytes(";paint.net Palette File\r\n;Palette Name: Dawn\r\n;Colors: 2\r\nFFFF0000\r\n800080FF\r\n"),
       {.colours = two, .alphas = {255, 128}, .title = "Dawn"}},
      {"PaintNetLfLowerCase", "paint-net", ToBytes("; a comment\nffff0000\nff0080ff\n"), {.colours = two}},
      {"PaintNetCommentsBetween", "paint-net", ToBytes("FFFF0000\n;\n; more\nFF0080FF"), {.colours = two}},
      {"PaintNetCommentsAlone", "paint-net", ToBytes(";paint.net Palette File\n"), {}},
      // Recognised by its ';' though the head ends inside the comment.
      {"PaintNetLongFirstComment",
       "paint-net",
       ToBytes(";" + std::string(100, '-') + "\r\nFFFF0000\r\n800080FF"),
       {.colours = two, .alphas = {255, 128}}},
      {"ActColoursAlone", "adobe-act", ActFile(Ramp(256), std::nullopt), {.colours = Ramp(256)}},
      {"ActCounted", "adobe-act", ActFile(two, {{2, 0xFFFF}}), {.colours = two}},
      {"ActTransparentIndex",
       "adobe-act",
       ActFile(Ramp(4), {{4, 2}}),
       {.colours = Ramp(4), .alphas = {255, 255, 0, 255}}},
      {"ActCounted256", "adobe-act", ActFile(Ramp(256), {{256, 0xFFFF}}), {.colours = Ramp(256)}},
      {"RiffCanonical", "riff-palette", RiffFile({{255, 0, 0, 0}, {0, 128, 255, 0}}), {.colours = two}},
      {"RiffFlags",
       "riff-palette",
       RiffFile({{255, 0, 0, 1}, {0, 128, 255, 0}}),
       {.colours = two, .flags = {1, 0}}},
      {"RiffSurplusAndTrailingData",
       "riff-palette",
       RiffFile({{255, 0, 0, 0}, {0, 128, 255, 0}}, {0xEE, 0xEE}, ToBytes("JUNK\4\0\0\0abcd"s)),
       {.colours = two}},
      {"RiffNoEntries", "riff-palette", RiffFile({}), {}},
  };
  // As long as a name may be, and the most colours a text format holds.
  const std::string longName(kLongestName, 'n');
  // Exactly kLongestName bytes, the last length accepted. GimpNameTooLong among the bad files is
  // one byte longer.
  cases.push_back({"GimpLongestName",
                   "gimp-palette",
                   ToBytes("GIMP Palette\n255   0   0\t" + longName + "\n"),
                   {.colours = {{255, 0, 0}}, .names = {longName}}});
  // 65535 lines, the last count accepted. The bad files cover the step to 65536.
  cases.push_back({"LospecMostColours",
                   "lospec-hex",
                   ToBytes(Repeat("0102ff\n", 65535)),
                   {.colours = std::vector<Rgb>(65535, Rgb{1, 2, 255})}});
  return cases;
}

class GoodFile : public testing::TestWithParam<Good> {};

TEST_P(GoodFile, GivesItsColours) {
  const Decoded decoded = ReadAs(Row(GetParam().format), GetParam().file);
  ASSERT_TRUE(decoded.contents) << FormatRefusalName(decoded.refusal) << ": " << Words(decoded.refusal);
  EXPECT_EQ(*decoded.contents, GetParam().expected);
}

// Works out by hand how many bytes the palette takes, then shows that a buffer of that size is
// enough and one byte less is refused with both numbers. A change to how palettes are laid out in
// memory has to be made in this sum as well.
TEST_P(GoodFile, NeedsNoMoreRoomThanItsValueTakes) {
  const FormatRow& row = Row(GetParam().format);
  const Bytes& file = GetParam().file;
  Bytes memory(PaletteRoom(file.size()));
  const PaletteRead read = row.read(file, memory);
  ASSERT_TRUE(read);
  const Contents& contents = GetParam().expected;
  std::size_t need =
      3 * contents.colours.size() + contents.alphas.size() + contents.flags.size() + contents.title.size();
  // A stored name is preceded by its length, in one byte below 128 and two from there on.
  // GimpAsGimpWrites needs 6 bytes of colours, 6 for "Sunset", and 3 + 1 and 8 + 1 for its names,
  // 25 in all.
  for (const std::string& name : contents.names) need += name.size() + (name.size() < 128 ? 1 : 2);
  Bytes exact(need);
  EXPECT_TRUE(row.read(file, exact));
  // An empty palette takes no bytes, so there is no shorter buffer to try, and need - 1 would wrap
  // around to a huge size.
  if (need == 0) return;
  Bytes short_(need - 1);
  const PaletteRead refused = row.read(file, short_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.refusal.reason, FormatReason::kNoRoom);
  EXPECT_EQ(refused.refusal.expected, need);
  EXPECT_EQ(refused.refusal.found, need - 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, GoodFile, testing::ValuesIn(GoodFiles()), support::CaseName());

// Recognition of every good file but the empty one, which is a hex
// palette of no colours and could as well be anything.
std::vector<Good> RecognisableFiles() {
  std::vector<Good> files = GoodFiles();
  // Only LospecEmpty goes. It stays among the good files because the hex reader does accept an
  // empty input.
  std::erase_if(files, [](const Good& good) { return good.file.empty(); });
  return files;
}

class RecognisableFile : public testing::TestWithParam<Good> {};

TEST_P(RecognisableFile, IsRecognisedByItsContentAlone) {
  const Bytes& file = GetParam().file;
  // Cut to what a caller is meant to pass. A file shorter than the head is given whole.
  const std::span<const std::uint8_t> head(file.data(), std::min(file.size(), kFormatHeadSize));
  const FormatRow* row = RecognisePaletteFormat(head, file.size());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->name, GetParam().format);
  // No other row's recogniser takes it, but .act's, which has only a size to go by.
  for (const FormatRow& other : PaletteFormats()) {
    // The .act recogniser is left out because a file of another format may happen to have the size
    // of an .act file. The table's order settles that case, not the recogniser.
    if (other.name == GetParam().format || other.name == "adobe-act") continue;
    EXPECT_FALSE(other.recognise(head, file.size())) << other.name;
  }
}

// Read as a stream, of no known size, a text file is told by its head all
// the same; an .act file, told by its size, and "GIMP Palette" alone,
// which may be the start of anything, are not.
TEST_P(RecognisableFile, IsRecognisedOfNoKnownSizeUnlessItsSizeTellsIt) {
  const Bytes& file = GetParam().file;
  const std::span<const std::uint8_t> head(file.data(), std::min(file.size(), kFormatHeadSize));
  const FormatRow* row = RecognisePaletteFormat(head, kUnknownFileSize);
  // The two kinds of file whose recognition rests on the size. With the size known, "GIMP Palette"
  // is seen to end after its header. Without it, the next byte could turn it into "GIMP Palettes",
  // which is no palette file.
  const bool bySize = std::string_view(GetParam().format) == "adobe-act" || file == ToBytes("GIMP Palette");
  if (bySize) {
    EXPECT_EQ(row, nullptr);
    return;
  }
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->name, GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(Formats, RecognisableFile, testing::ValuesIn(RecognisableFiles()),
                         support::CaseName());

// ------------------------------------------------------------- bad files

struct Bad {
  const char* name;
  const char* format;
  Bytes file;
  FormatReason reason;
  // Counted from 1, and 0 for .act files, which have no lines.
  std::uint64_t line = 0;
  // What the file should have had, or the limit that it passed. Both this and `found` stay 0 for a
  // reason that carries no numbers, and the test checks those zeros too.
  std::uint64_t expected = 0;
  std::uint64_t found = 0;
};

std::vector<Bad> BadFiles() {
  using enum FormatReason;
  const std::string jasc = "JASC-PAL\n0100\n";
  // The limits are met from just outside. GimpLineJustTooLong has 6 bytes of numbers and blanks
  // plus kLongestLine - 5 letters, one byte over. ActTransparentPastTheCount names index 4 of 4
  // colours, where 3 is the last. LospecTenMillionColours expects 65536 and not ten million, so
  // the reader has to give up at the first line too many.
  std::vector<Bad> cases = {
      {"JascEmpty", "jasc-pal", {}, kTruncated, 1},
      {"JascOtherHeader", "jasc-pal", ToBytes("JASC-PAX\n0100\n0\n"), kBadHeader, 1},
      {"JascHeaderTrailingBlank", "jasc-pal", ToBytes("JASC-PAL \n0100\n0\n"), kBadHeader, 1},
      {"JascOtherVersion", "jasc-pal", ToBytes("JASC-PAL\n0101\n0\n"), kBadHeader, 2},
      {"JascNoCount", "jasc-pal", ToBytes(jasc), kTruncated, 3},
      {"JascCountNotANumber", "jasc-pal", ToBytes(jasc + "sixteen\n"), kBadHeader, 3},
      {"JascCountTenMillion", "jasc-pal", ToBytes(jasc + "10000000\n0 0 0\n"), kTooManyColours, 3, 65535,
       10000000},
      {"JascCountShort", "jasc-pal", ToBytes(jasc + "3\n1 2 3\n4 5 6\n"), kCountMismatch, 3, 3, 2},
      {"JascCountOver", "jasc-pal", ToBytes(jasc + "1\n1 2 3\n4 5 6\n"), kCountMismatch, 3, 1, 2},
      {"JascValue256", "jasc-pal", ToBytes(jasc + "1\n1 256 3\n"), kValueOutOfRange, 4, 255, 256},
      {"JascTwoValues", "jasc-pal", ToBytes(jasc + "1\n1 2\n"), kBadLine, 4},
      {"JascFiveValues", "jasc-pal", ToBytes(jasc + "1\n1 2 3 4 5\n"), kBadLine, 4},
      {"JascTwoSpaces", "jasc-pal", ToBytes(jasc + "1\n1  2 3\n"), kBadLine, 4},
      {"JascTrailingSpace", "jasc-pal", ToBytes(jasc + "1\n1 2 3 \n"), kBadLine, 4},
      {"JascNegative", "jasc-pal", ToBytes(jasc + "1\n-1 2 3\n"), kBadLine, 4},
      {"JascAlphaOnSomeLines", "jasc-pal", ToBytes(jasc + "2\n1 2 3\n1 2 3 4\n"), kBadLine, 5, 3, 4},
      {"JascBlankLineAtTheEnd", "jasc-pal", ToBytes(jasc + "1\n1 2 3\n\n"), kBadLine, 5},
      {"JascOldMacLineEnds", "jasc-pal", ToBytes("JASC-PAL\r0100\r0\r"), kBadLineEnd, 1},
      {"JascNulByte", "jasc-pal", ToBytes(jasc + "1\n1 2\0 3\n"s), kNulByte, 4},
      {"GimpEmpty", "gimp-palette", {}, kTruncated, 1},
      {"GimpLowerCaseHeader", "gimp-palette", ToBytes("GIMP palette\n"), kBadHeader, 1},
      {"GimpHeaderTrailingBlank", "gimp-palette", ToBytes("GIMP Palette \n"), kBadHeader, 1},
      {"GimpValue300", "gimp-palette", ToBytes("GIMP Palette\n1 300 3\n"), kValueOutOfRange, 2, 255, 300},
      {"GimpTwoNumbers", "gimp-palette", ToBytes("GIMP Palette\n1 2\n"), kBadLine, 2},
      {"GimpNameWithoutBlank", "gimp-palette", ToBytes("GIMP Palette\n1 2 3x\n"), kBadLine, 2},
      {"GimpNotUtf8Name", "gimp-palette", ToBytes("GIMP Palette\n#\n1 2 3 caf\xe9\n"), kNotUtf8Name, 3},
      {"GimpNotUtf8Title", "gimp-palette", ToBytes("GIMP Palette\nName: caf\xe9\n"), kNotUtf8Name, 2},
      {"GimpTwoNameLines", "gimp-palette", ToBytes("GIMP Palette\nName: a\nName: b\n"), kBadLine, 3},
      {"GimpColumns300", "gimp-palette", ToBytes("GIMP Palette\nColumns: 300\n"), kValueOutOfRange, 2, 256,
       300},
      {"GimpColumnsNotANumber", "gimp-palette", ToBytes("GIMP Palette\nColumns: four\n"), kBadLine, 2},
      {"GimpNameAfterColours", "gimp-palette", ToBytes("GIMP Palette\n1 2 3\nName: late\n"), kBadLine, 3},
      {"GimpLineOfOneMegabyte", "gimp-palette",
       ToBytes("GIMP Palette\n1 2 3 " + std::string(1 << 20, 'n') + "\n"), kLineTooLong, 2, kLongestLine},
      {"GimpLineJustTooLong", "gimp-palette",
       ToBytes("GIMP Palette\n1 2 3 " + std::string(kLongestLine - 5, 'n')), kLineTooLong, 2, kLongestLine},
      {"GimpNameTooLong", "gimp-palette",
       ToBytes("GIMP Palette\n1 2 3 " + std::string(kLongestName + 1, 'n')), kNameTooLong, 2, kLongestName,
       kLongestName + 1},
      {"GimpTitleTooLong", "gimp-palette",
       ToBytes("GIMP Palette\nName:" + std::string(kLongestName + 1, 'n')), kNameTooLong, 2, kLongestName,
       kLongestName + 1},
      {"PaintNetTitleTooLong", "paint-net", ToBytes(";Palette Name:" + std::string(kLongestName + 1, 'n')),
       kNameTooLong, 1, kLongestName, kLongestName + 1},
      {"GimpNulByte", "gimp-palette", ToBytes("GIMP Palette\n1 2 3 a\0b\n"s), kNulByte, 2},
      {"GimpNulAfterUtf8", "gimp-palette", ToBytes("GIMP Palette\n1 2 3 \xc3\xbc\xc3\xbc\xc3\xbcx\0y\n"s),
       kNulByte, 2},
      {"GimpCrLateInALongName", "gimp-palette",
       ToBytes("GIMP Palette\n1 2 3 " + std::string(100, 'n') + "\r" + std::string(20, 'n') + "\n"),
       kBadLineEnd, 2},
      {"GimpCrInAName", "gimp-palette", ToBytes("GIMP Palette\r\n1 2 3 a\rb\r\n"), kBadLineEnd, 2},
      {"LospecHash", "lospec-hex", ToBytes("#ff0000\n"), kBadLine, 1},
      {"LospecBlankLine", "lospec-hex", ToBytes("ff0000\n\n0080ff\n"), kBadLine, 2},
      {"LospecFiveDigits", "lospec-hex", ToBytes("ff0000\nff000\n"), kBadLine, 2},
      {"LospecSevenDigits", "lospec-hex", ToBytes("ff00000\n"), kBadLine, 1},
      {"LospecNotHex", "lospec-hex", ToBytes("ff00g0\n"), kBadLine, 1},
      {"LospecLeadingBlank", "lospec-hex", ToBytes(" ff0000\n"), kBadLine, 1},
      {"LospecComment", "lospec-hex", ToBytes(";ff0000\n"), kBadLine, 1},
      {"LospecOldMacLineEnds", "lospec-hex", ToBytes("ff0000\r0080ff\r"), kBadLineEnd, 1},
      {"LospecTenMillionColours", "lospec-hex", ToBytes(Repeat("000000\n", 10'000'000)), kTooManyColours,
       65536, 65535, 65536},
      {"PaintNetSixDigits", "paint-net", ToBytes(";x\nFF0000\n"), kBadLine, 2},
      {"PaintNetBlankLine", "paint-net", ToBytes("FFFF0000\n\n"), kBadLine, 2},
      {"PaintNetHash", "paint-net", ToBytes("#FFFF0000\n"), kBadLine, 1},
      {"PaintNetNotHex", "paint-net", ToBytes("FFFF00X0\n"), kBadLine, 1},
      {"PaintNetNotUtf8Title", "paint-net", ToBytes(";Palette Name: caf\xe9\n"), kNotUtf8Name, 1},
      {"PaintNetNulInAComment", "paint-net", ToBytes(";a\0b\n"s), kNulByte, 1},
      {"ActEmpty", "adobe-act", {}, kBadSize, 0, 768, 0},
      {"Act767Bytes", "adobe-act", Bytes(767, 0), kBadSize, 0, 768, 767},
      {"Act769Bytes", "adobe-act", Bytes(769, 0), kBadSize, 0, 768, 769},
      {"ActCountZero", "adobe-act", ActFile(Ramp(1), {{0, 0xFFFF}}), kTooFewColours, 0, 1, 0},
      {"ActCount257", "adobe-act", ActFile(Ramp(1), {{257, 0xFFFF}}), kValueOutOfRange, 0, 256, 257},
      {"ActTransparentPastTheCount", "adobe-act", ActFile(Ramp(4), {{4, 4}}), kValueOutOfRange, 0, 3, 4},
  };
  return cases;
}

class BadFile : public testing::TestWithParam<Bad> {};

// Checks the refusal twice, as fields for a program and as words for a person, so that neither can
// drift from the other.
TEST_P(BadFile, IsRefusedWithItsReasonAndNumbers) {
  const Decoded decoded = ReadAs(Row(GetParam().format), GetParam().file);
  ASSERT_FALSE(decoded.contents);
  // Names are compared instead of enum values so that a failure prints words. One side is made a
  // std::string, which makes this a comparison of text and not of two pointers.
  EXPECT_EQ(FormatReasonName(decoded.refusal.reason), std::string(FormatReasonName(GetParam().reason)));
  EXPECT_EQ(decoded.refusal.line, GetParam().line);
  EXPECT_EQ(decoded.refusal.expected, GetParam().expected);
  EXPECT_EQ(decoded.refusal.found, GetParam().found);
  // The words name the line, and the numbers, where there are any.
  const std::string words = Words(decoded.refusal);
  if (GetParam().line != 0) {
    EXPECT_NE(words.find("line " + std::to_string(GetParam().line)), std::string::npos) << words;
  }
  // Skipped for 0, which mostly means that the reason has no number. ActEmpty and ActCountZero do
  // find 0, and for them only the field is checked.
  if (GetParam().found != 0) {
    EXPECT_NE(words.find(std::to_string(GetParam().found)), std::string::npos) << words;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BadFile, testing::ValuesIn(BadFiles()), support::CaseName());

// The RIFF reader is the loader's checks: the same verdict, the same
// reason, the same words, on files the loader accepts and on one it
// refuses for each of its reasons.
struct Riff {
  const char* name;
  Bytes file;
};

std::vector<Riff> RiffFiles() {
  // The offsets used below follow from RiffFile: 0 "RIFF", 4 its size, 8 the form, 12 the chunk
  // name, 16 the chunk size, 20 the version, 22 the count, 24 the entries. This file is 32 bytes
  // long, with sizes of 24 and 12.
  const Bytes good = RiffFile({{1, 2, 3, 0}, {4, 5, 6, 7}});
  // Changes one byte of the sound file, so that a case breaks one field. Sizes are stored low byte
  // first: offset 4 set to 20 claims 4 bytes fewer than the 24 there are, and offset 19 set to
  // 0xFF makes the chunk size 0xFF00000C.
  const auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes file = good;
    file[at] = value;
    return file;
  };
  // Loses the last byte of the last entry while both sizes still claim it.
  Bytes cut = good;
  cut.pop_back();
  return {
      {"Sound", good},
      {"Empty", {}},
      {"NotRiff", with(0, 'X')},
      {"RiffIdAlone", ToBytes("RIFF")},
      {"RiffSizeBelowTheChunkHeader", with(4, 11)},
      {"RiffSizeShortOfTheRecord", with(4, 20)},
      {"CutShort", cut},
      {"OtherForm", with(8, 'W')},
      {"NoDataChunk", with(12, 'L')},
      {"DataSizeBelow4", with(16, 3)},
      {"DataSizeHuge", with(19, 0xFF)},
      {"WrongVersion", with(21, 0x02)},
      {"CountMismatch", with(22, 3)},
      {"SurplusBytes", RiffFile({{1, 2, 3, 0}}, {9})},
      {"TrailingChunk", RiffFile({{1, 2, 3, 0}}, {}, ToBytes("JUNK\0\0\0\0"s))},
      {"Garbage", ToBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s)},
  };
}

class RiffAgainstLoader : public testing::TestWithParam<Riff> {};

TEST_P(RiffAgainstLoader, SaysWhatTheLoaderSays) {
  const Bytes& file = GetParam().file;
  // Runs the same bytes through the loader. Its listing is present only when it accepted the file,
  // and its status and facts explain a refusal.
  const support::MemoryLoad load = support::LoadFromMemory(file);
  const Decoded decoded = ReadAs(Row("riff-palette"), file);
  // An ASSERT, since the code below reads either the refusal or the colours and needs both sides
  // to have given the same verdict.
  ASSERT_EQ(decoded.contents.has_value(), load.listing.has_value()) << PaletteErrorName(load.status.error);
  if (!decoded.contents) {
    EXPECT_EQ(decoded.refusal.reason, FormatReason::kRiff);
    EXPECT_EQ(decoded.refusal.riff.error, load.status.error);
    EXPECT_STREQ(FormatRefusalName(decoded.refusal), PaletteErrorName(load.status.error));
    char loaderWords[512];
    // The facts are passed along with the status because the loader's sentence may quote them, and
    // the reader's refusal has to lead to the same text.
    EXPECT_EQ(Words(decoded.refusal), DescribePaletteStatus(load.status, &load.facts, loaderWords));
    return;
  }
  // The listing shows each colour as the loader read it.
  std::string listing;
  for (std::size_t i = 0; i < decoded.contents->colours.size(); ++i) {
    const Rgb& c = decoded.contents->colours[i];
    char line[64];
    // Has to match the loader's own line format to the byte. Entry 1 of the sound file gives "[
    // 1]: (004,005,006)" and CR LF: the index is padded with blanks and the colours with zeros.
    // Flags do not appear, so their values are not compared here.
    std::snprintf(line, sizeof line, "[%3zu]: (%03d,%03d,%03d)\r\n", i, c.red, c.green, c.blue);
    listing += line;
  }
  EXPECT_EQ(listing, *load.listing);
}

INSTANTIATE_TEST_SUITE_P(Formats, RiffAgainstLoader, testing::ValuesIn(RiffFiles()), support::CaseName());

// ------------------------------------------------------------ round trips

struct Trip {
  const char* name;
  Contents contents;
};

std::vector<Trip> Trips() {
  // 300 colours with two that are not opaque, one clear and one half. This is more than the 256 an
  // .act file holds, so that row takes the refusal branch with it.
  std::vector<std::uint8_t> alphas(300, 255);
  alphas[0] = 0;
  alphas[7] = 128;
  // One clear colour in a full table, which is the alpha that an .act file can express.
  std::vector<std::uint8_t> oneClear(256, 255);
  oneClear[200] = 0;
  // Thirteen of the sixteen names stay empty, so the formats with names must keep blanks in place
  // between the named colours and not close up the list.
  std::vector<std::string> names(16);
  names[0] = "Black";
  names[3] = "Gr\xc3\xbcn";
  names[15] = "a name with  inner  blanks";
  std::vector<std::uint8_t> flags(5, 0);
  flags[2] = 1;
  flags[4] = 0xFF;
  // 65535 and 65536 stand on both sides of the largest count that the RIFF, JASC and hex rows
  // take. NoColours does the same at the lower end for .act, which needs at least one colour.
  return {
      {"NoColours", {}},
      {"OneColour", {.colours = {{9, 8, 7}}}},
      {"Ramp256", {.colours = Ramp(256)}},
      {"Pattern1000", {.colours = Ramp(1000)}},
      {"Most", {.colours = Ramp(65535)}},
      {"TooManyForAny", {.colours = Ramp(65536)}},
      {"Alphas", {.colours = Ramp(300), .alphas = alphas}},
      {"OneTransparentOf256", {.colours = Ramp(256), .alphas = oneClear}},
      {"OneTransparentOf3", {.colours = Ramp(3), .alphas = {255, 0, 255}}},
      {"Names", {.colours = Ramp(16), .names = names}},
      {"Flags", {.colours = Ramp(5), .flags = flags}},
      {"TitleAndColumns", {.colours = Ramp(8), .title = "Sunset strip", .columns = 4}},
  };
}

// What reading back what `row` wrote of `contents` gives: `contents` without what
// the row cannot hold, and named after `fallback` where the row always
// names its palette.
Contents Kept(Contents contents, const FormatRow& row, const std::string& fallback) {
  // Colours that are not fully opaque, counted apart from those that are fully clear, because a
  // single transparent index can say only "this one is clear".
  const std::size_t translucent = static_cast<std::size_t>(
      std::count_if(contents.alphas.begin(), contents.alphas.end(), [](auto a) { return a != 255; }));
  const std::size_t clear =
      static_cast<std::size_t>(std::count(contents.alphas.begin(), contents.alphas.end(), 0));
  // A row with one transparent index keeps alpha only if exactly one colour is not opaque and that
  // one is 0. {255, 0, 255} counts 1 and 1 and is kept. One alpha of 128 counts 1 and 0 and is
  // dropped, and so are two clear colours.
  const bool alphaKept = row.alpha == AlphaHold::kFull ||
                         (row.alpha == AlphaHold::kOneTransparent && translucent == 1 && clear == 1);
  if (!alphaKept) contents.alphas.clear();
  if (!row.flags) contents.flags.clear();
  if (!row.names) contents.names.clear();
  if (!row.columns) contents.columns = 0;
  if (!row.title) contents.title.clear();
  // Comes after the line that clears titles for rows without them, and touches only rows that do
  // have one. An empty title turns into the fallback, or into "Untitled" if that is empty as well.
  if (row.title && contents.title.empty()) contents.title = fallback.empty() ? "Untitled" : fallback;
  // Clearing can leave parts that say nothing, and a reader would not report those.
  return Normal(contents);
}

class RoundTrip : public testing::TestWithParam<std::tuple<Trip, std::string>> {};

TEST_P(RoundTrip, ReadsBackWhatTheFormatHolds) {
  const auto& [trip, format] = GetParam();
  const FormatRow& row = Row(format);
  const Built built(trip.contents);
  const std::size_t colours = trip.contents.colours.size();
  // Covers palettes outside what the row can hold. Both encodedSize and write must refuse them,
  // since a caller may go straight to write.
  if (colours > row.mostColours || colours < row.leastColours) {
    const PaletteWrite refused = row.encodedSize(built.Value(), {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.refusal.reason,
              colours < row.leastColours ? FormatReason::kTooFewColours : FormatReason::kTooManyColours);
    EXPECT_EQ(refused.refusal.found, colours);
    // A megabyte, so that a lack of room is not what makes the writer refuse.
    Bytes out(1 << 20);
    EXPECT_FALSE(row.write(built.Value(), {}, out));
    return;
  }
  // Once with no default title and once with "stem", which gives "Untitled" and "stem" for a
  // palette without a title of its own. Rows without titles must ignore the option.
  for (const std::string fallback : {"", "stem"}) {
    const WriteOptions options{.defaultTitle = fallback};
    const Bytes written = Encode(row, built.Value(), options);
    const Decoded decoded = ReadAs(row, written);
    ASSERT_TRUE(decoded.contents) << FormatRefusalName(decoded.refusal) << ": " << Words(decoded.refusal);
    // The expected value comes from the original contents and the row's declared abilities, so
    // this also tests the table: a row that claims names but does not write them fails here.
    EXPECT_EQ(*decoded.contents, Kept(trip.contents, row, fallback));
    // What was read back writes the same bytes again: one canonical form.
    const Built again(*decoded.contents);
    // By now the title that was filled in on the first write is part of the palette, so the second
    // write takes it from there and not from the options.
    EXPECT_EQ(Encode(row, again.Value(), options), written);
    // It is recognised as what it is, but an empty file.
    if (!written.empty()) {
      const std::span<const std::uint8_t> head(written.data(), std::min(written.size(), kFormatHeadSize));
      const FormatRow* recognised = RecognisePaletteFormat(head, written.size());
      ASSERT_NE(recognised, nullptr);
      EXPECT_EQ(recognised->name, row.name);
    }
    // A buffer one byte short is refused, with the size it needs.
    Bytes shortBuffer(written.size() - (written.empty() ? 0 : 1));
    // When nothing was written there is no shorter buffer. The call is still made, but its answer
    // is not looked at.
    const PaletteWrite refused = row.write(built.Value(), options, shortBuffer);
    if (!written.empty()) {
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.refusal.reason, FormatReason::kNoRoom);
      EXPECT_EQ(refused.refusal.expected, written.size());
    }
  }
}

// Taken from the table itself, so a row added there gets its round trips without a change here.
std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  for (const FormatRow& row : PaletteFormats()) names.emplace_back(row.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip,
                         testing::Combine(testing::ValuesIn(Trips()), testing::ValuesIn(FormatNames())),
                         [](const auto& test) {
                           // gtest allows only letters, digits and underscores in a test name, so
                           // the hyphens go: Ramp256 with adobe-act becomes Ramp256_adobeact.
                           std::string format = std::get<1>(test.param);
                           std::erase(format, '-');
                           return std::string(std::get<0>(test.param).name) + "_" + format;
                         });

// ------------------------------------------------------- what writers write

// The formats of one canonical form write a file they read back byte for byte.
TEST(Writers, GiveBackACanonicalFileByteForByte) {
  // Collects the cases that really ran. If one of the names below were changed in GoodFiles, the
  // test would skip it in silence but for the count at the end.
  std::set<std::string> seen;
  for (const Good& good : GoodFiles()) {
    const std::string name = good.name;
    // Chosen by name because reading is more lenient than writing. LospecCrLf, for one, reads well
    // but would come back with plain LF, and so could not match its own bytes.
    const bool canonical = name == "RiffCanonical" || name == "RiffFlags" || name == "RiffNoEntries" ||
                           name == "ActColoursAlone" || name == "ActCounted" ||
                           name == "ActTransparentIndex" || name == "LospecLf" || name == "LospecMostColours";
    if (!canonical) continue;
    seen.insert(name);
    const Decoded decoded = ReadAs(Row(good.format), good.file);
    ASSERT_TRUE(decoded.contents) << name;
    // Goes through plain values and a fresh palette, so the writer sees only what the reader
    // reported and nothing of the file's own layout.
    const Built built(*decoded.contents);
    EXPECT_EQ(Encode(Row(good.format), built.Value()), good.file) << name;
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(Writers, WriteTheFormatsAsTheirOwnEditorsDo) {
  // One half-transparent colour and one empty name, so a single palette shows what the writers do
  // with alpha they cannot hold and with a colour that has no name.
  const Built two(Contents{.colours = {{255, 0, 0}, {0, 128, 255}},
                           .alphas = {255, 0x80},
                           .names = {"Red", ""},
                           .title = "Dawn",
                           .columns = 2});
  const auto text = [&](const char* format) {
    const Bytes bytes = Encode(Row(format), two.Value());
    return std::string(bytes.begin(), bytes.end());
  };
  // CR LF and three numbers, the alpha left out.
  EXPECT_EQ(text("jasc-pal"), "JASC-PAL\r\n0100\r\n2\r\n255 0 0\r\n0 128 255\r\n");
  // "%3d %3d %3d\tname", the comment line padded to 50 bytes.
  const std::string gimp = text("gimp-palette");
  // The second colour has no name, so its line ends after the numbers without a tab. The file
  // comes to 65 bytes, past the minimum of 50, and the "#" line therefore carries no padding.
  EXPECT_EQ(gimp, "GIMP Palette\nName: Dawn\nColumns: 2\n#\n255   0   0\tRed\n  0 128 255\n");
  EXPECT_EQ(text("lospec-hex"), "ff0000\n0080ff\n");
  // Alpha comes first in the eight digits: 80 is the alpha, 0080FF the colour. An opaque colour
  // still gets its FF.
  EXPECT_EQ(text("paint-net"), ";Palette Name: Dawn\r\nFFFF0000\r\n800080FF\r\n");
  const Bytes act = Encode(Row("adobe-act"), two.Value());
  // 768 bytes of table and 4 of tail. The tail is needed because the palette has fewer than 256
  // colours, and the table alone cannot say how many of its slots are in use.
  ASSERT_EQ(act.size(), 772u);
  EXPECT_EQ(Bytes(act.begin(), act.begin() + 6), (Bytes{255, 0, 0, 0, 128, 255}));
  EXPECT_TRUE(std::all_of(act.begin() + 6, act.begin() + 768, [](auto b) { return b == 0; }));
  // The count 2, then 0xFFFF for no transparent index. The alpha of 0x80 is not fully clear, so it
  // is dropped and not rounded to transparent.
  EXPECT_EQ(Bytes(act.begin() + 768, act.end()), (Bytes{0, 2, 0xFF, 0xFF}));
  EXPECT_EQ(Encode(Row("riff-palette"), two.Value()), RiffFile({{255, 0, 0, 0}, {0, 128, 255, 0}}));
}

TEST(Writers, GimpFilesAreNeverShorterThan50BytesAndAlwaysNamed) {
  // Three palettes that are too short without padding. With no title given, the first two lines
  // are "GIMP Palette" and "Name: Untitled", only 28 bytes with their line ends.
  for (const Contents& contents : {Contents{}, Contents{.colours = {{0, 0, 0}}}, Contents{.title = "x"}}) {
    const Built built(contents);
    const Bytes bytes = Encode(Row("gimp-palette"), built.Value());
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_GE(text.size(), 50u) << text;
    EXPECT_TRUE(text.starts_with("GIMP Palette\nName: ")) << text;
    const Decoded decoded = ReadAs(Row("gimp-palette"), bytes);
    ASSERT_TRUE(decoded.contents);
    // The padding has to read back as part of a comment. If it spilled onto a line of its own, it
    // could be taken for a colour or be refused.
    EXPECT_EQ(decoded.contents->colours, contents.colours);
  }
}

TEST(Writers, ActWritesAllColoursAsThe768ByteForm) {
  const Built full(Contents{.colours = Ramp(256)});
  // With 256 opaque colours there is nothing for the tail to say, so it is left out.
  EXPECT_EQ(Encode(Row("adobe-act"), full.Value()), ActFile(Ramp(256), std::nullopt));
  std::vector<std::uint8_t> alphas(256, 255);
  alphas[9] = 0;
  const Built clear(Contents{.colours = Ramp(256), .alphas = alphas});
  // One clear colour brings the tail back even though the table is full, because the index 9 has
  // no other place to go. The count is then written as 256.
  EXPECT_EQ(Encode(Row("adobe-act"), clear.Value()), ActFile(Ramp(256), {{256, 9}}));
  // Alpha the transparent index cannot say is dropped, every colour opaque.
  alphas[10] = 0;
  const Built twoClear(Contents{.colours = Ramp(256), .alphas = alphas});
  EXPECT_EQ(Encode(Row("adobe-act"), twoClear.Value()), ActFile(Ramp(256), std::nullopt));
}

struct Unwritable {
  const char* name;
  const char* format;
  Contents contents;
  // Both encodedSize and write have to give this same reason.
  FormatReason reason;
  // Which colour is at fault, counted from 1, or 0 when the fault lies in the title or the
  // columns.
  std::uint64_t colour = 0;
};

std::vector<Unwritable> UnwritablePalettes() {
  using enum FormatReason;
  // Puts the bad name on the second colour after a good one, which is why the name cases expect
  // colour 2. A writer that always blamed the first would be caught.
  const auto named = [](std::string name) {
    return Contents{.colours = {{1, 1, 1}, {2, 2, 2}}, .names = {"fine", std::move(name)}};
  };
  // These are values that would not come back the same. A line end would split the line, and the
  // GIMP reader trims blanks around a name, so " padded" would return as "padded". They are
  // refused instead of being changed quietly.
  return {
      {"GimpNameWithLineEnd", "gimp-palette", named("two\nlines"), kUnwritableName, 2},
      {"GimpNameWithCr", "gimp-palette", named("a\rb"), kUnwritableName, 2},
      {"GimpNameWithNul", "gimp-palette", named("a\0b"s), kUnwritableName, 2},
      {"GimpNameNotUtf8", "gimp-palette", named("caf\xe9"), kUnwritableName, 2},
      {"GimpNameLeadingBlank", "gimp-palette", named(" padded"), kUnwritableName, 2},
      {"GimpNameTrailingTab", "gimp-palette", named("padded\t"), kUnwritableName, 2},
      {"GimpNameLongerThanALine", "gimp-palette", named(std::string(kLongestLine, 'n')), kUnwritableName, 2},
      {"GimpTitleWithLineEnd", "gimp-palette", {.title = "a\nb"}, kUnwritableTitle},
      {"GimpColumnsPast256", "gimp-palette", {.columns = 257}, kValueOutOfRange},
      {"PaintNetTitleWithCr", "paint-net", {.title = "a\r"}, kUnwritableTitle},
  };
}

class UnwritablePalette : public testing::TestWithParam<Unwritable> {};

// A refusal must come before any output, so that a caller who writes into a buffer in use is not
// left with half a palette in it.
TEST_P(UnwritablePalette, IsRefusedBeforeAByteIsWritten) {
  const Built built(GetParam().contents);
  const FormatRow& row = Row(GetParam().format);
  const PaletteWrite size = row.encodedSize(built.Value(), {});
  ASSERT_FALSE(size);
  EXPECT_EQ(size.refusal.reason, GetParam().reason);
  EXPECT_EQ(size.refusal.colour, GetParam().colour);
  // Filled with a pattern so that a single byte written shows up below, and large enough that room
  // is not the reason for refusing.
  Bytes out(1 << 16, 0xAA);
  const PaletteWrite written = row.write(built.Value(), {}, out);
  EXPECT_EQ(written.refusal.reason, GetParam().reason);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto b) { return b == 0xAA; }));
  EXPECT_FALSE(Words(size.refusal).empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, UnwritablePalette, testing::ValuesIn(UnwritablePalettes()),
                         support::CaseName());

// ------------------------------------------------------------------ losses

struct Losses {
  const char* name;
  Contents contents;
  const char* format;
  // Loss, count and limit, in the order PaletteLosses lists them. The limit is 0 where the loss
  // has none.
  std::vector<LossEntry> expected;
};

std::vector<Losses> LossCases() {
  using enum PaletteLoss;
  // Three of the 300 are not opaque, and the loss counts all three alike: 0, 17 and 254.
  std::vector<std::uint8_t> alphas(300, 255);
  alphas[1] = 0;
  alphas[2] = 17;
  alphas[3] = 254;
  // Together with oneHalf below this marks the edge of what .act can hold. One colour at 0 is kept
  // as the transparent index, while one at 128 is a loss.
  std::vector<std::uint8_t> oneClear(10, 255);
  oneClear[4] = 0;
  std::vector<std::uint8_t> oneHalf(10, 255);
  oneHalf[4] = 128;
  // Has something in each part, with counts to check by hand: two alphas below 255, three flags
  // that are not 0, three names that are not empty, one title and 2 columns.
  const Contents everything{.colours = Ramp(4),
                            .alphas = {0, 255, 255, 9},
                            .flags = {0, 1, 1, 1},
                            .names = {"a", "", "b", "c"},
                            .title = "t",
                            .columns = 2};
  // The order is part of what is checked: the colour count first, then alpha, names, flags, title
  // and columns. 96 and 97 colours test both sides of the number that Paint.NET shows.
  return {
      {"NothingToLose", {.colours = Ramp(10)}, "jasc-pal", {}},
      {"TooManyForAct", {.colours = Ramp(300)}, "adobe-act", {{kTooManyColours, 300, 256}}},
      {"NoneForAct", {}, "adobe-act", {{kTooFewColours, 0, 1}}},
      {"TooManyForRiff", {.colours = Ramp(65536)}, "riff-palette", {{kTooManyColours, 65536, 65535}}},
      {"AlphaToJasc", {.colours = Ramp(300), .alphas = alphas}, "jasc-pal", {{kAlpha, 3, 0}}},
      {"AlphaToActTooMany",
       {.colours = Ramp(300), .alphas = alphas},
       "adobe-act",
       {{kTooManyColours, 300, 256}, {kAlpha, 3, 0}}},
      {"AlphaToPaintNet", {.colours = Ramp(300), .alphas = alphas}, "paint-net", {{kNotAllShown, 300, 96}}},
      {"OneTransparentToAct", {.colours = Ramp(10), .alphas = oneClear}, "adobe-act", {}},
      {"OneHalfToAct", {.colours = Ramp(10), .alphas = oneHalf}, "adobe-act", {{kAlpha, 1, 0}}},
      {"EverythingToRiff",
       everything,
       "riff-palette",
       {{kAlpha, 2, 0}, {kNames, 3, 0}, {kTitle, 1, 0}, {kColumns, 2, 0}}},
      {"EverythingToGimp", everything, "gimp-palette", {{kAlpha, 2, 0}, {kFlags, 3, 0}}},
      {"EverythingToHex",
       everything,
       "lospec-hex",
       {{kAlpha, 2, 0}, {kNames, 3, 0}, {kFlags, 3, 0}, {kTitle, 1, 0}, {kColumns, 2, 0}}},
      {"EverythingToPaintNet", everything, "paint-net", {{kNames, 3, 0}, {kFlags, 3, 0}, {kColumns, 2, 0}}},
      {"EverythingToAct",
       everything,
       "adobe-act",
       {{kAlpha, 2, 0}, {kNames, 3, 0}, {kFlags, 3, 0}, {kTitle, 1, 0}, {kColumns, 2, 0}}},
      {"NinetySixToPaintNet", {.colours = Ramp(96)}, "paint-net", {}},
      {"NinetySevenToPaintNet", {.colours = Ramp(97)}, "paint-net", {{kNotAllShown, 97, 96}}},
  };
}

class Loss : public testing::TestWithParam<Losses> {};

TEST_P(Loss, IsCountedAndWorded) {
  const Built built(GetParam().contents);
  const FormatRow& row = Row(GetParam().format);
  const LossList list = PaletteLosses(built.Value(), row);
  const std::vector<LossEntry> found(list.Entries().begin(), list.Entries().end());
  // Compares the whole list, so a loss too many, one missing or one out of order fails alike.
  EXPECT_EQ(found, GetParam().expected);
  for (const LossEntry& entry : found) {
    char text[256];
    const std::string words(DescribePaletteLoss(entry, row, text));
    EXPECT_NE(words.find(row.what), std::string::npos) << words;
    // A note is not held to giving its count in words, so only real losses are checked for the
    // number.
    if (!IsLossNote(entry.loss)) {
      EXPECT_NE(words.find(std::to_string(entry.count)), std::string::npos) << words;
    }
    EXPECT_FALSE(words.ends_with('.')) << words;
  }
  // A palette that loses nothing to a row it can be written in reads back whole.
  if (found.empty() && row.mostColours >= GetParam().contents.colours.size()) {
    // Ties the two halves together: if the list of losses is empty, writing and reading must give
    // back everything. A default title is passed because a row with titles would otherwise fill in
    // its own.
    const Decoded decoded = ReadAs(row, Encode(row, built.Value(), {.defaultTitle = "t"}));
    ASSERT_TRUE(decoded.contents);
    Contents expected = Normal(GetParam().contents);
    // Filling in a missing title is not counted as a loss, so the expectation has to allow for it.
    if (row.title && expected.title.empty()) expected.title = "t";
    EXPECT_EQ(*decoded.contents, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, Loss, testing::ValuesIn(LossCases()), support::CaseName());

TEST(LossWords, SayWhatTheFormatHolds) {
  const Built built(Contents{.colours = Ramp(300)});
  const FormatRow& act = Row("adobe-act");
  const LossList list = PaletteLosses(built.Value(), act);
  ASSERT_EQ(list.size, 1u);
  char text[256];
  // Fixes the sentence itself, where the cases above only look for the numbers and the format's
  // name in it.
  EXPECT_EQ(DescribePaletteLoss(list.entries[0], act, text), "300 colours: an Adobe colour table holds 256");
}

// -------------------------------------------------------- room for a read

// The densest file of each format, for the value it gives: no file of it
// needs more room than PaletteRoom says.
struct Dense {
  const char* name;
  const char* format;
  Bytes file;
};

std::vector<Dense> DenseFiles() {
  // A flagged entry takes 4 bytes in the file and 4 in memory, 3 of colour and 1 of flag, so only
  // the 24 bytes of header are left to spare.
  std::vector<std::array<std::uint8_t, 4>> flagged(65535, {1, 2, 3, 4});
  // The longest title allowed, used to test that a title and a full set of colours fit together.
  const std::string title(kLongestName, 't');
  // A single name makes the palette store a length byte for the unnamed colours too, so "0 0 0"
  // and its line end, 6 bytes, become 4. ActTransparent is the case that outgrows its file: 772
  // bytes give 768 of colours and 256 of alphas, 1024 in all. It fits only because PaletteRoom
  // adds a fixed overhead of at least 252.
  return {
      {"RiffMostEntriesAllFlagged", "riff-palette", RiffFile(flagged)},
      {"JascAlphaOnEveryLine", "jasc-pal",
       ToBytes("JASC-PAL\n0100\n65535\n" + Repeat("0 0 0 0\n", 65534) + "0 0 0 0")},
      {"GimpOneNameManyShortLines", "gimp-palette",
       ToBytes("GIMP Palette\nName: " + title + "\n0 0 0 x\n" + Repeat("0 0 0\n", 65533) + "0 0 0")},
      {"GimpEveryLineNamed", "gimp-palette",
       ToBytes("GIMP Palette\n" + Repeat("0 0 0 x\n", 65534) + "0 0 0 x")},
      {"GimpLongNames", "gimp-palette",
       ToBytes("GIMP Palette\n" + Repeat("0 0 0 " + std::string(200, 'n') + "\n", 1000))},
      {"LospecShortestLines", "lospec-hex", ToBytes(Repeat("000000\n", 65534) + "000000")},
      {"PaintNetAlphaOnEveryLine", "paint-net",
       ToBytes(";Palette Name: " + std::string(kLongestName, 't') + "\n" + Repeat("00000000\n", 65535))},
      {"ActTransparent", "adobe-act", ActFile(Ramp(256), {{256, 0}})},
  };
}

class DenseFile : public testing::TestWithParam<Dense> {};

TEST_P(DenseFile, FitsInPaletteRoom) {
  const Bytes& file = GetParam().file;
  // ReadAs gives it exactly PaletteRoom, in a block of exactly that size.
  const Decoded decoded = ReadAs(Row(GetParam().format), file);
  ASSERT_TRUE(decoded.contents) << FormatRefusalName(decoded.refusal) << ": " << Words(decoded.refusal);
  // Guards against a case that passes because its file gave an empty palette and so needed no
  // room.
  EXPECT_GT(decoded.contents->colours.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, DenseFile, testing::ValuesIn(DenseFiles()), support::CaseName());

TEST(PaletteRoom, IsTheInputAndAFixedOverhead) {
  // With no input the overhead is all there is, and from there the room grows byte for byte. A
  // caller can size the buffer from the file size alone, before reading anything.
  EXPECT_EQ(PaletteRoom(0), kPaletteRoomOverhead);
  EXPECT_EQ(PaletteRoom(1'000'000), 1'000'000 + kPaletteRoomOverhead);
  // Keeps the overhead small enough for a caller to ignore. Raising it past this needs a
  // deliberate change here.
  EXPECT_LE(kPaletteRoomOverhead, 4096u);
}

// -------------------------------------------------------------- recognition

struct Stranger {
  const char* name;
  Bytes file;
};

TEST(Recognition, KnowsNoFileThatIsNoneOfTheFormats) {
  // Near misses more than noise: a RIFF file of another form, the JASC header without its line
  // end, a letter after the GIMP header, a ';' comment followed by lines that are not hex, and 770
  // bytes, which lies between the two .act sizes of 768 and 772.
  const std::vector<Stranger> strangers = {
      {"Empty", {}},
      {"Prose", ToBytes("Dear palette,\nhello.\n")},
      {"Wave", ToBytes("RIFF\x24\0\0\0WAVEfmt "s)},
      {"Png", ToBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s)},
      {"JascWithoutLineEnd", ToBytes("JASC-PAL")},
      {"GimpWithMore", ToBytes("GIMP Palettes\n")},
      {"HashedHex", ToBytes("#ff0000\n#00ff00\n")},
      {"HexOfMixedWidths", ToBytes("ff0000\nffff0000\n")},
      {"Ini", ToBytes("; settings\n[palette]\nsize=16\n")},
      {"ActSizeButNotQuite", Bytes(770, 0)},
  };
  for (const Stranger& stranger : strangers) {
    const std::span<const std::uint8_t> head(stranger.file.data(),
                                             std::min(stranger.file.size(), kFormatHeadSize));
    const FormatRow* row = RecognisePaletteFormat(head, stranger.file.size());
    // The message is put together only when the check fails, and the test for null keeps it from
    // reading a name through a null row.
    EXPECT_EQ(row, nullptr) << stranger.name << " as " << (row != nullptr ? row->name : "");
  }
}

TEST(Recognition, TellsAnActFileOnlyByItsSizeAndOnlyWhenNothingElseFits) {
  const Bytes act = ActFile(Ramp(256), std::nullopt);
  // Only the head is passed, with the full size beside it, as for a file that has not been read
  // whole.
  EXPECT_EQ(RecognisePaletteFormat({act.data(), kFormatHeadSize}, 768)->name, "adobe-act");
  EXPECT_EQ(RecognisePaletteFormat({act.data(), kFormatHeadSize}, kUnknownFileSize), nullptr);
  // 768 bytes that are a Lospec file are one.
  const Bytes hex = ToBytes(Repeat("abcdef\n", 109) + "abcde\n");
  // 109 lines of 7 bytes make 763, and the last line adds 6. Dropping its line end below gives
  // 768, the size of an .act file.
  ASSERT_EQ(hex.size(), 769u);
  const Bytes hex768(hex.begin(), hex.end() - 1);
  // Both rows could claim this file, and the hex row has to win. The last line has only five
  // digits, but it lies far beyond the head and plays no part.
  EXPECT_EQ(RecognisePaletteFormat({hex768.data(), kFormatHeadSize}, hex768.size())->name, "lospec-hex");
}

TEST(Recognition, LooksAtNoMoreThanTheHead) {
  // A file whose 65th byte would spoil its recognition is recognised all the same.
  const Bytes file = ToBytes(Repeat("abcdef\n", 9) + "abcdef\nXYZ\n");
  // Here the whole file is passed as the head, 74 bytes, with the bad line starting at offset 70.
  // The recogniser has to stop at its own limit and not at the end of what it is given.
  EXPECT_EQ(RecognisePaletteFormat(file, file.size())->name, "lospec-hex");
}

TEST(FindFormatByName, FindsStableNamesAndExtensions) {
  // Letter case and a leading dot do not matter. "pal" is an extension that more than one format
  // could claim, and it must keep giving the RIFF row.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"riff-palette", "riff-palette"},
      {"jasc-pal", "jasc-pal"},
      {"gimp-palette", "gimp-palette"},
      {"lospec-hex", "lospec-hex"},
      {"paint-net", "paint-net"},
      {"adobe-act", "adobe-act"},
      {"gpl", "gimp-palette"},
      {".GPL", "gimp-palette"},
      {"act", "adobe-act"},
      {"hex", "lospec-hex"},
      {"txt", "paint-net"},
      {"pal", "riff-palette"},
      {"JASC-PAL", "jasc-pal"},
  };
  for (const auto& [name, row] : cases) {
    const FormatRow* found = FindFormatByName(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->name, row) << name;
  }
  // Part of a name is not enough, so "gimp" finds nothing, and a lone dot must not match as an
  // empty extension.
  for (const std::string_view none : {"", ".", "png", "gimp", "palette"})
    EXPECT_EQ(FindFormatByName(none), nullptr) << none;
}

// ---------------------------------------------------------------- the table

TEST(FormatTable, HasSixRowsOfStableNamesInRecognitionOrder) {
  std::vector<std::string> names;
  for (const FormatRow& row : PaletteFormats()) names.emplace_back(row.name);
  // The order matters as well as the names, since recognition depends on it. The .act row stands
  // last because it has only a size to go by and would take files that belong to the rows before
  // it.
  EXPECT_EQ(names, (std::vector<std::string>{"riff-palette", "jasc-pal", "gimp-palette", "lospec-hex",
                                             "paint-net", "adobe-act"}));
  EXPECT_EQ(Row("paint-net").shownAtMost, 96u);
  EXPECT_EQ(Row("adobe-act").mostColours, 256u);
  EXPECT_EQ(Row("riff-palette").mostColours, 65535u);
}

// Walks the enums by number, so a reason or loss added without a name or a sentence fails here
// without a new case.
TEST(Words, EveryReasonAndLossHasAStableKebabCaseName) {
  std::set<std::string> names;
  const auto kebab = [](const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
  };
  for (int i = 0; i < kFormatReasonCount; ++i) {
    const std::string name = FormatReasonName(static_cast<FormatReason>(i));
    EXPECT_TRUE(kebab(name)) << name;
    // insert reports false for a name already in the set, which catches two reasons sharing one.
    EXPECT_TRUE(names.insert(name).second) << name;
    FormatRefusal refusal;
    // Gives the refusal a line and a subject, so that a sentence which quotes them has something
    // to quote.
    refusal.reason = static_cast<FormatReason>(i);
    refusal.line = 7;
    refusal.what = "something";
    const std::string words = Words(refusal);
    EXPECT_FALSE(words.empty()) << name;
    // No full stop, so a caller can set the words inside a longer message.
    EXPECT_FALSE(words.ends_with('.')) << words;
    EXPECT_EQ(words.find("unknown"), std::string::npos) << words;
  }
  // One past the last value must give the fallback name and not read beyond a table. It also shows
  // that the count matches the enum.
  EXPECT_STREQ(FormatReasonName(static_cast<FormatReason>(kFormatReasonCount)), "unknown");
  std::set<std::string> losses;
  for (int i = 0; i < kPaletteLossCount; ++i) {
    const std::string name = PaletteLossName(static_cast<PaletteLoss>(i));
    EXPECT_TRUE(kebab(name)) << name;
    EXPECT_TRUE(losses.insert(name).second) << name;
  }
}

TEST(Words, TellTheNumbersOfARefusal) {
  const Decoded mismatch = ReadAs(Row("jasc-pal"), ToBytes("JASC-PAL\n0100\n3\n1 2 3\n"));
  // Also fixes the singular, "1 colour".
  EXPECT_EQ(Words(mismatch.refusal), "the colour count on line 3 says 3, and the file holds 1 colour");
  const Decoded range = ReadAs(Row("gimp-palette"), ToBytes("GIMP Palette\n1 2 300\n"));
  EXPECT_EQ(Words(range.refusal), "a colour value on line 2 is 300, past the largest it can be, 255");
  const Decoded claim = ReadAs(Row("jasc-pal"), ToBytes("JASC-PAL\n0100\n4000000000\n"));
  // The count alone is enough to refuse, though the file ends right after it. 4000000000 does not
  // fit a signed 32-bit number, so it also shows that the count is neither cut nor turned negative
  // on its way into the words.
  EXPECT_EQ(Words(claim.refusal),
            "the colour count on line 3 says 4000000000 colours, and the format holds at most 65535");
  const Decoded lines = ReadAs(Row("lospec-hex"), ToBytes(Repeat("000000\n", 65536)));
  EXPECT_EQ(Words(lines.refusal), "line 65536 makes 65536 colours, and the format holds at most 65535");
  const Decoded columns = ReadAs(Row("jasc-pal"), ToBytes("JASC-PAL\n0100\n2\n1 2 3\n1 2 3 4\n"));
  EXPECT_EQ(Words(columns.refusal), "line 5 has 4 values where the colour lines before it have 3");
}

// ------------------------------------------------------------- the builder

TEST(PaletteBuilder, LeavesOutWhatSaysNothing) {
  Bytes memory(1024);
  // Room for three colours and all three parts, of which two colours and no real values are used.
  // What counts in the end is what was added, not what was announced.
  PaletteBuilder builder(memory, 3, {.alphas = true, .flags = true, .names = true});
  EXPECT_TRUE(builder.Add({1, 2, 3}));
  EXPECT_TRUE(builder.Add({4, 5, 6}, 255, 0, ""));
  const Palette palette = builder.Finish();
  EXPECT_EQ(palette.Size(), 2u);
  EXPECT_TRUE(palette.Alphas().empty());
  EXPECT_TRUE(palette.Flags().empty());
  EXPECT_FALSE(palette.HasNames());
  // Asking for one alpha still works when none are stored, and gives opaque.
  EXPECT_EQ(palette.AlphaAt(1), 255);
  // Names() still gives one "" per colour.
  EXPECT_EQ(std::distance(palette.Names().begin(), palette.Names().end()), 2);
  for (const std::string_view name : palette.Names()) EXPECT_TRUE(name.empty());
}

TEST(PaletteBuilder, LaysOutPartsAfterTheColoursGivenNotThoseRoomWasMadeFor) {
  Bytes memory(4096, 0xCC);
  // Announces 100 colours and adds two, so the parts have to be closed up behind the colours that
  // are really there.
  PaletteBuilder builder(memory, 100, {.alphas = true, .flags = true, .names = true});
  builder.Add({1, 2, 3}, 10, 20, "one");
  builder.Add({4, 5, 6}, 30, 40, std::string(200, 'x'));
  builder.SetTitle("the title");
  const Palette palette = builder.Finish();
  ASSERT_FALSE(builder.Failed());
  const std::uint8_t* base = memory.data();
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(palette.Colours().data()), base);
  // Two colours take 6 bytes, two alphas then reach 8, and two flags reach 10, where the names
  // begin. The parts sit at these offsets only after Finish.
  EXPECT_EQ(palette.Alphas().data(), base + 6);
  EXPECT_EQ(palette.Flags().data(), base + 8);
  EXPECT_EQ(palette.Alphas()[1], 30);
  EXPECT_EQ(palette.Flags()[0], 20);
  const std::vector<std::string> names(palette.Names().begin(), palette.Names().end());
  EXPECT_EQ(names, (std::vector<std::string>{"one", std::string(200, 'x')}));
  // Two names: 1 + 3 and 2 + 200 bytes, then the title.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(palette.Title().data()), base + 10 + 4 + 202);
  EXPECT_EQ(palette.Title(), "the title");
}

TEST(PaletteBuilder, FailsPastItsColoursItsPartsOrItsMemory) {
  Bytes memory(64);
  {
    PaletteBuilder builder(memory, 1, {});
    EXPECT_TRUE(builder.Add({1, 2, 3}));
    // The one place is taken, so this Add fails, and the builder stays failed from then on.
    EXPECT_FALSE(builder.Add({1, 2, 3}));
    EXPECT_TRUE(builder.Failed());
    // Finishing after a failure gives an empty palette and not the colours that did fit, so a
    // forgotten check cannot pass off part of a palette as the whole.
    EXPECT_EQ(builder.Finish().Size(), 0u);
  }
  // The unary plus turns each lambda into a plain function pointer. The three then have one type
  // and can stand in the same braced list.
  for (const auto add : {+[](PaletteBuilder& b) {
                           return b.Add({0, 0, 0}, 1);
                         },
                         +[](PaletteBuilder& b) {
                           return b.Add({0, 0, 0}, 255, 1);
                         },
                         +[](PaletteBuilder& b) {
                           return b.Add({0, 0, 0}, 255, 0, "name");
                         }}) {
    PaletteBuilder builder(memory, 2, {});
    // None of the parts was announced, so an alpha other than 255, a flag other than 0 and a name
    // are refused in turn, although there is memory enough.
    EXPECT_FALSE(add(builder));
    EXPECT_TRUE(builder.Failed());
  }
  {
    PaletteBuilder builder(memory, 22, {});  // 66 bytes of colours
    // 22 colours of 3 bytes are 66, two more than the memory holds, so the builder has failed
    // before anything is added.
    EXPECT_TRUE(builder.Failed());
  }
  {
    PaletteBuilder builder(memory, 2, {.alphas = false, .flags = false, .names = true});
    EXPECT_TRUE(builder.SetTitle(std::string(40, 't')));
    // The title's 40 bytes, 6 for the two colours announced, and 20 + 1 for this name make 67,
    // over the 64 there are. Room for the colours counts even though none has been added yet.
    EXPECT_FALSE(builder.Add({0, 0, 0}, 255, 0, std::string(20, 'n')));
  }
}

TEST(PaletteBuilder, AddsManyColoursAtOnceAsAddWouldOneByOne) {
  const std::vector<Rgb> colours = Ramp(50);
  const PaletteParts parts{.alphas = true, .flags = true, .names = true};
  // A buffer each, as both palettes must stay readable until they are compared.
  Bytes oneByOne(4096);
  Bytes atOnce(4096);
  PaletteBuilder a(oneByOne, 60, parts);
  PaletteBuilder b(atOnce, 60, parts);
  a.Add({1, 1, 1}, 7, 3, "first");
  b.Add({1, 1, 1}, 7, 3, "first");
  // Relies on the defaults of Add: opaque, flag 0 and no name. The first and last colours do have
  // such values, so the parts are kept and AddColours has to fill them in for the 50 between.
  for (const Rgb& colour : colours) a.Add(colour);
  EXPECT_TRUE(b.AddColours(colours));
  a.Add({2, 2, 2}, 0, 0, "last");
  b.Add({2, 2, 2}, 0, 0, "last");
  const Palette fromA = a.Finish();
  const Palette fromB = b.Finish();
  EXPECT_EQ(ContentsOf(fromB), ContentsOf(fromA));
  // One colour before, 50 at once and one after.
  EXPECT_EQ(fromB.Size(), 52u);
  // No more than it has room for.
  PaletteBuilder c(atOnce, 10, {});
  // This builder was given atOnce, the memory that fromB points into, so fromB must not be read
  // from here on.
  EXPECT_FALSE(c.AddColours(colours));
  EXPECT_TRUE(c.Failed());
}

TEST(PaletteBuilder, RoomIsEnoughForTheLongestNames) {
  const std::vector<std::string> names = {std::string(300, 'a'), std::string(20000, 'b'), ""};
  const PaletteParts parts{.alphas = true, .flags = true, .names = true};
  // 20300 is the names' own bytes, 300 + 20000 + 0. The function has to add the room for their
  // stored lengths, which grow with the name.
  Bytes memory(PaletteBuilderRoom(3, parts, 20300, 5));
  PaletteBuilder builder(memory, 3, parts);
  // Alpha and flag are 1, values that must be stored, so every part asked for really takes its
  // room.
  for (const std::string& name : names) EXPECT_TRUE(builder.Add({0, 0, 0}, 1, 1, name));
  EXPECT_TRUE(builder.SetTitle("title"));
  const Palette palette = builder.Finish();
  EXPECT_EQ(std::vector<std::string>(palette.Names().begin(), palette.Names().end()), names);
}

TEST(PaletteNames, IsAForwardRange) {
  static_assert(std::forward_iterator<PaletteNames::Iterator>);
  const Built built(Contents{.colours = Ramp(3), .names = {"a", "", "c"}});
  auto it = built.Value().Names().begin();
  // The copy has to keep its place after the original moves on. An iterator that shared its state
  // with its copies would fail the next line.
  const auto copy = it++;
  EXPECT_EQ(*copy, "a");
  EXPECT_EQ(*it, "");
  EXPECT_EQ(*++it, "c");
  EXPECT_EQ(++it, built.Value().Names().end());
}

TEST(Palette, ComparesByWhatItHolds) {
  // This palette and the next hold the same values in separate memory, so they are equal only if
  // the comparison looks at the contents and not at the pointers.
  const Built a(Contents{.colours = Ramp(3), .names = {"x", "", ""}, .title = "t"});
  const Built same(Contents{.colours = Ramp(3), .names = {"x", "", ""}, .title = "t"});
  const Built otherName(Contents{.colours = Ramp(3), .names = {"y", "", ""}, .title = "t"});
  const Built otherAlpha(
      Contents{.colours = Ramp(3), .alphas = {255, 0, 255}, .names = {"x", "", ""}, .title = "t"});
  EXPECT_TRUE(a.Value() == same.Value());
  EXPECT_FALSE(a.Value() == otherName.Value());
  EXPECT_FALSE(a.Value() == otherAlpha.Value());
  // Two palettes without any memory behind them must compare without trouble.
  EXPECT_TRUE(Palette() == Palette());
}

// ------------------------------------------------------------------ garbage

TEST(Garbage, IsRefusedByEveryReaderWithAReason) {
  // A fixed seed and the raw generator, whose output the C++ standard defines, so a failing round
  // can be repeated on another machine. The standard distributions are avoided by the plain
  // remainder below, as their results differ between libraries.
  std::mt19937 random(20240611);
  for (int round = 0; round < 2000; ++round) {
    // An empty file is a hex palette of no colours, one of the good files.
    const std::size_t size = 1 + random() % 900;
    Bytes file(size);
    for (auto& byte : file) byte = static_cast<std::uint8_t>(random());
    for (const FormatRow& row : PaletteFormats()) {
      // Goes through ReadAs, so a file that is taken by chance is also checked for parts lying
      // outside its memory.
      const Decoded decoded = ReadAs(row, file);
      // Random bytes may be an .act file, or one Paint.NET comment, whose
      // bytes are anything but a line end or NUL.
      const bool oneComment = file[0] == ';' && std::none_of(file.begin(), file.end(), [](std::uint8_t b) {
                                return b == '\n' || b == '\r' || b == 0;
                              });
      if (decoded.contents) {
        // Being taken is allowed for these two rows but not required: an .act reader still refuses
        // a wrong size, and a Paint.NET comment may fail for other reasons.
        EXPECT_TRUE(row.name == "adobe-act" || (row.name == "paint-net" && oneComment))
            << row.name << " took " << size << " random bytes";
      } else {
        // A refusal with no reason would leave a caller with nothing to report.
        EXPECT_NE(decoded.refusal.reason, FormatReason::kNone);
      }
    }
  }
}

}  // namespace
