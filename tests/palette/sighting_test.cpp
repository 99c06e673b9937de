// What a refused file looks like, told from what the library's check keeps
// of it, among every row of the one format table: each neighbour built
// here from its bytes, and loaded through the library first, so that only
// the first bytes and the size the check really has reach the sighting.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <tintwell/palette_formats.h>

#include "case_name.h"
#include "neighbour_files.h"
#include "palette_files.h"
#include "palette_in_memory.h"
#include "text_out.h"

namespace {

using support::PrintTo;
using namespace neighbours;  // NOLINT(google-build-using-namespace): the files under test

struct FormatCase {
  const char* name;
  Bytes file;
  const char* format;    // the row's name, or nullptr for none
  std::string sentence;  // DescribeSighting with the code not named by the reason
};

// A colour table of `size` bytes whose first bytes are `first`.
Bytes ColourTableBeginning(const Bytes& first, std::size_t size) {
  Bytes bytes = ColourTable(size);
  std::copy(first.begin(), first.end(), bytes.begin());
  return bytes;
}

// `size` bytes that begin with the signature `signature`, then zeros.
Bytes Signed(const std::string& signature, std::size_t size) {
  Bytes bytes(size, 0);
  std::copy(signature.begin(), signature.end(), bytes.begin());
  return bytes;
}

// A bitmap file of `size` bytes whose header says it is `header` bytes long.
Bytes Bmp(std::uint32_t header, std::uint32_t size) {
  Bytes bytes = TextBytes("BM");
  Le32(bytes, size);
  Le32(bytes, 0);
  Le32(bytes, 14 + header);
  Le32(bytes, header);
  bytes.resize(size, 0);
  return bytes;
}

std::vector<FormatCase> FormatCases() {
  using namespace std::string_literals;
  Bytes acoBoth = SwatchesV1(3);
  Append(acoBoth, SwatchesV2(3, 3));
  Bytes acoBothMismatch = SwatchesV1(2);
  Append(acoBothMismatch, SwatchesV2(2, 7));
  const std::string jascColours = "255 255 255\r\n0 0 0\r\n"s;
  const std::string longVersion(60, '0');
  const Bytes gimp = Gimp();
  const std::string gimpText(gimp.begin(), gimp.end());
  const Bytes ownPalette = PaletteFileFields{.entries = GreyRamp()}.Build();
  const Bytes ownSpoilt = PaletteFileFields{.numEntries = 3, .entries = GreyRamp()}.Build();
  return {
      {"Empty", {}, "empty", "the file is empty"},
      {"JascCrLf", Jasc(16), "jasc-pal", "it looks like a JASC-PAL text palette of 16 colours"},
      {"JascLfOneColour", Jasc(1, "\n"), "jasc-pal", "it looks like a JASC-PAL text palette of 1 colour"},
      {"JascTrailingBlanks", TextBytes("JASC-PAL\r\n0100\r\n256 \r\n" + jascColours), "jasc-pal",
       "it looks like a JASC-PAL text palette of 256 colours"},
      // What GIMP and Krita refuse is told, not passed over.
      {"JascAfterAByteOrderMark", TextBytes("\xEF\xBB\xBFJASC-PAL\r\n0100\r\n256 \r\n" + jascColours),
       "jasc-pal",
       "it looks like a JASC-PAL text palette of 256 colours, after a byte-order mark, which GIMP and Krita "
       "refuse"},
      {"JascWithCrAlone", Jasc(16, "\r"), "jasc-pal",
       "it looks like a JASC-PAL text palette of 16 colours, with lines ended by CR alone, which GIMP does "
       "not read as lines"},
      {"JascWithBoth", TextBytes("\xEF\xBB\xBFJASC-PAL\r0100\r2\r" + jascColours), "jasc-pal",
       "it looks like a JASC-PAL text palette of 2 colours, after a byte-order mark, which GIMP and Krita "
       "refuse, and with lines ended by CR alone, which GIMP does not read as lines"},
      {"GimpAfterAByteOrderMark", TextBytes("\xEF\xBB\xBF" + gimpText), "gimp-palette",
       "it looks like a GIMP palette (.gpl), after a byte-order mark, which GIMP and Krita refuse"},
      {"GimpWithCrAlone", Gimp("\r"), "gimp-palette",
       "it looks like a GIMP palette (.gpl), with lines ended by CR alone, which GIMP does not read as "
       "lines"},
      // A CR that ends the bytes read may be half of a CR LF.
      {"GimpCrAtTheEndOfTheHead", TextBytes("GIMP Palette" + std::string(51, ' ') + "\r\nName: Greys\n#\n"),
       "gimp-palette", "it looks like a GIMP palette (.gpl)"},
      // Its count lies past the 64 bytes the check reads.
      {"JascCountBeyondTheHead", TextBytes("JASC-PAL\r\n" + longVersion + "\r\n16\r\n" + jascColours),
       "jasc-pal", "it looks like a JASC-PAL text palette"},
      {"JascCountNotANumber", TextBytes("JASC-PAL\r\n0100\r\nsixteen\r\n" + jascColours), "jasc-pal",
       "it looks like a JASC-PAL text palette"},
      {"JascWithoutItsLineEnd", TextBytes("JASC-PALETTE\r\n0100\r\n16\r\n" + jascColours), nullptr, ""},
      {"Gimp", Gimp(), "gimp-palette", "it looks like a GIMP palette (.gpl)"},
      {"GimpCrLf", Gimp("\r\n"), "gimp-palette", "it looks like a GIMP palette (.gpl)"},
      // GIMP takes blanks after its first line's words.
      {"GimpBlanksBeforeTheLineEnd", TextBytes("GIMP Palette \t \nName: Greys\n#\n  0   0   0\tBlack\n"),
       "gimp-palette", "it looks like a GIMP palette (.gpl)"},
      {"GimpAloneWithBlanks", TextBytes("GIMP Palette  "), "gimp-palette",
       "it looks like a GIMP palette (.gpl)"},
      {"GimpLookalike", TextBytes("GIMP Palettes are text files of the form ...\n"), nullptr, ""},
      {"RawColourTable", ColourTable(768), "adobe-act",
       "it looks like an Adobe colour table (.act) or a raw palette of 256 colours"},
      {"ColourTableWithCount", ColourTable(772), "adobe-act",
       "it looks like an Adobe colour table (.act) of 256 colours and a count"},
      {"ColourTableSizeOff", ColourTable(769), nullptr, ""},
      // Any 256 colours may begin as an .aco header does: here version 1 and 12 colours.
      {"ColourTableThatBeginsAsSwatches", ColourTableBeginning({0, 1, 0, 12, 0, 0}, 768), "adobe-act",
       "it looks like an Adobe colour table (.act) or a raw palette of 256 colours"},
      {"ColourTableWithCountThatBeginsAsSwatches", ColourTableBeginning({0, 2, 0, 20, 0, 0}, 772),
       "adobe-act", "it looks like an Adobe colour table (.act) of 256 colours and a count"},
      // Signatures come first, whatever the size.
      {"PngOfAColourTablesSize", Signed("\x89PNG\r\n\x1a\n", 768), "png", "it looks like a PNG image"},
      {"Png", Signed("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 300), "png", "it looks like a PNG image"},
      {"Gif87", Signed("GIF87a", 772), "gif", "it looks like a GIF image"},
      {"Gif89", Signed("GIF89a", 100), "gif", "it looks like a GIF image"},
      {"Gzip", Signed("\x1f\x8b\x08", 768), "gzip", "it looks like a gzip-compressed file"},
      {"Zip", Signed("PK\x03\x04", 768), "zip", "it looks like a zip archive"},
      {"EmptyZip", Signed("PK\x05\x06", 22), "zip", "it looks like a zip archive"},
      {"Bmp", Bmp(40, 768), "bmp", "it looks like a BMP image"},
      {"BmpOs2", Bmp(12, 800), "bmp", "it looks like a BMP image"},
      // "BM" alone is any two bytes; a colour table may begin so.
      {"BmpOfNoKnownHeader", Bmp(41, 768), "adobe-act",
       "it looks like an Adobe colour table (.act) or a raw palette of 256 colours"},
      {"SwatchesVersion1", SwatchesV1(3), "adobe-aco",
       "it looks like an Adobe swatch file (.aco) of 3 colours"},
      {"SwatchesVersion1And2", acoBoth, "adobe-aco",
       "it looks like an Adobe swatch file (.aco) of 3 colours"},
      {"SwatchesVersion2", SwatchesV2(1, 1), "adobe-aco",
       "it looks like an Adobe swatch file (.aco) of 1 colour"},
      {"SwatchesUnknownColourSpace", SwatchesV1(3, 77), nullptr, ""},
      {"SwatchesCountTooLargeForTheSize",
       [] {
         Bytes bytes = SwatchesV1(3);
         bytes[3] = 200;
         return bytes;
       }(),
       nullptr, ""},
      {"SwatchesNoColours", SwatchesV1(0), nullptr, ""},
      {"SwatchesVersion2CountDisagrees", acoBothMismatch, nullptr, ""},
      {"SwatchExchange", SwatchExchange(), "adobe-ase", "it looks like an Adobe swatch exchange file (.ase)"},
      {"RifxPalette", Riff("RIFX", "PAL ", "data"), "rifx",
       "it looks like a RIFX file, a RIFF file with big-endian numbers, of form \"PAL \""},
      {"RifxWithoutItsForm", TextBytes("RIFX\0\0\0\4"s), "rifx",
       "it looks like a RIFX file, a RIFF file with big-endian numbers"},
      {"Wave", Riff("RIFF", "WAVE", "fmt "), "riff-form", "it looks like WAVE audio"},
      {"Avi", Riff("RIFF", "AVI ", "LIST"), "riff-form", "it looks like an AVI video"},
      {"WebP", Riff("RIFF", "WEBP", "VP8 "), "riff-form", "it looks like a WebP image"},
      {"UnknownForm", Riff("RIFF", "ABCD", "data"), "riff-form",
       "it looks like a RIFF file of form \"ABCD\""},
      {"FormOfOddBytes", Riff("RIFF", "\x01pa\"", "data"), "riff-form",
       "it looks like a RIFF file of form \"\\x01pa\\x22\""},
      {"ListBeforeData", Riff("RIFF", "PAL ", "LIST"), "riff-palette-chunk",
       "it looks like a RIFF palette with details about the file (a LIST chunk) before its data"},
      {"ExtendedHeaderBeforeData", Riff("RIFF", "PAL ", "plth"), "riff-palette-chunk",
       "it looks like an extended RIFF palette, whose header chunk (plth) comes before its data"},
      {"JunkBeforeData", Riff("RIFF", "PAL ", "JUNK"), "riff-palette-chunk",
       "it looks like a RIFF palette with padding (a JUNK chunk) before its data"},
      {"UnknownChunkBeforeData", Riff("RIFF", "PAL ", "xyz1"), "riff-palette-chunk",
       "it looks like a RIFF palette with a \"xyz1\" chunk before its data"},
      {"DataInCapitals", Riff("RIFF", "PAL ", "DATA"), "riff-palette-chunk",
       "it looks like a RIFF palette whose data chunk has its id spelt in the wrong case, \"DATA\""},
      {"DataInMixedCase", Riff("RIFF", "PAL ", "Data"), "riff-palette-chunk",
       "it looks like a RIFF palette whose data chunk has its id spelt in the wrong case, \"Data\""},
      {"DataOfAnotherSpelling", Riff("RIFF", "PAL ", "dat4"), "riff-palette-chunk",
       "it looks like a RIFF palette with a \"dat4\" chunk before its data"},
      // Its own kind of file is never taken for a neighbour, sound or spoilt.
      {"RiffPalette", ownPalette, nullptr, ""},
      {"RiffPaletteWithAWrongCount", ownSpoilt, nullptr, ""},
      {"RiffTooShortForAForm", TextBytes("RIFF\4\0\0\0PA"s), nullptr, ""},
      {"PlainText", TextBytes("just some notes about colours\n"), nullptr, ""},
      // The other two formats tintwell-convert reads, told by their rows' own recognisers.
      {"LospecHex", TextBytes("ff0000\n00ff00\n0000ff\n"), "lospec-hex",
       "it looks like a Lospec hex palette (.hex)"},
      {"PaintNet", TextBytes("; paint.net Palette File\r\nFFFF0000\r\nFF00FF00\r\n"), "paint-net",
       "it looks like a Paint.NET palette (.txt)"},
      // A RIFF file of a colour table's size is RIFF all the same.
      {"RiffPaletteOfAColourTablesSize", PaletteFileFields{.numEntries = 3, .entries = Pattern(187)}.Build(),
       nullptr, ""},
  };
}

class RecognisedFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(RecognisedFormat, IsNamedFromTheHeadTheCheckKept) {
  const FormatCase& c = GetParam();
  const support::MemoryLoad load = support::LoadFromMemory(c.file);
  if (c.format != nullptr) {
    ASSERT_NE(load.status.error, tintwell::PaletteError::kNone) << "the library passed it";
  }
  const tintwell::FormatSighting sighting =
      tintwell::SightFormat(std::span(load.facts.head, load.facts.headSize), load.facts.fileSize);
  EXPECT_EQ(std::string(sighting.row != nullptr ? sighting.row->name : ""),
            std::string(c.format != nullptr ? c.format : ""));
  char sentence[512];
  EXPECT_EQ(tintwell::DescribeSighting(sighting, false, sentence), c.sentence);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, RecognisedFormat, testing::ValuesIn(FormatCases()), support::CaseName());

// Read as a stream, a file's size is not known, and no size alone names it.
TEST(SightingOfAStream, NeedsItsBytesNotItsSize) {
  const Bytes raw = ColourTable(768);
  const support::MemoryLoad load = support::LoadFromMemory(raw, tintwell::kUnknownSize);
  EXPECT_EQ(tintwell::SightFormat(std::span(load.facts.head, load.facts.headSize), load.facts.fileSize).row,
            nullptr);
  const Bytes jasc = TextBytes("JASC-PAL\r\n0100\r\n16\r\n" + std::string(100, ' '));
  const support::MemoryLoad text = support::LoadFromMemory(jasc, tintwell::kUnknownSize);
  const tintwell::FormatSighting sighting =
      tintwell::SightFormat(std::span(text.facts.head, text.facts.headSize), text.facts.fileSize);
  ASSERT_NE(sighting.row, nullptr);
  EXPECT_EQ(sighting.row->name, "jasc-pal");
}

// Where the reason's own words quote an unknown form type or chunk, the
// sentence does not quote it again; a known one is still told by name.
TEST(SightingDescribed, QuotesAnUnknownCodeOnlyOnce) {
  struct Quoted {
    Bytes file;
    std::string named;
  };
  const std::vector<Quoted> cases = {
      {Riff("RIFF", "ABCD", "data"), "it looks like a RIFF file of another kind"},
      {Riff("RIFF", "PAL ", "xyz1"), "it looks like a RIFF palette with another chunk before its data"},
      {Riff("RIFF", "WAVE", "fmt "), "it looks like WAVE audio"},
      {Riff("RIFF", "PAL ", "DATA"),
       "it looks like a RIFF palette whose data chunk has its id spelt in the wrong case"},
  };
  for (const Quoted& c : cases) {
    const support::MemoryLoad load = support::LoadFromMemory(c.file);
    char sentence[512];
    EXPECT_EQ(tintwell::DescribeSighting(
                  tintwell::SightFormat(std::span(load.facts.head, load.facts.headSize), load.facts.fileSize),
                  true, sentence),
              c.named);
  }
}

// One table: the six formats' rows first, as PaletteFormats gives them and
// tintwell-convert reads and writes them, then the neighbours, named only.
// The names are stable: tintwell-check's JSON gives them.
TEST(KnownFormats, AreTheSixFormatsThenTheNeighboursUnderStableNames) {
  const std::vector<std::string> expected = {
      "riff-palette", "jasc-pal",  "gimp-palette", "lospec-hex", "paint-net", "adobe-act",
      "empty",        "adobe-aco", "adobe-ase",    "rifx",       "riff-form", "riff-palette-chunk",
      "png",          "bmp",       "gif",          "gzip",       "zip"};
  std::vector<std::string> names;
  for (const tintwell::FormatRow& row : tintwell::KnownFormats()) {
    names.emplace_back(row.name);
    EXPECT_FALSE(row.looksLike.empty()) << row.name;
    EXPECT_TRUE(row.recognise != nullptr || !row.signatures.empty()) << row.name;
  }
  EXPECT_EQ(names, expected);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  const auto readable = tintwell::PaletteFormats();
  ASSERT_EQ(readable.size(), 6u);
  for (std::size_t i = 0; i < tintwell::KnownFormats().size(); ++i) {
    const tintwell::FormatRow& row = tintwell::KnownFormats()[i];
    EXPECT_EQ(i < readable.size(), row.read != nullptr) << row.name;
    if (i < readable.size()) {
      EXPECT_EQ(&row, &readable[i]);
    }
  }
  // tintwell-convert finds no neighbour by name, nor recognises one.
  EXPECT_EQ(tintwell::FindFormatByName("png"), nullptr);
  EXPECT_EQ(tintwell::RecognisePaletteFormat(std::span<const std::uint8_t>(), 0), nullptr);
}

}  // namespace
