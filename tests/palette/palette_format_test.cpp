// The checks, the listing and the words over bytes in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "allocation_watch.h"
#include "case_name.h"
#include "palette_files.h"
#include "palette_format.h"
#include "palette_in_memory.h"
#include "palette_listing.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

using support::PrintTo;

using namespace std::string_literals;

// The span borrows the vector's bytes, so the vector has to outlive it. A temporary as in
// View(ChunkHeader(16)) lasts to the end of the full expression, which is enough for one call
// inside an EXPECT, but a span stored from it would dangle.
ByteSpan View(const Bytes& bytes) { return ByteSpan(bytes.data(), bytes.size()); }

// A step's value, or nothing when it refused.
template <typename T>
std::optional<T> ValueOf(const Checked<T>& checked) {
  // A refusal becomes an empty optional, which compares unequal to every number. An expectation
  // such as "equals 16" then fails cleanly where dereferencing a refused step would not be
  // allowed.
  return checked ? std::optional<T>(*checked) : std::nullopt;
}

// The sizes follow from the count: 256 entries of 4 bytes and the 4 bytes of version and count
// make 1028, or 0x0404. The RIFF size adds 12 for the form type and the chunk header, giving 1040,
// or 0x0410. Both are stored low byte first.
TEST(PaletteFileHeader, MatchesTheWorkedExampleForTheGreyRamp) {
  const Bytes expected = {0x52, 0x49, 0x46, 0x46, 0x10, 0x04, 0x00, 0x00, 0x50, 0x41,
                          0x4C, 0x20, 0x64, 0x61, 0x74, 0x61, 0x04, 0x04, 0x00, 0x00};
  const auto header = PaletteFileHeader(PaletteDataSize(256));
  EXPECT_EQ(Bytes(header.begin(), header.end()), expected);
}

// With no entries the data chunk still holds the version and the count, 4 bytes, so the RIFF size
// is 12 + 4 = 16. Neither size may fall to zero for an empty palette.
TEST(PaletteFileHeader, ZeroEntriesGiveRiffSize16AndDataSize4) {
  const auto header = PaletteFileHeader(PaletteDataSize(0));
  const Bytes expected = {'R', 'I', 'F', 'F', 16,  0,   0, 0, 'P', 'A',
                          'L', ' ', 'd', 'a', 't', 'a', 4, 0, 0,   0};
  EXPECT_EQ(Bytes(header.begin(), header.end()), expected);
}

struct Accepted {
  const char* name;
  PaletteFileFields file;
  // Kept apart from the file's own entries, because surplus, trailer and later bytes must not
  // change what is listed.
  std::vector<Entry> listed;  // the entries the listing must show
};

std::vector<Accepted> AcceptedFiles() {
  std::vector<Accepted> cases;
  const auto ramp = GreyRamp();
  cases.push_back({"GreyRamp", {.entries = ramp}, ramp});
  cases.push_back({"ZeroEntries", {}, {}});
  cases.push_back({"OneEntryWithFlags", {.entries = {{1, 2, 3, 0xFF}}}, {{1, 2, 3, 0xFF}}});
  // One to three surplus bytes are too few for another entry, so the count still agrees. Here the
  // data size is 4 + 20 + 1 = 25, and (25 - 4) / 4 rounds down to 5. A fourth byte would make a
  // sixth entry, which RefusedFiles() covers.
  cases.push_back({"OneSurplusByte", {.entries = Pattern(5), .surplus = Bytes(1, 0xEE)}, Pattern(5)});
  cases.push_back({"TwoSurplusBytes", {.entries = Pattern(5), .surplus = Bytes(2, 0xEE)}, Pattern(5)});
  cases.push_back({"ThreeSurplusBytes", {.entries = Pattern(5), .surplus = Bytes(3, 0xEE)}, Pattern(5)});
  // A trailer lies inside the RIFF size and after the data chunk. The s suffix matters: the chunk
  // size in the literal has zero bytes, and a plain C string would end at the first of them.
  cases.push_back({"RiffSizeCoversAChunkAfterData",
                   {.entries = Pattern(3), .trailer = TextBytes("JUNK\4\0\0\0abcd"s)},
                   Pattern(3)});
  // Bytes beyond lie outside the RIFF size. These look like the start of a second RIFF file with
  // an enormous size, so a loader that went on parsing after the first payload would stumble over
  // them.
  cases.push_back({"BytesAfterTheRiffPayload",
                   {.entries = Pattern(3), .beyond = TextBytes("RIFF\xff\xff\xff\xff garbage")},
                   Pattern(3)});
  // Indexes past 999 no longer fit the three-character field, so this case compares lines of two
  // different lengths with the reference.
  cases.push_back({"WideIndexes", {.entries = Pattern(1200)}, Pattern(1200)});
  return cases;
}

class AcceptedFile : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedFile, ListsEveryEntryInOrder) {
  const Bytes file = GetParam().file.Build();
  const support::MemoryLoad load = support::LoadFromMemory(file);
  // The assertion stops the test here because the comparison below dereferences the listing, which
  // is empty after a refusal. The name of the error is printed to say which check refused.
  ASSERT_TRUE(load.listing) << PaletteErrorName(load.status.error);
  EXPECT_EQ(load.status.error, PaletteError::kNone);
  EXPECT_EQ(*load.listing, ReferenceListing(GetParam().listed));
}

INSTANTIATE_TEST_SUITE_P(Layout, AcceptedFile, testing::ValuesIn(AcceptedFiles()),
                         [](const auto& test) { return std::string(test.param.name); });

struct Refused {
  const char* name;
  Bytes file;
  // Several cases break more than one rule, so the expected reason also pins the order of the
  // checks, not just the fact of a refusal.
  PaletteError why;  // the check that must refuse it
};

Bytes Spoil(PaletteFileFields fields) { return fields.Build(); }

// The number to drop must not exceed the file's size: the subtraction is unsigned and would wrap
// to a huge length for resize().
Bytes Truncated(Bytes file, std::size_t drop) {
  file.resize(file.size() - drop);
  return file;
}

