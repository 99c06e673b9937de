// The writer and the loader through real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <tintwell/palette.h>
#include "allocation_watch.h"
#include "case_name.h"
#include "grey_ramp.h"
#include "palette_files.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Turns the support library's expected text into bytes, so writer and loader tests share one
// reference file that comes from neither of them.
Bytes GreyRampFileBytes() { return TextBytes(support::ExpectedPaletteFile()); }

// Gives each test a new scratch folder and one target name in it. dir must stay declared before
// path, because members are initialised in declaration order and path is built from dir.
class PaletteWriter : public testing::Test {
 protected:
  ScratchDir dir;
  const std::string path = dir.File("newpal.pal");
};

TEST_F(PaletteWriter, WritesTheWholeGreyRampFile) {
  // The temporary Record lives until the end of the full expression, so the pointer from get() is
  // valid for this call and must not be kept beyond it.
  ASSERT_TRUE(WritePaletteFile(Record(GreyRamp()).get(), path.c_str()));
  const Bytes file = ReadBytes(path);
  // 20 bytes of RIFF and chunk headers, 4 of version and count, then 256 entries of 4 bytes: 24 +
  // 1024 = 1048.
  EXPECT_EQ(file.size(), 1048u);
  EXPECT_EQ(file, GreyRampFileBytes());
  // The folder listing would also show a temporary file left beside the target.
  EXPECT_EQ(dir.Names(), Names{"newpal.pal"});
}

