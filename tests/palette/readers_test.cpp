// The reader models against what the programs showed of the same files,
// run by scripts/peer-readers on files built byte by byte (the record:
// scripts/peers/measured.tsv, and the runs of GrafX2 on the palettes that
// tell where its interface colours go and where its table overflows).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tintwell/palette_readers.h>

#include "allocation_watch.h"
#include "case_name.h"
#include "palette_files.h"
#include "palette_in_memory.h"
#include "scratch_dir.h"

namespace {

using tintwell::ReaderTakes;
using tintwell::ReaderView;

// Entry i of an n-entry file: distinct wherever n allows, as the corpus has them.
Entry Distinct(std::size_t i) {
  // Red and green carry the low and high byte of i, so entries stay distinct up to 65536 of them.
  // Entry 300 is {44, 1, 92, 0}: 300 & 255 is 44, 300 >> 8 is 1, and 11100 & 255 is 92. Entry 0 is
  // plain black, which matters to the GrafX2 cases below.
  return {static_cast<std::uint8_t>(i & 255), static_cast<std::uint8_t>((i >> 8) & 255),
          static_cast<std::uint8_t>((i * 37) & 255), 0};
}

std::vector<Entry> DistinctEntries(std::size_t count) {
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < count; ++i) entries.push_back(Distinct(i));
  return entries;
}

// Entries with no colour near GrafX2's interface greys: green 0 throughout.
std::vector<Entry> Reddish(std::size_t count) {
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < count; ++i)
    entries.push_back({static_cast<std::uint8_t>(i & 255), 0, static_cast<std::uint8_t>((i * 37) & 255), 0});
  return entries;
}

// A base palette for the cases that put greys at chosen indices. Green and blue step by 7 and 37,
// so entry 10 is {10, 70, 114, 0}. Entry 0 is black, so a palette made here has black at index 0
// whatever is written over the later entries.
std::vector<Entry> Seven(std::size_t count) {
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < count; ++i)
    entries.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((i * 7) & 255),
                       static_cast<std::uint8_t>((i * 37) & 255), 0});
  return entries;
}

// The ramp falls: entry 0 is white, entry 255 black, and entry i has the value 255 - i. Cases that
// alter one step rely on this direction; entry 85, for instance, holds 170.
std::vector<Entry> Greys() {
  std::vector<Entry> grey;
  for (unsigned i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(255 - i);
    grey.push_back({v, v, v, 0});
  }
  return grey;
}

// Sets the entries alone and leaves the other fields at their defaults. A case that needs a wrong
// count, another version or bytes past the payload fills in PaletteFileFields itself.
Bytes Riff(std::vector<Entry> entries) {
  PaletteFileFields fields;
  fields.entries = std::move(entries);
  return fields.Build();
}

// A chunk as RIFF lays it out: its id, its size, its body and a pad byte
// after a body of odd size.
Bytes Chunk(const std::string& id, const Bytes& body) {
  Bytes chunk(id.begin(), id.end());
  // The size goes in little-endian and counts the body without the pad byte. A body of 69 bytes
  // gets the size 69 and takes 78 bytes in the file: 8 of header, 69 of body, 1 of padding.
  for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
  chunk.insert(chunk.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) chunk.push_back(0);
  return chunk;
}

// Wraps chunks that are already laid out. The RIFF size covers the form type and the chunks but
// not the 8 bytes before them: one data chunk with a 68-byte record makes a payload of 4 + 76 = 80
// and a file of 88 bytes.
Bytes RiffForm(const std::string& form, const std::vector<Bytes>& chunks) {
  Bytes payload(form.begin(), form.end());
  for (const Bytes& chunk : chunks) payload.insert(payload.end(), chunk.begin(), chunk.end());
  Bytes file = {'R', 'I', 'F', 'F'};
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(payload.size() >> (8 * i)));
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