std::vector<Refused> RefusedFiles() {
  // The base for the cases is a valid file of 40 bytes: 20 of headers, then a record of 4 + 4 * 4
  // = 20. Its RIFF size is therefore 32 and its data size 20.
  const PaletteFileFields good{.entries = Pattern(4)};
  // Each change works on a fresh copy of the good file, so a case carries its own defect and
  // nothing from the case before. Build() runs after the change.
  const auto with = [&](auto change) {
    PaletteFileFields fields = good;
    change(fields);
    return fields.Build();
  };
  using enum PaletteError;
  // The cases sit on both sides of each limit. Three bytes of the id are not RIFF, while the whole
  // id without a size is a truncated file. A RIFF size of 31 is one short of the 12 + 20 that the
  // record needs. A count of 4 with its bytes swapped reads 0x0400, or 1024. Four surplus bytes
  // raise the data size to 24, which holds (24 - 4) / 4 = 5 entries against a count of 4.
  return {
      {"Empty", {}, kNotRiff},
      {"ThreeBytesOfTheId", TextBytes("RIF"), kNotRiff},
      {"OnlyRiffId", TextBytes("RIFF"), kTruncated},
      {"RiffIdAndPartOfTheSize", TextBytes("RIFF\x20\x00"), kTruncated},
      {"RiffSizeZero", TextBytes(std::string("RIFF\0\0\0\0PAL data\4\0\0\0\0\3\0\0", 24)), kBadRiffSize},
      {"LowerCaseRiffId", with([](auto& f) { f.riffId = "riff"; }), kNotRiff},
      {"RifxId", with([](auto& f) { f.riffId = "RIFX"; }), kNotRiff},
      {"RiffSizeBelowChunkHeader", with([](auto& f) { f.riffSize = 11; }), kBadRiffSize},
      {"RiffSizeFour", with([](auto& f) { f.riffSize = 4; }), kBadRiffSize},
      // The record is all there: only the RIFF size is wrong.
      {"RiffSizeTwelveBeforeAWholeRecord", with([](auto& f) { f.riffSize = 12; }), kBadRiffSize},
      {"RiffSizeShortOfTheRecordByOne", with([](auto& f) { f.riffSize = 12 + 19; }), kBadRiffSize},
      {"FileEndsBeforeRiffSize", Truncated(good.Build(), 1), kTruncated},
      {"FileEndsWithinTheChunkHeader", TextBytes("RIFF\x0c\0\0\0PAL dat"), kTruncated},
      {"TwelveBytesClaimingFourGiB", TextBytes("RIFF\xff\xff\xff\xffPAL "), kTruncated},
      {"LowerCaseFormType", with([](auto& f) { f.formType = "pal "; }), kNotPalette},
      {"FormTypeWithNul", with([](auto& f) { f.formType = std::string("PAL\0", 4); }), kNotPalette},
      {"FormTypeLastByte", with([](auto& f) { f.formType = "PALX"; }), kNotPalette},
      {"UpperCaseChunkId", with([](auto& f) { f.chunkId = "DATA"; }), kNoDataChunk},
      {"ChunkBeforeData", with([](auto& f) { f.chunkId = std::string("LIST\4\0\0\0abcddata", 16); }),
       kNoDataChunk},
      {"DataSizeZero", with([](auto& f) { f.record = Bytes{}; }), kBadDataSize},
      {"DataSizeOne", with([](auto& f) { f.record = Bytes{0x00}; }), kBadDataSize},
      {"DataSizeTwo", with([](auto& f) {
         // These two bytes are a correct version, 0x0300 low byte first, with no count after it.
         // The size has to be refused before the count is looked at.
         f.record = Bytes{0x00, 0x03};
       }),
       kBadDataSize},
      {"DataSizeThree", with([](auto& f) {
         // The third byte is half of the count field. Four bytes are the least a record can have,
         // even with no entries.
         f.record = Bytes{0x00, 0x03, 0xFF};
       }),
       kBadDataSize},
      {"DataSizeBeyondRiffPayload", with([](auto& f) { f.dataSize = 4 + 16 + 1; }), kTruncated},
      {"DataSizePastTheLargestRecord", with([](auto& f) { f.dataSize = kLargestRecord + 1; }), kBadDataSize},
      {"DataSizeHuge", with([](auto& f) { f.dataSize = 0xFFFFFFFFu; }), kBadDataSize},
      {"VersionZero", with([](auto& f) { f.version = 0; }), kWrongVersion},
      {"VersionByteSwapped", with([](auto& f) { f.version = 0x0003; }), kWrongVersion},
      {"VersionNext", with([](auto& f) { f.version = 0x0301; }), kWrongVersion},
      {"CountOneShort", with([](auto& f) { f.numEntries = 3; }), kCountMismatch},
      {"CountOneOver", with([](auto& f) { f.numEntries = 5; }), kCountMismatch},
      {"CountZeroWithEntries", with([](auto& f) { f.numEntries = 0; }), kCountMismatch},
      {"CountByteSwapped", with([](auto& f) { f.numEntries = 0x0400; }), kCountMismatch},
      {"RampCountSays255", Spoil({.numEntries = 255, .entries = GreyRamp()}), kCountMismatch},
      {"FourSurplusBytesMakeAnotherEntry", with([](auto& f) { f.surplus = Bytes(4, 0); }), kCountMismatch},
  };
}

class RefusedFile : public testing::TestWithParam<Refused> {};

TEST_P(RefusedFile, GivesNoListingAndTheReasonOfItsCheck) {
  const support::MemoryLoad load = support::LoadFromMemory(GetParam().file);
  // A refused file must leave no partial listing behind, whatever the stage at which it was
  // refused.
  EXPECT_FALSE(load.listing);
  EXPECT_EQ(load.status.error, GetParam().why)
      << "refused as " << PaletteErrorName(load.status.error) << ", not " << PaletteErrorName(GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(Layout, RefusedFile, testing::ValuesIn(RefusedFiles()),
                         [](const auto& test) { return std::string(test.param.name); });

// Builds the twelve bytes that follow the RIFF size: form type, chunk id, and the data size low
// byte first. A size of 16 gives 10 00 00 00 in hexadecimal for the last four. The size is free to
// be wrong, as no record follows it.
Bytes ChunkHeader(std::uint32_t dataSize) {
  Bytes header = TextBytes("PAL data");
  for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(dataSize >> (8 * i)));
  return header;
}

TEST(ReadDataSize, JudgesTwelveBytesByTheDeclaredRiffSize) {
  using enum PaletteError;
  // A record of 16 bytes needs a RIFF size of 12 + 16 = 28, so this is the exact fit. A larger
  // RIFF size is accepted too, as the next line shows with the largest one.
  EXPECT_EQ(ValueOf(ReadDataSize(View(ChunkHeader(16)), 28)), 16u);
  EXPECT_EQ(ValueOf(ReadDataSize(View(ChunkHeader(16)), 0xFFFFFFFFu)), 16u);
  EXPECT_EQ(ValueOf(ReadDataSize(View(ChunkHeader(4)), 16)), 4u);
  // One byte under the exact fit: the chunk would reach past the payload, and the RIFF size gets
  // the blame.
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(16)), 27).Error(), kBadRiffSize);
  // A RIFF size of 11 cannot even hold the twelve bytes being read, and this step calls that
  // truncated. ReadRiffSize() names the same size a bad RIFF size when it meets it first.
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(16)), 11).Error(), kTruncated);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(0)), 28).Error(), kBadDataSize);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(3)), 28).Error(), kBadDataSize);
  // Here the declared size is fine and the bytes are one short, which has to be noticed before the
  // data size is decoded from the last four.
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(16)).first(11), 28).Error(), kTruncated);
}

TEST(ReadDataSize, RefusesARecordLongerThanAnyCountAllows) {
  // The count field has 16 bits, so a record has at most 65535 entries. With the 4 bytes before
  // them and up to 3 surplus bytes that makes 262147.
  EXPECT_EQ(kLargestRecord, 4u + 4u * 65535u + 3u);
  EXPECT_EQ(ValueOf(ReadDataSize(View(ChunkHeader(kLargestRecord)), 0xFFFFFFFFu)), kLargestRecord);
  // One byte more would leave room for a 65536th entry, which no count can state. The RIFF size is
  // at its maximum here, so it cannot be the cause of the refusal.
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(kLargestRecord + 1)), 0xFFFFFFFFu).Error(),
            PaletteError::kBadDataSize);
  // This size plus 12 is 0xFFFFFFFC, still within the RIFF size, so only the limit on the record
  // can refuse it. Without that limit the declared size would ask for a block of nearly 4 GiB.
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(0xFFFFFFF0u)), 0xFFFFFFFFu).Error(), PaletteError::kBadDataSize);
}

TEST(ReadRiffSize, NamesWhatIsWrongWithTheFirstEightBytes) {
  using enum PaletteError;
  // Twelve is the smallest size accepted, as the form type and the chunk header need that much.
  // The length is passed with each literal that holds zero bytes, because a C string would stop at
  // the first.
  EXPECT_EQ(ValueOf(ReadRiffSize(View(TextBytes(std::string("RIFF\x0c\0\0\0", 8))))), 12u);
  EXPECT_EQ(ReadRiffSize(View(TextBytes(std::string("RIFF\x0b\0\0\0", 8)))).Error(), kBadRiffSize);
  // With the id whole and the size one byte short, the file counts as truncated. Three bytes of
  // the id, two lines on, are not RIFF at all.
  EXPECT_EQ(ReadRiffSize(View(TextBytes(std::string("RIFF\x0c\0\0", 7)))).Error(), kTruncated);
  EXPECT_EQ(ReadRiffSize(View(TextBytes("RIF"))).Error(), kNotRiff);
  EXPECT_EQ(ReadRiffSize(View(TextBytes(std::string("RIFX\x0c\0\0\0", 8)))).Error(), kNotRiff);
}

