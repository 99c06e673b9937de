// tintwell-convert run as a user runs it: every format to every other and
// back with the colours read again by the library's own reader, the losses
// refused or taken with their numbers, repairs the loader then accepts,
// inputs that are no palette or no file, one file as both INPUT and
// OUTPUT, a link planted at OUTPUT, output that is lost, the JSON, names
// that cannot forge a line, the habits of GNU tools and the exit codes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tintwell/palette_formats.h>

#include "case_name.h"
#include "console_program_test.h"
#include "e2e_support.h"
#include "palette_files.h"
#include "prerequisites.h"

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string kConverter = TINTWELL_CONVERTER;
const std::string kUsage =
    "usage: tintwell-convert [--to FORMAT] [--for PROGRAM] [--lossy] [--repair] [--json] [--] INPUT OUTPUT\n"
    "Try 'tintwell-convert --help' for more information.\n";
const std::vector<std::string> kEnv = {"PATH=/usr/bin:/bin"};
const std::string kOld = "an older file, left as it was";

struct Colour {
  unsigned red, green, blue;
  friend bool operator==(const Colour&, const Colour&) = default;
};

std::vector<Colour> Sixteen() {
  std::vector<Colour> colours;
  for (unsigned i = 0; i < 16; ++i) colours.push_back({i * 16, 255 - i * 16, i * 37 % 256});
  return colours;
}

std::string Hex2(unsigned value, bool upper = false) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  return {digits[value >> 4], digits[value & 15]};
}

std::string Padded(unsigned value) {
  std::string text = std::to_string(value);
  return std::string(3 - text.size(), ' ') + text;
}

// The sixteen colours in each format, written out by hand from the
// formats' layouts.
std::string FileOf(const std::string& format, const std::vector<Colour>& colours = Sixteen()) {
  std::string text;
  if (format == "riff-palette") {
    std::vector<Entry> entries;
    for (const Colour& c : colours)
      entries.push_back({static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                         static_cast<std::uint8_t>(c.blue), 0});
    const Bytes bytes = PaletteFileFields{.entries = entries}.Build();
    return std::string(bytes.begin(), bytes.end());
  }
  if (format == "jasc-pal") {
    text = "JASC-PAL\r\n0100\r\n" + std::to_string(colours.size()) + "\r\n";
    for (const Colour& c : colours)
      text += std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) + "\r\n";
  } else if (format == "gimp-palette") {
    text = "GIMP Palette\nName: sixteen\n#\n";
    for (const Colour& c : colours)
      text += Padded(c.red) + " " + Padded(c.green) + " " + Padded(c.blue) + "\n";
  } else if (format == "lospec-hex") {
    for (const Colour& c : colours) text += Hex2(c.red) + Hex2(c.green) + Hex2(c.blue) + "\n";
  } else if (format == "paint-net") {
    text = ";Palette Name: sixteen\r\n";
    for (const Colour& c : colours)
      text += "FF" + Hex2(c.red, true) + Hex2(c.green, true) + Hex2(c.blue, true) + "\r\n";
  } else if (format == "adobe-act") {
    for (const Colour& c : colours) text += {char(c.red), char(c.green), char(c.blue)};
    text.resize(768, '\0');
    text += {char(colours.size() >> 8), char(colours.size() & 255), char(0xFF), char(0xFF)};
  }
  return text;
}

std::string Extension(const std::string& format) {
  if (format == "gimp-palette") return ".gpl";
  if (format == "lospec-hex") return ".hex";
  if (format == "paint-net") return ".txt";
  if (format == "adobe-act") return ".act";
  return ".pal";
}

const std::vector<std::string> kFormats = {"riff-palette", "jasc-pal",  "gimp-palette",
                                           "lospec-hex",   "paint-net", "adobe-act"};

// What the library's own reader makes of a file: its format and colours.
struct Reading {
  std::string format;
  std::vector<Colour> colours;
  std::string refusal;
};

Reading ReadBack(const std::string& path) {
  tintwell::PaletteMemory memory;
  const tintwell::PaletteFileRead read = tintwell::ReadPaletteFile(path.c_str(), memory);
  Reading reading;
  if (read.format != nullptr) reading.format = read.format->name;
  if (!read) {
    reading.refusal = tintwell::FormatRefusalName(read.refusal);
    return reading;
  }
  for (const tintwell::Rgb& c : read.palette.Colours()) reading.colours.push_back({c.red, c.green, c.blue});
  return reading;
}

class Converter : public support::ConsoleProgramTest {
 protected:
  Converter() : ConsoleProgramTest(kConverter, kEnv, 60s) {}

  e2e::Result Convert(std::vector<std::string> arguments, const std::vector<std::string>& env = kEnv) const {
    return Run(std::move(arguments), env);
  }
};

struct PairCase {
  std::string name;
  std::string from;
  std::string to;
};

std::vector<PairCase> Pairs() {
  std::vector<PairCase> pairs;
  for (const std::string& from : kFormats) {
    for (const std::string& to : kFormats) {
      if (from == to) continue;
      std::string name = from + "_to_" + to;
      for (char& c : name) c = c == '-' ? '_' : c;
      pairs.push_back({name, from, to});
    }
  }
  return pairs;
}

class GoodConversion : public Converter, public testing::WithParamInterface<PairCase> {};

