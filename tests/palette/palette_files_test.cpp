// The formats' file functions: a palette read whole from a file or a
// stream, told by its content and kept within its bound; written by
// replacing the target whole; and the repair of RIFF palettes the loader
// refuses, read back by the loader with the count it states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <tintwell/palette_formats.h>

#include "allocation_watch.h"
#include "case_name.h"
#include "palette_files.h"
#include "palette_in_memory.h"
#include "scratch_dir.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

using support::PrintTo;
using namespace std::string_literals;

// A stream over bytes in memory, `chunk` bytes a read at most, failing
// with `error` once `failAt` bytes are read, when given.
class MemoryReader final : public PaletteReader {
 public:
  // The defaults give a reader that ends cleanly after its last byte. A failAt at or past the
  // length of the bytes has no effect, because the loop in Read stops at the end of the data
  // before it can test it.
  explicit MemoryReader(Bytes bytes, std::size_t chunk = 4096, std::optional<std::size_t> failAt = {},
                        int error = 5)
      : bytes_(std::move(bytes)), chunk_(chunk), failAt_(failAt), error_(error) {}
  // Returns the count of bytes filled, which falls short of the buffer at the end of the data or
  // on failure. The error argument is written on failure and otherwise left as the caller set it.
  std::size_t Read(std::span<std::uint8_t> buffer, int& error) noexcept override {
    std::size_t filled = 0;
    while (filled < buffer.size() && at_ < bytes_.size()) {
      // Tested before each copy, so the failure comes at the first copy boundary at or past
      // failAt_. With chunk 4 and failAt 8, two copies of 4 bytes succeed, then the call returns
      // what it has filled together with the error.
      if (failAt_ && at_ >= *failAt_) {
        error = error_;
        return filled;
      }
      // The smallest of the room left in the buffer, the bytes left in the data and the chunk, so
      // that memcpy stays within both blocks.
      const std::size_t take = std::min({buffer.size() - filled, bytes_.size() - at_, chunk_});
      std::memcpy(buffer.data() + filled, bytes_.data() + at_, take);
      filled += take;
      at_ += take;
    }
    return filled;
  }

 private:
  Bytes bytes_;
  std::size_t chunk_;
  std::optional<std::size_t> failAt_;
  int error_;
  std::size_t at_ = 0;
};

// A stream that never ends, of one byte again and again.
class EndlessReader final : public PaletteReader {
 public:
  explicit EndlessReader(std::uint8_t byte) : byte_(byte) {}
  std::size_t Read(std::span<std::uint8_t> buffer, int&) noexcept override {
    std::memset(buffer.data(), byte_, buffer.size());
    given_ += buffer.size();
    return buffer.size();
  }
  // Public so that a test can compare the bytes handed out with the bound at which reading must
  // stop.
  std::uint64_t given_ = 0;

 private:
  std::uint8_t byte_;
};

// The text is built in a local buffer and copied into the returned string before that buffer goes
// out of scope.
std::string Words(const FormatRefusal& refusal) {
  char out[4096];
  return std::string(DescribeFormatRefusal(refusal, out));
}

std::string Words(const RiffRepair& repair) {
  char out[1024];
  return std::string(DescribeRiffRepair(repair, out));
}

// The name must be that of a known row: the pointer found is dereferenced without a check, so a
// misspelt name is undefined behaviour and not a failed expectation.
const FormatRow& Row(std::string_view name) { return *FindFormatByName(name); }

// Test colours with the fourth byte, the flags, cleared. Text formats with lines such as "1 2 3"
// have no place for that byte, so a nonzero one could not come back from a round trip through
// them.
std::vector<Entry> Colours(std::size_t count) {
  std::vector<Entry> entries = Pattern(count);
  for (Entry& entry : entries) entry[3] = 0;
  return entries;
}