// The body of a data chunk: the version 0x0300 and the count as little-endian 16-bit values, then
// four bytes an entry. Sixteen entries give 4 + 64 = 68 bytes. The count keeps the low 16 bits, so
// a list of more than 65535 entries would not be counted right.
Bytes Record(const std::vector<Entry>& entries) {
  Bytes record = {0x00, 0x03, static_cast<std::uint8_t>(entries.size()),
                  static_cast<std::uint8_t>(entries.size() >> 8)};
  for (const Entry& entry : entries) record.insert(record.end(), entry.begin(), entry.end());
  return record;
}

// What a program showed: taken with its colours and the first index that
// differs, refused, or crashed; nothing where it was not run on the file
// or a run cannot tell (GrafX2 shows no error, so a file that leaves its
// start-up colours as they were looks refused).
struct Shown {
  ReaderTakes takes;
  // Compared just for kTaken; for a refusal or a crash the 0 is a filler that no test looks at.
  std::uint32_t colours = 0;
  // Empty says that the program showed no difference from the file, which the test checks as
  // strictly as an index.
  std::optional<std::uint32_t> firstDifference;
};

Shown Took(std::uint32_t colours, std::optional<std::uint32_t> first = std::nullopt) {
  return {ReaderTakes::kTaken, colours, first};
}
const Shown kRefused{ReaderTakes::kRefused, 0, std::nullopt};
const Shown kCrashed{ReaderTakes::kCrashes, 0, std::nullopt};

// One file and what up to four programs made of it. An empty optional in `shown` means there is
// nothing to compare for that program, which is not the same as kRefused.
struct ReaderCase {
  const char* name;
  Bytes file;
  // GIMP, Krita, GrafX2, AnyPalette.js, in the models' order.
  std::array<std::optional<Shown>, 4> shown;
};

