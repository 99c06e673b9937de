// Writing onto a full file system: a tmpfs of a few pages, mounted for the
// test, which needs root.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tintwell/palette.h>
#include "palette_files.h"
#include "prerequisites.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

using Names = std::vector<std::string>;

class FullDisk : public testing::Test {
 protected:
  void Mount(const char* size) {
    if (geteuid() != 0) MISSING_PREREQUISITE("the full-disk tests mount a tmpfs and need root");
    const std::string options = std::string("size=") + size;
    ASSERT_EQ(mount("tmpfs", dir.path().c_str(), "tmpfs", 0, options.c_str()), 0) << std::strerror(errno);
    mounted = true;
  }
  void TearDown() override {
    if (mounted) umount2(dir.path().c_str(), MNT_DETACH);
  }

  ScratchDir dir;
  bool mounted = false;
  const std::string palettePath = dir.File("newpal.pal");
  const std::string listingPath = dir.File("result.txt");
};

TEST_F(FullDisk, WriterGivesFalseAndKeepsTheOldFile) {
  Mount("64k");
  if (IsSkipped() || HasFatalFailure()) return;
  const Bytes old = PaletteFileFields{.entries = Pattern(3)}.Build();
  WriteBytes(palettePath, old);
  // 65535 entries take 256 KiB, four times what the file system holds.
  PaletteStatus status;
  EXPECT_FALSE(WritePaletteFile(Record(Pattern(65535)).get(), palettePath.c_str(), status));
  EXPECT_EQ(status.error, PaletteError::kWriteFailed);
  EXPECT_EQ(status.systemError, ENOSPC) << std::strerror(status.systemError);
  EXPECT_EQ(ReadBytes(palettePath), old);
  EXPECT_EQ(dir.Names(), Names{"newpal.pal"});
}

TEST_F(FullDisk, LoaderGivesFalseWhenTheListingDoesNotFit) {
  Mount("512k");
  if (IsSkipped() || HasFatalFailure()) return;
  // The 256 KiB palette fits; its 1.5 MiB listing does not.
  ASSERT_TRUE(WritePaletteFile(Record(Pattern(65535)).get(), palettePath.c_str()));
  const Bytes oldListing = TextBytes("older listing\r\n");
  WriteBytes(listingPath, oldListing);
  PaletteStatus status;
  EXPECT_FALSE(LoadPaletteFile(palettePath.c_str(), listingPath.c_str(), status));
  EXPECT_EQ(status.error, PaletteError::kWriteFailed);
  EXPECT_EQ(status.systemError, ENOSPC) << std::strerror(status.systemError);
  EXPECT_EQ(ReadBytes(listingPath), oldListing);
  EXPECT_EQ(dir.Names(), (Names{"newpal.pal", "result.txt"}));
}

}  // namespace
