// The writer and the loader through real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "palette_file.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

Bytes GreyRampFileBytes() {
  Bytes file = {0x52, 0x49, 0x46, 0x46, 0x10, 0x04, 0x00, 0x00, 0x50, 0x41, 0x4C, 0x20,
                0x64, 0x61, 0x74, 0x61, 0x04, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01};
  for (int v = 255; v >= 0; --v) {
    file.insert(file.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
                             static_cast<std::uint8_t>(v), 0});
  }
  return file;
}

class PaletteWriter : public testing::Test {
 protected:
  ScratchDir dir;
  const std::string path = dir.File("newpal.pal");
};

TEST_F(PaletteWriter, WritesTheWholeGreyRampFile) {
  ASSERT_TRUE(WritePaletteFile(Record(GreyRamp()).get(), path.c_str()));
  const Bytes file = ReadBytes(path);
  EXPECT_EQ(file.size(), 1048u);
  EXPECT_EQ(file, GreyRampFileBytes());
  EXPECT_EQ(dir.Names(), Names{"newpal.pal"});
}

TEST_F(PaletteWriter, ZeroEntryRecordGivesThe24ByteFile) {
  ASSERT_TRUE(WritePaletteFile(Record({}).get(), path.c_str()));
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
  WriteBytes(path, Bytes(5000, 0xAB));
  ASSERT_TRUE(WritePaletteFile(Record(GreyRamp()).get(), path.c_str()));
  EXPECT_EQ(ReadBytes(path), GreyRampFileBytes());
  ASSERT_TRUE(WritePaletteFile(Record(GreyRamp()).get(), path.c_str()));
  EXPECT_EQ(ReadBytes(path), GreyRampFileBytes());
  EXPECT_EQ(dir.Names(), Names{"newpal.pal"});
}

TEST_F(PaletteWriter, MissingFolderGivesFalseAndNoFile) {
  const std::string missing = dir.File("absent") + "/newpal.pal";
  EXPECT_FALSE(WritePaletteFile(Record(GreyRamp()).get(), missing.c_str()));
  EXPECT_EQ(dir.Names(), Names{});
}

TEST_F(PaletteWriter, FolderAtTheNameGivesFalseAndLeavesIt) {
  fs::create_directory(path);
  WriteBytes(dir.File("newpal.pal/inside"), TextBytes("kept"));
  EXPECT_FALSE(WritePaletteFile(Record(GreyRamp()).get(), path.c_str()));
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(ReadBytes(dir.File("newpal.pal/inside")), TextBytes("kept"));
  EXPECT_EQ(dir.Names(), Names{"newpal.pal"});
}

TEST_F(PaletteWriter, WhatItWritesLoadsBack) {
  const auto entries = Pattern(700);
  ASSERT_TRUE(WritePaletteFile(Record(entries).get(), path.c_str()));
  ASSERT_TRUE(LoadPaletteFile(path.c_str(), dir.File("result.txt").c_str()));
  EXPECT_EQ(ReadBytes(dir.File("result.txt")), TextBytes(ReferenceListing(entries)));
}

class PaletteLoader : public testing::Test {
 protected:
  bool Load(const Bytes& file) {
    WriteBytes(palettePath, file);
    return LoadPaletteFile(palettePath.c_str(), listingPath.c_str());
  }

  ScratchDir dir;
  const std::string palettePath = dir.File("newpal.pal");
  const std::string listingPath = dir.File("result.txt");
  const Bytes oldListing = TextBytes("an older listing\r\nthat must survive\r\n");
};

TEST_F(PaletteLoader, GreyRampListing) {
  ASSERT_TRUE(Load(GreyRampFileBytes()));
  const Bytes listing = ReadBytes(listingPath);
  ASSERT_EQ(listing.size(), 256u * 22u);
  EXPECT_EQ(listing, TextBytes(ReferenceListing(GreyRamp())));
  EXPECT_EQ(dir.Names(), (Names{"newpal.pal", "result.txt"}));
}

TEST_F(PaletteLoader, ZeroEntriesGiveAnEmptyListing) {
  WriteBytes(listingPath, oldListing);
  ASSERT_TRUE(Load(PaletteFileFields{}.Build()));
  ASSERT_TRUE(fs::exists(listingPath));
  EXPECT_EQ(fs::file_size(listingPath), 0u);
}

TEST_F(PaletteLoader, Listing65535EntriesExactly) {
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
  const char* name;
  Bytes file;
  bool loads;
};

void PrintTo(const FileCase& test, std::ostream* out) { *out << test.name; }