// A to B and back: the same colours in the same order, read by the
// library's reader; a file of a format with one canonical form comes back
// byte for byte.
TEST_P(GoodConversion, KeepsTheColoursThereAndBack) {
  const std::string& from = GetParam().from;
  const std::string& to = GetParam().to;
  const std::string source = Plant("source" + Extension(from), FileOf(from));
  // The target's extension alone names its format, except JASC-PAL's.
  const std::string target = dir_.File("target" + Extension(to));
  const std::string back = dir_.File("back" + Extension(from));
  const auto formatOption = [](const std::string& format) {
    return format == "jasc-pal" ? std::vector<std::string>{"--to", "jasc-pal"} : std::vector<std::string>{};
  };
  std::vector<std::string> there = formatOption(to);
  there.insert(there.end(), {source, target});
  const e2e::Result first = Convert(there);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_TRUE(first.out.starts_with(source + " -> " + target + ": 16 colours")) << first.out;
  EXPECT_EQ(first.out.find("warning"), std::string::npos) << first.out;
  EXPECT_EQ(first.err, "");
  const Reading reading = ReadBack(target);
  EXPECT_EQ(reading.format, to);
  EXPECT_EQ(reading.colours, Sixteen());

  std::vector<std::string> again = formatOption(from);
  again.insert(again.end(), {target, back});
  const e2e::Result second = Convert(again);
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  const Reading returned = ReadBack(back);
  EXPECT_EQ(returned.format, from);
  EXPECT_EQ(returned.colours, Sixteen());
  if (from == "riff-palette" || from == "adobe-act" || from == "lospec-hex" || from == "jasc-pal") {
    EXPECT_EQ(e2e::ReadFile(back), FileOf(from)) << "not byte for byte";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPair, GoodConversion, testing::ValuesIn(Pairs()), support::CaseName());

// The input's name says nothing: a GIMP palette named .act is read as one.
TEST_F(Converter, TellsTheInputsFormatByItsContent) {
  const std::string source = Plant("really-gimp.act", FileOf("gimp-palette"));
  const e2e::Result result = Convert({source, dir_.File("out.hex")});
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_EQ(e2e::ReadFile(dir_.File("out.hex")), FileOf("lospec-hex"));
}

struct LossCase {
  const char* name;
  std::string source;   // the input's bytes
  std::string output;   // OUTPUT's name
  std::string refusal;  // what follows "IN -> OUT: refused: "
  std::string lossy;    // what follows "IN -> OUT: " with --lossy; "" when refused even so
};

class Loss : public Converter, public testing::WithParamInterface<LossCase> {};

// Refused with each loss named and counted, nothing written; with --lossy
// converted, each loss a warning, or still refused where colours would go.
TEST_P(Loss, IsRefusedOrNamedAsAWarning) {
  const std::string source = Plant("in.src", GetParam().source);
  const std::string output = Plant(GetParam().output, kOld);
  const e2e::Result refused = Convert({source, output});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, source + " -> " + output + ": refused: " + GetParam().refusal + "\n");
  EXPECT_EQ(e2e::ReadFile(output), kOld);
  const e2e::Result lossy = Convert({"--lossy", source, output});
  if (GetParam().lossy.empty()) {
    EXPECT_EQ(lossy.exitCode, 1);
    EXPECT_EQ(lossy.out, refused.out);
    EXPECT_EQ(e2e::ReadFile(output), kOld);
    return;
  }
  EXPECT_EQ(lossy.exitCode, 0) << lossy.out;
  EXPECT_EQ(lossy.out, source + " -> " + output + ": " + GetParam().lossy + "\n");
  EXPECT_EQ(ReadBack(output).refusal, "");
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Colours(unsigned count, const std::string& format) {
  std::vector<Colour> colours;
  for (unsigned i = 0; i < count; ++i) colours.push_back({i % 256, i / 256, 7});
  return FileOf(format, colours);
}

INSTANTIATE_TEST_SUITE_P(
    Losses, Loss,
    testing::Values(
        LossCase{
            "AlphaToRiff", ";x\r\n80010203\r\nFF040506\r\n00070809\r\n", "out.pal",
            "alpha: 2 colours are not opaque: a RIFF palette holds no alpha, so they are written opaque",
            "3 colours; warning: alpha: 2 colours are not opaque: a RIFF palette holds no alpha, so they "
            "are written opaque"},
        // One clear colour is what an .act file's transparent index holds.
        LossCase{"OneClearColourToAct", ";x\r\nFF010203\r\n00040506\r\n80070809\r\n", "out.act",
                 "alpha: 2 colours are not opaque: an Adobe colour table holds one transparent colour and no "
                 "other alpha; note: padded: 3 colours: an Adobe colour table always holds 256, the rest "
                 "black, and a reader that "
                 "ignores the count after them shows them all",
                 "3 colours; warning: alpha: 2 colours are not opaque: an Adobe colour table holds one "
                 "transparent colour and no other alpha; note: padded: 3 colours: an Adobe colour table "
                 "always holds 256, the rest black, and a reader that "
                 "ignores the count after them shows them all"},
        LossCase{"NamesToHex", "GIMP Palette\n1 2 3 red\n4 5 6\n7 8 9 blue\n", "out.hex",
                 "names: 2 colours have names: a Lospec hex palette holds no names",
                 "3 colours; warning: names: 2 colours have names: a Lospec hex palette holds no names"},
        LossCase{"FlagsToGimp",
                 Text(PaletteFileFields{.entries = {{1, 2, 3, 1}, {4, 5, 6, 0}, {7, 8, 9, 4}}}.Build()),
                 "out.gpl", "flags: 2 colours have flags set: a GIMP palette holds no flags",
                 "3 colours; warning: flags: 2 colours have flags set: a GIMP palette holds no flags"},
        LossCase{"TooManyForAct", Colours(300, "lospec-hex"), "out.act",
                 "too-many-colours: 300 colours: an Adobe colour table holds 256", ""},
        LossCase{
            "TitleAndNamesToAct", "GIMP Palette\nName: Mine\nColumns: 2\n1 2 3 red\n", "out.act",
            "names: 1 colour has a name: an Adobe colour table holds no names; note: title: the "
            "palette's title is left out: an Adobe colour table holds none; note: columns: the palette's "
            "columns are left out: an Adobe colour table holds none; note: padded: 1 colour: an Adobe colour "
            "table always holds 256, the rest black, and a reader that "
            "ignores the count after them shows them all",
            "1 colour; warning: names: 1 colour has a name: an Adobe colour table holds no names; note: "
            "title: the palette's title is left out: an Adobe colour table holds none; note: columns: the "
            "palette's columns are left out: an Adobe colour table holds none; note: padded: 1 colour: an "
            "Adobe colour table always holds 256, the rest black, and a reader that "
            "ignores the count after them shows them all"}),
    support::CaseName());

// Notes never refuse: the title, the columns, colours past those shown.
TEST_F(Converter, NotesDoNotRefuse) {
  const std::string titled = Plant("titled.gpl", "GIMP Palette\nName: Mine\nColumns: 4\n1 2 3\n");
  const e2e::Result result = Convert({titled, dir_.File("out.hex")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            titled + " -> " + dir_.File("out.hex") +
                ": 1 colour; note: title: the palette's title is left out: a Lospec hex palette holds "
                "none; note: columns: the palette's columns are left out: a Lospec hex palette holds "
                "none\n");
  const std::string many = Plant("many.hex", Colours(100, "lospec-hex"));
  const e2e::Result shown = Convert({many, dir_.File("out.txt")});
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_EQ(shown.out,
            many + " -> " + dir_.File("out.txt") +
                ": 100 colours; note: not-all-shown: 100 colours: a Paint.NET palette shows only its "
                "first 96 in its editor\n");
  EXPECT_EQ(ReadBack(dir_.File("out.txt")).colours.size(), 100u);
}

TEST_F(Converter, APaletteOfNoColoursIsRefusedForAnActFile) {
  const std::string none = Plant("none.pal", FileOf("riff-palette", {}));
  const e2e::Result result = Convert({"--lossy", none, dir_.File("out.act")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out,
            none + " -> " + dir_.File("out.act") +
                ": refused: too-few-colours: 0 colours: an Adobe colour table holds at least 1\n");
  EXPECT_FALSE(fs::exists(dir_.File("out.act")));
}

// --for PROGRAM with OUTPUT -: the format PROGRAM reads right of the
// palette, the line saying which and why, or a refusal where none does.
struct ForCase {
  const char* name;
  std::string program;
  unsigned colours;
  std::string format;  // what is written; "" when it is refused
  std::string said;    // what follows "in.hex -> -: "
};

const std::string kGimpRight =
    "note: for: gimp-palette, which GIMP 2.10-3.0 and Krita 5 read right (a RIFF palette loses its entry 0 "
    "in "
    "GIMP)";
const std::string kKritaRight =
    "note: for: gimp-palette, which GIMP 2.10-3.0 and Krita 5 read right (Krita reads a RIFF palette's count "
    "big-endian)";
const std::string kBothRiff =
    "note: for: riff-palette, which AnyPalette.js 0.6-0.7 and GrafX2 2.8 read right (";
const std::string kAnyPaletteWhy = "AnyPalette.js reads a RIFF palette as tintwell writes it)";
const std::string kGrafX2Why = "up to 256 colours in GrafX2, which writes more past its table)";
const std::string kAsepriteRight =
    "note: for: jasc-pal, which Aseprite 1.3 reads right (Aseprite reads every .pal as JASC-PAL)";
const std::string kSixBit =
    "GrafX2 2.8 shows a RIFF palette of these colours as 256 colours: it reads any file of 768 bytes as a "
    "raw "
    "palette of 6-bit values";

class ForProgram : public Converter, public testing::WithParamInterface<ForCase> {};

TEST_P(ForProgram, WritesTheFormatItReadsRight) {
  const ForCase& c = GetParam();
  Plant("in.hex", Colours(c.colours, "lospec-hex"));
  const e2e::Result result = Shell("exec \"$0\" --for \"$1\" in.hex -", {c.program});
  EXPECT_EQ(result.err, "in.hex -> -: " + c.said + "\n");
  if (c.format.empty()) {
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // Nor does --lossy write more colours than the program holds.
    const e2e::Result lossy = Shell("exec \"$0\" --lossy --for \"$1\" in.hex -", {c.program});
    EXPECT_EQ(lossy.exitCode, 1);
    EXPECT_EQ(lossy.err, result.err);
    return;
  }
  EXPECT_EQ(result.exitCode, 0);
  const Reading written = ReadBack(Plant("written", result.out));
  EXPECT_EQ(written.format, c.format);
  EXPECT_EQ(written.colours, ReadBack(dir_.File("in.hex")).colours);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ForProgram,
    testing::Values(
        ForCase{"Gimp16", "gimp", 16, "gimp-palette", "16 colours; " + kGimpRight},
        ForCase{"Gimp256", "gimp", 256, "gimp-palette", "256 colours; " + kGimpRight},
        ForCase{"Gimp300", "gimp", 300, "gimp-palette", "300 colours; " + kGimpRight},
        ForCase{"Krita16", "krita", 16, "gimp-palette", "16 colours; " + kKritaRight},
        ForCase{"Krita256", "krita", 256, "gimp-palette", "256 colours; " + kKritaRight},
        ForCase{"Krita300", "krita", 300, "gimp-palette", "300 colours; " + kKritaRight},
        ForCase{"AnyPalette16", "anypalette", 16, "riff-palette",
                "16 colours; " + kBothRiff + kAnyPaletteWhy},
        ForCase{"AnyPalette256", "anypalette", 256, "riff-palette",
                "256 colours; " + kBothRiff + kAnyPaletteWhy},
        // GrafX2 does not read 300, so it is not named.
        ForCase{"AnyPalette300", "anypalette", 300, "riff-palette",
                "300 colours; note: for: riff-palette, which AnyPalette.js 0.6-0.7 reads right (" +
                    kAnyPaletteWhy},
        ForCase{"GrafX216", "grafx2", 16, "riff-palette", "16 colours; " + kBothRiff + kGrafX2Why},
        ForCase{"GrafX2256", "grafx2", 256, "riff-palette", "256 colours; " + kBothRiff + kGrafX2Why},
        ForCase{"GrafX2300", "grafx2", 300, "",
                "refused: for: GrafX2 2.8 holds 256 colours, and these are 300: it writes the rest past its "
                "table"},
        // A RIFF palette of 186 colours is 768 bytes.
        ForCase{"GrafX2186", "grafx2", 186, "jasc-pal",
                "186 colours; note: for: jasc-pal, which GrafX2 2.8 reads right (not riff-palette: " +
                    kSixBit + ")"},
        ForCase{"Aseprite16", "aseprite", 16, "jasc-pal", "16 colours; " + kAsepriteRight},
        ForCase{"Aseprite256", "aseprite", 256, "jasc-pal", "256 colours; " + kAsepriteRight},
        ForCase{"Aseprite300", "aseprite", 300, "jasc-pal", "300 colours; " + kAsepriteRight}),
    support::CaseName());

// A format that --to or OUTPUT's extension gives is checked against what
// the program reads right: refused where it does not, unless --lossy.
struct ForCheckCase {
  const char* name;
  std::vector<std::string> arguments;  // before "in.hex OUTPUT"
  unsigned colours;
  std::string output;
  int exitCode;
  std::string said;    // what follows "in.hex -> OUTPUT: "
  std::string format;  // what is written; "" for nothing
};

class ForChecked : public Converter, public testing::WithParamInterface<ForCheckCase> {};

TEST_P(ForChecked, SaysWhatTheProgramMakesOfIt) {
  const ForCheckCase& c = GetParam();
  Plant("in.hex", Colours(c.colours, "lospec-hex"));
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"in.hex", c.output});
  const e2e::Result result = Shell("exec \"$0\" \"$@\"", arguments);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.out, "in.hex -> " + c.output + ": " + c.said + "\n");
  if (c.format.empty()) {
    EXPECT_FALSE(fs::exists(dir_.File(c.output)));
  } else {
    EXPECT_EQ(ReadBack(dir_.File(c.output)).format, c.format);
  }
}