TEST_F(PaletteWriter, ZeroEntryRecordGivesThe24ByteFile) {
  ASSERT_TRUE(WritePaletteFile(Record({}).get(), path.c_str()));
  // Sizes are little-endian and count what follows them: the RIFF size is 24 - 8 = 16, and the
  // data size is 4 for the version (bytes 0, 3, so 0x0300) and a zero count.
  const Bytes expected = {'R', 'I', 'F', 'F', 16, 0, 0, 0, 'P', 'A', 'L', ' ',
                          'd', 'a', 't', 'a', 4,  0, 0, 0, 0,   3,   0,   0};
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(PaletteWriter, WritesTheRecordAsItLiesInMemory) {
  // Version and flags are written, not made up: the writer copies the block.
  const Record record(Pattern(3), 0x1234);
  ASSERT_TRUE(WritePaletteFile(record.get(), path.c_str()));
  PaletteFileFields expected{.version = 0x1234, .entries = Pattern(3)};
  EXPECT_EQ(ReadBytes(path), expected.Build());
}

TEST_F(PaletteWriter, ReplacesALongerOlderFileEntirely) {
  // 5000 bytes is longer than the 1048 to be written, so writing over the old file without cutting
  // it would leave a tail of 0xAB. The second write below covers replacing a file of equal length
  // and content.
  WriteBytes(path, Bytes(5000, 0xAB));
  ASSERT_TRUE(WritePaletteFile(Record(GreyRamp()).get(), path.c_str()));
  EXPECT_EQ(ReadBytes(path), GreyRampFileBytes());
  ASSERT_TRUE(WritePaletteFile(Record(GreyRamp()).get(), path.c_str()));
  EXPECT_EQ(ReadBytes(path), GreyRampFileBytes());
  EXPECT_EQ(dir.Names(), Names{"newpal.pal"});
}

TEST_F(PaletteWriter, MissingFolderGivesFalseAndNoFile) {
  // The folder "absent" is not created here, so the writer has nowhere to put its output, and the
  // empty folder listing at the end shows that it did not create the folder either.
  const std::string missing = dir.File("absent") + "/newpal.pal";
  PaletteStatus status;
  EXPECT_FALSE(WritePaletteFile(Record(GreyRamp()).get(), missing.c_str(), status));
  EXPECT_EQ(status.error, PaletteError::kWriteFailed);
  EXPECT_NE(status.systemError, 0);
  EXPECT_EQ(dir.Names(), Names{});
}

TEST_F(PaletteWriter, FolderAtTheNameGivesFalseAndLeavesIt) {
  fs::create_directory(path);
  // A file inside the folder lets the test tell an untouched folder from one that was removed and
  // made again.
  WriteBytes(dir.File("newpal.pal/inside"), TextBytes("kept"));
  PaletteStatus status;
  EXPECT_FALSE(WritePaletteFile(Record(GreyRamp()).get(), path.c_str(), status));
  EXPECT_EQ(status.error, PaletteError::kWriteFailed);
  EXPECT_NE(status.systemError, 0);
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(ReadBytes(dir.File("newpal.pal/inside")), TextBytes("kept"));
  EXPECT_EQ(dir.Names(), Names{"newpal.pal"});
}

TEST_F(PaletteWriter, WhatItWritesLoadsBack) {
  // 700 is 0x02BC, so both bytes of the count field are in use and a loader that read one of them
  // would disagree with the record's length.
  const auto entries = Pattern(700);
  ASSERT_TRUE(WritePaletteFile(Record(entries).get(), path.c_str()));
  ASSERT_TRUE(LoadPaletteFile(path.c_str(), dir.File("result.txt").c_str()));
  EXPECT_EQ(ReadBytes(dir.File("result.txt")), TextBytes(ReferenceListing(entries)));
}

class PaletteLoader : public testing::Test {
 protected:
  // Writes the bytes as the palette file and loads them into listingPath. A listing placed there
  // earlier stays until the load itself replaces it, which the tests on surviving listings depend
  // on.
  bool Load(const Bytes& file) {
    WriteBytes(palettePath, file);
    return LoadPaletteFile(palettePath.c_str(), listingPath.c_str());
  }

  // Must stay ahead of the two paths below, whose initialisers call dir.File().
  ScratchDir dir;
  const std::string palettePath = dir.File("newpal.pal");
  const std::string listingPath = dir.File("result.txt");
  // Failure tests put this in place first, then compare it byte for byte afterwards, so truncating
  // the target before the palette has passed its checks would show.
  const Bytes oldListing = TextBytes("an older listing\r\nthat must survive\r\n");
};

TEST_F(PaletteLoader, GreyRampListing) {
  ASSERT_TRUE(Load(GreyRampFileBytes()));
  const Bytes listing = ReadBytes(listingPath);
  // Each listing line takes 22 bytes here, 5632 in all. Stopping on a wrong size avoids a long
  // dump of two unequal byte vectors.
  ASSERT_EQ(listing.size(), 256u * 22u);
  EXPECT_EQ(listing, TextBytes(ReferenceListing(GreyRamp())));
  EXPECT_EQ(dir.Names(), (Names{"newpal.pal", "result.txt"}));
}

TEST_F(PaletteLoader, ZeroEntriesGiveAnEmptyListing) {
  // With an old listing in place, success has to mean that an empty file replaced it. A loader
  // that skipped writing because there was nothing to list would fail here.
  WriteBytes(listingPath, oldListing);
  ASSERT_TRUE(Load(PaletteFileFields{}.Build()));
  ASSERT_TRUE(fs::exists(listingPath));
  EXPECT_EQ(fs::file_size(listingPath), 0u);
}

TEST_F(PaletteLoader, Listing65535EntriesExactly) {
  // 65535 is the largest value a 16-bit count can hold; the record is then 4 + 65535 * 4 = 262144
  // bytes.
  const auto entries = Pattern(65535);
  ASSERT_TRUE(Load(PaletteFileFields{.entries = entries}.Build()));
  EXPECT_EQ(ReadBytes(listingPath), TextBytes(ReferenceListing(entries)));
}

TEST_F(PaletteLoader, ReplacesALongerListingEntirely) {
  WriteBytes(listingPath, Bytes(100000, 'x'));
  ASSERT_TRUE(Load(PaletteFileFields{.entries = Pattern(2)}.Build()));
  EXPECT_EQ(ReadBytes(listingPath), TextBytes(ReferenceListing(Pattern(2))));
}

// The cases the in-memory checks see, once more through the file system.
struct FileCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // or underscores.
  const char* name;
  Bytes file;
  PaletteError why;  // kNone for a file that loads
};