// Builds the whole list afresh at each call; both parameterised suites and the file-bytes test use
// it, so a case added here runs in all of them.
std::vector<ReaderCase> MeasuredCases() {
  const std::vector<Entry> grey = Greys();
  const std::vector<Entry> sixteen = DistinctEntries(16);
  // The numbers follow patterns that help when adding a case. GIMP shows one colour fewer than the
  // entries, differing from index 0, and refuses a single entry. Krita's fit a count read
  // big-endian and capped by the data: 4096 is stored as 00 10 and reads as 16, 256 reads as 1,
  // 257 is the same both ways, and 16 reads as 4096 but stops at the 16 entries there.
  std::vector<ReaderCase> cases = {
      {"GreyRamp", Riff(grey), {Took(255, 0), Took(1), Took(256), Took(256)}},
      {"NoEntries", Riff({}), {kRefused, Took(0), kRefused, kRefused}},
      {"OneEntry", Riff(DistinctEntries(1)), {kRefused, Took(1), std::nullopt, Took(1)}},
      {"TwoEntries", Riff(DistinctEntries(2)), {Took(1, 0), Took(2), Took(256), Took(2)}},
      {"SixteenEntries", Riff(sixteen), {Took(15, 0), Took(16), Took(256), Took(16)}},
      {"Entries255", Riff(DistinctEntries(255)), {Took(254, 0), Took(255), Took(256, 253), Took(255)}},
      {"Entries257", Riff(DistinctEntries(257)), {Took(256, 0), Took(257), Took(256, 253), Took(257)}},
      {"Entries4096", Riff(DistinctEntries(4096)), {Took(4095, 0), Took(16), kCrashed, Took(4096)}},
      {"Entries65535", Riff(DistinctEntries(65535)), {Took(65534, 0), Took(65535), kCrashed, Took(65535)}},
  };
  {
    PaletteFileFields fields;
    fields.entries = sixteen;
    // Makes the header claim more entries than follow. Krita still shows 1 colour, as for a real
    // 256, because the swapped count is used up before the data is.
    fields.numEntries = 256;
    cases.push_back({"CountOf256Over16Entries", fields.Build(), {Took(15, 0), Took(1), Took(256), kRefused}});
  }
  for (const std::size_t surplus : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    const Bytes data = [&] {
      Bytes record = Record(sixteen);
      record.insert(record.end(), surplus, 0xAA);
      return record;
    }();
    const std::uint32_t gimp = surplus == 3 ? 16 : 15;  // three surplus bytes and the pad make one more group
    // GIMP counts whole groups of four bytes, Krita a begun group too. One surplus byte and its
    // pad leave two bytes over: GIMP stays at 15 and Krita goes from 16 to 17. Krita shows 17 in
    // each of the three cases, since none adds more than four bytes.
    cases.push_back({surplus == 1   ? "OneSurplusByte"
                     : surplus == 2 ? "TwoSurplusBytes"
                                    : "ThreeSurplusBytes",
                     RiffForm("PAL ", {Chunk("data", data)}),
                     {Took(gimp, 0), Took(17), Took(256), Took(16)}});
  }
  {
    // An empty chunk of 8 bytes, so the bytes after the data chunk lie inside the RIFF size. The
    // case after it puts 8 bytes outside that size; both add two groups of four, which takes GIMP
    // from 15 to 17 and Krita from 16 to 18.
    const Bytes junk = {'J', 'U', 'N', 'K', 0, 0, 0, 0};
    Bytes inside = RiffForm("PAL ", {Chunk("data", Record(sixteen)), junk});
    cases.push_back({"RiffSizeCoversTrailingBytes", inside, {Took(17, 0), Took(18), Took(256), Took(16)}});
    Bytes after = Riff(sixteen);
    const std::string trailing = "trailing";
    after.insert(after.end(), trailing.begin(), trailing.end());
    cases.push_back({"BytesAfterTheRiffPayload", after, {Took(17, 0), Took(18), Took(256), Took(16)}});
  }
  {
    const std::string name = "tintwell sixteen";
    Bytes title(name.begin(), name.end());
    // The closing zero makes the title 17 bytes long, an odd size, so Chunk pads it. The LIST
    // chunk then stands between the form type and the data chunk, and Check finds no "PAL data"
    // and leaves its record empty.
    title.push_back(0);
    Bytes info = {'I', 'N', 'F', 'O'};
    const Bytes inam = Chunk("INAM", title);
    info.insert(info.end(), inam.begin(), inam.end());
    cases.push_back({"ListChunkBeforeData",
                     RiffForm("PAL ", {Chunk("LIST", info), Chunk("data", Record(sixteen))}),
                     {kRefused, std::nullopt, kRefused, kRefused}});
  }
  {
    // Sets the fourth byte of three entries to 1, 2 and 4. The expected results equal those of
    // SixteenEntries, so these flags must not change what a model shows.
    std::vector<Entry> flagged = sixteen;
    flagged[1][3] = 1;
    flagged[2][3] = 2;
    flagged[3][3] = 4;
    cases.push_back({"Flags124", Riff(flagged), {Took(15, 0), Took(16), Took(256), Took(16)}});
    PaletteFileFields old;
    old.entries = sixteen;
    // Of the four programs only AnyPalette.js minds this version; the others show what they show
    // of SixteenEntries.
    old.version = 0x0100;
    cases.push_back({"Version0x0100", old.Build(), {Took(15, 0), Took(16), Took(256), kRefused}});
  }
  {
    // Eight-bit mono audio, 64 samples.
    const Bytes format = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0};
    // The form type is WAVE, so although the file has a data chunk, Check passes the models an
    // empty record for it.
    Bytes samples;
    for (int i = 128; i < 192; ++i) samples.push_back(static_cast<std::uint8_t>(i));
    cases.push_back({"WaveAudio",
                     RiffForm("WAVE", {Chunk("fmt ", format), Chunk("data", samples)}),
                     {kRefused, std::nullopt, kRefused, kRefused}});
  }
  {
    // Three bytes an entry with no header at all, 256 * 3 = 768 bytes. Just GrafX2 has a result
    // here, and it takes the table.
    Bytes raw;
    for (const Entry& entry : DistinctEntries(256)) raw.insert(raw.end(), entry.begin(), entry.begin() + 3);
    cases.push_back({"RawTableOf768Bytes", raw, {std::nullopt, std::nullopt, Took(256), std::nullopt}});
  }
  // GrafX2 alone, on the palettes that tell its interface colours and its
  // table's end apart.
  const auto grafx2 = [&](const char* name, Bytes file, Shown shown) {
    // Leaves the other three programs empty so that the test skips them. The case keeps the
    // pointer `name`, not a copy, so pass a string literal.
    cases.push_back({name, std::move(file), {std::nullopt, std::nullopt, shown, std::nullopt}});
  };
  grafx2("OneRedEntry", Riff({{200, 10, 10, 0}}), Took(256));
  grafx2("Reddish200", Riff(Reddish(200)), Took(256));
  grafx2("Reddish252", Riff(Reddish(252)), Took(256));
  grafx2("Reddish253", Riff(Reddish(253)), Took(256));
  // The step from 253 to 255 entries shows where the file's colours start to be replaced. With 253
  // the last index is 252 and nothing differs; with 255 the first difference is at 253. Reddish
  // has black at index 0, so three interface greys are missing and take 253, 254 and 255.
  grafx2("Reddish255", Riff(Reddish(255)), Took(256, 253));
  grafx2("Reddish256", Riff(Reddish(256)), Took(256, 253));
  {
    // Three palettes that differ in how many of the greys 255, 170, 109 and 0 they hold. With all
    // four there, nothing differs. With values up to five steps off, three are missing, as black
    // is still at index 0, and the difference starts at 253. With white there, two are missing and
    // it starts at 254.
    std::vector<Entry> exact = Seven(255);
    exact[10] = {255, 255, 255, 0};
    exact[20] = {170, 170, 170, 0};
    exact[30] = {109, 109, 109, 0};
    exact[40] = {0, 0, 0, 0};
    grafx2("InterfaceGreysThere", Riff(exact), Took(256));
    std::vector<Entry> near = Seven(255);
    near[10] = {250, 250, 250, 0};
    near[20] = {165, 170, 175, 0};
    near[30] = {105, 110, 112, 0};
    near[40] = {5, 5, 5, 0};
    grafx2("InterfaceGreysEightStepsOff", Riff(near), Took(256, 253));
    std::vector<Entry> white = Seven(255);
    white[10] = {255, 255, 255, 0};
    grafx2("WhiteBelowTheTop", Riff(white), Took(256, 254));
  }
  {
    std::vector<Entry> offGrey = Greys();
    // The ramp has 170 at this index, so 171, 170, 170 is the nearest thing left to that grey. No
    // difference is expected, so a colour one step off must still serve, unlike those further off
    // above.
    offGrey[85] = {171, 170, 170, 0};
    grafx2("LightGreyOneStepOff", Riff(offGrey), Took(256));
  }
  for (const std::size_t n : {std::size_t{258}, std::size_t{272}}) {
    grafx2(n == 258 ? "Entries258" : "Entries272", Riff(DistinctEntries(n)), Took(256, 253));
  }
  // With the 272 entries of the loop before, these bound the crash: 272 are still taken, 280 are
  // not.
  for (const std::size_t n : {std::size_t{280}, std::size_t{300}, std::size_t{1024}}) {
    grafx2(n == 280   ? "Entries280"
           : n == 300 ? "Entries300"
                      : "Entries1024",
           Riff(DistinctEntries(n)), kCrashed);
  }
  return cases;
}