const std::string kGimpRiff =
    "GIMP 2.10-3.0 shows a RIFF palette of these colours as 15 colours, entry 0 lost, the rest one index "
    "low, "
    "but reads gimp-palette right";
const std::string kPadded16 =
    "note: padded: 16 colours: an Adobe colour table always holds 256, the rest black, and a reader that "
    "ignores the count after them shows them all";

INSTANTIATE_TEST_SUITE_P(
    Choices, ForChecked,
    testing::Values(
        ForCheckCase{"GimpRiff",
                     {"--for", "gimp", "--to", "riff-palette"},
                     16,
                     "out.pal",
                     1,
                     "refused: for: " + kGimpRiff,
                     ""},
        ForCheckCase{"GimpRiffLossy",
                     {"--lossy", "--for=gimp", "--to", "riff-palette"},
                     16,
                     "out.pal",
                     0,
                     "16 colours; warning: for: " + kGimpRiff,
                     "riff-palette"},
        // Krita's count read big-endian still covers 16 entries, not 256.
        ForCheckCase{"KritaRiff16",
                     {"--for", "krita", "--to", "riff-palette"},
                     16,
                     "out.pal",
                     0,
                     "16 colours; note: for: riff-palette, which Krita 5 reads right",
                     "riff-palette"},
        ForCheckCase{
            "KritaRiff256",
            {"--for", "krita", "--to", "riff-palette"},
            256,
            "out.pal",
            1,
            "refused: for: Krita 5 shows a RIFF palette of these colours as 1 colour (the count read "
            "big-endian), but reads gimp-palette right",
            ""},
        ForCheckCase{"GimpHex",
                     {"--for", "gimp"},
                     16,
                     "out.hex",
                     1,
                     "refused: for: GIMP 2.10-3.0 does not open a Lospec hex palette, but reads gimp-palette "
                     "right",
                     ""},
        ForCheckCase{
            "AnyPaletteCountedAct",
            {"--for", "anypalette"},
            16,
            "out.act",
            1,
            "refused: for: AnyPalette.js 0.6-0.7 shows an Adobe colour table of these colours as 256 "
            "colours, the rest black: it ignores the count after them, but reads riff-palette right; " +
                kPadded16,
            ""},
        ForCheckCase{"KritaCountedAct",
                     {"--for", "krita"},
                     16,
                     "out.act",
                     1,
                     "refused: for: Krita 5 shows an Adobe colour table of these colours as 258 colours: the "
                     "count and the transparent index after the 256 read as colours, but reads gimp-palette "
                     "right; " +
                         kPadded16,
                     ""},
        ForCheckCase{"KritaAct256",
                     {"--for", "krita"},
                     256,
                     "out.act",
                     0,
                     "256 colours; note: for: adobe-act, which Krita 5 reads right",
                     "adobe-act"},
        ForCheckCase{
            "GrafX2Act256",
            {"--for", "grafx2"},
            256,
            "out.act",
            1,
            "refused: for: GrafX2 2.8 shows an Adobe colour table of these colours as 256 colours: it "
            "reads any file of 768 bytes as a raw palette of 6-bit values, but reads riff-palette "
            "right",
            ""},
        ForCheckCase{"GrafX2Riff186",
                     {"--for", "grafx2", "--to", "riff-palette"},
                     186,
                     "out.pal",
                     1,
                     "refused: for: " + kSixBit + ", but reads jasc-pal right",
                     ""},
        ForCheckCase{"GrafX2TooManyEvenLossy",
                     {"--lossy", "--for", "grafx2"},
                     300,
                     "out.gpl",
                     1,
                     "refused: for: GrafX2 2.8 holds 256 colours, and these are 300: it writes the rest past "
                     "its table",
                     ""},
        // .pal is two formats: the one the program reads right is taken.
        ForCheckCase{"AsepritePal",
                     {"--for", "aseprite"},
                     16,
                     "out.pal",
                     0,
                     "16 colours; " + kAsepriteRight,
                     "jasc-pal"},
        ForCheckCase{"GimpPal",
                     {"--for", "gimp"},
                     16,
                     "out.pal",
                     0,
                     "16 colours; note: for: jasc-pal, which GIMP 2.10-3.0 reads right",
                     "jasc-pal"},
        ForCheckCase{"GrafX2Pal",
                     {"--for", "grafx2"},
                     16,
                     "out.pal",
                     0,
                     "16 colours; " + kBothRiff + kGrafX2Why,
                     "riff-palette"},
        ForCheckCase{"AsepriteGplNotKnown",
                     {"--for", "aseprite"},
                     16,
                     "out.gpl",
                     0,
                     "16 colours; note: for: Aseprite 1.3 was not seen reading a GIMP palette, but reads "
                     "jasc-pal right",
                     "gimp-palette"},
        // An extension that names no format leaves the choice to --for.
        ForCheckCase{"KritaNoExtension",
                     {"--for", "krita"},
                     16,
                     "out",
                     0,
                     "16 colours; " + kKritaRight,
                     "gimp-palette"}),
    support::CaseName());