TEST(CheckPaletteRecord, RefusesVersionBeforeCountAndShortRecords) {
  using enum PaletteError;
  // Read low byte first, 00 03 is version 0x0300 and 01 00 is a count of 1, and the four bytes
  // left are exactly one entry.
  EXPECT_EQ(ValueOf(CheckPaletteRecord(View(Bytes{0x00, 0x03, 0x01, 0x00, 1, 2, 3, 4}))), 1u);
  // Both fields are wrong here, version 0x0200 and a count of 7 for one entry. The version must
  // win, since the count of an unknown version means nothing certain.
  EXPECT_EQ(CheckPaletteRecord(View(Bytes{0x00, 0x02, 0x07, 0x00, 1, 2, 3, 4})).Error(), kWrongVersion);
  EXPECT_EQ(CheckPaletteRecord(View(Bytes{0x00, 0x03, 0x02, 0x00, 1, 2, 3, 4})).Error(), kCountMismatch);
  // Three bytes cannot hold version and count. The function has to check the length itself, as it
  // can be called without ReadDataSize() before it.
  EXPECT_EQ(CheckPaletteRecord(View(Bytes{0x00, 0x03, 0x00})).Error(), kBadDataSize);
}

// Every reason has a name of its own, stable for scripts, and a sentence.
TEST(PaletteErrorWords, EachReasonHasItsOwnNameAndSentence) {
  using enum PaletteError;
  const std::vector<std::pair<PaletteError, std::string>> names = {
      {kNone, "ok"},
      {kUnreadable, "unreadable"},
      {kNotRiff, "not-riff"},
      {kBadRiffSize, "bad-riff-size"},
      {kTruncated, "truncated"},
      {kNotPalette, "not-palette"},
      {kNoDataChunk, "no-data-chunk"},
      {kBadDataSize, "bad-data-size"},
      {kWrongVersion, "wrong-version"},
      {kCountMismatch, "count-mismatch"},
      {kOutOfMemory, "out-of-memory"},
      {kWriteFailed, "write-failed"},
  };
  // Collects the sentences to find two reasons that share one: insert() reports false in second
  // for a text already there.
  std::set<std::string> sentences;
  for (const auto& [error, name] : names) {
    EXPECT_EQ(PaletteErrorName(error), name);
    const std::string sentence = PaletteErrorText(error);
    EXPECT_FALSE(sentence.empty());
    // The sentence has to stay open at its end, because DescribePaletteStatus() may append a colon
    // and the numbers or the system's words.
    EXPECT_NE(sentence.back(), '.') << name;
    EXPECT_TRUE(sentences.insert(sentence).second) << name << " shares its sentence";
  }
  // A value outside the list still gets a printable word, so a caller can put the result into a
  // message without testing it.
  EXPECT_STREQ(PaletteErrorName(static_cast<PaletteError>(200)), "unknown");
}

TEST(LoadPaletteRecord, NeedsTheWholeRiffPayloadWithinTheReportedSize) {
  // The file has 137 bytes: 20 of headers, 16 of record, 100 of trailer and 1 beyond. The RIFF
  // size is 128, so the payload ends at byte 136.
  const Bytes file =
      PaletteFileFields{.entries = Pattern(3), .trailer = Bytes(100, 0), .beyond = {1}}.Build();
  // The reported size is 136, just the end of the payload. The single byte beyond it is not
  // needed.
  support::MemorySource whole(file, file.size() - 1);
  PaletteStatus status;
  const std::optional<PaletteRecord> record = LoadPaletteRecord(whole, status, nullptr);
  ASSERT_TRUE(record);
  EXPECT_EQ(support::ListingOf(*record), ReferenceListing(Pattern(3)));
  // Only the headers and the record are read, never the trailer.
  EXPECT_EQ(whole.BytesRead(), 20u + 16u);
  // At 135 the last trailer byte is missing. The record could still be read whole, yet the load
  // refuses the file, because the RIFF size promises more than there is.
  support::MemorySource cut(file, file.size() - 2);
  EXPECT_FALSE(LoadPaletteRecord(cut, status, nullptr));
  EXPECT_EQ(status.error, PaletteError::kTruncated);
  // The source says 0 but still hands out bytes. The 20 header bytes are read first and the
  // reported size is judged against them, so the refusal is truncated and no record is read.
  support::MemorySource zero(file, 0);
  EXPECT_FALSE(LoadPaletteRecord(zero, status, nullptr));
  EXPECT_EQ(status.error, PaletteError::kTruncated);
  EXPECT_EQ(zero.BytesRead(), kFileHeaderSize);
}

// A record's block, by the size of the record and whether another record
// holds the library's own block meanwhile: the heap's bytes for it, or 0 for
// none.
struct RecordBlockCase {
  const char* name;
  PaletteFileFields file;
  bool whileAnotherIsHeld;
  std::size_t heapBytes;
};

class RecordBlockOfALoad : public testing::TestWithParam<RecordBlockCase> {};

TEST_P(RecordBlockOfALoad, IsTheStaticBlockForOneUsualPaletteAtATime) {
  const RecordBlockCase& c = GetParam();
  const Bytes held = PaletteFileFields{.entries = Pattern(2)}.Build();
  const Bytes file = c.file.Build();
  PaletteStatus status;
  support::MemorySource heldSource(held);
  // The watch starts before the other record is loaded, so both loads are measured. The small one
  // should get the static block and add nothing to the result.
  ResetAllocationWatch();
  std::optional<PaletteRecord> other;
  if (c.whileAnotherIsHeld) {
    // This record lives until the end of the test and so keeps the static block occupied while the
    // second load runs.
    other = LoadPaletteRecord(heldSource, status, nullptr);
    ASSERT_TRUE(other);
  }
  support::MemorySource source(file);
  const std::optional<PaletteRecord> record = LoadPaletteRecord(source, status, nullptr);
  ASSERT_TRUE(record);
  // Before the listings below, which the watch sees too.
  EXPECT_EQ(LargestAllocation(), c.heapBytes);
  // Cleared so that the strings built for the listings are not left in the watch as if a load had
  // asked for them.
  ResetAllocationWatch();
  EXPECT_EQ(support::ListingOf(*record), ReferenceListing(c.file.entries));
  if (other) {
    // The first record must still show its own two entries after the second load. Handing the same
    // block to both would overwrite it here.
    EXPECT_EQ(support::ListingOf(*other), ReferenceListing(Pattern(2)));
  }
}

// The cases meet at the edge of the static block. 256 entries with 3 surplus bytes take 4 + 1024 +
// 3 = 1031 bytes and need no heap, while 257 entries take 1032 and go to the heap. The last case
// has a palette that would fit, 1028 bytes, and goes to the heap because the block is taken.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordBlockOfALoad,
    testing::Values(
        RecordBlockCase{"GreyRamp", {.entries = GreyRamp()}, false, 0},
        RecordBlockCase{"LargestInTheBlock", {.entries = Pattern(256), .surplus = {1, 2, 3}}, false, 0},
        RecordBlockCase{"OneEntryTooMany", {.entries = Pattern(257)}, false, PaletteDataSize(257)},
        RecordBlockCase{"WhileAnotherIsHeld", {.entries = GreyRamp()}, true, PaletteDataSize(256)}),
    [](const auto& test) { return std::string(test.param.name); });

// Once a record is gone its block serves the next load again.
TEST(RecordBlock, IsGivenBackWithTheRecord) {
  const Bytes file = PaletteFileFields{.entries = GreyRamp()}.Build();
  PaletteStatus status;
  for (int round = 0; round < 3; ++round) {
    support::MemorySource source(file);
    ResetAllocationWatch();
    // The returned record is a temporary that is gone before the next line. If its block were not
    // given back, the following round would take 1028 bytes from the heap and fail below.
    EXPECT_TRUE(LoadPaletteRecord(source, status, nullptr));
    EXPECT_EQ(LargestAllocation(), 0u) << "round " << round;
  }
  ResetAllocationWatch();
}

