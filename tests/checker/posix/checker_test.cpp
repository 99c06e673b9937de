// tintwell-check run as a user runs it: one line per file with the reason of
// each refusal, its numbers and what the file looks like instead, warnings
// on files that pass, the JSON of the same, the listing byte for byte, names
// that cannot forge a line, output that is lost, the habits of GNU tools,
// standard input, and the exit codes.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "console_program_test.h"
#include "e2e_support.h"
#include "neighbour_files.h"
#include "palette_files.h"
#include "prerequisites.h"
#include "proc_mounted.h"

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string kChecker = TINTWELL_CHECKER;
const std::string kUsage =
    "usage: tintwell-check [--list | [--json] [--readers]] [--] FILE...\n"
    "Try 'tintwell-check --help' for more information.\n";
const std::vector<std::string> kEnv = {"PATH=/usr/bin:/bin"};
// The failing disk's shim tells its file by the descriptor's path there.
const std::string kShimNeedsProc =
    std::string(support::kNeedsProc) + ", through which the failing read's shim finds its file";

// Pattern's entries with their flags clear: a sound palette draws no warning.
std::vector<Entry> Colours(std::size_t count) {
  std::vector<Entry> entries = Pattern(count);
  for (Entry& entry : entries) entry[3] = 0;
  return entries;
}

Bytes GoodFile(std::size_t colours = 4) { return PaletteFileFields{.entries = Colours(colours)}.Build(); }

std::string Hex(std::string_view bytes) {
  std::string hex;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    hex += "0123456789abcdef"[b >> 4];
    hex += "0123456789abcdef"[b & 0xF];
  }
  return hex;
}

// Reads tintwell-check's JSON with Python's parser, strictly: UTF-8, no
// constants JSON lacks, no control characters in strings, every object with
// exactly the fields in their order, the facts each a number or null. Prints
// each object a field a line, the file's name as hex, the facts when asked
// for (a second argument), and "--" after each.
constexpr const char* kJsonReader = R"(
import json, sys
def fail(why):
    sys.stderr.write(why + "\n")
    sys.exit(3)
def constant(name):
    fail("not JSON: " + name)
def pairs(items):
    return items
doc = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"), object_pairs_hook=pairs, parse_constant=constant)
if not isinstance(doc, list):
    fail("not an array")
def text(value, field):
    if value is None:
        return "null"
    if not isinstance(value, str):
        fail(field + " is no string")
    return value
for item in doc:
    keys = [key for key, _ in item]
    if keys != ["file", "ok", "colours", "reason", "message", "warnings", "format", "sound", "format_colours", "facts"]:
        fail("fields %r" % keys)
    v = dict(item)
    if not isinstance(v["file"], str) or not isinstance(v["ok"], bool):
        fail("file or ok")
    if v["colours"] is not None and (isinstance(v["colours"], bool) or not isinstance(v["colours"], int)):
        fail("colours")
    print("file=" + v["file"].encode("utf-8").hex())
    print("ok=" + ("true" if v["ok"] else "false"))
    print("colours=" + ("null" if v["colours"] is None else str(v["colours"])))
    print("reason=" + text(v["reason"], "reason"))
    print("message=" + text(v["message"], "message"))
    if not isinstance(v["warnings"], list):
        fail("warnings")
    for warning in v["warnings"]:
        if [key for key, _ in warning] != ["code", "message"]:
            fail("warning fields")
        w = dict(warning)
        print("warning=" + text(w["code"], "code") + ": " + text(w["message"], "message"))
    print("format=" + text(v["format"], "format"))
    if v["sound"] is not None and not isinstance(v["sound"], bool):
        fail("sound")
    print("sound=" + ("null" if v["sound"] is None else "true" if v["sound"] else "false"))
    print("format_colours=" + ("null" if v["format_colours"] is None else str(v["format_colours"])))
    names = ["file_size", "riff_size", "data_size", "count_field", "entries", "trailing_bytes"]
    if [key for key, _ in v["facts"]] != names:
        fail("facts %r" % v["facts"])
    facts = dict(v["facts"])
    for name in names:
        if facts[name] is not None and (isinstance(facts[name], bool) or not isinstance(facts[name], int)):
            fail("fact " + name)
    if len(sys.argv) > 2:
        print("facts=" + " ".join("null" if facts[n] is None else str(facts[n]) for n in names))
    print("--")
)";

class Checker : public support::ConsoleProgramTest {
 protected:
  Checker() : ConsoleProgramTest(kChecker, kEnv, 10s) {}

  e2e::Result Check(std::vector<std::string> arguments, const std::vector<std::string>& env = kEnv) const {
    return Run(std::move(arguments), env);
  }

  // What the JSON reader makes of `json`; fails the test when it is no
  // JSON of the documented form.
  std::string ReadJson(const std::string& json, bool withFacts = false) const {
    const std::string file = dir_.File("out.json");
    e2e::WriteFile(file, json);
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec python3 -c \"$0\" \"$@\"", kJsonReader, file};
    if (withFacts) argv.emplace_back("facts");
    const e2e::Result read = e2e::Run(argv, {"PATH=/usr/bin:/bin", "PYTHONIOENCODING=utf-8"}, 30s);
    if (read.exitCode == 127) ADD_FAILURE() << "no python3 to read the JSON with";
    EXPECT_EQ(read.exitCode, 0) << read.err << "\nin:\n" << json;
    return read.out;
  }
};

// What the JSON reader prints of one object.
std::string JsonObject(std::string_view file, std::optional<unsigned> colours, const std::string& reason,
                       const std::string& message, const std::vector<std::string>& warnings,
                       const std::string& format, const std::string& facts = {},
                       const std::string& sound = "null", const std::string& formatColours = "null") {
  std::string text = "file=" + Hex(file) + "\nok=" + (colours ? "true" : "false") +
                     "\ncolours=" + (colours ? std::to_string(*colours) : "null") + "\nreason=" + reason +
                     "\nmessage=" + message + "\n";
  for (const std::string& warning : warnings) text += "warning=" + warning + "\n";
  text += "format=" + format + "\nsound=" + sound + "\nformat_colours=" + formatColours + "\n";
  if (!facts.empty()) text += "facts=" + facts + "\n";
  return text + "--\n";
}

// The JSON reader's lines for a verdict: what the text line says, taken
// apart, and the format it is expected to name.
std::string JsonOfVerdict(std::string_view file, const std::string& verdict, const std::string& format) {
  if (verdict.starts_with("refused: ")) {
    const std::string rest = verdict.substr(9);
    const std::size_t colon = rest.find(": ");
    // A neighbour of the six formats is judged sound or not; its colours
    // are the sound palette's, or the count its first bytes give.
    const bool readable = format == "jasc-pal" || format == "gimp-palette" || format == "lospec-hex" ||
                          format == "paint-net" || format == "adobe-act";
    const bool sound = verdict.find("; it is a sound ") != std::string::npos;
    std::smatch count;
    const bool counted = (sound || format == "jasc-pal" || format == "adobe-aco") &&
                         std::regex_search(verdict, count, std::regex(" of ([0-9]+) colours?"));
    return JsonObject(file, std::nullopt, rest.substr(0, colon), rest.substr(colon + 2), {},
                      format.empty() ? "null" : format, {}, readable ? (sound ? "true" : "false") : "null",
                      counted ? count[1].str() : "null");
  }
  // "ok, N colour(s)" and "; warning: CODE: why" for each warning.
  const unsigned colours = static_cast<unsigned>(std::stoul(verdict.substr(4)));
  std::vector<std::string> warnings;
  for (std::size_t at = verdict.find("; warning: "); at != std::string::npos;) {
    const std::size_t next = verdict.find("; warning: ", at + 1);
    warnings.push_back(
        verdict.substr(at + 11, next == std::string::npos ? std::string::npos : next - at - 11));
    at = next;
  }
  return JsonObject(file, colours, "null", "null", warnings, "null");
}