// Where its own format would lose something, the next it reads right that
// loses nothing is taken.
TEST_F(Converter, ForTakesTheNextFormatWhereItsOwnWouldLose) {
  Plant("named.gpl", "GIMP Palette\n1 2 3 red\n4 5 6\n");
  const e2e::Result result = Shell("exec \"$0\" --for anypalette named.gpl -");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(
      result.err,
      "named.gpl -> -: 2 colours; note: for: gimp-palette, which AnyPalette.js 0.6-0.7 reads right (not "
      "riff-palette: 1 colour has a name: a RIFF palette holds no names)\n");
  EXPECT_EQ(ReadBack(Plant("written", result.out)).format, "gimp-palette");
}

std::vector<Entry> Greys(unsigned count) {
  std::vector<Entry> entries;
  for (unsigned i = 0; i < count; ++i)
    entries.push_back(
        {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0});
  return entries;
}

struct RepairCase {
  const char* name;
  Bytes file;
  unsigned colours;
  std::string strict;    // the refusal without --repair, after "IN: refused: "
  std::string repaired;  // after "IN -> OUT: N colours"
};

class Repair : public Converter, public testing::WithParamInterface<RepairCase> {};

// Refused by the strict reading, written in the canonical form with
// --repair, which tintwell's own loader then accepts with the stated count.
TEST_P(Repair, WritesTheCanonicalFormTheLoaderAccepts) {
  const std::string source = dir_.File("in.pal");
  WriteBytes(source, GetParam().file);
  const std::string output = dir_.File("out.pal");
  const e2e::Result strict = Convert({source, output});
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_EQ(strict.out, source + ": refused: " + GetParam().strict + "\n");
  EXPECT_FALSE(fs::exists(output));
  const e2e::Result repaired = Convert({"--repair", source, output});
  EXPECT_EQ(repaired.exitCode, 0);
  EXPECT_EQ(repaired.out, source + " -> " + output + ": " + std::to_string(GetParam().colours) + " colours" +
                              GetParam().repaired + "\n");
  tintwell::PaletteStatus status;
  tintwell::PaletteFacts facts;
  EXPECT_TRUE(tintwell::CheckPaletteFile(output.c_str(), status, facts))
      << tintwell::PaletteErrorName(status.error);
  EXPECT_EQ(facts.entries, GetParam().colours);
  EXPECT_EQ(ReadBytes(output), PaletteFileFields{.entries = Greys(GetParam().colours)}.Build());
}

