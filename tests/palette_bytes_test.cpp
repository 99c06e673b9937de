// The checks and the listing over bytes in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "palette_bytes.h"
#include "test_files.h"

namespace {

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

void PrintTo(const Accepted& test, std::ostream* out) { *out << test.name; }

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
  const std::optional<std::string> listing = ListPaletteFile(View(file));
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(*listing, ReferenceListing(GetParam().listed));
}

INSTANTIATE_TEST_SUITE_P(Layout, AcceptedFile, testing::ValuesIn(AcceptedFiles()),
                         [](const auto& test) { return std::string(test.param.name); });

struct Refused {
  const char* name;
  Bytes file;
};

void PrintTo(const Refused& test, std::ostream* out) { *out << test.name; }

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
  return {
      {"Empty", {}},
      {"OnlyRiffId", TextBytes("RIFF")},
      {"RiffIdAndPartOfTheSize", TextBytes("RIFF\x20\x00")},
      {"RiffSizeZero", TextBytes(std::string("RIFF\0\0\0\0PAL data\4\0\0\0\0\3\0\0", 24))},
      {"LowerCaseRiffId", with([](auto& f) { f.riffId = "riff"; })},
      {"RifxId", with([](auto& f) { f.riffId = "RIFX"; })},
      {"RiffSizeBelowChunkHeader", with([](auto& f) { f.riffSize = 11; })},
      {"RiffSizeFour", with([](auto& f) { f.riffSize = 4; })},
      {"FileEndsBeforeRiffSize", Truncated(good.Build(), 1)},
      {"TwelveBytesClaimingFourGiB", TextBytes("RIFF\xff\xff\xff\xffPAL ")},
      {"LowerCaseFormType", with([](auto& f) { f.formType = "pal "; })},
      {"FormTypeWithNul", with([](auto& f) { f.formType = std::string("PAL\0", 4); })},
      {"FormTypeLastByte", with([](auto& f) { f.formType = "PALX"; })},
      {"UpperCaseChunkId", with([](auto& f) { f.chunkId = "DATA"; })},
      {"ChunkBeforeData", with([](auto& f) { f.chunkId = std::string("LIST\4\0\0\0abcddata", 16); })},
      {"DataSizeZero", with([](auto& f) { f.record = Bytes{}; })},
      {"DataSizeOne", with([](auto& f) { f.record = Bytes{0x00}; })},
      {"DataSizeTwo", with([](auto& f) {
         f.record = Bytes{0x00, 0x03};
       })},
      {"DataSizeThree", with([](auto& f) {
         f.record = Bytes{0x00, 0x03, 0xFF};
       })},
      {"DataSizeBeyondRiffPayload", with([](auto& f) { f.dataSize = 4 + 16 + 1; })},
      {"DataSizeHuge", with([](auto& f) { f.dataSize = 0xFFFFFFFFu; })},
      {"VersionZero", with([](auto& f) { f.version = 0; })},
      {"VersionByteSwapped", with([](auto& f) { f.version = 0x0003; })},
      {"VersionNext", with([](auto& f) { f.version = 0x0301; })},
      {"CountOneShort", with([](auto& f) { f.numEntries = 3; })},
      {"CountOneOver", with([](auto& f) { f.numEntries = 5; })},
      {"CountZeroWithEntries", with([](auto& f) { f.numEntries = 0; })},
      {"RampCountSays255", Spoil({.numEntries = 255, .entries = GreyRamp()})},
      {"FourSurplusBytesMakeAnotherEntry", with([](auto& f) { f.surplus = Bytes(4, 0); })},
  };
}

class RefusedFile : public testing::TestWithParam<Refused> {};

TEST_P(RefusedFile, GivesNoListing) { EXPECT_FALSE(ListPaletteFile(View(GetParam().file)).has_value()); }