struct CheckCase {
  const char* name;
  Bytes file;
  std::string verdict;      // what follows "FILE: "
  std::string format = {};  // the JSON's format, when a neighbour is named
};

class CheckedFile : public Checker, public testing::WithParamInterface<CheckCase> {};

TEST_P(CheckedFile, GetsOneLineWithItsVerdict) {
  const std::string path = Plant("file.pal", GetParam().file);
  const e2e::Result result = Check({path});
  const bool ok = GetParam().verdict.starts_with("ok");
  // Warnings never change the exit status.
  EXPECT_EQ(result.exitCode, ok ? 0 : 1);
  EXPECT_EQ(result.out, path + ": " + GetParam().verdict + "\n");
  EXPECT_EQ(result.err, "");
}

TEST_P(CheckedFile, GetsTheSameVerdictInJson) {
  const std::string path = Plant("file.pal", GetParam().file);
  const e2e::Result result = Check({"--json", path});
  EXPECT_EQ(result.exitCode, GetParam().verdict.starts_with("ok") ? 0 : 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadJson(result.out), JsonOfVerdict(path, GetParam().verdict, GetParam().format));
}

// The numbers behind each refusal.
std::vector<CheckCase> RefusalCases() {
  const PaletteFileFields good{.entries = Colours(4)};  // 40 bytes, a record of 20
  const auto with = [&](auto change) {
    PaletteFileFields fields = good;
    change(fields);
    return fields.Build();
  };
  Bytes cut = good.Build();
  cut.pop_back();
  return {
      {"RiffSizeBelowTwelve", with([](auto& f) { f.riffSize = 8; }),
       "refused: bad-riff-size: the RIFF size is too small for the form type and the data chunk: it is 8, "
       "less "
       "than the 12 bytes of the form type and the chunk header; the palette record itself is whole"},
      // Every byte is there; only the RIFF size is too small for the chunk it holds.
      {"RiffSizeBelowTheChunk", with([](auto& f) { f.riffSize = 20; }),
       "refused: bad-riff-size: the RIFF size is too small for the form type and the data chunk: it is 20, "
       "and "
       "the data chunk of 20 bytes needs at least 32; the palette record itself is whole"},
      {"CutShort", cut,
       "refused: truncated: the file ends before its RIFF size or its data chunk says: with its RIFF size "
       "the "
       "file claims 40 bytes, 39 are present"},
      // The RIFF size counted as the file's whole length, as some writers do.
      {"RiffSizeOfTheWholeFile", with([](auto& f) { f.riffSize = 40; }),
       "refused: truncated: the file ends before its RIFF size or its data chunk says: with its RIFF size "
       "the "
       "file claims 48 bytes, 40 are present; the palette record itself is whole"},
      {"FormType", with([](auto& f) { f.formType = "pal "; }),
       "refused: not-palette: the RIFF form type is not \"PAL \": it is \"pal \"; it looks like a RIFF file "
       "of "
       "another kind",
       "riff-form"},
      {"DataSizeThree", with([](auto& f) {
         f.record = Bytes{0, 3, 0};
       }),
       "refused: bad-data-size: the data chunk is shorter than 4 bytes or longer than any palette record: it "
       "is "
       "3 bytes, and a record takes 4 to 262147"},
      {"Version", with([](auto& f) { f.version = 0x0200; }),
       "refused: wrong-version: the palette version is not 0x0300: it is 0x0200"},
      {"CountOneShort", PaletteFileFields{.numEntries = 15, .entries = Colours(16)}.Build(),
       "refused: count-mismatch: the entry count does not match the size of the data chunk: the count field "
       "says 15, the data chunk holds 16 entries"},
      // What one common reader does: the count written byte-swapped.
      {"CountByteSwapped", with([](auto& f) { f.numEntries = 0x0400; }),
       "refused: count-mismatch: the entry count does not match the size of the data chunk: the count field "
       "says 1024, the data chunk holds 4 entries"},
  };
}

// Files that pass, with what other programs make of them otherwise.
std::vector<CheckCase> WarningCases() {
  std::vector<Entry> flagged = Colours(8);
  flagged[5][3] = 1;
  const std::string few = "warning: few-entries: it has ";
  const std::string flags =
      "warning: flags-set: 1 entry has flags set: 1 PC_RESERVED (1), which are colours all the same";
  std::vector<Entry> explicitFlags = Colours(6);
  for (const std::size_t i : {0u, 2u, 5u}) explicitFlags[i][3] = 2;
  explicitFlags[3][3] = 1;
  return {
      {"Good", GoodFile(), "ok, 4 colours"},
      {"GreyRamp", PaletteFileFields{.entries = GreyRamp()}.Build(), "ok, 256 colours"},
      {"SurplusBytes", PaletteFileFields{.entries = Colours(4), .surplus = Bytes(3, 0)}.Build(),
       "ok, 4 colours; warning: surplus-bytes: the data chunk holds 3 bytes after its last entry, which some "
       "programs read as one more colour"},
      {"ChunkAfterTheData",
       PaletteFileFields{.entries = Colours(4), .trailer = TextBytes("JUNK\4\0\0\0abcd"s)}.Build(),
       "ok, 4 colours; warning: trailing-data: 12 bytes follow the data chunk, which some programs read as "
       "more "
       "colours"},
      {"BytesAfterTheRiffSize", PaletteFileFields{.entries = Colours(4), .beyond = Bytes(5, 0xEE)}.Build(),
       "ok, 4 colours; warning: trailing-data: 5 bytes follow the data chunk, which some programs read as "
       "more "
       "colours"},
      {"ManyEntries", GoodFile(257),
       "ok, 257 colours; warning: many-entries: it has 257 entries, and some programs read no more than 256"},
      {"NoEntries", PaletteFileFields{}.Build(),
       "ok, 0 colours; " + few + "0 entries, which some programs refuse or drop"},
      {"OneEntry", GoodFile(1), "ok, 1 colour; " + few + "1 entry, which some programs refuse or drop"},
      {"FlagsSet", PaletteFileFields{.entries = flagged}.Build(), "ok, 8 colours; " + flags},
      {"ExplicitFlags", PaletteFileFields{.entries = explicitFlags}.Build(),
       "ok, 6 colours; warning: flags-set: 4 entries have flags set: 1 PC_RESERVED (1), 3 PC_EXPLICIT (2), "
       "whose bytes are an index that other programs show as a colour"},
      // Every warning at once, in the documented order.
      {"AllAtOnce",
       PaletteFileFields{.entries = {{1, 2, 3, 4}}, .surplus = Bytes(2, 0), .beyond = Bytes(1, 0)}.Build(),
       "ok, 1 colour; warning: surplus-bytes: the data chunk holds 2 bytes after its last entry, which some "
       "programs read as one more colour; warning: trailing-data: 1 byte follows the data chunk, which some "
       "programs read as more colours; " +
           few +
           "1 entry, which some programs refuse or drop; warning: flags-set: 1 entry has flags set: 1 "
           "PC_NOCOLLAPSE (4), which are colours all the same"},
  };
}