Bytes WithListFirst() {
  Bytes file = TextBytes("RIFF");
  const Bytes list = TextBytes("LIST\4\0\0\0INFO"s);
  const Bytes data = PaletteFileFields{.entries = Greys(2)}.Build();
  const std::uint32_t riffSize = static_cast<std::uint32_t>(4 + list.size() + data.size() - 12);
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(riffSize >> (8 * i)));
  const Bytes form = TextBytes("PAL ");
  file.insert(file.end(), form.begin(), form.end());
  file.insert(file.end(), list.begin(), list.end());
  file.insert(file.end(), data.begin() + 12, data.end());
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Repair,
    testing::Values(
        RepairCase{
            "CountOneShort", PaletteFileFields{.numEntries = 15, .entries = Greys(16)}.Build(), 16,
            "count-mismatch: the entry count does not match the size of the data chunk: the count field "
            "says 15, the data chunk holds 16 entries",
            "; repaired: count-field: the count field says 15, and the data chunk holds 16 entries: kept 16"},
        RepairCase{
            "RiffSizeOfTheWholeFile", PaletteFileFields{.riffSize = 32, .entries = Greys(2)}.Build(), 2,
            "truncated: the file ends before its RIFF size or its data chunk says: with its RIFF size the "
            "file claims 40 bytes, 32 are present; the palette record itself is whole",
            "; repaired: riff-size: the RIFF size says 32, and 24 bytes follow it in the file"},
        RepairCase{
            "ListBeforeTheData", WithListFirst(), 2,
            "no-data-chunk: the form type is not followed by the \"data\" chunk: the first chunk is \"LIST\"",
            "; repaired: chunk-before-data: a \"LIST\" chunk of 4 bytes at byte 12, before the data chunk, "
            "left out"}),
    support::CaseName());

struct BadCase {
  const char* name;
  std::string bytes;
  std::string verdict;  // after "IN: refused: "
};

class BadInput : public Converter, public testing::WithParamInterface<BadCase> {};

// A reason with its numbers, exit status 1, and no output: none created, an
// existing one as it was.
TEST_P(BadInput, IsRefusedAndWritesNothing) {
  const std::string source = Plant("in.bad", GetParam().bytes);
  const std::string created = dir_.File("new.pal");
  const e2e::Result result = Convert({source, created});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, source + ": refused: " + GetParam().verdict + "\n");
  EXPECT_FALSE(fs::exists(created));
  const std::string existing = Plant("old.gpl", kOld);
  EXPECT_EQ(Convert({source, existing}).exitCode, 1);
  EXPECT_EQ(e2e::ReadFile(existing), kOld);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.bad", "old.gpl"}));
}

INSTANTIATE_TEST_SUITE_P(
    Contents, BadInput,
    testing::Values(
        BadCase{
            "Garbage", "\x01\x02\x03 no palette at all",
            "unknown-format: the file is none of the palette formats read (a RIFF, JASC-PAL, GIMP, Lospec "
            "hex or Paint.NET palette, or an Adobe colour table)"},
        BadCase{
            "Empty", "",
            "unknown-format: the file is none of the palette formats read (a RIFF, JASC-PAL, GIMP, Lospec "
            "hex or Paint.NET palette, or an Adobe colour table); the file is empty"},
        BadCase{
            "TruncatedRiff", "RIFF\x20\0\0\0PAL data\x14\0\0\0\0\3\4\0"s,
            "truncated: the file ends before its RIFF size or its data chunk says: with its RIFF size the "
            "file claims 40 bytes, 24 are present"},
        BadCase{"Wave", "RIFF\x10\0\0\0WAVEfmt \4\0\0\0abcd"s,
                "not-palette: the RIFF form type is not \"PAL \": it is \"WAVE\""},
        BadCase{
            "BinaryInAGimpPalette", "GIMP Palette\n1 2 3\n\x01\x02\x03\n",
            "bad-line: line 3 is not a colour line, 3 decimal numbers 0 to 255 and a name, apart by blanks; "
            "it looks like a GIMP palette"},
        BadCase{"NulByte", "JASC-PAL\n0100\n1\n1 2\0 3\n"s,
                "nul-byte: line 4 holds a NUL byte; it looks like a JASC-PAL palette"},
        BadCase{
            "InvalidUtf8Name", "GIMP Palette\n1 2 3 f\xfcr\n",
            "not-utf8-name: the colour's name on line 2 is not valid UTF-8; it looks like a GIMP palette"},
        BadCase{
            "CountClaimsFourBillion", "JASC-PAL\n0100\n4000000000\n0 0 0\n",
            "too-many-colours: the colour count on line 3 says 4000000000 colours, and the format holds at "
            "most 65535; it looks like a JASC-PAL palette"},
        BadCase{
            "ActOfAnotherSize", std::string(772, '\0').replace(768, 4, "\0\0\xff\xff"s),
            "too-few-colours: the palette has 0 colours, and the format holds at least 1; it looks like an "
            "Adobe colour table"}),
    support::CaseName());

// Inputs too large to keep: refused with their numbers, never all read.
TEST_F(Converter, RefusesALineOfAMegabyteAndTenMillionColours) {
  const std::string line = Plant("line.gpl", "GIMP Palette\n1 2 3 " + std::string(1 << 20, 'x') + "\n");
  const e2e::Result longLine = Convert({line, dir_.File("out.pal")});
  EXPECT_EQ(longLine.exitCode, 1);
  EXPECT_EQ(
      longLine.out,
      line + ": refused: line-too-long: line 2 is longer than 4096 bytes; it looks like a GIMP palette\n");
  std::string many;
  many.reserve(70'000'000);
  for (int i = 0; i < 10'000'000; ++i) many += "000000\n";
  const std::string colours = Plant("many.hex", many);
  const e2e::Result tooMany = Convert({colours, dir_.File("out.pal")});
  EXPECT_EQ(tooMany.exitCode, 1);
  EXPECT_EQ(tooMany.out, colours +
                             ": refused: too-many-colours: line 65536 makes 65536 colours, and the format "
                             "holds at most 65535; it looks like a Lospec hex palette\n");
  EXPECT_FALSE(fs::exists(dir_.File("out.pal")));
}

