// The checks and the listing over bytes in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "palette_bytes.h"
#include "test_files.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

using support::PrintTo;

using namespace std::string_literals;

ByteSpan View(const Bytes& bytes) { return ByteSpan(bytes.data(), bytes.size()); }

TEST(PaletteFileHeader, MatchesTheWorkedExampleForTheGreyRamp) {
  const Bytes expected = {0x52, 0x49, 0x46, 0x46, 0x10, 0x04, 0x00, 0x00, 0x50, 0x41,
                          0x4C, 0x20, 0x64, 0x61, 0x74, 0x61, 0x04, 0x04, 0x00, 0x00};
  const auto header = PaletteFileHeader(PaletteDataSize(256));
  EXPECT_EQ(Bytes(header.begin(), header.end()), expected);
}

TEST(PaletteFileHeader, ZeroEntriesGiveRiffSize16AndDataSize4) {
  const auto header = PaletteFileHeader(PaletteDataSize(0));
  const Bytes expected = {'R', 'I', 'F', 'F', 16,  0,   0, 0, 'P', 'A',
                          'L', ' ', 'd', 'a', 't', 'a', 4, 0, 0,   0};
  EXPECT_EQ(Bytes(header.begin(), header.end()), expected);
}

struct Accepted {
  const char* name;
  PaletteFileFields file;
  std::vector<Entry> listed;  // the entries the listing must show
};

std::vector<Accepted> AcceptedFiles() {
  std::vector<Accepted> cases;
  const auto ramp = GreyRamp();
  cases.push_back({"GreyRamp", {.entries = ramp}, ramp});
  cases.push_back({"ZeroEntries", {}, {}});
  cases.push_back({"OneEntryWithFlags", {.entries = {{1, 2, 3, 0xFF}}}, {{1, 2, 3, 0xFF}}});
  cases.push_back({"OneSurplusByte", {.entries = Pattern(5), .surplus = Bytes(1, 0xEE)}, Pattern(5)});
  cases.push_back({"TwoSurplusBytes", {.entries = Pattern(5), .surplus = Bytes(2, 0xEE)}, Pattern(5)});
  cases.push_back({"ThreeSurplusBytes", {.entries = Pattern(5), .surplus = Bytes(3, 0xEE)}, Pattern(5)});
  cases.push_back({"RiffSizeCoversAChunkAfterData",
                   {.entries = Pattern(3), .trailer = TextBytes("JUNK\4\0\0\0abcd"s)},
                   Pattern(3)});
  cases.push_back({"BytesAfterTheRiffPayload",
                   {.entries = Pattern(3), .beyond = TextBytes("RIFF\xff\xff\xff\xff garbage")},
                   Pattern(3)});
  cases.push_back({"WideIndexes", {.entries = Pattern(1200)}, Pattern(1200)});
  return cases;
}

class AcceptedFile : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedFile, ListsEveryEntryInOrder) {
  const Bytes file = GetParam().file.Build();
  const Checked<std::string> listing = ListPaletteFile(View(file));
  ASSERT_TRUE(listing.has_value()) << PaletteErrorName(listing.Error());
  EXPECT_EQ(listing.Error(), PaletteError::kNone);
  EXPECT_EQ(*listing, ReferenceListing(GetParam().listed));
}

INSTANTIATE_TEST_SUITE_P(Layout, AcceptedFile, testing::ValuesIn(AcceptedFiles()),
                         [](const auto& test) { return std::string(test.param.name); });

struct Refused {
  const char* name;
  Bytes file;
  PaletteError why;  // the check that must refuse it
};

Bytes Spoil(PaletteFileFields fields) { return fields.Build(); }

Bytes Truncated(Bytes file, std::size_t drop) {
  file.resize(file.size() - drop);
  return file;
}