// A file of each format taken for a RIFF palette.
std::vector<CheckCase> NeighbourCases() {
  using namespace neighbours;
  const std::string notRiff = "refused: not-riff: the file does not begin with \"RIFF\"; ";
  const std::string notPalette = "refused: not-palette: the RIFF form type is not \"PAL \": it is ";
  const std::string noData =
      "refused: no-data-chunk: the form type is not followed by the \"data\" chunk: the first chunk is ";
  Bytes swatches = SwatchesV1(3);
  Append(swatches, SwatchesV2(3, 3));
  Bytes colourTableLikeSwatches = ColourTable(768);
  for (const std::size_t i : {0u, 2u, 4u, 5u}) colourTableLikeSwatches[i] = 0;
  colourTableLikeSwatches[1] = 1;
  colourTableLikeSwatches[3] = 12;
  Bytes png = TextBytes("\x89PNG\r\n\x1a\n");
  png.resize(768, 0);
  Bytes jascWithMark = TextBytes("\xEF\xBB\xBF");
  Append(jascWithMark, Jasc(16));
  return {
      {"Empty", {}, notRiff + "the file is empty", "empty"},
      // What one of the six readers takes whole is said to be so.
      {"JascPal", Jasc(16),
       notRiff +
           "it is a sound JASC-PAL palette of 16 colours, which tintwell-convert makes a RIFF palette of",
       "jasc-pal"},
      {"GimpPalette", Gimp(),
       notRiff + "it is a sound GIMP palette of 2 colours, which tintwell-convert makes a RIFF palette of",
       "gimp-palette"},
      {"AdobeColourTable", ColourTable(768),
       notRiff +
           "it is a sound Adobe colour table of 256 colours, which tintwell-convert makes a RIFF palette of",
       "adobe-act"},
      {"LospecHex", TextBytes("ff0000\n00ff00\n0000ff\n"),
       notRiff +
           "it is a sound Lospec hex palette of 3 colours, which tintwell-convert makes a RIFF palette of",
       "lospec-hex"},
      {"PaintNet", TextBytes("; paint.net Palette File\r\nFFFF0000\r\n"),
       notRiff +
           "it is a sound Paint.NET palette of 1 colour, which tintwell-convert makes a RIFF palette of",
       "paint-net"},
      // One its reader refuses only looks like one.
      {"JascPalOfAWrongCount", TextBytes("JASC-PAL\r\n0100\r\n3\r\n1 2 3\r\n"),
       notRiff + "it looks like a JASC-PAL text palette of 3 colours", "jasc-pal"},
      {"AdobeColourTableWithCount", ColourTable(772),
       notRiff + "it looks like an Adobe colour table (.act) of 256 colours and a count", "adobe-act"},
      {"AdobeSwatches", swatches, notRiff + "it looks like an Adobe swatch file (.aco) of 3 colours",
       "adobe-aco"},
      {"AdobeSwatchExchange", SwatchExchange(),
       notRiff + "it looks like an Adobe swatch exchange file (.ase)", "adobe-ase"},
      {"Rifx", Riff("RIFX", "PAL ", "data"),
       notRiff + "it looks like a RIFX file, a RIFF file with big-endian numbers, of form \"PAL \"", "rifx"},
      {"Wave", Riff("RIFF", "WAVE", "fmt "), notPalette + "\"WAVE\"; it looks like WAVE audio", "riff-form"},
      {"Avi", Riff("RIFF", "AVI ", "LIST"), notPalette + "\"AVI \"; it looks like an AVI video", "riff-form"},
      {"ListBeforeTheData", Riff("RIFF", "PAL ", "LIST"),
       noData + "\"LIST\"; it looks like a RIFF palette with details about the file (a LIST chunk) before "
                "its data",
       "riff-palette-chunk"},
      {"ExtendedHeaderBeforeTheData", Riff("RIFF", "PAL ", "plth"),
       noData + "\"plth\"; it looks like an extended RIFF palette, whose header chunk (plth) comes before "
                "its data",
       "riff-palette-chunk"},
      {"JunkBeforeTheData", Riff("RIFF", "PAL ", "JUNK"),
       noData + "\"JUNK\"; it looks like a RIFF palette with padding (a JUNK chunk) before its data",
       "riff-palette-chunk"},
      {"DataInCapitals", Riff("RIFF", "PAL ", "DATA"),
       noData + "\"DATA\"; it looks like a RIFF palette whose data chunk has its id spelt in the wrong case",
       "riff-palette-chunk"},
      // 256 colours whose first bytes read as an .aco header of version 1 and 12 colours.
      {"ColourTableThatBeginsAsSwatches", colourTableLikeSwatches,
       notRiff +
           "it is a sound Adobe colour table of 256 colours, which tintwell-convert makes a RIFF palette of",
       "adobe-act"},
      {"PngOfAColourTablesSize", png, notRiff + "it looks like a PNG image", "png"},
      {"GimpPaletteWithBlanks", TextBytes("GIMP Palette  \nName: Greys\n#\n"),
       notRiff + "it looks like a GIMP palette (.gpl)", "gimp-palette"},
      {"JascPalAfterAByteOrderMark", jascWithMark,
       notRiff +
           "it looks like a JASC-PAL text palette of 16 colours, after a byte-order mark, which GIMP and "
           "Krita refuse",
       "jasc-pal"},
  };
}

INSTANTIATE_TEST_SUITE_P(Refusals, CheckedFile, testing::ValuesIn(RefusalCases()), support::CaseName());
INSTANTIATE_TEST_SUITE_P(Warnings, CheckedFile, testing::ValuesIn(WarningCases()), support::CaseName());
INSTANTIATE_TEST_SUITE_P(Neighbours, CheckedFile, testing::ValuesIn(NeighbourCases()), support::CaseName());

TEST_F(Checker, ListsFilesInOrderAndExitsOneWhenAnyIsRefused) {
  const std::string good = Plant("good.pal", GoodFile(3));
  const std::string bad = Plant("bad.pal", TextBytes("RIFX"));
  const std::string missing = dir_.File("missing.pal");
  fs::create_directory(dir_.File("folder.pal"));
  const std::string folder = dir_.File("folder.pal");
  const e2e::Result result = Check({good, bad, missing, folder, good});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out,
            good + ": ok, 3 colours\n" + bad +
                ": refused: not-riff: the file does not begin with \"RIFF\"; it looks like a RIFX file, "
                "a RIFF file with big-endian numbers\n" +
                missing + ": refused: unreadable: the file cannot be read: No such file or directory\n" +
                folder + ": refused: unreadable: the file cannot be read: Is a directory\n" + good +
                ": ok, 3 colours\n");
  const e2e::Result allGood = Check({good, good});
  EXPECT_EQ(allGood.exitCode, 0);
  EXPECT_EQ(allGood.out, good + ": ok, 3 colours\n" + good + ": ok, 3 colours\n");
}

// Lines that meet the end of the output's buffer at every offset into them,
// written in one piece (a plain name that passed) or in pieces (a quoted
// one): each run's first name is a byte longer than the last run's, which
// moves where the 64 KiB end by a byte, and every byte of every line
// arrives, in order.
TEST_F(Checker, LinesArriveWholeWhereverTheBufferEnds) {
  Plant("good.pal", GoodFile(3));
  Plant("it's.pal", GoodFile(4));
  struct Repeated {
    std::string name;
    std::string line;
  };
  const Repeated repeated[] = {{"good.pal", "good.pal: ok, 3 colours\n"},
                               {"it's.pal", "'it'\\''s.pal': ok, 4 colours\n"}};
  for (const Repeated& each : repeated) {
    // One more shift than the line has bytes: every offset, its start and end.
    for (std::size_t shift = 0; shift <= each.line.size(); ++shift) {
      const std::string first = std::string(shift + 1, 'p') + ".pal";
      Plant(first, GoodFile(2));
      std::vector<std::string> arguments = {first};
      std::string expected = first + ": ok, 2 colours\n";
      while (expected.size() < 64 * 1024 + 2 * each.line.size()) {
        arguments.push_back(each.name);
        expected += each.line;
      }
      const e2e::Result result = Shell("exec \"$0\" \"$@\"", arguments);
      ASSERT_EQ(result.exitCode, 0) << each.name << ", shifted by " << shift << ": " << result.err;
      ASSERT_TRUE(result.out == expected)
          << each.name << ", shifted by " << shift << ": the output differs from byte "
          << std::mismatch(result.out.begin(), result.out.end(), expected.begin(), expected.end()).first -
                 result.out.begin();
    }
  }
}