// Builds the table for both parameterised suites below. Those suites expect the listing of
// Pattern(4) for each case marked kNone, so a new passing case must keep these four entries.
std::vector<FileCase> FileCases() {
  const PaletteFileFields good{.entries = Pattern(4)};
  // Applies one change to a copy of the good fields and builds the file from that, so a case
  // differs from a loadable file in one respect and its verdict can be pinned to it.
  auto with = [&](auto change) {
    PaletteFileFields fields = good;
    change(fields);
    return fields.Build();
  };
  Bytes truncated = good.Build();
  // The good file has 44 bytes and a RIFF size of 36. Dropping the last byte leaves 43 while the
  // size field still claims 36 after its own 8.
  truncated.pop_back();
  using enum PaletteError;
  // Some verdicts depend on the order of the checks: an empty file fails on the RIFF id, while a
  // file holding just that id gets past it and is then found too short.
  return {
      {"Good", good.Build(), kNone},
      {"SurplusBytes", with([](auto& f) {
         // Three bytes are less than one entry, so the record of 23 bytes still holds (23 - 4) / 4
         // = 4 whole entries and agrees with its count.
         f.surplus = {1, 2, 3};
       }),
       kNone},
      {"LargerRiffSize", with([](auto& f) { f.trailer = Bytes(64, 0); }), kNone},
      {"BytesBeyondPayload", with([](auto& f) { f.beyond = Bytes(64, 0xFF); }), kNone},
      {"Empty", {}, kNotRiff},
      {"OnlyRiffId", TextBytes("RIFF"), kTruncated},
      {"FileEndsBeforeRiffSize", truncated, kTruncated},
      {"TwelveBytesClaimingFourGiB", TextBytes("RIFF\xff\xff\xff\xffPAL "), kTruncated},
      {"RiffSizeBelowTwelve", with([](auto& f) { f.riffSize = 8; }), kBadRiffSize},
      {"FormType", with([](auto& f) { f.formType = "PALE"; }), kNotPalette},
      {"ChunkId", with([](auto& f) { f.chunkId = "date"; }), kNoDataChunk},
      {"DataSizeThree", with([](auto& f) {
         // Three bytes cannot hold the 4 bytes of version and count.
         f.record = Bytes{0, 3, 0};
       }),
       kBadDataSize},
      {"DataSizePastPayload", with([](auto& f) { f.dataSize = 21; }), kTruncated},
      {"Version", with([](auto& f) { f.version = 0x0200; }), kWrongVersion},
      {"Count", with([](auto& f) { f.numEntries = 3; }), kCountMismatch},
  };
}

// PaletteLoader already derives from testing::Test, so just the parameter interface is added.
// TestWithParam would bring in a second Test base.
class LoaderVerdict : public PaletteLoader, public testing::WithParamInterface<FileCase> {};