// What the check reads of `file`, and the record a check of it holds: the
// data chunk right after "PAL data", as far as the file has it.
struct Checked {
  support::MemoryLoad load;
  Bytes record;
};

// Finds the record on its own instead of asking the library for it, so the tests have an
// independent copy to hand to the models. For a file without "PAL data" at offset 8 the record
// stays empty, and the models see the load facts with no bytes.
Checked Check(const Bytes& file) {
  Checked checked{support::LoadFromMemory(file), {}};
  // The size test has to come first: it covers the comparison up to offset 16 and the four size
  // bytes read at 16 to 19.
  const bool palData = file.size() >= 20 && std::equal(file.begin() + 8, file.begin() + 16, "PAL data");
  if (palData) {
    // The top byte is widened to unsigned before the shift, because a byte of 128 or more shifted
    // by 24 as an int would reach the sign bit.
    const std::uint32_t dataSize = static_cast<std::uint32_t>(file[16] | file[17] << 8 | file[18] << 16) |
                                   static_cast<std::uint32_t>(file[19]) << 24;
    // A size larger than the file is cut to what is there. The sum is done in std::size_t so that
    // a size near the 32-bit limit does not wrap where that type is wider. For a data size of 69
    // the record ends at offset 89 and leaves out the pad byte.
    const std::size_t end = std::min<std::size_t>(file.size(), 20 + std::size_t{dataSize});
    checked.record.assign(file.begin() + 20, file.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return checked;
}

class ReaderModels : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderModels, AgreeWithWhatTheProgramsShowed) {
  const ReaderCase& c = GetParam();
  const Checked checked = Check(c.file);
  const tintwell::ReaderInput input{checked.load.facts, checked.record};
  const auto models = tintwell::PaletteReaderModels();
  // The index serves both arrays, so the order of `shown` must stay that of the first four models.
  for (std::size_t i = 0; i < c.shown.size(); ++i) {
    if (!c.shown[i]) continue;
    const Shown& shown = *c.shown[i];
    const ReaderView view = models[i].see(input);
    SCOPED_TRACE(models[i].name);
    // Ends the test at a wrong verdict, as comparing colours and differences would then say
    // nothing useful.
    ASSERT_EQ(view.takes, shown.takes);
    if (shown.takes != ReaderTakes::kTaken) continue;
    EXPECT_EQ(view.colours, shown.colours);
    EXPECT_EQ(view.differs, shown.firstDifference.has_value());
    // A mismatch between the two was already reported by the line above; the guard keeps an empty
    // optional from being read.
    if (view.differs && shown.firstDifference) {
      EXPECT_EQ(view.firstDifference, *shown.firstDifference);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Measured, ReaderModels, testing::ValuesIn(MeasuredCases()), support::CaseName());

// The models the programs that do not run here stand for, from what their
// behaviour was reported to be.
TEST(ReaderModels, ReportedReadersFollowWhatTheyAreKnownToDo) {
  // Keeps `checked` in a local while the model runs, so the record is alive for as long as the
  // model may read it.
  const auto see = [](const Bytes& file, std::size_t model) {
    const Checked checked = Check(file);
    return tintwell::PaletteReaderModels()[model].see({checked.load.facts, checked.record});
  };
  // These indices follow the four measured models and depend on the order of
  // PaletteReaderModels(); a model inserted before them shifts them.
  constexpr std::size_t kPixiEditor = 4;
  constexpr std::size_t kAseprite = 5;
  constexpr std::size_t kCyotek = 6;
  const ReaderView large = see(Riff(DistinctEntries(40000)), kPixiEditor);
  // Taken, yet with no colours: the model has to report a load that seems to succeed and shows
  // nothing, not a refusal.
  EXPECT_EQ(large.takes, ReaderTakes::kTaken);
  EXPECT_EQ(large.colours, 0u);
  // One file with a count of 256 over 16 entries separates two readers: PixiEditor refuses it,
  // while Cyotek shows 256 colours with the missing ones black.
  PaletteFileFields fewer;
  fewer.entries = DistinctEntries(16);
  fewer.numEntries = 256;
  EXPECT_EQ(see(fewer.Build(), kPixiEditor).takes, ReaderTakes::kRefused);
  EXPECT_EQ(see(Riff(DistinctEntries(16)), kPixiEditor).colours, 16u);
  EXPECT_EQ(see(Riff(DistinctEntries(16)), kAseprite).takes, ReaderTakes::kRefused);
  const ReaderView black = see(fewer.Build(), kCyotek);
  EXPECT_EQ(black.colours, 256u);
  EXPECT_EQ(black.note, tintwell::ReaderNote::kBlackForMissing);
}

// Returns the path so that a file can be written inside the call that checks it; the temporary
// string lives until that whole expression ends.
std::string Write(const ScratchDir& dir, const std::string& name, const Bytes& bytes) {
  const std::string path = dir.File(name);
  WriteBytes(path, bytes);
  return path;
}

// Compares the fields one by one, so a field added to ReaderView has to be added here, or the
// tests that use this will not notice when it differs.
bool SameView(const ReaderView& a, const ReaderView& b) {
  return a.takes == b.takes && a.note == b.note && a.colours == b.colours && a.fileColours == b.fileColours &&
         a.differs == b.differs && a.firstDifference == b.firstDifference && a.number == b.number;
}

// The bytes of a file handed over as a pipe hands them, counted.
class CountingReader final : public tintwell::PaletteReader {
 public:
  // Keeps a reference, so the bytes must outlive the reader.
  explicit CountingReader(const Bytes& bytes) : bytes_(bytes) {}
  std::size_t Read(std::span<std::uint8_t> buffer, int& /*error*/) noexcept override {
    // `at_` grows by no more than what is left, so the subtraction cannot go below zero. At the
    // end `take` is 0, which is how the end of the stream is told; `error` is left as the caller
    // set it.
    const std::size_t take = std::min(buffer.size(), bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), take, buffer.begin());
    at_ += take;
    return take;
  }
  [[nodiscard]] std::size_t BytesRead() const { return at_; }

 private:
  const Bytes& bytes_;
  std::size_t at_ = 0;
};

// The check that also fills the views gives each model what the check
// read, the record of a file refused at its count or version included, and
// its verdict and facts are the plain check's.
class CheckWithViews : public testing::TestWithParam<ReaderCase> {};

TEST_P(CheckWithViews, GivesEachModelWhatTheCheckRead) {
  const ReaderCase& c = GetParam();
  const ScratchDir dir;
  const std::string path = dir.File("file.pal");
  WriteBytes(path, c.file);
  const Checked checked = Check(c.file);

  // The plain check runs first and is the reference: the check with views must return the same
  // result, error, entry count and stage reached, and differ in the misread warning alone.
  tintwell::PaletteStatus plainStatus;
  tintwell::PaletteFacts plain;
  const bool passes = tintwell::CheckPaletteFile(path.c_str(), plainStatus, plain);
  EXPECT_EQ(plain.warnings & tintwell::PaletteWarningBit(tintwell::PaletteWarning::kMisread), 0u)
      << "the plain check knows nothing of the models";

  tintwell::ReaderViews views;
  tintwell::PaletteStatus status;
  tintwell::PaletteFacts facts;
  EXPECT_EQ(tintwell::CheckPaletteFile(path.c_str(), status, facts, views), passes);
  // Fresh views count as changed for every measured file, the refused ones included.
  EXPECT_TRUE(views.Changed());
  EXPECT_EQ(status.error, plainStatus.error);
  EXPECT_EQ(status.error, checked.load.status.error);
  EXPECT_EQ(facts.entries, plain.entries);
  EXPECT_EQ(facts.reached, plain.reached);
  EXPECT_EQ(facts.warnings & ~tintwell::PaletteWarningBit(tintwell::PaletteWarning::kMisread),
            plain.warnings);

  const auto models = tintwell::PaletteReaderModels();
  std::size_t misread = 0;
  for (std::size_t i = 0; i < models.size(); ++i) {
    SCOPED_TRACE(models[i].name);
    // Expected views come from the bytes in memory, through Check, while `views` comes from the
    // file on disk, so this also holds the two ways of loading together.
    const ReaderView expected = models[i].see({checked.load.facts, checked.record});
    EXPECT_TRUE(SameView(views[i], expected))
        << "colours " << views[i].colours << ", expected " << expected.colours;
    if (tintwell::Misreads(expected)) ++misread;
  }
  const bool warned = (facts.warnings & tintwell::PaletteWarningBit(tintwell::PaletteWarning::kMisread)) != 0;
  // The warning needs both a file that passes and enough models that misread it; a refused file
  // must not carry it however many misread.
  EXPECT_EQ(warned, passes && misread >= tintwell::kMisreadingsWarned);
}

// A stream is read exactly as far with the views as without them.
TEST_P(CheckWithViews, ReadsAStreamNoFurther) {
  const Bytes& file = GetParam().file;
  // Each check gets a reader of its own, since a reader's position moves on and cannot be set
  // back.
  CountingReader plainReader(file);
  tintwell::PaletteStatus plainStatus;
  tintwell::PaletteFacts plain;
  const bool passes = tintwell::CheckPaletteFile(plainReader, plainStatus, plain);
  CountingReader reader(file);
  tintwell::ReaderViews views;
  tintwell::PaletteStatus status;
  tintwell::PaletteFacts facts;
  EXPECT_EQ(tintwell::CheckPaletteFile(reader, status, facts, views), passes);
  // Reading further would take bytes from a pipe that the plain check leaves in it for whoever
  // reads next.
  EXPECT_EQ(reader.BytesRead(), plainReader.BytesRead());
  EXPECT_EQ(status.error, plainStatus.error);
}

INSTANTIATE_TEST_SUITE_P(Measured, CheckWithViews, testing::ValuesIn(MeasuredCases()), support::CaseName());

// The views are kept with what they are of: the same bytes again give
// them without the models, and say nothing changed; a byte of the record
// or of the size otherwise runs the models again.
TEST(CheckWithViews, KeepsTheViewsOfTheSameBytesAndAllocatesNothing) {
  const ScratchDir dir;
  const std::string grey = dir.File("grey.pal");
  const std::string copy = dir.File("copy.pal");
  const std::string other = dir.File("other.pal");
  const std::string longer = dir.File("longer.pal");
  WriteBytes(grey, Riff(Greys()));
  WriteBytes(copy, Riff(Greys()));
  std::vector<Entry> changed = Greys();
  changed[200][1] = 7;  // GrafX2 shows it as it is, GIMP's first difference stays
  WriteBytes(other, Riff(changed));
  PaletteFileFields more;
  more.entries = Greys();
  more.beyond = Bytes(4, 0);
  WriteBytes(longer, more.Build());

  tintwell::ReaderViews views;
  tintwell::PaletteStatus status;
  tintwell::PaletteFacts facts;
  // Reset after the files, paths and palettes are built, so that their allocations are not
  // counted. The largest one is read right after the first check, and 0 means that check allocated
  // nothing.
  ResetAllocationWatch();
  EXPECT_TRUE(tintwell::CheckPaletteFile(grey.c_str(), status, facts, views));
  EXPECT_EQ(LargestAllocation(), 0u);
  EXPECT_TRUE(views.Changed());
  EXPECT_EQ(views[0].colours, 255u);
  // The two are GIMP with 255 colours and Krita with 1; GrafX2 and AnyPalette.js show the grey
  // ramp as it is.
  EXPECT_EQ(views.Misreadings(), 2u);
  // Another path with the same bytes: the views are tied to content, not to the file's name.
  EXPECT_TRUE(tintwell::CheckPaletteFile(copy.c_str(), status, facts, views));
  EXPECT_FALSE(views.Changed());
  EXPECT_EQ(views[0].colours, 255u);
  // Kept views still warn.
  EXPECT_NE(facts.warnings & tintwell::PaletteWarningBit(tintwell::PaletteWarning::kMisread), 0u);
  EXPECT_TRUE(tintwell::CheckPaletteFile(other.c_str(), status, facts, views));
  EXPECT_TRUE(views.Changed());
  EXPECT_TRUE(tintwell::CheckPaletteFile(longer.c_str(), status, facts, views));
  EXPECT_TRUE(views.Changed());
  // The four bytes past the payload make one more group, so 255 becomes 256.
  EXPECT_EQ(views[0].colours, 256u) << "GIMP reads the bytes after the payload too";
}

TEST(CheckWithViews, TellsWhatTheModelsShowOfAFileThatCannotBeOpened) {
  const ScratchDir dir;
  tintwell::ReaderViews views;
  tintwell::PaletteStatus status;
  tintwell::PaletteFacts facts;
  // Fills the views from a good file first, so the next check has something to replace. If a
  // failed open left them alone, they would go on describing the grey ramp.
  EXPECT_TRUE(
      tintwell::CheckPaletteFile(Write(dir, "grey.pal", Riff(Greys())).c_str(), status, facts, views));
  EXPECT_FALSE(tintwell::CheckPaletteFile(dir.File("absent.pal").c_str(), status, facts, views));
  EXPECT_EQ(status.error, tintwell::PaletteError::kUnreadable);
  EXPECT_TRUE(views.Changed());
  // With no bytes to look at, every model has to report a refusal for not being RIFF.
  for (const ReaderView& view : views.Views()) {
    EXPECT_EQ(view.takes, ReaderTakes::kRefused);
    EXPECT_EQ(view.note, tintwell::ReaderNote::kNotRiff);
  }
}

// The misread warning's words: each model that misreads, with what it
// shows, and no other.
TEST(ReaderModels, NameEachMisreadingWithWhatItShows) {
  // Builds the string while `out` is still alive, so nothing returned depends on the local buffer.
  const auto words = [](const Bytes& file) {
    const Checked checked = Check(file);
    std::array<ReaderView, tintwell::kReaderModelCount> views{};
    for (std::size_t i = 0; i < views.size(); ++i)
      views[i] = tintwell::PaletteReaderModels()[i].see({checked.load.facts, checked.record});
    char out[512];
    return std::string(tintwell::DescribeMisreadings(views, out));
  };
  EXPECT_EQ(words(Riff(Greys())), "GIMP 2.10-3.0 shows 255 colours, Krita 5 shows 1 colour");
  // GIMP refuses a file of one entry and is not named, so a refusal is no misreading. GrafX2 is
  // named because it shows 256 colours where the file has one.
  EXPECT_EQ(words(Riff(DistinctEntries(1))), "GrafX2 2.8 shows 256 colours");
  EXPECT_EQ(words(Riff({})), "");
  // A crash does count as a misreading and is worded without a number of colours.
  EXPECT_EQ(words(Riff(DistinctEntries(4096))),
            "GIMP 2.10-3.0 shows 4095 colours, Krita 5 shows 16 colours, GrafX2 2.8 crashes");
  EXPECT_EQ(
      words(Riff(Reddish(256))),
      "GIMP 2.10-3.0 shows 255 colours, Krita 5 shows 1 colour, GrafX2 2.8 shows 256 colours, entry 253 "
      "the first unlike the file's");
}

// What a model shows of a file's bytes, before any file is written, is what
// it shows of the file checked: every measured file, every model.
TEST(ReaderModels, SeeFileBytesAsTheFileChecked) {
  // Loops over the cases inside one test, with the case and the model traced, so a failure names
  // both. The fields are compared singly here so that it also names the field.
  for (const ReaderCase& c : MeasuredCases()) {
    SCOPED_TRACE(c.name);
    const Checked checked = Check(c.file);
    for (const tintwell::ReaderModel& model : tintwell::PaletteReaderModels()) {
      SCOPED_TRACE(model.name);
      const ReaderView expected = model.see({checked.load.facts, checked.record});
      const ReaderView seen = tintwell::SeeFileBytes(model, c.file);
      EXPECT_EQ(seen.takes, expected.takes);
      EXPECT_EQ(seen.note, expected.note);
      EXPECT_EQ(seen.colours, expected.colours);
      EXPECT_EQ(seen.fileColours, expected.fileColours);
      EXPECT_EQ(seen.differs, expected.differs);
      EXPECT_EQ(seen.firstDifference, expected.firstDifference);
      EXPECT_EQ(seen.number, expected.number);
    }
  }
}

TEST(ReaderModels, SayWhatTheyShowInWords) {
  const Checked checked = Check(Riff(Greys()));
  std::vector<std::string> lines;
  for (const tintwell::ReaderModel& model : tintwell::PaletteReaderModels()) {
    char words[256];
    // The text is copied into `lines` before `words` goes at the end of the loop body; the index
    // in `lines` is then the model's index.
    lines.emplace_back(tintwell::DescribeReaderView(model.see({checked.load.facts, checked.record}), words));
  }
  EXPECT_EQ(lines[0], "255 colours, entry 0 lost, the rest one index low");
  EXPECT_EQ(lines[1], "1 colour (the count read big-endian)");
  EXPECT_EQ(lines[2], "same 256 colours");
  EXPECT_EQ(lines[3], "same 256 colours");
  EXPECT_EQ(lines[5], "refused (reads .pal as JASC-PAL)");
}

}  // namespace