// A person at a terminal sees each verdict as soon as it is made: the first
// file's line arrives while the checker still waits on standard input for
// the second.
TEST_F(Checker, ATerminalGetsEachLineAtOnce) {
  // Descriptors closed however the test ends.
  struct Descriptor {
    int fd;
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  };
  Plant("good.pal", GoodFile(3));
  const Descriptor terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (terminal.fd < 0 || ::grantpt(terminal.fd) != 0 || ::unlockpt(terminal.fd) != 0)
    MISSING_PREREQUISITE("no pseudo-terminal to write to: "s + std::strerror(errno));
  const std::string screen = ::ptsname(terminal.fd);
  // Held open by the test too: a terminal that no one holds reads as hung up.
  const Descriptor screenHeld(::open(screen.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(screenHeld.fd, 0) << screen;
  // The terminal as the checker's stdout; its stdin a pipe kept open.
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  const Descriptor reading(input[0]);
  Descriptor writing(input[1]);
  e2e::Child child({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" good.pal - <&3 3<&- >\"$2\"", kChecker,
                    dir_.path().string(), screen},
                   kEnv, reading.fd);
  ASSERT_TRUE(child.started());
  // Whether `until` is on the terminal by the deadline.
  std::string shown;
  const auto readUntil = [&](const std::string& until) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (shown.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{terminal.fd, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char bytes[256];
      const ssize_t got = ::read(terminal.fd, bytes, sizeof bytes);
      if (got <= 0) break;
      shown.append(bytes, static_cast<std::size_t>(got));
    }
    return shown.find(until) != std::string::npos;
  };
  EXPECT_TRUE(readUntil("good.pal: ok, 3 colours\r\n")) << "the line waited for the run's end: " << shown;
  const Bytes second = GoodFile(2);
  ASSERT_EQ(::write(writing.fd, second.data(), second.size()), static_cast<ssize_t>(second.size()));
  ::close(std::exchange(writing.fd, -1));
  EXPECT_TRUE(readUntil("-: ok, 2 colours\r\n")) << shown;
  EXPECT_EQ(child.Wait(10s), 0);
}

TEST_F(Checker, JsonIsOneArrayInArgumentOrder) {
  const std::string good = Plant("good.pal", GoodFile(3));
  const std::string jasc = Plant("jasc.pal", neighbours::Jasc(2));
  const std::string warned = Plant("one.pal", GoodFile(1));
  const std::string missing = dir_.File("missing.pal");
  const e2e::Result result = Check({"--json", good, jasc, missing, warned});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(
      ReadJson(result.out),
      JsonObject(good, 3, "null", "null", {}, "null") +
          JsonObject(jasc, std::nullopt, "not-riff",
                     "the file does not begin with \"RIFF\"; it is a sound JASC-PAL palette of 2 colours, "
                     "which tintwell-convert makes a RIFF palette of",
                     {}, "jasc-pal", {}, "true", "2") +
          JsonObject(missing, std::nullopt, "unreadable",
                     "the file cannot be read: No such file or directory", {}, "null") +
          JsonObject(warned, 1, "null", "null",
                     {"few-entries: it has 1 entry, which some programs refuse or drop"}, "null"));
  const e2e::Result allGood = Check({"--json", good});
  EXPECT_EQ(allGood.exitCode, 0);
  EXPECT_EQ(ReadJson(allGood.out), JsonObject(good, 3, "null", "null", {}, "null"));
}

// A FIFO with no writer would block a plain open; it is refused at once.
TEST_F(Checker, RefusesAFifoAtOnce) {
  const std::string fifo = dir_.File("fifo.pal");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const e2e::Result result = Check({fifo});
  ASSERT_TRUE(result.exitCode) << "the checker blocked on the FIFO";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out,
            fifo + ": refused: unreadable: the file cannot be opened, or is not a regular file\n");
  const e2e::Result listed = Check({"--list", fifo});
  ASSERT_TRUE(listed.exitCode) << "--list blocked on the FIFO";
  EXPECT_EQ(listed.exitCode, 1);
}

// A failing disk is no verdict on the file's format: the read's own error
// is the reason, in the system's words, wherever the read fails.
TEST_F(Checker, ReadErrorsAreUnreadableInTheSystemsWords) {
  if (!support::ProcMounted()) MISSING_PREREQUISITE(kShimNeedsProc);
  const std::string path = Plant("failing.pal", GoodFile());
  for (const int at : {0, 4, 20}) {
    SCOPED_TRACE("the read fails at byte " + std::to_string(at));
    std::vector<std::string> env = kEnv;
    env.insert(env.end(), {"LD_PRELOAD=" TINTWELL_FAILING_READ_SHIM, "TINTWELL_FAIL_READ_NAME=/failing.pal",
                           "TINTWELL_FAIL_READ_AT=" + std::to_string(at)});
    const e2e::Result result = Check({path}, env);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, path + ": refused: unreadable: the file cannot be read: Input/output error\n");
    const e2e::Result listed = Check({"--list", path}, env);
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err, path + ": refused: unreadable: the file cannot be read: Input/output error\n");
  }
}

// A refused file is judged from its first bytes alone: a large one is not
// read past them, so a read that would fail further on never happens.
TEST_F(Checker, JudgesARefusedLargeFileFromItsFirstBytes) {
  struct Large {
    const char* name;
    Bytes head;
    std::string verdict;
  };
  const std::vector<Large> cases = {
      {"jasc.pal", neighbours::Jasc(16),
       "refused: not-riff: the file does not begin with \"RIFF\"; it looks like a JASC-PAL text palette of "
       "16 "
       "colours"},
      {"wave.pal", neighbours::Riff("RIFF", "WAVE", "fmt "),
       "refused: not-palette: the RIFF form type is not \"PAL \": it is \"WAVE\"; it looks like WAVE audio"},
  };
  // Without it no read would fail, and a file read to its end would pass.
  if (!support::ProcMounted()) MISSING_PREREQUISITE(kShimNeedsProc);
  for (const Large& large : cases) {
    SCOPED_TRACE(large.name);
    Bytes file = large.head;
    file.resize(8 << 20, ' ');
    if (large.head[0] == 'R') {
      // Its RIFF size counts every byte of the file.
      const std::uint32_t riffSize = static_cast<std::uint32_t>(file.size() - 8);
      for (std::size_t i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    }
    const std::string path = Plant(large.name, file);
    std::vector<std::string> env = kEnv;
    env.insert(env.end(),
               {"LD_PRELOAD=" TINTWELL_FAILING_READ_SHIM,
                "TINTWELL_FAIL_READ_NAME=/" + std::string(large.name), "TINTWELL_FAIL_READ_AT=64"});
    const e2e::Result result = Check({path}, env);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, path + ": " + large.verdict + "\n");
  }
}

TEST_F(Checker, UnreadableForAnotherUserSaysPermissionDenied) {
  std::string why;
  const std::unique_ptr<e2e::TestUser> user = e2e::TestUser::Create(why);
  if (!user) MISSING_PREREQUISITE(why);
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const std::string path = Plant("private.pal", GoodFile());
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  const e2e::Result result = e2e::Run(user->As({kChecker, path}), kEnv, 10s);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, path + ": refused: unreadable: the file cannot be read: Permission denied\n");
}