TEST_P(LoaderVerdict, ListsOnlyWhatPassesAndOtherwiseLeavesTheListing) {
  WriteBytes(listingPath, oldListing);
  const bool loads = GetParam().why == PaletteError::kNone;
  WriteBytes(palettePath, GetParam().file);
  // Starts from values that no case expects, so a call that left the status untouched would fail
  // both checks below.
  PaletteStatus status{PaletteError::kWriteFailed, 1};
  EXPECT_EQ(LoadPaletteFile(palettePath.c_str(), listingPath.c_str(), status), loads);
  EXPECT_EQ(status.error, GetParam().why) << PaletteErrorName(status.error);
  // A file refused for its content is no system failure, so the system error must be zero even
  // though it started at 1.
  EXPECT_EQ(status.systemError, 0);
  if (loads) {
    EXPECT_EQ(ReadBytes(listingPath), TextBytes(ReferenceListing(Pattern(4))));
  } else {
    EXPECT_EQ(ReadBytes(listingPath), oldListing);
  }
  EXPECT_EQ(dir.Names(), (Names{"newpal.pal", "result.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Files, LoaderVerdict, testing::ValuesIn(FileCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// A listing that says what its check read: the facts CheckPaletteFile gives,
// from the one pass that lists, through a file and through a stream alike.
class ListingFacts : public testing::TestWithParam<FileCase> {
 protected:
  // The bytes of a file handed over in pieces of 7, as a pipe might.
  class PipeReader final : public PaletteReader {
   public:
    explicit PipeReader(const Bytes& bytes) : bytes_(bytes) {}
    // Joins the pieces until the buffer is full or the source is used up, so a count below the
    // buffer's size means the end of the bytes. The error argument stays untouched because this
    // source cannot fail.
    std::size_t Read(std::span<std::uint8_t> buffer, int&) noexcept override {
      std::size_t filled = 0;
      while (filled < buffer.size() && at_ < bytes_.size()) {
        // A 20-byte buffer with enough source left is filled in steps of 7, 7 and 6. The literal
        // is a size_t because std::min over a list needs one common type.
        const std::size_t take = std::min({buffer.size() - filled, bytes_.size() - at_, std::size_t{7}});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), take,
                    buffer.begin() + static_cast<std::ptrdiff_t>(filled));
        at_ += take;
        filled += take;
      }
      return filled;
    }

   private:
    // A reference, not a copy: the bytes must outlive the reader. The test passes GetParam().file,
    // which lasts for the whole test.
    const Bytes& bytes_;
    // Carries on from one Read to the next and is not rewound, so each pass over the bytes needs a
    // new reader.
    std::size_t at_ = 0;
  };

  static void ExpectSameFacts(const PaletteFacts& listed, const PaletteFacts& checked) {
    EXPECT_EQ(listed.fileSize, checked.fileSize);
    EXPECT_EQ(listed.riffSize, checked.riffSize);
    EXPECT_EQ(listed.dataSize, checked.dataSize);
    EXPECT_EQ(listed.version, checked.version);
    EXPECT_EQ(listed.countField, checked.countField);
    EXPECT_EQ(listed.entries, checked.entries);
    EXPECT_EQ(listed.warnings, checked.warnings);
    // The sizes must agree before the heads are compared, as the listed size sets how far both
    // arrays are read. A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_EQ(listed.headSize, checked.headSize);
    EXPECT_TRUE(std::equal(listed.head, listed.head + listed.headSize, checked.head));
  }

  ScratchDir dir;
};

TEST_P(ListingFacts, AreThoseOfTheCheck) {
  const std::string path = dir.File("file.pal");
  WriteBytes(path, GetParam().file);
  const bool passes = GetParam().why == PaletteError::kNone;
  // For a refused file the sink must have received nothing, not even lines for entries read before
  // the fault.
  const std::string expectedListing = passes ? ReferenceListing(Pattern(4)) : "";

  PaletteStatus checkedStatus;
  PaletteFacts checked;
  EXPECT_EQ(CheckPaletteFile(path.c_str(), checkedStatus, checked), passes);
  StringSink sink;
  PaletteStatus status;
  PaletteFacts listed;
  // The stale size must be overwritten on failure as well as on success, since the comparison with
  // the check runs for both.
  listed.fileSize = 12345;  // whatever an earlier call left
  EXPECT_EQ(ListPaletteFile(path.c_str(), sink, status, &listed), passes);
  EXPECT_EQ(status.error, GetParam().why) << PaletteErrorName(status.error);
  EXPECT_EQ(sink.text, expectedListing);
  ExpectSameFacts(listed, checked);

  // The stream listing is measured against a check through a stream too. The test does not require
  // a file and a stream to report equal facts, but both must agree on pass or fail and on the
  // listing.
  PaletteStatus streamCheckedStatus;
  PaletteFacts streamChecked;
  PipeReader checkReader(GetParam().file);
  EXPECT_EQ(CheckPaletteFile(checkReader, streamCheckedStatus, streamChecked), passes);
  StringSink streamSink;
  PaletteStatus streamStatus;
  PaletteFacts streamListed;
  PipeReader listReader(GetParam().file);
  EXPECT_EQ(ListPaletteFile(listReader, streamSink, streamStatus, &streamListed), passes);
  EXPECT_EQ(streamStatus.error, streamCheckedStatus.error) << PaletteErrorName(streamStatus.error);
  EXPECT_EQ(streamSink.text, expectedListing);
  ExpectSameFacts(streamListed, streamChecked);
}

INSTANTIATE_TEST_SUITE_P(Files, ListingFacts, testing::ValuesIn(FileCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// No palette is written beforehand, so the empty folder at the end shows that the failed open left
// no listing and no temporary file.
TEST_F(PaletteLoader, MissingPaletteFileGivesFalseAndNoListing) {
  PaletteStatus status;
  EXPECT_FALSE(LoadPaletteFile(palettePath.c_str(), listingPath.c_str(), status));
  EXPECT_EQ(status.error, PaletteError::kUnreadable);
  EXPECT_NE(status.systemError, 0) << "the system said why it could not open it";
  EXPECT_EQ(dir.Names(), Names{});
}

TEST_F(PaletteLoader, FolderAtThePaletteNameGivesFalse) {
  fs::create_directory(palettePath);
  PaletteStatus status;
  EXPECT_FALSE(LoadPaletteFile(palettePath.c_str(), listingPath.c_str(), status));
  EXPECT_EQ(status.error, PaletteError::kUnreadable);
  EXPECT_FALSE(fs::exists(listingPath));
}

TEST_F(PaletteLoader, ListingInAMissingFolderGivesFalseAndLeavesNothing) {
  // The palette is a good one, so the failure can come from the listing's side alone, and
  // kWriteFailed tells it apart from an unreadable input.
  WriteBytes(palettePath, GreyRampFileBytes());
  const std::string missing = dir.File("absent") + "/result.txt";
  PaletteStatus status;
  EXPECT_FALSE(LoadPaletteFile(palettePath.c_str(), missing.c_str(), status));
  EXPECT_EQ(status.error, PaletteError::kWriteFailed);
  EXPECT_NE(status.systemError, 0);
  EXPECT_EQ(dir.Names(), Names{"newpal.pal"});
}

TEST_F(PaletteLoader, FolderAtTheListingNameGivesFalseAndLeavesIt) {
  fs::create_directory(listingPath);
  WriteBytes(palettePath, GreyRampFileBytes());
  PaletteStatus status;
  EXPECT_FALSE(LoadPaletteFile(palettePath.c_str(), listingPath.c_str(), status));
  EXPECT_EQ(status.error, PaletteError::kWriteFailed);
  EXPECT_NE(status.systemError, 0);
  EXPECT_TRUE(fs::is_directory(listingPath));
  EXPECT_TRUE(fs::is_empty(listingPath));
  EXPECT_EQ(dir.Names(), (Names{"newpal.pal", "result.txt"}));
}

TEST_F(PaletteLoader, ALoadThatPassesClearsAnEarlierStatus) {
  WriteBytes(palettePath, GreyRampFileBytes());
  // Both fields start as an earlier failure, so success has to reset them and cannot merely leave
  // them alone.
  PaletteStatus status{PaletteError::kTruncated, 5};
  ASSERT_TRUE(LoadPaletteFile(palettePath.c_str(), listingPath.c_str(), status));
  EXPECT_EQ(status.error, PaletteError::kNone);
  EXPECT_EQ(status.systemError, 0);
}

TEST_F(PaletteLoader, RefusesAHugeRiffSizeWithoutAllocatingIt) {
  ResetAllocationWatch();
  // 12 bytes claim a size of 4294967295. The bound of 1 MiB is far above what the test's own small
  // write needs and far below that claim. Escapes end at the P because it is no hex digit.
  EXPECT_FALSE(Load(TextBytes("RIFF\xff\xff\xff\xffPAL ")));
  EXPECT_LT(LargestAllocation(), 1u << 20);
}

TEST_F(PaletteLoader, HoldsNoMoreThanTheRecordWhateverThePayload) {
  // A valid file with a 1 MiB trailer: only the record is ever held.
  const Bytes file = PaletteFileFields{.entries = Pattern(4), .trailer = Bytes(1u << 20, 0)}.Build();
  // The 1 MiB buffer is built and written before the watch is reset, so the growth measured below
  // belongs to the load.
  WriteBytes(palettePath, file);
  ResetAllocationWatch();
  ASSERT_TRUE(LoadPaletteFile(palettePath.c_str(), listingPath.c_str()));
  // Read the peak before the comparison below, whose own buffers would otherwise count towards it.
  EXPECT_LT(PeakHeapGrowth(), 4096u);
  EXPECT_EQ(ReadBytes(listingPath), TextBytes(ReferenceListing(Pattern(4))));
}

// The largest palette: its listing is 1.5 MiB, yet the heap holds the 256 KiB
// record and little more, as the listing is written a piece at a time.
TEST_F(PaletteLoader, HoldsTheRecordAndNotTheListingOfTheLargestPalette) {
  const auto entries = Pattern(65535);
  WriteBytes(palettePath, PaletteFileFields{.entries = entries}.Build());
  ResetAllocationWatch();
  ASSERT_TRUE(LoadPaletteFile(palettePath.c_str(), listingPath.c_str()));
  // Saved at once, because RecordProperty and the listing comparison allocate memory themselves.
  const std::size_t peak = PeakHeapGrowth();
  RecordProperty("peak_heap_bytes", std::to_string(peak));
  // The lower bound guards the upper one: a watch that saw nothing would report a small peak and
  // pass. With a 262144-byte record, the peak must lie from 262144 up to 278527.
  EXPECT_GE(peak, PaletteDataSize(65535)) << "the watch did not see the record";
  EXPECT_LT(peak, PaletteDataSize(65535) + 16384u);
  EXPECT_EQ(ReadBytes(listingPath), TextBytes(ReferenceListing(entries)));
}

// A name of 250 characters fits a file system's 255; the temporary name
// beside it is cut short to fit as well.
TEST_F(PaletteWriter, WritesAndListsUnderTheLongestNames) {
  // At 250 a suffix of up to five characters would still fit; at 255 there is no room for any, so
  // a temporary name made by appending would be too long.
  for (const std::size_t length : {std::size_t{250}, std::size_t{255}}) {
    SCOPED_TRACE(std::to_string(length) + " characters");
    const std::string name(length, 'n');
    const std::string palette = dir.File(name);
    ASSERT_TRUE(WritePaletteFile(Record(Pattern(3)).get(), palette.c_str()));
    const std::string listing = dir.File(std::string(length - 1, 'l') + "t");
    ASSERT_TRUE(LoadPaletteFile(palette.c_str(), listing.c_str()));
    EXPECT_EQ(ReadBytes(listing), TextBytes(ReferenceListing(Pattern(3))));
    // Both outputs are removed each round, so whatever the final folder check finds was left
    // behind by the calls.
    fs::remove(palette);
    fs::remove(listing);
  }
  EXPECT_EQ(dir.Names(), Names{});
}

TEST_F(PaletteLoader, FailedAllocationGivesFalseInsteadOfThrowing) {
  WriteBytes(listingPath, oldListing);
  // The 65535-entry record is 256 KiB, over the limit set here.
  WriteBytes(palettePath, PaletteFileFields{.entries = Pattern(65535)}.Build());
  // Sets a limit of 131072 bytes, half of what the record needs. The large file is built before
  // this, so the test's own buffers do not run into the limit.
  ResetAllocationWatch(1u << 17);
  // Starts as true so that the later check for false proves the call returned and assigned its
  // result.
  bool loaded = true;
  PaletteStatus status;
  EXPECT_NO_THROW(loaded = LoadPaletteFile(palettePath.c_str(), listingPath.c_str(), status));
  // Lifts the limit before the checks, which allocate memory for file contents and names.
  ResetAllocationWatch();
  EXPECT_FALSE(loaded);
  EXPECT_EQ(status.error, PaletteError::kOutOfMemory);
  EXPECT_EQ(ReadBytes(listingPath), oldListing);
  EXPECT_EQ(dir.Names(), (Names{"newpal.pal", "result.txt"}));
}

// The longest record the count check can pass, and one byte more.
TEST_F(PaletteLoader, LargestAcceptableRecordLoadsAndOneByteMoreDoesNot) {
  // The record is 4 + 262140 + 3 = 262147 bytes. One more byte completes a 65536th entry, which a
  // 16-bit count cannot state.
  const PaletteFileFields largest{.entries = Pattern(65535), .surplus = {1, 2, 3}};
  ASSERT_TRUE(Load(largest.Build()));
  EXPECT_EQ(ReadBytes(listingPath), TextBytes(ReferenceListing(Pattern(65535))));
  PaletteFileFields longer = largest;
  longer.surplus.push_back(4);
  // The first load replaced the listing, so the old text is put back to show that the refused load
  // leaves it alone.
  WriteBytes(listingPath, oldListing);
  EXPECT_FALSE(Load(longer.Build()));
  EXPECT_EQ(ReadBytes(listingPath), oldListing);
}

// What a user keeps at "<name>.tmp", the name temporary files once had,
// stays as it is whether the run succeeds or fails.
struct KeptCase {
  const char* name;
  const char* kept;    // newpal.pal.tmp or result.txt.tmp
  bool folder;         // a folder of the user's instead of a file
  bool targetBlocked;  // a folder at the target makes the run fail
};

class UsersFileAtTheOldTemporaryName : public testing::TestWithParam<KeptCase> {
 protected:
  ScratchDir dir;
};

TEST_P(UsersFileAtTheOldTemporaryName, IsLeftByteForByte) {
  const KeptCase& c = GetParam();
  const std::string palette = dir.File("newpal.pal");
  const std::string listing = dir.File("result.txt");
  const std::string kept = dir.File(c.kept);
  const bool forListing = std::string(c.kept) == "result.txt.tmp";
  const Bytes mine = TextBytes("the user's own file\n");
  if (c.folder) {
    fs::create_directory(kept);
    WriteBytes(kept + "/inside", mine);
  } else {
    WriteBytes(kept, mine);
  }
  // The blocked path is the output of the call under test. In the listing cases the palette stays
  // free, as it has to be written first to serve as input.
  const std::string blocked = forListing ? listing : palette;
  if (c.targetBlocked) fs::create_directory(blocked);

  const auto entries = Pattern(5);
  // In the palette cases this is the call under test; in the listing cases it is preparation, and
  // its result is replaced by the loader's.
  bool written = WritePaletteFile(Record(entries).get(), palette.c_str());
  if (forListing) {
    ASSERT_TRUE(written);
    written = LoadPaletteFile(palette.c_str(), listing.c_str());
  }
  EXPECT_EQ(written, !c.targetBlocked);
  EXPECT_EQ(ReadBytes(c.folder ? kept + "/inside" : kept), mine);
  if (c.folder) {
    EXPECT_EQ(fs::directory_iterator(kept)->path().filename(), "inside");
  }
  // The target's name is expected on failure too, since the blocking folder bears it. Sorting
  // matches the order of dir.Names(): "result.txt" is added last but comes before
  // "result.txt.tmp".
  Names expected = {"newpal.pal", c.kept};
  if (forListing) expected.push_back("result.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.Names(), expected);
  if (c.targetBlocked) {
    EXPECT_TRUE(fs::is_directory(blocked));
  } else {
    EXPECT_EQ(ReadBytes(palette), PaletteFileFields{.entries = entries}.Build());
    if (forListing) {
      EXPECT_EQ(ReadBytes(listing), TextBytes(ReferenceListing(entries)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UsersFileAtTheOldTemporaryName,
                         testing::Values(KeptCase{"PaletteTmpFileOnSuccess", "newpal.pal.tmp", false, false},
                                         KeptCase{"PaletteTmpFileOnFailure", "newpal.pal.tmp", false, true},
                                         KeptCase{"PaletteTmpFolderOnSuccess", "newpal.pal.tmp", true, false},
                                         KeptCase{"ListingTmpFileOnSuccess", "result.txt.tmp", false, false},
                                         KeptCase{"ListingTmpFileOnFailure", "result.txt.tmp", false, true},
                                         KeptCase{"ListingTmpFolderOnSuccess", "result.txt.tmp", true,
                                                  false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(PaletteLoader, ListingNamedLikeItsInputPlusTmpKeepsTheInput) {
  // The input's name is exactly the listing's name plus ".tmp", so a loader using that as its
  // temporary name would overwrite the file it is reading.
  const std::string input = dir.File("mypal.txt.tmp");
  const std::string listing = dir.File("mypal.txt");
  const Bytes file = PaletteFileFields{.entries = Pattern(3)}.Build();
  WriteBytes(input, file);
  ASSERT_TRUE(LoadPaletteFile(input.c_str(), listing.c_str()));
  EXPECT_EQ(ReadBytes(input), file);
  EXPECT_EQ(ReadBytes(listing), TextBytes(ReferenceListing(Pattern(3))));
  EXPECT_EQ(dir.Names(), (Names{"mypal.txt", "mypal.txt.tmp"}));
}

// Writers of both outputs at once on the same paths, with readers watching:
// every call succeeds and every read is one whole version of the file. (On
// Windows a reader's open may fail while a move holds the name; such reads
// are not counted. An open reader blocks moves there, so readers pause
// between reads, as any reader but a hostile one does.)
TEST(PaletteFilesAtOnce, AllSucceedAndNoReaderSeesAPartialFile) {
  ScratchDir dir;
  const std::string palette = dir.File("newpal.pal");
  const std::string listing = dir.File("result.txt");
  // The versions differ in length as well as content, 1224 and 1048 bytes as palettes, so a cut or
  // mixed file matches neither.
  const std::vector<Entry> versions[2] = {Pattern(300), GreyRamp()};
  const Record records[2] = {Record(versions[0]), Record(versions[1])};
  std::vector<Bytes> paletteVersions, listingVersions;
  std::vector<std::string> inputs;
  for (int v = 0; v < 2; ++v) {
    paletteVersions.push_back(PaletteFileFields{.entries = versions[v]}.Build());
    listingVersions.push_back(TextBytes(ReferenceListing(versions[v])));
    inputs.push_back(dir.File("input" + std::to_string(v) + ".pal"));
    WriteBytes(inputs.back(), paletteVersions.back());
  }
  // Both outputs exist before any thread starts, so the readers have a whole version to find from
  // the beginning. These ASSERTs also come before the threads because returning with unjoined
  // threads would end the program.
  ASSERT_TRUE(WritePaletteFile(records[0].get(), palette.c_str()));
  ASSERT_TRUE(LoadPaletteFile(inputs[0].c_str(), listing.c_str()));

  constexpr int kWriters = 16;
  constexpr int kRounds = 25;
  std::atomic<int> failedCalls{0};
  std::atomic<int> badReads{0};
  std::atomic<int> reads{0};
  std::atomic<bool> writing{true};
  std::vector<std::thread> readers;
  for (const auto& [path, allowed] :
       {std::pair{palette, &paletteVersions}, std::pair{listing, &listingVersions}}) {
    // Path and pointer are copied into the lambda, since the loop's pairs are gone while the
    // thread still runs. The rest is captured by reference and outlives the threads because they
    // are joined below.
    readers.emplace_back([&, path = path, allowed = allowed] {
      while (writing) {
        const std::optional<Bytes> seen = ReadBytesIfPresent(path);
        if (!seen) continue;
        ++reads;
        if (*seen != (*allowed)[0] && *seen != (*allowed)[1]) ++badReads;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // w is captured by value because the loop goes on changing it while the threads run.
    writers.emplace_back([&, w] {
      for (int round = 0; round < kRounds; ++round) {
        // Even w write the palette and odd w the listing, 8 threads and 200 calls each. The
        // version alternates by round: w = 2 uses 0, 1, 0 and so on, w = 3 starts with 1.
        const int v = (w + round) % 2;
        const bool ok = w % 2 == 0
                            ? WritePaletteFile(records[v].get(), palette.c_str())
                            : LoadPaletteFile(inputs[static_cast<std::size_t>(v)].c_str(), listing.c_str());
        if (!ok) ++failedCalls;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  // Cleared after the writers are joined, so the readers watch for as long as any write can
  // happen. The counters are checked after all joins, when they no longer change.
  writing = false;
  for (std::thread& reader : readers) reader.join();

  RecordProperty("reads", std::to_string(reads));
  EXPECT_EQ(failedCalls, 0);
  EXPECT_EQ(badReads, 0) << "of " << reads << " reads";
  // Without a single counted read, zero bad reads would prove nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(dir.Names(), (Names{"input0.pal", "input1.pal", "newpal.pal", "result.txt"}));
}

TEST(PaletteFileNullArguments, GiveFalse) {
  EXPECT_FALSE(WritePaletteFile(nullptr, "x"));
  EXPECT_FALSE(WritePaletteFile(Record({}).get(), nullptr));
  EXPECT_FALSE(LoadPaletteFile(nullptr, "x"));
  EXPECT_FALSE(LoadPaletteFile("x", nullptr));
  class NoSink final : public ListingSink {
   public:
    // Refuses all text, yet the expected error is kUnreadable, so the null path must be reported
    // and not a failure of the sink.
    bool Write(std::string_view) noexcept override { return false; }
  } sink;
  PaletteStatus status;
  PaletteFacts facts;
  // A stale size that the failed call must clear; otherwise a caller could take old head bytes for
  // those of this file.
  facts.headSize = 3;
  EXPECT_FALSE(ListPaletteFile(static_cast<const char*>(nullptr), sink, status, &facts));
  EXPECT_EQ(status.error, PaletteError::kUnreadable);
  EXPECT_EQ(facts.headSize, 0u);
}

}  // namespace