// A sparse file that claims 4 GiB is refused by its size, unread.
TEST_F(Converter, RefusesAFileThatClaimsGigabytesUnread) {
  const std::string sparse = Plant("huge.pal", "RIFF");
  fs::resize_file(sparse, std::uint64_t{4} << 30);
  const e2e::Result result = Convert({sparse, dir_.File("out.gpl")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, sparse +
                            ": refused: too-large: the file has 4294967296 bytes, and no palette file of any "
                            "format read has more than " +
                            std::to_string(tintwell::kLargestPaletteFile) + "\n");
  EXPECT_FALSE(fs::exists(dir_.File("out.gpl")));
}

// Files that are no regular files are refused at once, never waited for.
TEST_F(Converter, RefusesAFifoADirectoryAndADeviceAtOnce) {
  const std::string fifo = dir_.File("fifo.gpl");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir_.File("folder.gpl"));
  const std::string unreadable =
      ": refused: unreadable: the file cannot be opened, or is not a regular file\n";
  for (const auto& [input, verdict] : std::vector<std::pair<std::string, std::string>>{
           {fifo, fifo + unreadable},
           {"/dev/zero", "/dev/zero" + unreadable},
           {dir_.File("folder.gpl"), dir_.File("folder.gpl") +
                                         ": refused: unreadable: the file cannot be read: Is a "
                                         "directory\n"}}) {
    SCOPED_TRACE(input);
    const e2e::Result result = Convert({input, dir_.File("out.pal")});
    ASSERT_TRUE(result.exitCode) << "blocked on " << input;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, verdict);
  }
  EXPECT_FALSE(fs::exists(dir_.File("out.pal")));
}

// /dev/zero as standard input goes on for ever: refused at the bound.
TEST_F(Converter, RefusesAStreamThatNeverEndsAtTheBound) {
  const e2e::Result zero = Shell("exec \"$0\" - out.pal </dev/zero");
  EXPECT_EQ(zero.exitCode, 1);
  const std::string bound = std::to_string(tintwell::kLargestPaletteFile);
  EXPECT_EQ(zero.out, "-: refused: too-large: the input goes on past " + bound +
                          " bytes, and no palette file of any format read has more than " + bound + "\n");
  const e2e::Result yes = Shell("yes | \"$0\" - out.pal");
  EXPECT_EQ(yes.out, zero.out);
  EXPECT_FALSE(fs::exists(dir_.File("out.pal")));
}

TEST_F(Converter, AMissingInputIsUnreadable) {
  const e2e::Result result = Convert({dir_.File("missing.gpl"), dir_.File("out.pal")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, dir_.File("missing.gpl") +
                            ": refused: unreadable: the file cannot be read: No such file or directory\n");
}

// The input is read whole before anything is written.
TEST_F(Converter, TakesOneFileAsBothInputAndOutput) {
  const std::string file = Plant("same.pal", "");
  WriteBytes(file, PaletteFileFields{.numEntries = 3, .entries = Greys(4)}.Build());
  const e2e::Result repaired = Convert({"--repair", file, file});
  EXPECT_EQ(repaired.exitCode, 0) << repaired.out;
  EXPECT_EQ(ReadBytes(file), PaletteFileFields{.entries = Greys(4)}.Build());
  const std::string gimp = Plant("same.gpl", FileOf("gimp-palette"));
  const e2e::Result rewritten = Convert({gimp, gimp});
  EXPECT_EQ(rewritten.exitCode, 0);
  EXPECT_EQ(ReadBack(gimp).colours, Sixteen());
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"same.gpl", "same.pal"}));
}

// A link at OUTPUT is replaced by the file; what it pointed to stays.
TEST_F(Converter, ReplacesALinkPlantedAtTheOutput) {
  const std::string target = Plant("precious.txt", kOld);
  const std::string link = dir_.File("out.hex");
  fs::create_symlink(target, link);
  const std::string source = Plant("in.gpl", FileOf("gimp-palette"));
  const e2e::Result result = Convert({source, link});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(e2e::ReadFile(link), FileOf("lospec-hex"));
  EXPECT_EQ(e2e::ReadFile(target), kOld);
}

TEST_F(Converter, AnOutputThatCannotBeWrittenExitsTwo) {
  const std::string source = Plant("in.gpl", FileOf("gimp-palette"));
  const std::string output = dir_.File("no/such/folder.pal");
  const e2e::Result result = Convert({source, output});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(
      result.out,
      output + ": not written: write-failed: the file could not be written: No such file or directory\n");
}

struct LostCase {
  const char* name;
  std::string script;
};

class LostOutput : public Converter, public testing::WithParamInterface<LostCase> {};

// Output that does not arrive is an error: one line on stderr, status 2.
TEST_P(LostOutput, ExitsTwo) {
  Plant("in.gpl", FileOf("gimp-palette"));
  Plant("named.gpl", "GIMP Palette\n1 2 3 red\n");
  for (const auto& [redirection, words] : std::vector<std::pair<std::string, std::string>>{
           {">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}}) {
    SCOPED_TRACE(redirection);
    const e2e::Result result = Shell("exec \"$0\" " + GetParam().script + " " + redirection);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.ends_with("tintwell-convert: could not write to standard output: " + words + "\n"))
        << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, LostOutput,
                         testing::Values(LostCase{"Line", "in.gpl out.pal"},
                                         LostCase{"Refusal", "named.gpl out.hex"},
                                         LostCase{"Palette", "in.gpl - --to lospec-hex"},
                                         LostCase{"Json", "--json in.gpl out.hex"},
                                         LostCase{"Help", "--help"}, LostCase{"Version", "-V"}),
                         support::CaseName());

TEST_F(Converter, ReadsStandardInputAndWritesStandardOutput) {
  Plant("in.gpl", FileOf("gimp-palette"));
  const e2e::Result piped = Shell("cat in.gpl | \"$0\" - out.hex");
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.out,
            "- -> out.hex: 16 colours; note: title: the palette's title is left out: a Lospec hex palette "
            "holds none\n");
  EXPECT_EQ(e2e::ReadFile(dir_.File("out.hex")), FileOf("lospec-hex"));
  // The palette on stdout, the line on stderr.
  const e2e::Result out = Shell("exec \"$0\" --to adobe-act - - <in.gpl");
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.out, FileOf("adobe-act"));
  EXPECT_EQ(
      out.err,
      "- -> -: 16 colours; note: title: the palette's title is left out: an Adobe colour table holds none; "
      "note: padded: 16 colours: an Adobe colour table always holds 256, the rest black, and a reader "
      "that ignores the count after them shows them all\n");
}