TEST_F(Checker, ListWritesExactlyTheListing) {
  for (const std::vector<Entry>& entries : {GreyRamp(), Pattern(1500), std::vector<Entry>{}}) {
    SCOPED_TRACE(std::to_string(entries.size()) + " entries");
    const std::string path = Plant("file.pal", PaletteFileFields{.entries = entries}.Build());
    const e2e::Result result = Check({"--list", path});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, ReferenceListing(entries));
    EXPECT_EQ(result.err, "");
  }
}

// The refusal of a listing is the verdict's line, numbers and format included.
TEST_F(Checker, ListOfARefusedFileSaysWhyOnStderrOnly) {
  const std::string path =
      Plant("file.pal", PaletteFileFields{.version = 0x0301, .entries = Colours(2)}.Build());
  const e2e::Result result = Check({"--list", path});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, path + ": refused: wrong-version: the palette version is not 0x0300: it is 0x0301\n");
  const std::string jasc = Plant("jasc.pal", neighbours::Jasc(3));
  const e2e::Result listed = Check({"--list", jasc});
  EXPECT_EQ(listed.exitCode, 1);
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(listed.err,
            jasc +
                ": refused: not-riff: the file does not begin with \"RIFF\"; it is a sound JASC-PAL "
                "palette of 3 colours, which tintwell-convert makes a RIFF palette of\n");
}

struct NameCase {
  const char* name;
  std::string file;   // the file's name, in the scratch folder
  std::string shown;  // as the verdict writes it
  std::string json;   // as the JSON's "file" holds it
};

class OddName : public Checker, public testing::WithParamInterface<NameCase> {};

// Whatever a name holds, its verdict is one line that shows it as it is.
TEST_P(OddName, IsOneLineThatShowsItAsItIs) {
  Plant(GetParam().file, GoodFile());
  const e2e::Result result = Shell("exec \"$0\" -- \"$1\"", {GetParam().file});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, GetParam().shown + ": ok, 4 colours\n");
  EXPECT_EQ(result.err, "");
  const e2e::Result json = Shell("exec \"$0\" --json -- \"$1\"", {GetParam().file});
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_EQ(ReadJson(json.out), JsonObject(GetParam().json, 4, "null", "null", {}, "null"));
}

// A refusal, on stdout or on stderr, quotes the name the same way.
TEST_P(OddName, IsQuotedInARefusalToo) {
  const e2e::Result result = Shell("exec \"$0\" -- \"$1\"", {GetParam().file});
  EXPECT_EQ(result.exitCode, 1);
  const std::string refusal =
      GetParam().shown + ": refused: unreadable: the file cannot be read: No such file or directory\n";
  EXPECT_EQ(result.out, refusal);
  const e2e::Result listed = Shell("exec \"$0\" --list -- \"$1\"", {GetParam().file});
  EXPECT_EQ(listed.exitCode, 1);
  EXPECT_EQ(listed.err, refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OddName,
    testing::Values(
        NameCase{"Plain", "plain.pal", "plain.pal", "plain.pal"},
        NameCase{"Spaces", "my old one.pal", "my old one.pal", "my old one.pal"},
        NameCase{"Utf8",
                 "\xc5\x82\xc3\xb3"
                 "d\xc5\xba.pal",
                 "\xc5\x82\xc3\xb3"
                 "d\xc5\xba.pal",
                 "\xc5\x82\xc3\xb3"
                 "d\xc5\xba.pal"},
        // A name that would forge a verdict of its own.
        NameCase{"ForgedLine", "two\nlines: ok, 256 colours\nreal.pal",
                 "'two'$'\\n''lines: ok, 256 colours'$'\\n''real.pal'",
                 "two\nlines: ok, 256 colours\nreal.pal"},
        NameCase{"CarriageReturn", "shown\rhidden.pal", "'shown'$'\\r''hidden.pal'", "shown\rhidden.pal"},
        NameCase{"TerminalEscape", "\x1b[2Jclear.pal", "$'\\x1b''[2Jclear.pal'", "\x1b[2Jclear.pal"},
        NameCase{"InvalidUtf8", "f\xfcr.pal", "'f'$'\\xfc''r.pal'", "'f'$'\\xfc''r.pal'"},
        NameCase{"Quote", "it's.pal", "'it'\\''s.pal'", "it's.pal"},
        NameCase{"Backslash", "back\\slash.pal", "back\\slash.pal", "back\\slash.pal"},
        NameCase{"DoubleQuote", "say \"hi\".pal", "say \"hi\".pal", "say \"hi\".pal"},
        // Spelt as another name is quoted, so JSON quotes it too.
        NameCase{"LooksQuoted", "$'\\xfc'.pal", "'$'\\''\\xfc'\\''.pal'", "'$'\\''\\xfc'\\''.pal'"},
        // Characters a reader cannot see, shown by their code points.
        NameCase{"ZeroWidthSpace", "a\u200bb.pal", "'a'$'\\u200b''b.pal'", "a\u200bb.pal"},
        NameCase{"RightToLeftOverride", "x\u202egnp.pal", "'x'$'\\u202e''gnp.pal'", "x\u202egnp.pal"},
        NameCase{"AstralTag", "t\U000E0041.pal", "'t'$'\\U000e0041''.pal'", "t\U000E0041.pal"}),
    support::CaseName());

// JSON escapes what a reader cannot see, as \uXXXX and astral ones as a
// surrogate pair, and a JSON reader reads each back as it was.
TEST_F(Checker, JsonEscapesCharactersAReaderCannotSee) {
  struct Unseen {
    std::string name;
    std::string escaped;
  };
  const std::vector<Unseen> cases = {
      {"a\u200bb.pal", "a\\u200bb.pal"},          {"x\u202egnp.pal", "x\\u202egnp.pal"},
      {"nb\u00a0sp.pal", "nb\\u00a0sp.pal"},      {"t\U000E0041.pal", "t\\udb40\\udc41.pal"},
      {"p\U000F0000.pal", "p\\udb80\\udc00.pal"}, {"line\u2028.pal", "line\\u2028.pal"},
  };
  for (const Unseen& c : cases) {
    SCOPED_TRACE(c.escaped);
    Plant(c.name, GoodFile());
    const e2e::Result json = Shell("exec \"$0\" --json -- \"$1\"", {c.name});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_NE(json.out.find("\"file\": \"" + c.escaped + "\""), std::string::npos) << json.out;
    EXPECT_EQ(ReadJson(json.out), JsonObject(c.name, 4, "null", "null", {}, "null"));
  }
}

struct FactsCase {
  const char* name;
  std::optional<Bytes> file;  // none: no such file
  std::string facts;          // file_size riff_size data_size count_field entries trailing_bytes
};

class JsonFacts : public Checker, public testing::WithParamInterface<FactsCase> {};

// The numbers the check read, each null where it did not reach it, so that
// 0 read from a file is told from a number never read.
TEST_P(JsonFacts, AreTheNumbersTheCheckRead) {
  const std::string path = GetParam().file ? Plant("file.pal", *GetParam().file) : dir_.File("missing.pal");
  const e2e::Result result = Check({"--json", path});
  const std::string json = ReadJson(result.out, true);
  const std::size_t at = json.find("facts=");
  ASSERT_NE(at, std::string::npos) << json;
  EXPECT_EQ(json.substr(at + 6, json.find('\n', at) - at - 6), GetParam().facts);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JsonFacts,
    testing::Values(
        FactsCase{"Missing", std::nullopt, "null null null null null null"},
        FactsCase{"Empty", Bytes{}, "0 null null null null null"},
        FactsCase{"JascPal", neighbours::Jasc(2), "45 null null null null null"},
        FactsCase{"Wave", neighbours::Riff("RIFF", "WAVE", "fmt "), "36 28 null null null null"},
        FactsCase{"DataSizeZero", PaletteFileFields{.record = Bytes{}}.Build(), "20 12 0 null null null"},
        FactsCase{"CountZeroOfTwo", PaletteFileFields{.numEntries = 0, .entries = Colours(2)}.Build(),
                  "32 24 12 0 2 0"},
        FactsCase{"Good", GoodFile(), "40 32 20 4 4 0"},
        FactsCase{
            "GoodAndMore",
            PaletteFileFields{.entries = Colours(4), .trailer = Bytes(2, 0), .beyond = Bytes(3, 0)}.Build(),
            "45 34 20 4 4 5"}),
    support::CaseName());

struct LossCase {
  const char* name;
  std::vector<std::string> arguments;  // "GOOD" and "BAD" stand for files
};

class LostOutput : public Checker, public testing::WithParamInterface<LossCase> {
 protected:
  e2e::Result RunTo(const std::string& redirection) {
    Plant("good.pal", GoodFile());
    Plant("bad.pal", neighbours::Jasc(4));
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) {
      if (argument == "MANY") {
        // More verdicts than the output's buffer holds, so the loss comes mid-run.
        arguments.insert(arguments.end(), 3000, "good.pal");
      } else {
        arguments.push_back(argument);
      }
    }
    return Shell("exec \"$0\" \"$@\" " + redirection, arguments);
  }
};