INSTANTIATE_TEST_SUITE_P(Layout, RefusedFile, testing::ValuesIn(RefusedFiles()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(FindPaletteRecord, GivesExactlyTheDataChunk) {
  const Bytes file =
      PaletteFileFields{.entries = Pattern(2), .surplus = {9, 9}, .trailer = {7, 7, 7}}.Build();
  const ByteSpan payload = View(file).subspan(kRiffHeaderSize);
  const std::optional<ByteSpan> record = FindPaletteRecord(payload);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->data(), payload.data() + kChunkHeaderSize);
  EXPECT_EQ(record->size(), 4u + 8u + 2u);
}

TEST(FindPaletteRecord, NeverReachesPastAShortPayload) {
  const Bytes payload = TextBytes("PAL data");
  EXPECT_FALSE(FindPaletteRecord(View(payload)).has_value());
  EXPECT_FALSE(FindPaletteRecord(ByteSpan()).has_value());
}

Bytes ChunkHeader(std::uint32_t dataSize) {
  Bytes header = TextBytes("PAL data");
  for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(dataSize >> (8 * i)));
  return header;
}

TEST(ReadDataSize, JudgesTwelveBytesByTheDeclaredRiffSize) {
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(16)), 28), 16u);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(16)), 0xFFFFFFFFu), 16u);
  EXPECT_FALSE(ReadDataSize(View(ChunkHeader(16)), 27).has_value());
  EXPECT_FALSE(ReadDataSize(View(ChunkHeader(16)), 11).has_value());
  EXPECT_FALSE(ReadDataSize(View(ChunkHeader(0)), 28).has_value());
  EXPECT_FALSE(ReadDataSize(View(ChunkHeader(16)).first(11), 28).has_value());
}

TEST(ReadDataSize, RefusesARecordLongerThanAnyCountAllows) {
  EXPECT_EQ(kLargestRecord, 4u + 4u * 65535u + 3u);
  EXPECT_EQ(ReadDataSize(View(ChunkHeader(kLargestRecord)), 0xFFFFFFFFu), kLargestRecord);
  EXPECT_FALSE(ReadDataSize(View(ChunkHeader(kLargestRecord + 1)), 0xFFFFFFFFu).has_value());
  EXPECT_FALSE(ReadDataSize(View(ChunkHeader(0xFFFFFFF0u)), 0xFFFFFFFFu).has_value());
}

// A file whose size reads as `reported`, counting the bytes read from it.
class ReportingSource final : public PaletteSource {
 public:
  ReportingSource(const Bytes& file, std::uint64_t reported) : file_(file), reported_(reported) {}
  std::uint64_t ReportedSize() const override { return reported_; }
  bool ReadExactly(std::span<std::uint8_t> buffer) override {
    if (buffer.size() > file_.size() - read) return false;
    std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(read), buffer.size(), buffer.begin());
    read += buffer.size();
    return true;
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
  const std::optional<PaletteListing> listing = LoadPaletteListing(whole);
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(listing->Text(), ReferenceListing(Pattern(3)));
  // Only the headers and the record are read, never the trailer.
  EXPECT_EQ(whole.read, 20u + 16u);
  ReportingSource cut(file, file.size() - 2);
  EXPECT_FALSE(LoadPaletteListing(cut).has_value());
  ReportingSource zero(file, 0);
  EXPECT_FALSE(LoadPaletteListing(zero).has_value());
  EXPECT_EQ(zero.read, kRiffHeaderSize);
}

TEST(PaletteListing, GreyRampHas256LinesOf22Bytes) {
  const std::optional<std::string> listing =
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
  const std::optional<std::string> listing =
      ListPaletteFile(View(PaletteFileFields{.entries = entries}.Build()));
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
  char* end = WritePaletteListing(View(file).subspan(kFileHeaderSize), 2, out.data());
  EXPECT_EQ(out.substr(0, static_cast<std::size_t>(end - out.data())),
            "[  0]: (010,020,030)\r\n[  1]: (001,002,003)\r\n");
  EXPECT_EQ(out.substr(static_cast<std::size_t>(end - out.data())), std::string(5, '#'));
}

}  // namespace