// Loads in several threads at once each hold their own record, whichever of
// them has the static block.
TEST(RecordBlock, LoadsAtOnceInThreadsKeepTheirOwnRecords) {
  constexpr std::size_t kThreads = 4;
  constexpr int kRounds = 300;
  std::vector<Bytes> files;
  for (std::size_t t = 0; t < kThreads; ++t) {
    std::vector<Entry> entries = Pattern(200);
    // The files differ only in the fourth byte of their entries, which a listing does not show.
    // That is why the threads compare raw bytes. With 200 entries a record is 804 bytes, small
    // enough for the static block, so all four threads compete for it.
    for (Entry& entry : entries) entry[3] = static_cast<std::uint8_t>(t);
    files.push_back(PaletteFileFields{.entries = entries}.Build());
  }
  // The threads only count their failures, and the one expectation is made after the joins. The
  // counter is atomic because they may add to it at the same time.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    // The span is captured by value and points into files, which is complete by now. Growing or
    // destroying that vector before the joins would leave the threads with dangling spans.
    threads.emplace_back([&wrong, file = View(files[t])] {
      // These files have no trailer, so all that follows the 20 header bytes is the record itself.
      const ByteSpan expected = file.subspan(kFileHeaderSize);
      for (int round = 0; round < kRounds; ++round) {
        support::MemorySource source(file);
        PaletteStatus status;
        const std::optional<PaletteRecord> record = LoadPaletteRecord(source, status, nullptr);
        // Read a while after the load, while other threads load theirs.
        std::this_thread::yield();
        // The empty case is tested first, as the record may only be dereferenced when there is
        // one.
        if (!record || !std::ranges::equal(record->Bytes(), expected)) ++wrong;
      }
    });
  }
  // Every thread refers to the counter and the files on this stack frame, so all must end before
  // the result is read and the frame goes.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0) << "records that were not their own file's";
}

TEST(PaletteListing, GreyRampHas256LinesOf22Bytes) {
  const std::optional<std::string> listing =
      support::LoadFromMemory(PaletteFileFields{.entries = GreyRamp()}.Build()).listing;
  ASSERT_TRUE(listing);
  // An index of three characters and three numbers of three digits make 20 characters, and CR LF
  // makes 22. The size is asserted because substr() throws when it starts past the end.
  ASSERT_EQ(listing->size(), 256u * 22u);
  EXPECT_EQ(listing->substr(0, 22), "[  0]: (255,255,255)\r\n");
  EXPECT_EQ(listing->substr(22, 22), "[  1]: (254,254,254)\r\n");
  // The ramp begins with white and entry i has the value 255 - i, so entry 99 is 156. With equal
  // lines, line i starts at i * 22.
  EXPECT_EQ(listing->substr(99 * 22, 22), "[ 99]: (156,156,156)\r\n");
  EXPECT_EQ(listing->substr(255 * 22), "[255]: (000,000,000)\r\n");
}

TEST(PaletteListing, IndexFieldWidensPast999) {
  // The greatest count the 16-bit field can hold, which gives 65534 as the last index and the
  // longest lines.
  const auto entries = Pattern(65535);
  const std::optional<std::string> listing =
      support::LoadFromMemory(PaletteFileFields{.entries = entries}.Build()).listing;
  ASSERT_TRUE(listing);
  EXPECT_EQ(*listing, ReferenceListing(entries));
  // Lines 0-999 are 22 bytes, 1000-9999 are 23, the rest 24.
  EXPECT_EQ(listing->size(), 1000u * 22 + 9000u * 23 + 55535u * 24);
  EXPECT_EQ(listing->substr(999 * 22, 22 + 23), "[999]: (231,003,110)\r\n[1000]: (232,003,147)\r\n");
  EXPECT_EQ(listing->substr(listing->size() - 24), "[65534]: (254,255,193)\r\n");
}

TEST(PaletteListing, WritesWithinTheRoomItNeedsAndNoFurther) {
  const Bytes file = PaletteFileFields{.entries = {{10, 20, 30, 40}, {1, 2, 3, 4}}}.Build();
  // The buffer has room for two of the longest lines and one byte more, all filled with a marker,
  // so that any write past the end of the listing shows.
  std::string out(2 * kLongestListingLine + 1, '#');
  // The writer takes the record without the file's headers and returns the place after its last
  // character. That pointer is the only measure of the length, as no zero is written after the
  // text.
  char* end = WritePaletteListing(View(file).subspan(kFileHeaderSize), 0, 2, out.data());
  EXPECT_EQ(out.substr(0, static_cast<std::size_t>(end - out.data())),
            "[  0]: (010,020,030)\r\n[  1]: (001,002,003)\r\n");
  // Two lines of 22 bytes take 44 of the 49, so five markers must survive. A terminating zero
  // would destroy the first.
  EXPECT_EQ(out.substr(static_cast<std::size_t>(end - out.data())), std::string(5, '#'));
}

}  // namespace