// Output that does not arrive is an error: one line on stderr, status 2.
TEST_P(LostOutput, ToAFullDiskExitsTwo) {
  const e2e::Result result = RunTo(">/dev/full");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "tintwell-check: could not write to standard output: No space left on device\n");
}

TEST_P(LostOutput, ToAClosedStdoutExitsTwo) {
  const e2e::Result result = RunTo(">&-");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "tintwell-check: could not write to standard output: Bad file descriptor\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, LostOutput,
                         testing::Values(LossCase{"Verdict", {"good.pal"}}, LossCase{"Refusal", {"bad.pal"}},
                                         LossCase{"ManyVerdicts", {"MANY"}},
                                         LossCase{"Listing", {"--list", "good.pal"}},
                                         LossCase{"Json", {"--json", "good.pal", "bad.pal"}},
                                         LossCase{"Help", {"--help"}}, LossCase{"ShortHelp", {"-h"}},
                                         LossCase{"Version", {"--version"}},
                                         LossCase{"ShortVersion", {"-V"}}),
                         support::CaseName());

// Where nothing was to go to stdout, nothing was lost.
TEST_F(Checker, AClosedStdoutWithNothingForItIsNoError) {
  Plant("bad.pal", neighbours::Gimp());
  const e2e::Result listed = Shell("exec \"$0\" --list bad.pal >&-");
  EXPECT_EQ(listed.exitCode, 1);
  EXPECT_EQ(
      listed.err,
      "bad.pal: refused: not-riff: the file does not begin with \"RIFF\"; it is a sound GIMP palette of 2 "
      "colours, which tintwell-convert makes a RIFF palette of\n");
  const e2e::Result usage = Shell("exec \"$0\" --frobnicate >&-");
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_EQ(usage.err, "tintwell-check: unknown option --frobnicate\n" + kUsage);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode;
  std::string out;  // the start of stdout
  std::string err;  // all of stderr
};

class Usage : public Checker, public testing::WithParamInterface<UsageCase> {};

TEST_P(Usage, ExitsAndPrintsAsDocumented) {
  const e2e::Result result = Check(GetParam().arguments);
  EXPECT_EQ(result.exitCode, GetParam().exitCode);
  if (GetParam().out.empty()) {
    EXPECT_EQ(result.out, "");
  } else {
    EXPECT_TRUE(result.out.starts_with(GetParam().out)) << result.out;
  }
  EXPECT_EQ(result.err, GetParam().err);
}

const std::string kHelpStart =
    "usage: tintwell-check [--list | [--json] [--readers]] [--] FILE...\nChecks each FILE";

INSTANTIATE_TEST_SUITE_P(
    Arguments, Usage,
    testing::Values(
        UsageCase{"NoFile", {}, 2, "", "tintwell-check: no file given\n" + kUsage},
        UsageCase{"OnlyTheEndOfOptions", {"--"}, 2, "", "tintwell-check: no file given\n" + kUsage},
        UsageCase{"UnknownOption",
                  {"--verbose", "x.pal"},
                  2,
                  "",
                  "tintwell-check: unknown option --verbose\n" + kUsage},
        // Options count after the files too.
        UsageCase{"UnknownOptionAfterAFile",
                  {"x.pal", "--verbose"},
                  2,
                  "",
                  "tintwell-check: unknown option --verbose\n" + kUsage},
        UsageCase{
            "UnknownShortOption", {"-x", "x.pal"}, 2, "", "tintwell-check: unknown option -x\n" + kUsage},
        // The option is told as a name is, so it cannot reach the terminal raw.
        UsageCase{"OptionWithAnEscape",
                  {"--\x1b[2J"},
                  2,
                  "",
                  "tintwell-check: unknown option '--'$'\\x1b''[2J'\n" + kUsage},
        UsageCase{"ListOfTwo",
                  {"--list", "a.pal", "b.pal"},
                  2,
                  "",
                  "tintwell-check: --list takes one file\n" + kUsage},
        UsageCase{"ListAndJson",
                  {"--list", "--json", "a.pal"},
                  2,
                  "",
                  "tintwell-check: --list and --json cannot be used together\n" + kUsage},
        UsageCase{"ListAndReaders",
                  {"a.pal", "--readers", "--list"},
                  2,
                  "",
                  "tintwell-check: --list and --readers cannot be used together\n" + kUsage},
        UsageCase{"Help", {"--help"}, 0, kHelpStart, ""}, UsageCase{"ShortHelp", {"-h"}, 0, kHelpStart, ""},
        UsageCase{"HelpAfterAFile", {"x.pal", "--help"}, 0, kHelpStart, ""},
        UsageCase{"Version", {"--version"}, 0, "tintwell-check " TINTWELL_VERSION "\n", ""},
        UsageCase{"ShortVersion", {"-V"}, 0, "tintwell-check " TINTWELL_VERSION "\n", ""},
        UsageCase{"VersionAfterAFile", {"x.pal", "-V"}, 0, "tintwell-check " TINTWELL_VERSION "\n", ""}),
    support::CaseName());

TEST_F(Checker, VersionIsTheWholeLine) {
  EXPECT_EQ(Check({"--version"}).out, "tintwell-check " TINTWELL_VERSION "\n");
  EXPECT_EQ(Check({"-V"}).out, "tintwell-check " TINTWELL_VERSION "\n");
}

// The words every user-facing description of the checker must hold: the
// reasons, the recognised formats, the warnings, the JSON fields and names,
// the quoting and the exit statuses.
const std::vector<std::string> kDocumentedWords = {"unreadable",
                                                   "not-riff",
                                                   "bad-riff-size",
                                                   "truncated",
                                                   "not-palette",
                                                   "no-data-chunk",
                                                   "bad-data-size",
                                                   "wrong-version",
                                                   "count-mismatch",
                                                   "surplus-bytes",
                                                   "trailing-data",
                                                   "many-entries",
                                                   "few-entries",
                                                   "flags-set",
                                                   "JASC-PAL",
                                                   "GIMP",
                                                   ".act",
                                                   ".aco",
                                                   ".ase",
                                                   "RIFX",
                                                   "WAVE",
                                                   "LIST",
                                                   "plth",
                                                   "empty",
                                                   "jasc-pal",
                                                   "gimp-palette",
                                                   "adobe-act",
                                                   "adobe-aco",
                                                   "adobe-ase",
                                                   "rifx",
                                                   "riff-form",
                                                   "riff-palette-chunk",
                                                   "file",
                                                   "ok",
                                                   "colours",
                                                   "reason",
                                                   "message",
                                                   "warnings",
                                                   "format",
                                                   "'two'$'\\n''lines.pal'",
                                                   "0 when every file passed",
                                                   "1 when any was refused",
                                                   "2 on a usage error",
                                                   "standard output could not be written"};