// Reads tintwell-convert's JSON with Python's parser, strictly, every field
// in its order, and prints it a field a line.
constexpr const char* kJsonReader = R"(
import json, sys
def pairs(items):
    return items
def constant(name):
    sys.exit("not JSON: " + name)
doc = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"), object_pairs_hook=pairs, parse_constant=constant)
keys = [key for key, _ in doc]
if keys != ["input", "output", "input_format", "output_format", "colours", "ok", "reason", "message", "losses", "notes", "repairs", "for"]:
    sys.exit("fields %r" % keys)
for key, value in doc:
    if key in ("losses", "notes", "repairs"):
        for item in value:
            if [k for k, _ in item] != ["code", "message"]:
                sys.exit("item fields")
            print(key + "=" + dict(item)["code"] + ": " + dict(item)["message"])
    elif key == "for" and value is not None:
        print(key + "=" + json.dumps(dict(value), ensure_ascii=False))
    else:
        print(key + "=" + json.dumps(value, ensure_ascii=False))
)";

std::string ReadJson(const ScratchDir& dir, const std::string& json) {
  const std::string file = dir.File("out.json");
  e2e::WriteFile(file, json);
  const e2e::Result read = e2e::Run({"/bin/sh", "-c", "exec python3 -c \"$0\" \"$1\"", kJsonReader, file},
                                    {"PATH=/usr/bin:/bin", "PYTHONIOENCODING=utf-8"}, 30s);
  if (read.exitCode == 127) ADD_FAILURE() << "no python3 to read the JSON with";
  EXPECT_EQ(read.exitCode, 0) << read.err << "\nin:\n" << json;
  return read.out;
}