namespace {

std::string Described(const support::MemoryLoad& load) {
  std::array<char, 1024> out{};
  // The text is copied into a string before the buffer leaves scope, since the description may be
  // a view into that buffer.
  return std::string(DescribePaletteStatus(load.status, &load.facts, out));
}

struct NumbersCase {
  const char* name;
  Bytes file;
  PaletteError why;
  std::string sentence;  // with the numbers the check found
};

std::vector<NumbersCase> NumbersCases() {
  const PaletteFileFields good{.entries = Pattern(4)};
  const auto with = [&](auto change) {
    PaletteFileFields fields = good;
    change(fields);
    return fields.Build();
  };
  // A whole ramp file has 1048 bytes and should state 1040, its length without the first 8.
  // Stating 1048 makes it claim 8 + 1048 = 1056 bytes.
  Bytes rampClaimingItsLength = PaletteFileFields{.riffSize = 1048, .entries = GreyRamp()}.Build();
  using enum PaletteError;
  // The claimed length is the RIFF size plus the 8 bytes before the payload: 32 gives 40, and with
  // a byte cut 39 are present. The remark that the record is whole belongs to the cases where just
  // the RIFF size is at fault; the same bad size with the record cut goes without it. Bytes of an
  // id that could spoil the message are written in hexadecimal, the quote too, as \x22, so the
  // quoted id has one clear end.
  return {
      {"CountOneShort", PaletteFileFields{.numEntries = 15, .entries = Pattern(16)}.Build(), kCountMismatch,
       "the entry count does not match the size of the data chunk: the count field says 15, the data chunk "
       "holds 16 entries"},
      {"CountForOne", PaletteFileFields{.numEntries = 2, .entries = Pattern(1)}.Build(), kCountMismatch,
       "the entry count does not match the size of the data chunk: the count field says 2, the data chunk "
       "holds 1 entry"},
      {"Version", with([](auto& f) { f.version = 0x0200; }), kWrongVersion,
       "the palette version is not 0x0300: it is 0x0200"},
      // What several readers accept: a RIFF size that counts the whole file.
      {"RiffSizeIsTheFileLength", rampClaimingItsLength, kTruncated,
       "the file ends before its RIFF size or its data chunk says: with its RIFF size the file claims 1056 "
       "bytes, 1048 are present; the palette record itself is whole"},
      {"LastByteCut", Truncated(good.Build(), 1), kTruncated,
       "the file ends before its RIFF size or its data chunk says: with its RIFF size the file claims 40 "
       "bytes, 39 are present"},
      {"WithinTheRiffHeader", TextBytes(std::string("RIFF\x20\x00", 6)), kTruncated,
       "the file ends before its RIFF size or its data chunk says: the file has only 6 bytes"},
      {"DataChunkPastTheFile", with([](auto& f) { f.dataSize = 4 + 16 + 1; }), kTruncated,
       "the file ends before its RIFF size or its data chunk says: with its data chunk the file claims 41 "
       "bytes, 40 are present"},
      {"RiffSizeBelowTwelve", with([](auto& f) { f.riffSize = 8; }), kBadRiffSize,
       "the RIFF size is too small for the form type and the data chunk: it is 8, less than the 12 bytes of "
       "the form type and the chunk header; the palette record itself is whole"},
      {"RiffSizeBelowTwelveAndTheRecordCut", Truncated(with([](auto& f) { f.riffSize = 8; }), 1),
       kBadRiffSize,
       "the RIFF size is too small for the form type and the data chunk: it is 8, less than the 12 bytes of "
       "the form type and the chunk header"},
      {"RiffSizeShortOfTheChunk", with([](auto& f) { f.riffSize = 12; }), kBadRiffSize,
       "the RIFF size is too small for the form type and the data chunk: it is 12, and the data chunk of 20 "
       "bytes needs at least 32; the palette record itself is whole"},
      {"Wave", with([](auto& f) { f.formType = "WAVE"; }), kNotPalette,
       "the RIFF form type is not \"PAL \": it is \"WAVE\""},
      {"FormTypeOfControlBytes", with([](auto& f) { f.formType = std::string("P\0\x1b\"", 4); }), kNotPalette,
       "the RIFF form type is not \"PAL \": it is \"P\\x00\\x1b\\x22\""},
      {"ListBeforeData", with([](auto& f) { f.chunkId = std::string("LIST\4\0\0\0abcddata", 16); }),
       kNoDataChunk, "the form type is not followed by the \"data\" chunk: the first chunk is \"LIST\""},
      {"DataSizeThree", with([](auto& f) {
         f.record = Bytes{0, 3, 0};
       }),
       kBadDataSize,
       "the data chunk is shorter than 4 bytes or longer than any palette record: it is 3 bytes, and a "
       "record "
       "takes 4 to 262147"},
      {"NotRiff", TextBytes("JASC-PAL\r\n0100\r\n16\r\n"), kNotRiff, "the file does not begin with \"RIFF\""},
  };
}

class RefusalNumbers : public testing::TestWithParam<NumbersCase> {};

TEST_P(RefusalNumbers, AreInTheSentence) {
  const support::MemoryLoad load = support::LoadFromMemory(GetParam().file);
  // The sentence is only worth comparing when the reason is right, so another reason ends the test
  // here.
  ASSERT_EQ(load.status.error, GetParam().why) << PaletteErrorName(load.status.error);
  EXPECT_EQ(Described(load), GetParam().sentence);
  // Without the facts, the plain sentence alone.
  std::array<char, 1024> plain{};
  EXPECT_EQ(DescribePaletteStatus(load.status, nullptr, plain), PaletteErrorText(GetParam().why));
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalNumbers, testing::ValuesIn(NumbersCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(DescribePaletteStatus, AddsTheSystemsWordsAndStaysWithinItsBuffer) {
  std::array<char, 512> words{};
  // Copied into a string of its own, because it is compared with later results after the buffer
  // may have changed.
  const std::string cause(SystemErrorText(ENOENT, words));
  ASSERT_FALSE(cause.empty());
  EXPECT_NE(cause.back(), '.');
  std::array<char, 512> out{};
  // The system's words replace the longer sentence used when the error code is 0: "cannot be read"
  // and the cause here, "cannot be opened, or is not a regular file" below.
  EXPECT_EQ(DescribePaletteStatus({PaletteError::kUnreadable, ENOENT}, nullptr, out),
            "the file cannot be read: " + cause);
  EXPECT_EQ(DescribePaletteStatus({PaletteError::kWriteFailed, ENOENT}, nullptr, out),
            "the file could not be written: " + cause);
  // A file that opened but is no regular file has no system error.
  EXPECT_EQ(DescribePaletteStatus({PaletteError::kUnreadable, 0}, nullptr, out),
            "the file cannot be opened, or is not a regular file");
  // A format reason never carries system words, whatever the field holds.
  EXPECT_EQ(DescribePaletteStatus({PaletteError::kNotRiff, ENOENT}, nullptr, out),
            "the file does not begin with \"RIFF\"");
  std::array<char, 12> small{};
  // Filled with a marker so that the zero found at the end must have been written by the call and
  // was not there from the start.
  small.fill('#');
  const std::string_view cut = DescribePaletteStatus({PaletteError::kNotRiff, 0}, nullptr, small);
  // Of the 12 bytes, 11 hold text and the last holds the terminating zero, which the returned view
  // does not count. A longer sentence is cut and still ends properly.
  EXPECT_EQ(cut, "the file do");
  EXPECT_EQ(small.back(), '\0');
}

struct WarningCase {
  const char* name;
  PaletteFileFields file;
  std::vector<std::string> warnings;  // "code: sentence", in the order of the codes
};

// Pattern's entries, with no flags set.
std::vector<Entry> Colours(std::size_t count) {
  std::vector<Entry> entries = Pattern(count);
  // The fourth byte is the one read as flags. Clearing it keeps the flags warning out of the cases
  // that are about something else.
  for (Entry& entry : entries) entry[3] = 0;
  return entries;
}

std::vector<WarningCase> WarningCases() {
  using namespace std::string_literals;
  std::vector<Entry> flagged = Colours(8);
  flagged[5][3] = 1;
  const std::string flags =
      "flags-set: 1 entry has flags set: 1 PC_RESERVED (1), which are colours all the same";
  // Each case stands next to the limit of its warning: 256 entries give none and 257 do, one entry
  // is few. A surplus byte makes the data size 4 + 16 + 1 = 21, which is odd, so the one byte
  // after it is the pad and is not reported. The last case raises four warnings together and shows
  // their order, which is that of the codes and not that of the bytes in the file.
  return {
      {"GreyRamp", {.entries = GreyRamp()}, {}},
      {"TwoHundredFiftySixFlaglessEntries", {.entries = Colours(256)}, {}},
      {"ThreeSurplusBytes",
       {.entries = Colours(4), .surplus = Bytes(3, 0)},
       {"surplus-bytes: the data chunk holds 3 bytes after its last entry, which some programs read as one "
        "more colour"}},
      // The pad byte RIFF puts after a chunk of odd size is no trailing data.
      {"OneSurplusByteAndItsPad",
       {.entries = Colours(4), .surplus = Bytes(1, 0), .trailer = Bytes(1, 0)},
       {"surplus-bytes: the data chunk holds 1 byte after its last entry, which some programs read as one "
        "more colour"}},
      {"ChunkAfterData",
       {.entries = Colours(4), .trailer = TextBytes("JUNK\4\0\0\0abcd"s)},
       {"trailing-data: 12 bytes follow the data chunk, which some programs read as more colours"}},
      {"BytesAfterThePayload",
       {.entries = Colours(4), .beyond = Bytes(5, 0xEE)},
       {"trailing-data: 5 bytes follow the data chunk, which some programs read as more colours"}},
      {"ManyEntries",
       {.entries = Colours(257)},
       {"many-entries: it has 257 entries, and some programs read no more than 256"}},
      {"NoEntries", {}, {"few-entries: it has 0 entries, which some programs refuse or drop"}},
      {"OneEntry",
       {.entries = Colours(1)},
       {"few-entries: it has 1 entry, which some programs refuse or drop"}},
      {"FlagsSet", {.entries = flagged}, {flags}},
      {"AllAtOnce",
       {.entries = {{1, 2, 3, 4}}, .surplus = Bytes(2, 0), .beyond = Bytes(1, 0)},
       {"surplus-bytes: the data chunk holds 2 bytes after its last entry, which some programs read as one "
        "more colour",
        "trailing-data: 1 byte follows the data chunk, which some programs read as more colours",
        "few-entries: it has 1 entry, which some programs refuse or drop",
        "flags-set: 1 entry has flags set: 1 PC_NOCOLLAPSE (4), which are colours all the same"}},
  };
}

std::vector<std::string> WarningsOf(const PaletteFacts& facts) {
  std::vector<std::string> warnings;
  // Goes through the codes from 0 and skips those whose bit is not set, so the result is in the
  // order of the codes, as the expected lists are.
  for (int i = 0; i < kPaletteWarningCount; ++i) {
    const auto warning = static_cast<PaletteWarning>(i);
    if ((facts.warnings & PaletteWarningBit(warning)) == 0) continue;
    std::array<char, 512> out{};
    warnings.push_back(std::string(PaletteWarningName(warning)) + ": " +
                       std::string(DescribePaletteWarning(warning, facts, out)));
  }
  return warnings;
}

class AcceptedWithWarnings : public testing::TestWithParam<WarningCase> {};

TEST_P(AcceptedWithWarnings, NameWhereOtherProgramsMisreadTheFile) {
  const Bytes file = GetParam().file.Build();
  // Each file is loaded twice: without a size given here, for a source that knows its length, and
  // as a stream of unknown size. Both must give the same warnings but for the one count changed
  // below.
  for (const std::optional<std::uint64_t> reported :
       {std::optional<std::uint64_t>{}, std::optional{kUnknownSize}}) {
    SCOPED_TRACE(reported ? "read as a stream" : "read as a file");
    const support::MemoryLoad load = support::LoadFromMemory(file, reported);
    ASSERT_TRUE(load.listing) << PaletteErrorName(load.status.error);
    std::vector<std::string> expected = GetParam().warnings;
    // A stream is not read to its end, so what follows its payload is not counted.
    if (reported && !GetParam().file.beyond.empty()) {
      // Takes the number out of the expected text: "5 bytes follow" and "1 byte follows" both
      // become "bytes follow". Surplus warnings do not match the pattern and keep their count. A
      // trailer inside the payload keeps its count too, because a stream is read to the end of its
      // payload.
      for (std::string& warning : expected)
        warning = std::regex_replace(warning, std::regex("[0-9]+ bytes? follows?"), "bytes follow");
    }
    EXPECT_EQ(WarningsOf(load.facts), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, AcceptedWithWarnings, testing::ValuesIn(WarningCases()),
                         [](const auto& test) { return std::string(test.param.name); });

struct FlagsCase {
  const char* name;
  std::vector<std::uint8_t> flags;  // of the entries in order; the rest are 0
  std::size_t entries;
  std::string sentence;
};

// Only PC_EXPLICIT makes an entry's bytes an index; the warning counts each
// flag, read two entries to a word, the odd last one included.
std::vector<FlagsCase> FlagsCases() {
  const std::string colours = ", which are colours all the same";
  const std::string index = ", whose bytes are an index that other programs show as a colour";
  // The first number counts entries, the others count flags, so they need not add up. In the case
  // of undefined bits, 0x0C is 4 and 8 together, and its entry counts both as PC_NOCOLLAPSE and
  // among the undefined: three entries give 1 and 3. PC_EXPLICIT comes last and changes the
  // closing words. Seven entries leave the last one outside the pairs, and 65535 entries try the
  // counters at their highest.
  return {
      {"OneReserved", {0, 0, 0, 1}, 8, "1 entry has flags set: 1 PC_RESERVED (1)" + colours},
      {"ReservedAndExplicit",
       {1, 2, 1},
       16,
       "3 entries have flags set: 2 PC_RESERVED (1), 1 PC_EXPLICIT (2)" + index},
      {"NoCollapse", {4, 4, 4, 4, 4}, 5, "5 entries have flags set: 5 PC_NOCOLLAPSE (4)" + colours},
      {"TwoFlagsInOneEntry", {3}, 2, "1 entry has flags set: 1 PC_RESERVED (1), 1 PC_EXPLICIT (2)" + index},
      {"UndefinedBits",
       {0x80, 0x10, 0x0C},
       4,
       "3 entries have flags set: 1 PC_NOCOLLAPSE (4), 3 with bits Windows defines no flag for" + colours},
      {"OnlyTheOddLastEntry", {0, 0, 0, 0, 0, 0, 2}, 7, "1 entry has flags set: 1 PC_EXPLICIT (2)" + index},
      {"EveryFlagOnEveryEntry", std::vector<std::uint8_t>(65535, 0xFF), 65535,
       "65535 entries have flags set: 65535 PC_RESERVED (1), 65535 PC_NOCOLLAPSE (4), 65535 with bits "
       "Windows "
       "defines no flag for, 65535 PC_EXPLICIT (2)" +
           index},
  };
}

class FlaggedEntries : public testing::TestWithParam<FlagsCase> {};

TEST_P(FlaggedEntries, AreCountedByFlag) {
  std::vector<Entry> entries = Colours(GetParam().entries);
  // A case may not give more flags than it has entries, or this would write past the end of the
  // vector.
  for (std::size_t i = 0; i < GetParam().flags.size(); ++i) entries[i][3] = GetParam().flags[i];
  const support::MemoryLoad load = support::LoadFromMemory(PaletteFileFields{.entries = entries}.Build());
  ASSERT_TRUE(load.listing) << PaletteErrorName(load.status.error);
  // Asserted first, since the sentence describes the flags only if the load has found some.
  ASSERT_NE(load.facts.warnings & PaletteWarningBit(PaletteWarning::kFlagsSet), 0u);
  std::array<char, 512> out{};
  EXPECT_EQ(DescribePaletteWarning(PaletteWarning::kFlagsSet, load.facts, out), GetParam().sentence);
}

INSTANTIATE_TEST_SUITE_P(Files, FlaggedEntries, testing::ValuesIn(FlagsCases()), support::CaseName());

struct FactsCase {
  const char* name;
  Bytes file;
  bool stream;
  // The facts reached, each with its value: F file size, R RIFF size, D data
  // size, V version, C count field, E entries, T trailing bytes.
  std::string reached;
  // One value for each letter of reached, in the same order. "FR" with 12 and 32 means a file of
  // 12 bytes that states a RIFF size of 32.
  std::vector<std::uint64_t> values;
};

std::vector<FactsCase> FactsCases() {
  const PaletteFileFields good{.entries = Pattern(4)};  // 40 bytes
  const auto with = [&](auto change) {
    PaletteFileFields fields = good;
    change(fields);
    return fields.Build();
  };
  // The letters show how far the check got. A wrong form type or chunk id stops it after the RIFF
  // size, while a wrong version or count still leaves all seven numbers. A data size of 0 is
  // listed as reached, unlike one that was never read. In the file with more after it, the RIFF
  // size is 12 + 20 + 3 = 35 and the trailing bytes are 3 + 5 = 8; as a stream the same bytes give
  // neither the file size nor the trailing count.
  return {
      {"Empty", {}, false, "F", {0}},
      {"EmptyStream", {}, true, "F", {0}},
      {"NotRiff", TextBytes("JASC-PAL\r\n"), false, "F", {10}},
      {"WithinTheRiffHeader", TextBytes(std::string("RIFF\x20\x00", 6)), false, "F", {6}},
      {"RiffSizeAlone", TextBytes(std::string("RIFF\x20\0\0\0PAL ", 12)), false, "FR", {12, 32}},
      {"AnotherForm", with([](auto& f) { f.formType = "WAVE"; }), false, "FR", {40, 32}},
      {"AnotherChunk", with([](auto& f) { f.chunkId = "LIST"; }), false, "FR", {40, 32}},
      {"DataSizeZero", with([](auto& f) { f.record = Bytes{}; }), false, "FRD", {20, 12, 0}},
      {"WrongVersion", with([](auto& f) { f.version = 0; }), false, "FRDVCET", {40, 32, 20, 0, 4, 4, 0}},
      {"Good", good.Build(), false, "FRDVCET", {40, 32, 20, 0x0300, 4, 4, 0}},
      {"GoodAndMore",
       with([](auto& f) {
         f.trailer = Bytes(3, 0);
         f.beyond = Bytes(5, 0);
       }),
       false,
       "FRDVCET",
       {48, 35, 20, 0x0300, 4, 4, 8}},
      // A stream read to its end knows every number; one that goes on does not say how much follows.
      {"GoodStream", good.Build(), true, "FRDVCET", {40, 32, 20, 0x0300, 4, 4, 0}},
      {"StreamThatGoesOn",
       with([](auto& f) {
         f.trailer = Bytes(3, 0);
         f.beyond = Bytes(5, 0);
       }),
       true,
       "RDVCE",
       {35, 20, 0x0300, 4, 4}},
      {"CountZero",
       PaletteFileFields{.numEntries = 0, .entries = Pattern(2)}.Build(),
       false,
       "FRDVCET",
       {32, 24, 12, 0x0300, 0, 2, 0}},
  };
}

class FactsReached : public testing::TestWithParam<FactsCase> {};

// 0 read from a file is told from a number the check never got to.
TEST_P(FactsReached, AreThoseTheCheckRead) {
  const FactsCase& c = GetParam();
  const support::MemoryLoad load =
      support::LoadFromMemory(c.file, c.stream ? std::optional{kUnknownSize} : std::nullopt);
  const PaletteFacts& facts = load.facts;
  struct Field {
    char letter;
    PaletteFact fact;
    std::uint64_t value;
  };
  // The order here makes the order of the letters built below, so it must stay F, R, D, V, C, E, T
  // as in the cases.
  const Field fields[] = {
      {'F', PaletteFact::kFileSize, facts.fileSize},          {'R', PaletteFact::kRiffSize, facts.riffSize},
      {'D', PaletteFact::kDataSize, facts.dataSize},          {'V', PaletteFact::kVersion, facts.version},
      {'C', PaletteFact::kCountField, facts.countField},      {'E', PaletteFact::kEntries, facts.entries},
      {'T', PaletteFact::kTrailingBytes, facts.trailingBytes}};
  std::string reached;
  std::vector<std::uint64_t> values;
  for (const Field& field : fields) {
    if ((facts.reached & PaletteFactBit(field.fact)) == 0) {
      // A number not reached must have been left at 0. The file size is the exception, because a
      // stream that goes on has kUnknownSize there.
      EXPECT_TRUE(field.value == 0 || field.fact == PaletteFact::kFileSize) << field.letter << " not reached";
      continue;
    }
    reached += field.letter;
    values.push_back(field.value);
  }
  EXPECT_EQ(reached, c.reached);
  EXPECT_EQ(values, c.values);
}

INSTANTIATE_TEST_SUITE_P(Files, FactsReached, testing::ValuesIn(FactsCases()), support::CaseName());

TEST(PaletteWarningNames, AreStableAndDistinct) {
  const std::vector<std::string> expected = {"surplus-bytes", "trailing-data", "many-entries",
                                             "few-entries",   "flags-set",     "misread"};
  std::vector<std::string> names;
  for (int i = 0; i < kPaletteWarningCount; ++i)
    names.emplace_back(PaletteWarningName(static_cast<PaletteWarning>(i)));
  // The order of the enumerators is fixed as well as their names, since each position is also the
  // code and decides the warning's bit. Comparing whole lists pins the number of warnings at six.
  EXPECT_EQ(names, expected);
  // The count itself is the first value past the last warning, where a lookup without a limit
  // would read beyond its names.
  EXPECT_STREQ(PaletteWarningName(static_cast<PaletteWarning>(kPaletteWarningCount)), "unknown");
}

TEST(StreamLoad, ReadsOnToTheEndOfThePayloadAndNoFurther) {
  const Bytes file =
      PaletteFileFields{.entries = Pattern(3), .trailer = Bytes(5000, 0), .beyond = Bytes(100, 1)}.Build();
  support::MemorySource source(file, kUnknownSize);
  PaletteStatus status;
  PaletteFacts facts;
  const std::optional<PaletteRecord> record = LoadPaletteRecord(source, status, &facts);
  ASSERT_TRUE(record) << PaletteErrorName(status.error);
  // The payload, and one byte past it to tell that more follows.
  EXPECT_EQ(source.BytesRead(), file.size() - 100 + 1);
  // The stream did not end within what was read, so its length is still unknown even though
  // trailing data is certain.
  EXPECT_EQ(facts.fileSize, kUnknownSize);
  EXPECT_NE(facts.warnings & PaletteWarningBit(PaletteWarning::kTrailingData), 0u);

  Bytes cut = PaletteFileFields{.entries = Pattern(3), .trailer = Bytes(5000, 0)}.Build();
  cut.resize(cut.size() - 1);
  const support::MemoryLoad load = support::LoadFromMemory(cut, kUnknownSize);
  EXPECT_EQ(load.status.error, PaletteError::kTruncated);
  // This stream ends one byte before its payload does, at 5035 of 5036. Having met the end, the
  // load knows the size and can name both numbers in the sentence, as it would for a file.
  EXPECT_EQ(load.facts.fileSize, cut.size());
  EXPECT_EQ(Described(load),
            "the file ends before its RIFF size or its data chunk says: with its RIFF size the file claims " +
                std::to_string(cut.size() + 1) + " bytes, " + std::to_string(cut.size()) +
                " are present; the palette record itself is whole");
}

// A source whose read fails once `good` bytes have been read; of the
// file's size, or of none, as a stream.
class FailingSource final : public PaletteSource {
 public:
  FailingSource(const Bytes& file, std::size_t good, bool stream = false)
      : file_(file), good_(good), stream_(stream) {}
  std::uint64_t ReportedSize() const override { return stream_ ? kUnknownSize : file_.size(); }
  std::size_t Read(std::span<std::uint8_t> buffer, int& error) override {
    // The bytes left before the failure. The inner minimum keeps the unsigned subtraction from
    // wrapping. With a limit of 20, a first read of 20 succeeds in full and the next one gets 0.
    const std::size_t size = std::min(buffer.size(), good_ - std::min(good_, read_));
    // Nothing checks the file's own end here, so the limit given to the constructor must not
    // exceed the file's size.
    std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(read_), size, buffer.begin());
    read_ += size;
    // Any short read counts as a failure, so this source never signals an ordinary end of file.
    // After a full read the error is left as the caller set it.
    if (size < buffer.size()) error = EIO;
    return size;
  }

 private:
  // A reference, not a copy: the bytes must outlive the source, and a temporary must not be
  // passed.
  const Bytes& file_;
  std::size_t good_;
  bool stream_;
  std::size_t read_ = 0;
};

// A disk that fails a read is no verdict on the file's format.
TEST(FailingRead, IsUnreadableWithTheSystemsCode) {
  const Bytes file = PaletteFileFields{.entries = GreyRamp()}.Build();
  // The failure comes before the first byte, inside the headers, exactly between the headers and
  // the record, and within the record of 1028 bytes. Each time the reason has to be the read and
  // not a truncated file.
  for (const std::size_t good : {std::size_t{0}, std::size_t{4}, std::size_t{20}, std::size_t{500}}) {
    SCOPED_TRACE(std::to_string(good) + " bytes read before the failure");
    FailingSource source(file, good);
    PaletteStatus status;
    EXPECT_FALSE(LoadPaletteRecord(source, status, nullptr));
    EXPECT_EQ(status.error, PaletteError::kUnreadable);
    EXPECT_EQ(status.systemError, EIO);
  }
}

// What a load says of a file whose read failed: the head holds the bytes of
// the reads that succeeded and none of the one that failed, and the size
// of a stream stays unknown, wherever the failure came: in the headers, in
// the record, or in the payload a stream is read on through.
TEST(FailingRead, LeavesOnlyWhatWasReadInTheFacts) {
  struct Case {
    const char* name;
    std::size_t good;
    bool stream;
    std::uint32_t headSize;
    std::uint32_t reached;  // PaletteFactBit()s
  };
  const std::uint32_t sizes = PaletteFactBit(PaletteFact::kRiffSize) | PaletteFactBit(PaletteFact::kDataSize);
  const std::uint32_t fileSize = PaletteFactBit(PaletteFact::kFileSize);
  // With 4 good bytes the first read is cut short, so even those four are left out of the head. At
  // 20 the headers are complete and give both sizes. At 30 the read of the 16 record bytes fails
  // after 10, which do not count. The last case fails at 3032, well after the record's end at byte
  // 36, and still no version or count is expected.
  const Case cases[] = {
      {"NothingRead", 0, false, 0, fileSize},
      {"InTheHeaders", 4, false, 0, fileSize},
      {"InTheRecord", 20, false, 20, fileSize | sizes},
      {"InTheRecordOfAStream", 30, true, 20, sizes},
      {"InThePayloadOfAStream", 20 + 12 + 3000, true, 20, sizes},
  };
  const Bytes file = PaletteFileFields{.entries = Pattern(3), .trailer = Bytes(5000, 0)}.Build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingSource source(file, c.good, c.stream);
    PaletteStatus status;
    PaletteFacts facts;
    // Index 10 lies within the headers, so a failure before they are read would leave this byte
    // visible if the load did not clear the facts first.
    facts.head[10] = 0xAA;  // not the load's: cleared before it reads
    EXPECT_FALSE(LoadPaletteRecord(source, status, &facts));
    EXPECT_EQ(status.error, PaletteError::kUnreadable);
    EXPECT_EQ(status.systemError, EIO);
    EXPECT_EQ(facts.headSize, c.headSize);
    EXPECT_EQ(facts.reached, c.reached);
    EXPECT_EQ(facts.fileSize, c.stream ? kUnknownSize : file.size());
    const Bytes head(facts.head, facts.head + sizeof facts.head);
    // The whole array is compared, zeros after headSize included, so a stray byte from the failed
    // read would be found.
    Bytes expected(sizeof facts.head, 0);
    std::copy_n(file.begin(), c.headSize, expected.begin());
    EXPECT_EQ(head, expected);
  }
}

struct QuoteCase {
  const char* name;
  std::string given;
  std::string shown;
};

std::vector<QuoteCase> QuoteCases() {
  using namespace std::string_literals;
  return {
      {"Plain", "newpal.pal", "newpal.pal"},
      {"Spaces", "my palettes/old one.pal", "my palettes/old one.pal"},
      {"WindowsPath", "C:\\Users\\ana\\Desktop\\newpal.pal", "C:\\Users\\ana\\Desktop\\newpal.pal"},
      {"Utf8", "f\xc3\xbcr/\xd0\xa0\xd0\xb0\xd0\xb1/\xf0\x9f\x8e\xa8.pal",
       "f\xc3\xbcr/\xd0\xa0\xd0\xb0\xd0\xb1/\xf0\x9f\x8e\xa8.pal"},
      {"Newline", "two\nlines: ok, 256 colours\nreal.pal",
       "'two'$'\\n''lines: ok, 256 colours'$'\\n''real.pal'"},
      {"CarriageReturnAndTab", "a\r\tb", "'a'$'\\r\\t''b'"},
      {"Escape", "\x1b[31mred", "$'\\x1b''[31mred'"},
      {"Delete", "x\x7f", "'x'$'\\x7f'"},
      {"C1Control", "x\xc2\x85y", "'x'$'\\xc2\\x85''y'"},
      {"NoBreakSpacePassesForASpace", "x\xc2\xa0y", "'x'$'\\u00a0''y'"},
      {"ZeroWidthSpace", "Desk\xe2\x80\x8btop", "'Desk'$'\\u200b''top'"},
      {"SoftHyphen", "zw\xc2\xadsp.pal", "'zw'$'\\u00ad''sp.pal'"},
      {"ByteOrderMark", "\xef\xbb\xbfnewpal.pal", "$'\\ufeff''newpal.pal'"},
      {"RightToLeftOverride", "a\xe2\x80\xaelap.exe", "'a'$'\\u202e''lap.exe'"},
      {"IsolatesAndMarks", "\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f", "$'\\u2066''x'$'\\u2069\\u200f'"},
      {"WordJoiner",
       "a\xe2\x81\xa0"
       "b",
       "'a'$'\\u2060''b'"},
      {"LineAndParagraphSeparators",
       "a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "'a'$'\\u2028''b'$'\\u2029'"},
      {"TagCharacters", "a\xf3\xa0\x81\x81\xf3\xa0\x81\xbf", "'a'$'\\U000e0041\\U000e007f'"},
      {"VariationSelector", "a\xef\xb8\x8f", "'a'$'\\ufe0f'"},
      {"PrivateUse", "\xee\x80\x80.pal", "$'\\ue000''.pal'"},
      {"Noncharacter", "a\xef\xbf\xbe", "'a'$'\\ufffe'"},
      {"AstralPrivateUse", "\xf4\x8f\xbf\xbd", "$'\\U0010fffd'"},
      {"WideSpace",
       "a\xe3\x80\x80"
       "b",
       "'a'$'\\u3000''b'"},
      {"VisibleSymbolsStay", "\xe2\x80\x94\xe2\x82\xac\xef\xbf\xbd", "\xe2\x80\x94\xe2\x82\xac\xef\xbf\xbd"},
      {"UnassignedStays", "\xf0\xb0\x80\x80", "\xf0\xb0\x80\x80"},
      {"Latin1Byte", "f\xfcr", "'f'$'\\xfc''r'"},
      {"Overlong", "\xc0\xaf", "$'\\xc0\\xaf'"},
      {"Surrogate", "\xed\xa0\x80", "$'\\xed\\xa0\\x80'"},
      {"PastTheLastCodePoint", "\xf4\x90\x80\x80", "$'\\xf4\\x90\\x80\\x80'"},
      {"CutSequence", "a\xe2\x82", "'a'$'\\xe2\\x82'"},
      {"Quote", "it's", "'it'\\''s'"},
      {"LooksQuoted", "'a'$'\\n'", "\\''a'\\''$'\\''\\n'\\'"},
      {"Nul", "a\0b"s, "'a'$'\\x00''b'"},
      {"Empty", "", "''"},
  };
}

class QuotedName : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedName, IsOneLineShownAsWritten) {
  std::vector<char> out(QuotedNameRoom(GetParam().given.size()));
  const std::string shown(QuoteName(GetParam().given, out));
  EXPECT_EQ(shown, GetParam().shown);
  // Whatever the name holds, its shown form may not break the line or start a terminal sequence,
  // so newline, carriage return and escape must be gone.
  EXPECT_EQ(shown.find_first_of("\n\r\x1b"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Names, QuotedName, testing::ValuesIn(QuoteCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(QuoteName, KeepsEveryTwoNamesApart) {
  std::set<std::string> shown;
  std::vector<std::string> given;
  for (const QuoteCase& c : QuoteCases()) {
    given.push_back(c.given);
    // A name spelt as another one is shown.
    given.push_back(c.shown);
  }
  std::sort(given.begin(), given.end());
  // Plain names are shown unchanged and so are in the list twice. Without removing the copies, the
  // second insert below would fail for one and the same name. unique() only drops neighbours,
  // hence the sort before it.
  given.erase(std::unique(given.begin(), given.end()), given.end());
  for (const std::string& name : given) {
    std::vector<char> out(QuotedNameRoom(name.size()));
    EXPECT_TRUE(shown.insert(std::string(QuoteName(name, out))).second) << "two names look like " << name;
  }
}

TEST(QuoteName, WritesNothingWithoutTheRoomItNeeds) {
  const std::string name(100, '\x01');
  // One byte less than the room for this length, which depends on the number of bytes in the name
  // and not on what they are.
  std::vector<char> out(QuotedNameRoom(name.size()) - 1, '#');
  // An empty result can only mean a refusal, because even an empty name is shown as a pair of
  // quotes. The first byte is set to zero, so the buffer reads as an empty string and not as half
  // a name.
  EXPECT_TRUE(QuoteName(name, out).empty());
  EXPECT_EQ(out[0], '\0');
  // The worst case fits its room.
  // The worst cases fit their room: one byte escaped between plain
  // characters, and characters escaped by their code points.
  for (const std::string unit :
       {"a\xff", "a'", "'\x01", "a\xe2\x80\x8b", "\xe2\x80\x8b'", "a\xf3\xa0\x81\x81"}) {
    std::string worst;
    // The repeated unit switches between plain and escaped at every step, so the quotes that open
    // and close each piece add to the length as well as the escapes. The room is computed from the
    // byte count alone and has to cover all of these mixtures.
    for (int i = 0; i < 50; ++i) worst += unit;
    std::vector<char> room(QuotedNameRoom(worst.size()));
    EXPECT_FALSE(QuoteName(worst, room).empty()) << worst;
  }
}

}  // namespace