std::vector<Refused> RefusedFiles() {
  const PaletteFileFields good{.entries = Pattern(4)};
  const auto with = [&](auto change) {
    PaletteFileFields fields = good;
    change(fields);
    return fields.Build();
  };
  using enum PaletteError;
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
      {"RiffSizeTwelveWithoutRoomForData", with([](auto& f) { f.riffSize = 12; }), kTruncated},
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
         f.record = Bytes{0x00, 0x03};
       }),
       kBadDataSize},
      {"DataSizeThree", with([](auto& f) {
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
  const Checked<std::string> listing = ListPaletteFile(View(GetParam().file));
  EXPECT_FALSE(listing.has_value());
  EXPECT_EQ(listing.Error(), GetParam().why)
      << "refused as " << PaletteErrorName(listing.Error()) << ", not " << PaletteErrorName(GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(Layout, RefusedFile, testing::ValuesIn(RefusedFiles()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(FindPaletteRecord, GivesExactlyTheDataChunk) {
  const Bytes file =
      PaletteFileFields{.entries = Pattern(2), .surplus = {9, 9}, .trailer = {7, 7, 7}}.Build();
  const ByteSpan payload = View(file).subspan(kRiffHeaderSize);
  const Checked<ByteSpan> record = FindPaletteRecord(payload);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->data(), payload.data() + kChunkHeaderSize);
  EXPECT_EQ(record->size(), 4u + 8u + 2u);
}

TEST(FindPaletteRecord, NeverReachesPastAShortPayload) {
  const Bytes payload = TextBytes("PAL data");
  EXPECT_EQ(FindPaletteRecord(View(payload)).Error(), PaletteError::kTruncated);
  EXPECT_EQ(FindPaletteRecord(ByteSpan()).Error(), PaletteError::kTruncated);
}

Bytes ChunkHeader(std::uint32_t dataSize) {
  Bytes header = TextBytes("PAL data");
  for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(dataSize >> (8 * i)));
  return header;
}

TEST(ReadDataSize, JudgesTwelveBytesByTheDeclaredRiffSize) {
  using enum PaletteError;
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(16)), 28), 16u);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(16)), 0xFFFFFFFFu), 16u);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(4)), 16), 4u);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(16)), 27).Error(), kTruncated);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(16)), 11).Error(), kTruncated);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(0)), 28).Error(), kBadDataSize);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(3)), 28).Error(), kBadDataSize);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(16)).first(11), 28).Error(), kTruncated);
}

TEST(ReadDataSize, RefusesARecordLongerThanAnyCountAllows) {
  EXPECT_EQ(kLargestRecord, 4u + 4u * 65535u + 3u);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(kLargestRecord)), 0xFFFFFFFFu), kLargestRecord);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(kLargestRecord + 1)), 0xFFFFFFFFu).Error(),
            PaletteError::kBadDataSize);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(0xFFFFFFF0u)), 0xFFFFFFFFu).Error(), PaletteError::kBadDataSize);
}

TEST(ReadRiffSize, NamesWhatIsWrongWithTheFirstEightBytes) {
  using enum PaletteError;
  EXPECT_EQ(ReadRiffSize(View(TextBytes(std::string("RIFF\x0c\0\0\0", 8)))), 12u);
  EXPECT_EQ(ReadRiffSize(View(TextBytes(std::string("RIFF\x0b\0\0\0", 8)))).Error(), kBadRiffSize);
  EXPECT_EQ(ReadRiffSize(View(TextBytes(std::string("RIFF\x0c\0\0", 7)))).Error(), kTruncated);
  EXPECT_EQ(ReadRiffSize(View(TextBytes("RIF"))).Error(), kNotRiff);
  EXPECT_EQ(ReadRiffSize(View(TextBytes(std::string("RIFX\x0c\0\0\0", 8)))).Error(), kNotRiff);
}

TEST(CheckPaletteRecord, RefusesVersionBeforeCountAndShortRecords) {
  using enum PaletteError;
  EXPECT_EQ(CheckPaletteRecord(View(Bytes{0x00, 0x03, 0x01, 0x00, 1, 2, 3, 4})), 1u);
  EXPECT_EQ(CheckPaletteRecord(View(Bytes{0x00, 0x02, 0x07, 0x00, 1, 2, 3, 4})).Error(), kWrongVersion);
  EXPECT_EQ(CheckPaletteRecord(View(Bytes{0x00, 0x03, 0x02, 0x00, 1, 2, 3, 4})).Error(), kCountMismatch);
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
  std::set<std::string> sentences;
  for (const auto& [error, name] : names) {
    EXPECT_EQ(PaletteErrorName(error), name);
    const std::string sentence = PaletteErrorText(error);
    EXPECT_FALSE(sentence.empty());
    EXPECT_NE(sentence.back(), '.') << name;
    EXPECT_TRUE(sentences.insert(sentence).second) << name << " shares its sentence";
  }
  EXPECT_STREQ(PaletteErrorName(static_cast<PaletteError>(200)), "unknown");
}