TEST_F(Converter, JsonIsOneObjectWithEveryField) {
  const std::string named = Plant("named.gpl", "GIMP Palette\nName: Mine\n1 2 3 red\n");
  const e2e::Result refused = Convert({"--json", named, dir_.File("out.hex")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(ReadJson(dir_, refused.out),
            "input=\"" + named + "\"\noutput=\"" + dir_.File("out.hex") +
                "\"\ninput_format=\"gimp-palette\"\noutput_format=\"lospec-hex\"\ncolours=1\nok=false\n"
                "reason=\"names\"\nmessage=\"1 colour has a name: a Lospec hex palette holds no names\"\n"
                "losses=names: 1 colour has a name: a Lospec hex palette holds no names\n"
                "notes=title: the palette's title is left out: a Lospec hex palette holds none\nfor=null\n");
  const std::string bad =
      Plant("bad.pal", Text(PaletteFileFields{.numEntries = 1, .entries = Greys(2)}.Build()));
  const e2e::Result repaired = Convert({"--json", "--repair", bad, dir_.File("out.gpl")});
  EXPECT_EQ(repaired.exitCode, 0);
  EXPECT_EQ(ReadJson(dir_, repaired.out),
            "input=\"" + bad + "\"\noutput=\"" + dir_.File("out.gpl") +
                "\"\ninput_format=\"riff-palette\"\noutput_format=\"gimp-palette\"\ncolours=2\nok=true\n"
                "reason=null\nmessage=null\n"
                "repairs=count-field: the count field says 1, and the data chunk holds 2 entries: kept 2\n"
                "for=null\n");
  const std::string hex = Plant("in.hex", Colours(16, "lospec-hex"));
  const e2e::Result misread =
      Convert({"--json", "--for", "gimp", "--to", "riff-palette", hex, dir_.File("out.pal")});
  EXPECT_EQ(misread.exitCode, 1);
  const std::string words =
      "GIMP 2.10-3.0 shows a RIFF palette of these colours as 15 colours, entry 0 lost, the rest one index "
      "low, "
      "but reads gimp-palette right";
  EXPECT_EQ(ReadJson(dir_, misread.out),
            "input=\"" + hex + "\"\noutput=\"" + dir_.File("out.pal") +
                "\"\ninput_format=\"lospec-hex\"\noutput_format=\"riff-palette\"\ncolours=16\nok=false\n"
                "reason=\"for\"\nmessage=\"" +
                words + "\"\nlosses=for: " + words +
                "\nfor={\"program\": \"gimp\", \"reader\": \"GIMP 2.10-3.0\", \"reads\": \"misreads\", "
                "\"message\": \"" +
                words + "\"}\n");
  const e2e::Result missing = Convert({"--json", dir_.File("none"), dir_.File("out.gpl")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(ReadJson(dir_, missing.out),
            "input=\"" + dir_.File("none") + "\"\noutput=\"" + dir_.File("out.gpl") +
                "\"\ninput_format=null\noutput_format=\"gimp-palette\"\ncolours=null\nok=false\n"
                "reason=\"unreadable\"\nmessage=\"the file cannot be read: No such file or directory\"\n"
                "for=null\n");
}

struct NameCase {
  const char* name;
  std::string file;
  std::string shown;
};

class OddName : public Converter, public testing::WithParamInterface<NameCase> {};

// A name is shown as the checker shows one: one line, as it is written.
TEST_P(OddName, IsQuotedInTheLine) {
  Plant(GetParam().file, FileOf("lospec-hex"));
  const e2e::Result result = Shell("exec \"$0\" -- \"$1\" out.gpl", {GetParam().file});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, GetParam().shown + " -> out.gpl: 16 colours\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, OddName,
    testing::Values(NameCase{"Plain", "plain.hex", "plain.hex"},
                    NameCase{"ForgedLine", "two\nlines.hex: ok\nx.hex",
                             "'two'$'\\n''lines.hex: ok'$'\\n''x.hex'"},
                    NameCase{"TerminalEscape", "\x1b[2Jclear.hex", "$'\\x1b''[2Jclear.hex'"},
                    NameCase{"InvalidUtf8", "f\xfcr.hex", "'f'$'\\xfc''r.hex'"},
                    NameCase{"ZeroWidthSpace", "a\u200bb.hex", "'a'$'\\u200b''b.hex'"},
                    NameCase{"RightToLeftOverride", "x\u202etxt.hex", "'x'$'\\u202e''txt.hex'"},
                    NameCase{"Quote", "it's.hex", "'it'\\''s.hex'"},
                    NameCase{"LeadingDash", "-odd.hex", "-odd.hex"}),
    support::CaseName());

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string err;
};

class Usage : public Converter, public testing::WithParamInterface<UsageCase> {};

TEST_P(Usage, ExitsTwoWithTheUsage) {
  const e2e::Result result = Convert(GetParam().arguments);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "tintwell-convert: " + GetParam().err + "\n" + kUsage);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Usage,
    testing::Values(
        UsageCase{"Nothing", {}, "give an INPUT and an OUTPUT"},
        UsageCase{"OneFile", {"in.gpl"}, "give an INPUT and an OUTPUT"},
        UsageCase{"ThreeFiles", {"a", "b.pal", "c"}, "more than an INPUT and an OUTPUT given"},
        UsageCase{"UnknownOption", {"--quantise", "a", "b.pal"}, "unknown option --quantise"},
        UsageCase{"UnknownShortOption", {"-x", "a", "b.pal"}, "unknown option -x"},
        UsageCase{"OptionWithAnEscape", {"--\x1b[2J", "a", "b.pal"}, "unknown option '--'$'\\x1b''[2J'"},
        UsageCase{"UnknownFormat",
                  {"--to", "png", "a", "b.pal"},
                  "--to names no format: png (riff-palette, jasc-pal, gimp-palette, lospec-hex, paint-net, "
                  "adobe-act)"},
        UsageCase{"ExtensionIsNoStableName",
                  {"--to=gpl", "a", "b.pal"},
                  "--to names no format: gpl (riff-palette, jasc-pal, gimp-palette, lospec-hex, paint-net, "
                  "adobe-act)"},
        UsageCase{"ToWithoutAFormat", {"a", "b.pal", "--to"}, "--to needs a FORMAT"},
        UsageCase{"ForWithoutAProgram", {"a", "b.pal", "--for"}, "--for needs a PROGRAM"},
        UsageCase{"UnknownProgram",
                  {"--for=photoshop", "a", "b.pal"},
                  "--for names no program: photoshop (gimp, krita, anypalette, grafx2, aseprite)"},
        UsageCase{"UnknownExtension", {"a", "b.png"}, "the extension of OUTPUT names no format: give --to"},
        UsageCase{"NoExtension", {"a", "palette"}, "the extension of OUTPUT names no format: give --to"},
        UsageCase{"StandardOutputWithoutTo",
                  {"a", "-"},
                  "standard output has no extension to tell its format: give --to"}),
    support::CaseName());

TEST_F(Converter, OptionsMayFollowTheFilesUntilTheEndOfOptions) {
  const std::string source = Plant("in.gpl", FileOf("gimp-palette"));
  const e2e::Result after = Convert({source, dir_.File("out"), "--to", "lospec-hex"});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(e2e::ReadFile(dir_.File("out")), FileOf("lospec-hex"));
  const e2e::Result ended = Convert({"--", source, "--lossy"});
  EXPECT_EQ(ended.exitCode, 2);
  EXPECT_EQ(ended.err, "tintwell-convert: the extension of OUTPUT names no format: give --to\n" + kUsage);
  // .pal is a RIFF palette unless --to says JASC-PAL.
  ASSERT_EQ(Convert({source, dir_.File("riff.pal")}).exitCode, 0);
  EXPECT_EQ(ReadBack(dir_.File("riff.pal")).format, "riff-palette");
  ASSERT_EQ(Convert({"--to=jasc-pal", source, dir_.File("jasc.pal")}).exitCode, 0);
  EXPECT_EQ(ReadBack(dir_.File("jasc.pal")).format, "jasc-pal");
}

const std::vector<std::string> kDocumentedWords = {"riff-palette",
                                                   "jasc-pal",
                                                   "gimp-palette",
                                                   "lospec-hex",
                                                   "paint-net",
                                                   "adobe-act",
                                                   ".pal",
                                                   ".gpl",
                                                   ".hex",
                                                   ".txt",
                                                   ".act",
                                                   "--to",
                                                   "--lossy",
                                                   "--repair",
                                                   "--json",
                                                   "--for",
                                                   "gimp",
                                                   "krita",
                                                   "anypalette",
                                                   "grafx2",
                                                   "aseprite",
                                                   "misreads",
                                                   "does-not-open",
                                                   "not-known",
                                                   "\"for\"",
                                                   "\"program\"",
                                                   "\"reader\"",
                                                   "\"reads\"",
                                                   "too-many-colours",
                                                   "too-few-colours",
                                                   "alpha",
                                                   "names",
                                                   "flags",
                                                   "title",
                                                   "columns",
                                                   "not-all-shown",
                                                   "padded",
                                                   "count-field",
                                                   "riff-size",
                                                   "chunk-before-data",
                                                   "surplus-bytes",
                                                   "trailing-chunk",
                                                   "trailing-bytes",
                                                   "unreadable",
                                                   "too-large",
                                                   "unknown-format",
                                                   "write-failed",
                                                   "\"input\"",
                                                   "\"output\"",
                                                   "\"input_format\"",
                                                   "\"output_format\"",
                                                   "\"colours\"",
                                                   "\"ok\"",
                                                   "\"reason\"",
                                                   "\"message\"",
                                                   "\"losses\"",
                                                   "\"notes\"",
                                                   "\"repairs\"",
                                                   "'two'$'\\n''lines.pal'"};

TEST_F(Converter, HelpAndVersion) {
  const e2e::Result help = Convert({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with(kUsage.substr(0, kUsage.find('\n') + 1))) << help.out;
  for (const std::string& word : kDocumentedWords) EXPECT_NE(help.out.find(word), std::string::npos) << word;
  EXPECT_EQ(Convert({"-h"}).out, help.out);
  EXPECT_EQ(Convert({"a", "b", "c", "-h"}).out, help.out);
  EXPECT_EQ(Convert({"--version"}).out, "tintwell-convert " TINTWELL_VERSION "\n");
  EXPECT_EQ(Convert({"-V"}).out, "tintwell-convert " TINTWELL_VERSION "\n");
}

// The manual page, as man renders it, says all of it too.
TEST_F(Converter, ManualPageListsWhatTheOutputCanSay) {
  const e2e::Result page =
      e2e::Run({"/bin/sh", "-c", "man -l \"$0\" 2>/dev/null | col -b | tr -s ' \\n' '  '",
                TINTWELL_CONVERTER_MAN_PAGE},
               {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "MANWIDTH=1000"}, 30s);
  if (page.out.empty()) MISSING_PREREQUISITE("man could not render the page");
  // The page sets the JSON fields in bold, not in quotes.
  for (std::string word : kDocumentedWords) {
    if (word.starts_with('"')) word = word.substr(1, word.size() - 2);
    EXPECT_NE(page.out.find(word), std::string::npos) << word;
  }
  for (const char* option : {"-h, --help", "-V, --version"})
    EXPECT_NE(page.out.find(option), std::string::npos) << option;
}

}  // namespace