TEST_F(Checker, HelpListsWhatTheOutputCanSay) {
  const std::string help = Check({"--help"}).out;
  for (const std::string& word : kDocumentedWords) EXPECT_NE(help.find(word), std::string::npos) << word;
  for (const char* text :
       {"\"file\"", "\"ok\"", "\"colours\"", "\"reason\"", "\"message\"", "\"warnings\"", "\"format\"",
        "A FILE of - is standard input", "-h, --help", "-V, --version",
        "Exit status: 0 when every file passed, 1 when any was refused,\n2 on a usage error or when "
        "standard output could not be written."})
    EXPECT_NE(help.find(text), std::string::npos) << text;
}

// The manual page, as man renders it, says all of it too.
TEST_F(Checker, ManualPageListsWhatTheOutputCanSay) {
  const e2e::Result page = e2e::Run(
      {"/bin/sh", "-c", "man -l \"$0\" 2>/dev/null | col -b | tr -s ' \\n' '  '", TINTWELL_CHECKER_MAN_PAGE},
      {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "MANWIDTH=1000"}, 30s);
  if (page.out.empty()) MISSING_PREREQUISITE("man could not render the page");
  for (const std::string& word : kDocumentedWords) EXPECT_NE(page.out.find(word), std::string::npos) << word;
  for (const char* option : {"-h, --help", "-V, --version", "--json", "--list"})
    EXPECT_NE(page.out.find(option), std::string::npos) << option;
}

// Options may follow the files, as with GNU tools, until "--".
TEST_F(Checker, OptionsAfterTheFiles) {
  const std::string path = Plant("file.pal", GoodFile(2));
  const e2e::Result listed = Check({path, "--list"});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_EQ(listed.out, ReferenceListing(Colours(2)));
  const e2e::Result json = Check({path, "--json"});
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_EQ(ReadJson(json.out), JsonObject(path, 2, "null", "null", {}, "null"));
}

// After "--" a name that begins with "-" is a file, not an option.
TEST_F(Checker, FileNamesAfterTheEndOfOptions) {
  Plant("-odd.pal", GoodFile(2));
  const e2e::Result result = Shell("exec \"$0\" -- -odd.pal --list");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out,
            "-odd.pal: ok, 2 colours\n--list: refused: unreadable: the file cannot be read: No such file or "
            "directory\n");
}

// "-" is standard input, a pipe or a file, judged and listed as a file is.
TEST_F(Checker, ReadsStandardInputForADash) {
  Plant("good.pal", GoodFile(2));
  Plant("jasc.pal", neighbours::Jasc(5));
  const e2e::Result piped = Shell("cat good.pal | \"$0\" -");
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.out, "-: ok, 2 colours\n");
  const e2e::Result listed = Shell("cat good.pal | \"$0\" --list -");
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_EQ(listed.out, ReferenceListing(Colours(2)));
  const e2e::Result redirected = Shell("exec \"$0\" good.pal - <jasc.pal");
  EXPECT_EQ(redirected.exitCode, 1);
  EXPECT_EQ(
      redirected.out,
      "good.pal: ok, 2 colours\n-: refused: not-riff: the file does not begin with \"RIFF\"; it looks like a "
      "JASC-PAL text palette of 5 colours\n");
  // Read once, standard input is then at its end.
  const e2e::Result twice = Shell("exec \"$0\" - - <good.pal");
  EXPECT_EQ(twice.out,
            "-: ok, 2 colours\n-: refused: not-riff: the file does not begin with \"RIFF\"; the file is "
            "empty\n");
  const e2e::Result folder = Shell("exec \"$0\" - </");
  EXPECT_EQ(folder.exitCode, 1);
  EXPECT_EQ(folder.out, "-: refused: unreadable: the file cannot be read: Is a directory\n");
}

// Standard input cannot be read twice: it is judged sound only where the
// check read all of it, and otherwise told by its first bytes.
TEST_F(Checker, SaysASoundNeighbourOnlyOfWhatItRead) {
  Plant("short.pal", neighbours::Jasc(1));  // 33 bytes: the check reads them all
  Plant("long.pal", neighbours::Jasc(16));
  const e2e::Result whole = Shell("exec \"$0\" --json - <short.pal");
  EXPECT_EQ(
      ReadJson(whole.out),
      JsonObject("-", std::nullopt, "not-riff",
                 "the file does not begin with \"RIFF\"; it is a sound JASC-PAL palette of 1 colour, which "
                 "tintwell-convert makes a RIFF palette of",
                 {}, "jasc-pal", {}, "true", "1"));
  const e2e::Result part = Shell("exec \"$0\" --json - <long.pal");
  EXPECT_EQ(
      ReadJson(part.out),
      JsonObject("-", std::nullopt, "not-riff",
                 "the file does not begin with \"RIFF\"; it looks like a JASC-PAL text palette of 16 colours",
                 {}, "jasc-pal", {}, "null", "16"));
  // A colour table whose count says it holds none: its reader refuses it.
  Bytes table = neighbours::ColourTable(772);
  table[768] = 0;
  table[769] = 0;
  Plant("table.act", table);
  const e2e::Result refused = Shell("exec \"$0\" --json table.act");
  EXPECT_NE(refused.out.find(R"("format": "adobe-act", "sound": false, "format_colours": null)"),
            std::string::npos)
      << refused.out;
}

// What each program shows, a line a model under the verdict of a file that
// begins "RIFF", a refused one too; nothing under another file; the
// misread warning where two or more misread a file that passes.
TEST_F(Checker, ReadersSayWhatEachProgramShowsOfARiffFile) {
  Plant("grey.pal", PaletteFileFields{.entries = GreyRamp()}.Build());
  Plant("one.pal", PaletteFileFields{.entries = {{200, 10, 10, 0}}}.Build());
  Plant("jasc.pal", neighbours::Jasc(5));
  Plant("count.pal", PaletteFileFields{.numEntries = 15, .entries = Colours(16)}.Build());
  const std::vector<std::string> files = {"grey.pal", "one.pal", "jasc.pal", "count.pal"};
  const e2e::Result plain = Shell("exec \"$0\" \"$@\"", files);
  std::vector<std::string> withReaders = files;
  withReaders.insert(withReaders.begin() + 2, "--readers");
  const e2e::Result readers = Shell("exec \"$0\" \"$@\"", withReaders);
  EXPECT_EQ(readers.exitCode, plain.exitCode);
  EXPECT_EQ(readers.exitCode, 1);
  EXPECT_EQ(readers.err, "");
  EXPECT_EQ(
      readers.out,
      "grey.pal: ok, 256 colours; warning: misread: GIMP 2.10-3.0 shows 255 colours, Krita 5 shows 1 "
      "colour\n"
      "  GIMP 2.10-3.0: 255 colours, entry 0 lost, the rest one index low\n"
      "  Krita 5: 1 colour (the count read big-endian)\n"
      "  GrafX2 2.8: same 256 colours\n"
      "  AnyPalette.js 0.6-0.7: same 256 colours\n"
      "  PixiEditor: same 256 colours\n"
      "  Aseprite 1.3: refused (reads .pal as JASC-PAL)\n"
      "  Cyotek palette library: same 256 colours\n"
      // One program alone misreads it: no misread warning.
      "one.pal: ok, 1 colour; warning: few-entries: it has 1 entry, which some programs refuse or drop\n"
      "  GIMP 2.10-3.0: refused (it reads no colours from it)\n"
      "  Krita 5: same 1 colour (the count read big-endian, as 256, but the file ends first)\n"
      "  GrafX2 2.8: 256 colours: the file's 1, then its own start-up palette\n"
      "  AnyPalette.js 0.6-0.7: same 1 colour\n"
      "  PixiEditor: same 1 colour\n"
      "  Aseprite 1.3: refused (reads .pal as JASC-PAL)\n"
      "  Cyotek palette library: same 1 colour\n"
      "jasc.pal: refused: not-riff: the file does not begin with \"RIFF\"; it is a sound JASC-PAL palette "
      "of 5 colours, which tintwell-convert makes a RIFF palette of\n"
      "count.pal: refused: count-mismatch: the entry count does not match the size of the data chunk: the "
      "count field says 15, the data chunk holds 16 entries\n"
      "  GIMP 2.10-3.0: 15 colours, entry 0 lost, the rest one index low\n"
      "  Krita 5: same 16 colours (the count read big-endian, as 3840, but the file ends first)\n"
      "  GrafX2 2.8: 256 colours: the file's 15, then its own start-up palette\n"
      "  AnyPalette.js 0.6-0.7: 15 colours of the file's 16\n"
      "  PixiEditor: 15 colours of the file's 16\n"
      "  Aseprite 1.3: refused (reads .pal as JASC-PAL)\n"
      "  Cyotek palette library: 15 colours of the file's 16\n");
  // Without --readers the lines are as they were, and no misread warning.
  EXPECT_EQ(plain.out.substr(0, plain.out.find('\n') + 1), "grey.pal: ok, 256 colours\n");
}