// Appends the value with its lowest byte first, the byte order of RIFF sizes: 40 becomes 28 00 00
// 00 in hexadecimal.
void Le32(Bytes& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Builds one RIFF chunk: id, size, body. The id must have four characters, as nothing here checks
// it. Passing a size makes the header disagree with the body, which is how the cut-short cases are
// made.
Bytes Chunk(const std::string& id, const Bytes& body, std::optional<std::uint32_t> size = {}) {
  Bytes chunk = TextBytes(id);
  Le32(chunk, size.value_or(static_cast<std::uint32_t>(body.size())));
  chunk.insert(chunk.end(), body.begin(), body.end());
  // RIFF chunks start at even offsets, so an odd body gets a pad byte that the size does not
  // count: a body of 17 bytes takes 8 + 17 + 1 = 26. With a size given there is no padding, and
  // the chunk ends exactly where the body does.
  if (body.size() % 2 == 1 && !size) chunk.push_back(0);
  return chunk;
}

// Builds the body of a data chunk: version, count, then 4 bytes an entry, with both fields low
// byte first. Four entries give 4 + 16 = 20 bytes. A count passed in replaces the true one in the
// field, while the entries stay as they are.
Bytes Record(const std::vector<Entry>& entries, std::uint16_t version = 0x0300,
             std::optional<std::uint16_t> count = {}) {
  Bytes record = {static_cast<std::uint8_t>(version), static_cast<std::uint8_t>(version >> 8)};
  // The field has 16 bits, so more than 65535 entries would wrap here without notice.
  const std::uint16_t n = count.value_or(static_cast<std::uint16_t>(entries.size()));
  record.push_back(static_cast<std::uint8_t>(n));
  record.push_back(static_cast<std::uint8_t>(n >> 8));
  for (const Entry& entry : entries) record.insert(record.end(), entry.begin(), entry.end());
  return record;
}

// A RIFF "PAL " file of `chunks` with its RIFF size right, unless given.
Bytes RiffOf(const std::vector<Bytes>& chunks, std::optional<std::uint32_t> riffSize = {}) {
  // The form type belongs to the payload because the RIFF size counts everything after the size
  // field itself. One data chunk of four entries gives 4 + 8 + 20 = 32, in a file of 40 bytes.
  Bytes payload = TextBytes("PAL ");
  for (const Bytes& chunk : chunks) payload.insert(payload.end(), chunk.begin(), chunk.end());
  Bytes file = TextBytes("RIFF");
  Le32(file, riffSize.value_or(static_cast<std::uint32_t>(payload.size())));
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

// One repair as a caller sees it: the stable name from RiffRepairName and the sentence from
// DescribeRiffRepair.
struct ExpectedRepair {
  std::string code;
  std::string words;
};

// One file and its expected outcome. An empty reason means that the file must be repaired, and
// then colours and repairs count; with a reason set, reason and words are compared instead.
struct RepairCase {
  const char* name;
  Bytes file;
  // Repaired: the colours kept and each repair; refused: the reason and its words.
  std::size_t colours = 0;
  std::vector<ExpectedRepair> repairs = {};
  std::string reason = {};
  std::string words = {};
};

class Repair : public testing::TestWithParam<RepairCase> {};

// What the repair keeps, the strict loader accepts, with the count it says.
TEST_P(Repair, GivesTheCanonicalPaletteOrTheLoadersReason) {
  const RepairCase& c = GetParam();
  // The caller provides the working memory, sized by PaletteRoom from the length of the file.
  // ReadPaletteFile ends up holding the same amount, as a later test checks.
  std::vector<std::uint8_t> memory(PaletteRoom(c.file.size()));
  RiffRepairs repairs;
  const PaletteRead read = RepairRiffPalette(c.file, memory, repairs);
  // A refused file yields no palette to write and load again, so the case ends here.
  if (!c.reason.empty()) {
    ASSERT_FALSE(read);
    EXPECT_EQ(FormatRefusalName(read.refusal), c.reason);
    EXPECT_EQ(Words(read.refusal), c.words);
    return;
  }
  ASSERT_TRUE(read) << FormatRefusalName(read.refusal) << ": " << Words(read.refusal);
  EXPECT_EQ(read.palette.Size(), c.colours);
  std::vector<ExpectedRepair> told;
  for (const RiffRepair& repair : repairs.Entries())
    told.push_back({RiffRepairName(repair.kind), Words(repair)});
  // The lists are compared by position, so the order of the repairs is part of the contract. This
  // has to be an ASSERT: the loop below indexes c.repairs by the size of told.
  ASSERT_EQ(told.size(), c.repairs.size());
  for (std::size_t i = 0; i < told.size(); ++i) {
    EXPECT_EQ(told[i].code, c.repairs[i].code) << i;
    EXPECT_EQ(told[i].words, c.repairs[i].words) << i;
  }
  // The second half of the check: the palette is written as RIFF into a buffer of exactly the size
  // that encodedSize gives, and the strict loader must take the result.
  const FormatRow& riff = Row("riff-palette");
  std::vector<std::uint8_t> out(riff.encodedSize(read.palette, {}).size);
  ASSERT_TRUE(riff.write(read.palette, {}, out));
  const support::MemoryLoad load = support::LoadFromMemory(out);
  EXPECT_EQ(load.status.error, PaletteError::kNone);
  EXPECT_EQ(load.facts.entries, c.colours);
  // Trailing data is a warning and leaves the error at kNone, so it needs a check of its own.
  EXPECT_EQ(load.facts.warnings & PaletteWarningBit(PaletteWarning::kTrailingData), 0u);
}

std::vector<RepairCase> RepairedCases() {
  const std::vector<Entry> four = Colours(4);
  // This chunk takes 8 + 20 = 28 bytes. Placed first in a file it runs from byte 12, after "RIFF",
  // the size and the form type, up to byte 40, which is why the cases with something after the
  // data name byte 40.
  const Bytes data = Chunk("data", Record(four));
  std::vector<Entry> flagged = Colours(3);
  // A nonzero flags byte in the second entry. The FlagsKept case expects no repair for it.
  flagged[1][3] = 2;
  // Repairs are listed in the order of the file, not of the enum. In AllAtOnce the LIST chunk
  // takes bytes 12 to 23, the data chunk 24 to 51 and the JUNK chunk starts at 52; the bytes after
  // the RIFF size are 4 + 12 + 28 + 10 = 54. The number of entries kept comes from the data size,
  // not the count field: a record of 20 bytes holds (20 - 4) / 4 = 4.
  return {
      {"SoundFile", RiffOf({data}), 4},
      {"CountFieldOneShort",
       RiffOf({Chunk("data", Record(Colours(16), 0x0300, 15))}),
       16,
       {{"count-field", "the count field says 15, and the data chunk holds 16 entries: kept 16"}}},
      // The count written byte-swapped, as one common writer does.
      {"CountByteSwapped",
       RiffOf({Chunk("data", Record(four, 0x0300, 0x0400))}),
       4,
       {{"count-field", "the count field says 1024, and the data chunk holds 4 entries: kept 4"}}},
      {"RiffSizeOfTheWholeFile",
       RiffOf({data}, 40),
       4,
       {{"riff-size", "the RIFF size says 40, and 32 bytes follow it in the file"}}},
      {"RiffSizeBelowTheChunk",
       RiffOf({data}, 20),
       4,
       {{"riff-size", "the RIFF size says 20, and 32 bytes follow it in the file"}}},
      {"RiffSizeZero",
       RiffOf({data}, 0),
       4,
       {{"riff-size", "the RIFF size says 0, and 32 bytes follow it in the file"}}},
      // An odd LIST chunk, and its pad byte before the data.
      {"ListBeforeTheData",
       RiffOf({Chunk("LIST", TextBytes("INFOISFT\5\0\0\0tool\0"s)), data}),
       4,
       {{"chunk-before-data", "a \"LIST\" chunk of 17 bytes at byte 12, before the data chunk, left out"}}},
      {"PlthAndJunkBeforeTheData",
       RiffOf({Chunk("plth", Bytes(8, 1)), Chunk("JUNK", Bytes(3, 0)), data}),
       4,
       {{"chunk-before-data", "a \"plth\" chunk of 8 bytes at byte 12, before the data chunk, left out"},
        {"chunk-before-data", "a \"JUNK\" chunk of 3 bytes at byte 28, before the data chunk, left out"}}},
      {"ChunkAfterTheData",
       RiffOf({data, Chunk("JUNK", TextBytes("abcd"))}),
       4,
       {{"trailing-chunk", "a \"JUNK\" chunk of 4 bytes at byte 40, after the data chunk, left out"}}},
      {"BytesAfterTheRiffSize",
       PaletteFileFields{.entries = four, .beyond = Bytes(5, 0xEE)}.Build(),
       4,
       {{"trailing-bytes", "5 bytes at byte 40, after the data chunk and of no whole chunk, left out"}}},
      // A chunk after the data that runs past the end is only bytes.
      {"ChunkCutShortAfterTheData",
       RiffOf({data, Chunk("JUNK", Bytes(2, 0), 100)}),
       4,
       {{"trailing-bytes", "10 bytes at byte 40, after the data chunk and of no whole chunk, left out"}}},
      {"SurplusBytes",
       PaletteFileFields{.entries = four, .surplus = Bytes(3, 0)}.Build(),
       4,
       {{"surplus-bytes", "the data chunk holds 3 bytes after its last entry, left out"}}},
      {"FlagsKept", RiffOf({Chunk("data", Record(flagged))}), 3},
      {"AllAtOnce",
       RiffOf(
           {Chunk("LIST", Bytes(4, 0)), Chunk("data", Record(four, 0x0300, 3)), Chunk("JUNK", Bytes(2, 0))},
           7),
       4,
       {{"riff-size", "the RIFF size says 7, and 54 bytes follow it in the file"},
        {"chunk-before-data", "a \"LIST\" chunk of 4 bytes at byte 12, before the data chunk, left out"},
        {"count-field", "the count field says 3, and the data chunk holds 4 entries: kept 4"},
        {"trailing-chunk", "a \"JUNK\" chunk of 2 bytes at byte 52, after the data chunk, left out"}}},
  };
}

std::vector<RepairCase> RefusedCases() {
  const std::vector<Entry> four = Colours(4);
  const Bytes data = Chunk("data", Record(four));
  Bytes rifx = RiffOf({data});
  // Changes the last letter of the file's id and nothing else, so the refusal can come from the id
  // alone.
  rifx[3] = 'X';
  Bytes wave = RiffOf({data});
  // Offset 8 is the form type, after the 4 bytes of id and 4 of size. The rest stays a sound
  // palette file.
  std::memcpy(wave.data() + 8, "WAVE", 4);
  // The 0 and {} fill colours and repairs so that the reason and its words land in the last two
  // fields. NoChunkAtAll and TooShortForTheFormType both state a RIFF size of 4 but get different
  // reasons: the first file holds its whole form type and lacks a chunk, the second ends after
  // "PA".
  return {
      {"Jasc",
       TextBytes("JASC-PAL\r\n0100\r\n0\r\n"),
       0,
       {},
       "not-riff",
       "the file does not begin with \"RIFF\""},
      {"Rifx", rifx, 0, {}, "not-riff", "the file does not begin with \"RIFF\""},
      {"Wave", wave, 0, {}, "not-palette", "the RIFF form type is not \"PAL \": it is \"WAVE\""},
      {"EntriesCutShort",
       RiffOf({Chunk("data", Record(four), 40)}),
       0,
       {},
       "truncated",
       "the file ends before its RIFF size or its data chunk says: the \"data\" chunk at byte 12 claims 40 "
       "bytes, "
       "and 20 are left in the file"},
      {"WrongVersion",
       RiffOf({Chunk("data", Record(four, 0x0200))}),
       0,
       {},
       "wrong-version",
       "the palette version is not 0x0300: it is 0x0200"},
      {"DataSizeThree",
       RiffOf({Chunk("data", Bytes{0, 3, 0})}),
       0,
       {},
       "bad-data-size",
       "the data chunk is shorter than 4 bytes or longer than any palette record: it is 3 bytes, and a "
       "record "
       "takes 4 to 262147"},
      {"NoDataChunk",
       RiffOf({Chunk("LIST", Bytes(4, 0))}),
       0,
       {},
       "no-data-chunk",
       "the form type is not followed by the \"data\" chunk: no chunk of the file is \"data\""},
      {"NoChunkAtAll",
       RiffOf({}),
       0,
       {},
       "no-data-chunk",
       "the form type is not followed by the \"data\" chunk: no chunk of the file is \"data\""},
      {"TwoDataChunks",
       RiffOf({data, data}),
       0,
       {},
       "no-data-chunk",
       "the file holds a second \"data\" chunk, at byte 40, so which one holds the colours is in doubt"},
      {"OtherChunkBeforeTheData",
       RiffOf({Chunk("fmt ", Bytes(4, 0)), data}),
       0,
       {},
       "no-data-chunk",
       "the form type is not followed by the \"data\" chunk: the \"fmt \" chunk at byte 12 comes before it, "
       "and "
       "only LIST, JUNK and plth chunks may"},
      {"ChunkBeforeTheDataPastTheFile",
       RiffOf({Chunk("LIST", Bytes(4, 0), 1000), data}),
       0,
       {},
       "truncated",
       "the file ends before its RIFF size or its data chunk says: the \"LIST\" chunk at byte 12 claims 1000 "
       "bytes, and 32 are left in the file"},
      {"TooShortForTheFormType",
       TextBytes("RIFF\4\0\0\0PA"s),
       0,
       {},
       "bad-riff-size",
       "the RIFF size is too small for the form type and the data chunk: it is 4, less than the 12 bytes of "
       "the "
       "form type and the chunk header"},
  };
}

// Both instantiations run the same test body, and the reason field of each case picks the branch.
// GoogleTest needs names that are unique within an instantiation and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Repaired, Repair, testing::ValuesIn(RepairedCases()), support::CaseName());
INSTANTIATE_TEST_SUITE_P(Refused, Repair, testing::ValuesIn(RefusedCases()), support::CaseName());

// Each repaired file was refused by the loader itself, or warned of: the
// repair takes what the strict reading does not.
TEST(Repair, TakesOnlyWhatTheLoaderRefusesOrWarnsOf) {
  for (const RepairCase& c : RepairedCases()) {
    SCOPED_TRACE(c.name);
    const support::MemoryLoad load = support::LoadFromMemory(c.file);
    // These two warnings mark files that load without an error and that the repair would still
    // change. Other warnings do not count here.
    const bool warned = (load.facts.warnings & (PaletteWarningBit(PaletteWarning::kTrailingData) |
                                                PaletteWarningBit(PaletteWarning::kSurplusBytes))) != 0;
    // The sound cases are known by name, so renaming one, or adding a case that needs no repair,
    // means changing this line too.
    const bool sound = std::string(c.name) == "SoundFile" || std::string(c.name) == "FlagsKept";
    // An equality, so it checks both directions: sound files must load with neither warning, and
    // each of the others must fail or bring one.
    EXPECT_EQ(load.status.error == PaletteError::kNone && !warned, sound);
  }
}

TEST(Repair, CountsWhatItHasNoRoomToTell) {
  std::vector<Bytes> chunks;
  // Each JUNK chunk before the data is one repair, so the file needs 20, more than the list is
  // expected to hold. Running out of room must not make the read itself fail.
  for (int i = 0; i < 20; ++i) chunks.push_back(Chunk("JUNK", Bytes(2, 0)));
  chunks.push_back(Chunk("data", Record(Colours(2))));
  const Bytes file = RiffOf(chunks);
  std::vector<std::uint8_t> memory(PaletteRoom(file.size()));
  RiffRepairs repairs;
  ASSERT_TRUE(RepairRiffPalette(file, memory, repairs));
  EXPECT_EQ(repairs.size, RiffRepairs::kRoom);
  // Stored and untold repairs together make 20. The subtraction is unsigned, so the test needs
  // kRoom to be at most 20.
  EXPECT_EQ(repairs.untold, 20u - RiffRepairs::kRoom);
}

TEST(Words, EveryRepairHasAStableKebabCaseName) {
  std::vector<std::string> names;
  // Runs over the enum by number, so the expected list follows the order of the enumerators.
  // Adding or reordering a kind fails here until the list is brought in line.
  for (int i = 0; i < kRiffRepairKindCount; ++i)
    names.emplace_back(RiffRepairName(static_cast<RiffRepairKind>(i)));
  EXPECT_EQ(names, (std::vector<std::string>{"count-field", "riff-size", "chunk-before-data", "surplus-bytes",
                                             "trailing-chunk", "trailing-bytes"}));
  // The first value past the last kind must still give a valid string, not a null pointer or a
  // read past a table.
  EXPECT_STREQ(RiffRepairName(static_cast<RiffRepairKind>(kRiffRepairKindCount)), "unknown");
}

// One input and what reading it must tell. Format and reason are independent: a file can be
// recognised and still be refused, as JascCountMismatch is.
struct ReadCase {
  const char* name;
  Bytes file;
  std::string format;  // the row's name, "" for none
  std::string reason;  // "" when read
  std::size_t colours = 0;
};

class ReadFromAStream : public testing::TestWithParam<ReadCase> {};

// Told by the content alone, in small pieces as a pipe gives them.
TEST_P(ReadFromAStream, TellsTheFormatByItsContent) {
  MemoryReader reader(GetParam().file, 7);
  PaletteMemory memory;
  const PaletteFileRead read = ReadPaletteFile(reader, memory);
  // A null format means that no row claimed the content, and it is mapped to "" to match the
  // cases.
  EXPECT_EQ(read.format == nullptr ? "" : std::string(read.format->name), GetParam().format);
  // The size is that of the whole input, for refused files too.
  EXPECT_EQ(read.size, GetParam().file.size());
  if (GetParam().reason.empty()) {
    ASSERT_TRUE(read) << Words(read.refusal);
    EXPECT_EQ(read.palette.Size(), GetParam().colours);
  } else {
    EXPECT_EQ(FormatRefusalName(read.refusal), GetParam().reason);
    EXPECT_TRUE(memory.Bytes().empty()) << "a refused read keeps its memory";
  }
}

// Literals with zero bytes inside carry the s suffix, since a plain literal turned into a string
// would end at its first zero. The Act case has no signature: 768 bytes are 256 colours of 3
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Contents, ReadFromAStream,
    testing::Values(
        ReadCase{"Riff", PaletteFileFields{.entries = Colours(5)}.Build(), "riff-palette", "", 5},
        ReadCase{"Jasc", TextBytes("JASC-PAL\n0100\n2\n1 2 3\n4 5 6\n"), "jasc-pal", "", 2},
        ReadCase{"Gimp", TextBytes("GIMP Palette\n1 2 3 one\n"), "gimp-palette", "", 1},
        ReadCase{"Hex", TextBytes("aabbcc\n010203\n"), "lospec-hex", "", 2},
        ReadCase{"PaintNet", TextBytes(";x\nFF010203\n"), "paint-net", "", 1},
        ReadCase{"Act", Bytes(768, 9), "adobe-act", "", 256},
        ReadCase{"JascCountMismatch", TextBytes("JASC-PAL\n0100\n3\n1 2 3\n"), "jasc-pal", "count-mismatch"},
        // RIFF files that no row takes get the loader's own reason.
        ReadCase{"Wave", TextBytes("RIFF\x10\0\0\0WAVEfmt \4\0\0\0abcd"s), "riff-palette", "not-palette"},
        ReadCase{"Rifx", TextBytes("RIFX\4\0\0\0PAL "s), "riff-palette", "not-riff"},
        ReadCase{"Garbage", TextBytes("\x01\x02garbage"), "", "unknown-format"},
        ReadCase{"Empty", Bytes{}, "", "unknown-format"}),
    support::CaseName());

TEST(ReadPaletteFile, RepairsARiffInputOnlyWhenAskedTo) {
  // The file has 36 bytes, with 28 after the RIFF size, so a stated size of 100 points past its
  // end. The strict read must refuse that, and the repairing one must correct it.
  const Bytes file = PaletteFileFields{.riffSize = 100, .entries = Colours(3)}.Build();
  PaletteMemory memory;
  MemoryReader strict(file);
  // The s suffix makes the comparison one of text; two plain character pointers would be compared
  // by address.
  EXPECT_EQ(FormatRefusalName(ReadPaletteFile(strict, memory).refusal), "truncated"s);
  // A new reader over the same bytes, because a MemoryReader cannot be rewound.
  MemoryReader repairing(file);
  const PaletteFileRead read = ReadPaletteFile(repairing, memory, {.repairRiff = true});
  ASSERT_TRUE(read) << Words(read.refusal);
  EXPECT_EQ(read.palette.Size(), 3u);
  // An ASSERT, because the next check reads the first entry.
  ASSERT_EQ(read.repairs.size, 1u);
  EXPECT_EQ(read.repairs.entries[0].kind, RiffRepairKind::kRiffSize);
  // Any other format reads as ever.
  MemoryReader gimp(TextBytes("GIMP Palette\n1 2 3\n"));
  EXPECT_TRUE(ReadPaletteFile(gimp, memory, {.repairRiff = true}));
}

TEST(ReadPaletteFile, AReadErrorIsUnreadableWithTheSystemsCode) {
  // Of the 19 bytes of text, 8 are delivered in two copies before the read fails with code 5. The
  // part already read must not be judged as a file of its own.
  MemoryReader reader(TextBytes("GIMP Palette\n1 2 3\n"), 4, 8, 5);
  PaletteMemory memory;
  const PaletteFileRead read = ReadPaletteFile(reader, memory);
  EXPECT_EQ(read.refusal.reason, FormatReason::kUnreadable);
  EXPECT_EQ(read.refusal.systemError, 5);
}

// A stream that never ends stops one byte past the bound, and says so.
TEST(ReadPaletteFile, AStreamThatNeverEndsStopsAtTheBound) {
  EndlessReader reader('y');
  PaletteMemory memory;
  // Starts the measurement just before the read, so that the limits below apply to what
  // ReadPaletteFile allocates.
  ResetAllocationWatch();
  const PaletteFileRead read = ReadPaletteFile(reader, memory);
  EXPECT_EQ(read.refusal.reason, FormatReason::kTooLarge);
  // The one byte more is what tells an input of exactly the largest size, which is allowed, from
  // one that goes on.
  EXPECT_EQ(reader.given_, kLargestPaletteFile + 1);
  EXPECT_EQ(Words(read.refusal), "the input goes on past " + std::to_string(kLargestPaletteFile) +
                                     " bytes, and no palette file of any format read has more than " +
                                     std::to_string(kLargestPaletteFile));
  EXPECT_LE(LargestAllocation(), kLargestPaletteFile + 1);
  // The block grows by doubling, and its last step goes straight to the
  // bound: never the bound beside a copy of all but a bit of it.
  EXPECT_LE(PeakHeapGrowth(), kLargestPaletteFile + 1 + kLargestPaletteFile / 2 + 1);
  EXPECT_TRUE(memory.Bytes().empty());
}

// The bytes read and PaletteRoom of them, nothing more; out of memory is a
// reason like any other.
TEST(ReadPaletteFile, TakesTheInputAndItsRoomAndSaysWhenItCannot) {
  std::string text = "GIMP Palette\n";
  // The text comes to 88903 bytes, more than the first block of 64 KiB, so the block has to grow
  // at least once.
  for (int i = 0; i < 5000; ++i) text += "1 2 3 colour " + std::to_string(i) + "\n";
  const Bytes file = TextBytes(text);
  PaletteMemory memory;
  {
    // The reader takes its own copy of the file, so it is built before the watch is reset;
    // otherwise that copy would count towards the peak.
    MemoryReader reader(file, 1 << 20);
    ResetAllocationWatch();
    ASSERT_TRUE(ReadPaletteFile(reader, memory));
    // A stream's block doubles from 64 KiB, one byte past what it holds at most.
    EXPECT_LE(PeakHeapGrowth(), 2 * file.size() + PaletteRoom(file.size()) + 64 * 1024);
    EXPECT_EQ(memory.Bytes().size(), PaletteRoom(file.size()));
  }
  // The lower limit is below the first block for a stream. The higher one, 89003, is a little
  // above the input itself, so that the read gets further before memory runs out.
  for (const std::size_t failAbove : {std::size_t{1000}, file.size() + 100}) {
    SCOPED_TRACE(failAbove);
    // Must come before the limit is set: copying the file into the reader is itself an allocation
    // of more than 1000 bytes.
    MemoryReader reader(file, 1 << 20);
    ResetAllocationWatch(failAbove);
    const PaletteFileRead read = ReadPaletteFile(reader, memory);
    // Lifts the limit before the checks, which build strings of their own.
    ResetAllocationWatch();
    EXPECT_EQ(read.refusal.reason, FormatReason::kOutOfMemory);
    EXPECT_TRUE(Words(read.refusal).starts_with("there is not enough memory for the "))
        << Words(read.refusal);
  }
}

// GoogleTest builds a new fixture object for each test, so each one has its own ScratchDir.
class ScratchFiles : public testing::Test {
 protected:
  // Writes the bytes under the scratch directory and returns the full path, ready for the
  // functions that take a path.
  std::string Plant(const std::string& name, const Bytes& bytes) const {
    const std::string path = dir_.File(name);
    WriteBytes(path, bytes);
    return path;
  }
  ScratchDir dir_;
};

// A file of known size costs one block of its size and a byte, and the room.
TEST_F(ScratchFiles, AFileIsReadInOneBlockOfItsSize) {
  const Bytes file = PaletteFileFields{.entries = Colours(300)}.Build();
  // The path is built before the watch is reset, so its string is not counted. The streamed
  // message below is evaluated on failure alone and does not disturb the figures either.
  const std::string path = Plant("in.bin", file);
  PaletteMemory memory;
  ResetAllocationWatch();
  const PaletteFileRead read = ReadPaletteFile(path.c_str(), memory);
  ASSERT_TRUE(read) << Words(read.refusal);
  EXPECT_EQ(read.palette.Size(), 300u);
  // Equality with the room also shows that the input's own block, one byte longer than the file,
  // is not the larger of the two.
  EXPECT_EQ(LargestAllocation(), PaletteRoom(file.size()));
  EXPECT_LE(PeakHeapGrowth(), file.size() + 1 + PaletteRoom(file.size()));
}

TEST_F(ScratchFiles, AMissingFileIsUnreadable) {
  PaletteMemory memory;
  const PaletteFileRead read = ReadPaletteFile(dir_.File("missing.pal").c_str(), memory);
  EXPECT_EQ(read.refusal.reason, FormatReason::kUnreadable);
  // Checked as nonzero and not as a fixed number, since the code comes from the system.
  EXPECT_NE(read.refusal.systemError, 0);
  EXPECT_TRUE(Words(read.refusal).starts_with("the file cannot be read: ")) << Words(read.refusal);
}

TEST_F(ScratchFiles, ReadsAFileInAFolderByItsName) {
  Plant("in.gpl", TextBytes("GIMP Palette\n1 2 3\n4 5 6\n"));
  PaletteFolder folder;
  // Open returns 0 on success. From here on the files are named relative to the folder, both for
  // reading and for writing.
  ASSERT_EQ(folder.Open(dir_.path().string().c_str()), 0);
  PaletteMemory memory;
  const PaletteFileRead read = ReadPaletteFile(PaletteInput(folder, "in.gpl"), memory);
  ASSERT_TRUE(read) << Words(read.refusal);
  EXPECT_EQ(read.palette.Size(), 2u);
  FormatRefusal refusal;
  ASSERT_TRUE(
      WritePaletteFile(read.palette, Row("lospec-hex"), PaletteOutput(folder, "out.hex"), {}, refusal));
  // The output is read back by its full path, which shows that it landed in the opened folder. The
  // decimal 1 2 3 becomes the hex digits 010203.
  EXPECT_EQ(ReadBytes(dir_.File("out.hex")), TextBytes("010203\n040506\n"));
}

// Each format written and read back: the same colours, and a canonical
// file byte for byte.
TEST_F(ScratchFiles, WritesEveryFormatThatReadsBack) {
  PaletteMemory memory;
  MemoryReader source(PaletteFileFields{.entries = Colours(12)}.Build());
  const PaletteFileRead read = ReadPaletteFile(source, memory);
  ASSERT_TRUE(read);
  for (const FormatRow& row : PaletteFormats()) {
    SCOPED_TRACE(std::string(row.name));
    // The row's name in the file name keeps formats that share an extension apart. Each row must
    // list at least one extension, as front() on an empty list is undefined.
    const std::string path = dir_.File(std::string(row.name) + "." + std::string(row.extensions.front()));
    FormatRefusal refusal;
    ASSERT_TRUE(WritePaletteFile(read.palette, row, path.c_str(), {}, refusal)) << Words(refusal);
    // A memory of its own for the second read, so that the one serving read.palette stays
    // untouched through the whole loop.
    PaletteMemory back;
    const PaletteFileRead again = ReadPaletteFile(path.c_str(), back);
    ASSERT_TRUE(again) << Words(again.refusal);
    // Compares addresses: the format found must be this very row of the table, not an equal copy.
    EXPECT_EQ(again.format, &row);
    // This has to stop the test on a mismatch, because std::equal below takes no end for its
    // second range and would read past a shorter one.
    ASSERT_EQ(again.palette.Size(), 12u);
    EXPECT_TRUE(std::equal(again.palette.Colours().begin(), again.palette.Colours().end(),
                           read.palette.Colours().begin()));
  }
  EXPECT_EQ(ReadBytes(dir_.File("riff-palette.pal")), PaletteFileFields{.entries = Colours(12)}.Build());
}

// A palette its format cannot hold, or a writer that fails, leaves the old
// file as it was.
TEST_F(ScratchFiles, ARefusedOrFailedWriteLeavesTheOldFile) {
  // Old content is planted so that a file emptied or partly overwritten by the refused write would
  // show.
  const std::string path = Plant("out.act", TextBytes("old"));
  PaletteMemory memory;
  // 300 colours are more than the 256 that an adobe-act file holds.
  MemoryReader source(PaletteFileFields{.entries = Colours(300)}.Build());
  const PaletteFileRead read = ReadPaletteFile(source, memory);
  ASSERT_TRUE(read);
  FormatRefusal refusal;
  EXPECT_FALSE(WritePaletteFile(read.palette, Row("adobe-act"), path.c_str(), {}, refusal));
  EXPECT_EQ(refusal.reason, FormatReason::kTooManyColours);
  EXPECT_EQ(ReadBytes(path), TextBytes("old"));
  // The folder does not exist, so here the palette is fine for its format and the failure comes
  // from the system, which is why systemError must be set.
  EXPECT_FALSE(WritePaletteFile(read.palette, Row("lospec-hex"), dir_.File("no/such/folder.hex").c_str(), {},
                                refusal));
  EXPECT_EQ(refusal.reason, FormatReason::kWriteFailed);
  EXPECT_NE(refusal.systemError, 0);
  EXPECT_TRUE(Words(refusal).starts_with("the file could not be written: ")) << Words(refusal);
}

class RefusingWriter final : public PaletteWriter {
 public:
  bool Write(std::span<const std::uint8_t> bytes, int& error) noexcept override {
    // assign replaces what an earlier call left, so given equals the whole file only if the last
    // call received all of it.
    given.assign(bytes.begin(), bytes.end());
    error = 28;
    return false;
  }
  Bytes given;
};

TEST(WritePaletteFile, HandsAWriterTheWholeFileAndTellsItsFailure) {
  PaletteMemory memory;
  MemoryReader source(TextBytes("aabbcc\n"));
  const PaletteFileRead read = ReadPaletteFile(source, memory);
  ASSERT_TRUE(read);
  RefusingWriter writer;
  FormatRefusal refusal;
  EXPECT_FALSE(WritePaletteFile(read.palette, Row("lospec-hex"), writer, {}, refusal));
  EXPECT_EQ(writer.given, TextBytes("aabbcc\n"));
  EXPECT_EQ(refusal.reason, FormatReason::kWriteFailed);
  // The writer's own code must come through unchanged.
  EXPECT_EQ(refusal.systemError, 28);
}

}  // namespace