std::vector<FileCase> FileCases() {
  const PaletteFileFields good{.entries = Pattern(4)};
  auto with = [&](auto change) {
    PaletteFileFields fields = good;
    change(fields);
    return fields.Build();
  };
  Bytes truncated = good.Build();
  truncated.pop_back();
  return {
      {"Good", good.Build(), true},
      {"SurplusBytes", with([](auto& f) {
         f.surplus = {1, 2, 3};
       }),
       true},
      {"LargerRiffSize", with([](auto& f) { f.trailer = Bytes(64, 0); }), true},
      {"BytesBeyondPayload", with([](auto& f) { f.beyond = Bytes(64, 0xFF); }), true},
      {"Empty", {}, false},
      {"OnlyRiffId", TextBytes("RIFF"), false},
      {"FileEndsBeforeRiffSize", truncated, false},
      {"TwelveBytesClaimingFourGiB", TextBytes("RIFF\xff\xff\xff\xffPAL "), false},
      {"RiffSizeBelowTwelve", with([](auto& f) { f.riffSize = 8; }), false},
      {"FormType", with([](auto& f) { f.formType = "PALE"; }), false},
      {"ChunkId", with([](auto& f) { f.chunkId = "date"; }), false},
      {"DataSizeThree", with([](auto& f) {
         f.record = Bytes{0, 3, 0};
       }),
       false},
      {"DataSizePastPayload", with([](auto& f) { f.dataSize = 21; }), false},
      {"Version", with([](auto& f) { f.version = 0x0200; }), false},
      {"Count", with([](auto& f) { f.numEntries = 3; }), false},
  };
}

class LoaderVerdict : public PaletteLoader, public testing::WithParamInterface<FileCase> {};

TEST_P(LoaderVerdict, ListsOnlyWhatPassesAndOtherwiseLeavesTheListing) {
  WriteBytes(listingPath, oldListing);
  EXPECT_EQ(Load(GetParam().file), GetParam().loads);
  if (GetParam().loads) {
    EXPECT_EQ(ReadBytes(listingPath), TextBytes(ReferenceListing(Pattern(4))));
  } else {
    EXPECT_EQ(ReadBytes(listingPath), oldListing);
  }
  EXPECT_EQ(dir.Names(), (Names{"newpal.pal", "result.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Files, LoaderVerdict, testing::ValuesIn(FileCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(PaletteLoader, MissingPaletteFileGivesFalseAndNoListing) {
  EXPECT_FALSE(LoadPaletteFile(palettePath.c_str(), listingPath.c_str()));
  EXPECT_EQ(dir.Names(), Names{});
}

TEST_F(PaletteLoader, FolderAtThePaletteNameGivesFalse) {
  fs::create_directory(palettePath);
  EXPECT_FALSE(LoadPaletteFile(palettePath.c_str(), listingPath.c_str()));
  EXPECT_FALSE(fs::exists(listingPath));
}

TEST_F(PaletteLoader, ListingInAMissingFolderGivesFalseAndLeavesNothing) {
  WriteBytes(palettePath, GreyRampFileBytes());
  const std::string missing = dir.File("absent") + "/result.txt";
  EXPECT_FALSE(LoadPaletteFile(palettePath.c_str(), missing.c_str()));
  EXPECT_EQ(dir.Names(), Names{"newpal.pal"});
}

TEST_F(PaletteLoader, FolderAtTheListingNameGivesFalseAndLeavesIt) {
  fs::create_directory(listingPath);
  EXPECT_FALSE(Load(GreyRampFileBytes()));
  EXPECT_TRUE(fs::is_directory(listingPath));
  EXPECT_TRUE(fs::is_empty(listingPath));
  EXPECT_EQ(dir.Names(), (Names{"newpal.pal", "result.txt"}));
}

TEST_F(PaletteLoader, FolderAtTheTemporaryNameGivesFalseAndStays) {
  WriteBytes(listingPath, oldListing);
  fs::create_directory(listingPath + ".tmp");
  EXPECT_FALSE(Load(GreyRampFileBytes()));
  EXPECT_TRUE(fs::is_directory(listingPath + ".tmp"));
  EXPECT_EQ(ReadBytes(listingPath), oldListing);
}

TEST_F(PaletteLoader, RefusesAHugeRiffSizeWithoutAllocatingIt) {
  ResetAllocationWatch();
  EXPECT_FALSE(Load(TextBytes("RIFF\xff\xff\xff\xffPAL ")));
  EXPECT_LT(LargestAllocation(), 1u << 20);
}

TEST_F(PaletteLoader, AllocatesNoMoreThanTheFileHolds) {
  // A valid file with a large trailer: the payload is the one big buffer.
  const Bytes file = PaletteFileFields{.entries = Pattern(4), .trailer = Bytes(1u << 20, 0)}.Build();
  ResetAllocationWatch();
  ASSERT_TRUE(Load(file));
  EXPECT_GE(LargestAllocation(), 1u << 20);
  EXPECT_LT(LargestAllocation(), (1u << 20) + 4096);
}

TEST_F(PaletteLoader, FailedAllocationGivesFalseInsteadOfThrowing) {
  WriteBytes(listingPath, oldListing);
  const Bytes file = PaletteFileFields{.entries = Pattern(4), .trailer = Bytes(1u << 20, 0)}.Build();
  WriteBytes(palettePath, file);
  ResetAllocationWatch(1u << 19);
  bool loaded = true;
  EXPECT_NO_THROW(loaded = LoadPaletteFile(palettePath.c_str(), listingPath.c_str()));
  ResetAllocationWatch();
  EXPECT_FALSE(loaded);
  EXPECT_EQ(ReadBytes(listingPath), oldListing);
}

TEST(PaletteFileNullArguments, GiveFalse) {
  EXPECT_FALSE(WritePaletteFile(nullptr, "x"));
  EXPECT_FALSE(WritePaletteFile(Record({}).get(), nullptr));
  EXPECT_FALSE(LoadPaletteFile(nullptr, "x"));
  EXPECT_FALSE(LoadPaletteFile("x", nullptr));
}

}  // namespace