// Files checked one after another are each told what a run on that file
// alone tells, however much of them is the same as the file before: the
// same bytes, the same record with bytes after it, the same colours with a
// flag set, another count.
TEST_F(Checker, ReadersOfManyFilesTellEachWhatItAloneGets) {
  Plant("grey.pal", PaletteFileFields{.entries = GreyRamp()}.Build());
  Plant("copy.pal", PaletteFileFields{.entries = GreyRamp()}.Build());
  Plant("tail.pal", PaletteFileFields{.entries = GreyRamp(), .beyond = Bytes(4, 7)}.Build());
  std::vector<Entry> flagged = GreyRamp();
  flagged[3][3] = 1;  // PC_RESERVED
  Plant("flags.pal", PaletteFileFields{.entries = flagged}.Build());
  Plant("one.pal", PaletteFileFields{.entries = {{200, 10, 10, 0}}}.Build());
  const std::vector<std::string> files = {"grey.pal", "copy.pal",  "one.pal",  "grey.pal", "tail.pal",
                                          "grey.pal", "flags.pal", "copy.pal", "one.pal"};
  std::string alone;
  for (const std::string& file : files) alone += Shell("exec \"$0\" --readers \"$1\"", {file}).out;
  std::vector<std::string> arguments = files;
  arguments.insert(arguments.begin(), "--readers");
  const e2e::Result together = Shell("exec \"$0\" \"$@\"", arguments);
  EXPECT_EQ(together.exitCode, 0);
  EXPECT_EQ(together.out, alone);
}

// A stream read to its end tells the programs what the file does; one
// that goes on past the RIFF size, where the check stops, does not tell
// those that read to its end.
TEST_F(Checker, ReadersOfStandardInput) {
  Plant("grey.pal", PaletteFileFields{.entries = GreyRamp()}.Build());
  Plant("more.pal", PaletteFileFields{.entries = GreyRamp(), .beyond = Bytes(64, 0)}.Build());
  const e2e::Result file = Shell("exec \"$0\" --readers grey.pal");
  const e2e::Result piped = Shell("cat grey.pal | \"$0\" --readers -");
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ("grey.pal" + piped.out.substr(1), file.out);
  const e2e::Result more = Shell("cat more.pal | \"$0\" --readers -");
  EXPECT_EQ(more.exitCode, 0);
  EXPECT_NE(
      more.out.find("\n  GIMP 2.10-3.0: cannot be told: it reads to the end of the file, which a stream "
                    "not read to it does not give\n"),
      std::string::npos)
      << more.out;
  // Nor do they count for the misread warning.
  EXPECT_EQ(more.out.find("misread"), std::string::npos) << more.out;
}

// --json --readers: each object gains "readers", an object a program, in
// the table's order, none for a file that does not begin "RIFF".
TEST_F(Checker, ReadersInJson) {
  Plant("grey.pal", PaletteFileFields{.entries = GreyRamp()}.Build());
  Plant("jasc.pal", neighbours::Jasc(5));
  const e2e::Result result = Shell("exec \"$0\" --json --readers grey.pal jasc.pal");
  EXPECT_EQ(result.exitCode, 1);
  const std::string file = dir_.File("readers.json");
  e2e::WriteFile(file, result.out);
  constexpr const char* kReadersReader = R"(
import json, sys
doc = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"), object_pairs_hook=lambda items: items)
for item in doc:
    keys = [key for key, _ in item]
    if keys[-1] != "readers":
        sys.exit("readers is not the last field: %r" % keys)
    print(dict(item)["file"], len(dict(item)["readers"]))
    for reader in dict(item)["readers"]:
        if [key for key, _ in reader] != ["reader", "versions", "taken", "colours", "first_difference", "message"]:
            sys.exit("reader fields %r" % reader)
        r = dict(reader)
        print("|".join("null" if r[k] is None else str(r[k]) for k in ["reader", "versions", "taken", "colours", "first_difference", "message"]))
)";
  const e2e::Result read = e2e::Run({"/bin/sh", "-c", "exec python3 -c \"$0\" \"$@\"", kReadersReader, file},
                                    {"PATH=/usr/bin:/bin", "PYTHONIOENCODING=utf-8"}, 30s);
  EXPECT_EQ(read.exitCode, 0) << read.err << result.out;
  EXPECT_EQ(read.out,
            "grey.pal 7\n"
            "GIMP|2.10-3.0|taken|255|0|255 colours, entry 0 lost, the rest one index low\n"
            "Krita|5|taken|1|null|1 colour (the count read big-endian)\n"
            "GrafX2|2.8|taken|256|null|same 256 colours\n"
            "AnyPalette.js|0.6-0.7|taken|256|null|same 256 colours\n"
            "PixiEditor|null|taken|256|null|same 256 colours\n"
            "Aseprite|1.3|refused|null|null|refused (reads .pal as JASC-PAL)\n"
            "Cyotek palette library|null|taken|256|null|same 256 colours\n"
            "jasc.pal 0\n");
  EXPECT_NE(
      result.out.find(
          R"({"code": "misread", "message": "GIMP 2.10-3.0 shows 255 colours, Krita 5 shows 1 colour"})"),
      std::string::npos)
      << result.out;
  EXPECT_EQ(Shell("exec \"$0\" --json grey.pal").out.find("readers"), std::string::npos);
}

// A pipe whose writer never closes it: the verdict needs only the bytes the
// check reads, not the end of the stream.
TEST_F(Checker, JudgesAPipeWithoutWaitingForItsEnd) {
  struct Piped {
    const char* name;
    Bytes bytes;
    std::string verdict;
  };
  Bytes trailing = GoodFile(2);
  trailing.push_back(0);
  const std::vector<Piped> cases = {
      {"JascPal", neighbours::Jasc(20),
       "-: refused: not-riff: the file does not begin with \"RIFF\"; it looks like a JASC-PAL text palette "
       "of 20 "
       "colours\n"},
      {"PaletteAndMore", trailing,
       "-: ok, 2 colours; warning: trailing-data: bytes follow the data chunk, which some programs read as "
       "more "
       "colours\n"},
  };
  for (const Piped& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::write(fds[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    const e2e::Result result = Shell("exec \"$0\" - <&3 3<&-", {}, fds[0]);
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(result.exitCode) << "the checker waited for the end of the pipe";
    EXPECT_EQ(result.out, c.verdict);
  }
}

}  // namespace