// A file whose size reads as `reported`, counting the bytes read from it.
class ReportingSource final : public PaletteSource {
 public:
  ReportingSource(const Bytes& file, std::uint64_t reported) : file_(file), reported_(reported) {}
  std::uint64_t ReportedSize() const override { return reported_; }
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t size = std::min(buffer.size(), file_.size() - read);
    std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(read), size, buffer.begin());
    read += size;
    return size;
  }
  std::size_t read = 0;

 private:
  const Bytes& file_;
  std::uint64_t reported_;
};

TEST(LoadPaletteListing, NeedsTheWholeRiffPayloadWithinTheReportedSize) {
  const Bytes file =
      PaletteFileFields{.entries = Pattern(3), .trailer = Bytes(100, 0), .beyond = {1}}.Build();
  ReportingSource whole(file, file.size() - 1);
  const Checked<PaletteRecord> listing = LoadPaletteRecord(whole);
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(ListingText(*listing), ReferenceListing(Pattern(3)));
  // Only the headers and the record are read, never the trailer.
  EXPECT_EQ(whole.read, 20u + 16u);
  ReportingSource cut(file, file.size() - 2);
  EXPECT_EQ(LoadPaletteRecord(cut).Error(), PaletteError::kTruncated);
  ReportingSource zero(file, 0);
  EXPECT_EQ(LoadPaletteRecord(zero).Error(), PaletteError::kTruncated);
  EXPECT_EQ(zero.read, kRiffHeaderSize);
}

TEST(PaletteListing, GreyRampHas256LinesOf22Bytes) {
  const Checked<std::string> listing =
      ListPaletteFile(View(PaletteFileFields{.entries = GreyRamp()}.Build()));
  ASSERT_TRUE(listing.has_value());
  ASSERT_EQ(listing->size(), 256u * 22u);
  EXPECT_EQ(listing->substr(0, 22), "[  0]: (255,255,255)\r\n");
  EXPECT_EQ(listing->substr(22, 22), "[  1]: (254,254,254)\r\n");
  EXPECT_EQ(listing->substr(99 * 22, 22), "[ 99]: (156,156,156)\r\n");
  EXPECT_EQ(listing->substr(255 * 22), "[255]: (000,000,000)\r\n");
}

TEST(PaletteListing, IndexFieldWidensPast999) {
  const auto entries = Pattern(65535);
  const Checked<std::string> listing = ListPaletteFile(View(PaletteFileFields{.entries = entries}.Build()));
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(*listing, ReferenceListing(entries));
  // Lines 0-999 are 22 bytes, 1000-9999 are 23, the rest 24.
  EXPECT_EQ(listing->size(), 1000u * 22 + 9000u * 23 + 55535u * 24);
  EXPECT_EQ(listing->substr(999 * 22, 22 + 23), "[999]: (231,003,110)\r\n[1000]: (232,003,147)\r\n");
  EXPECT_EQ(listing->substr(listing->size() - 24), "[65534]: (254,255,193)\r\n");
}

TEST(PaletteListing, WritesWithinTheRoomItNeedsAndNoFurther) {
  const Bytes file = PaletteFileFields{.entries = {{10, 20, 30, 40}, {1, 2, 3, 4}}}.Build();
  std::string out(2 * kLongestListingLine + 1, '#');
  char* end = WritePaletteListing(View(file).subspan(kFileHeaderSize), 0, 2, out.data());
  EXPECT_EQ(out.substr(0, static_cast<std::size_t>(end - out.data())),
            "[  0]: (010,020,030)\r\n[  1]: (001,002,003)\r\n");
  EXPECT_EQ(out.substr(static_cast<std::size_t>(end - out.data())), std::string(5, '#'));
}

}  // namespace
