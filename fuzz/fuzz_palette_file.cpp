// Fuzzes LoadPaletteFile and WritePaletteFile through real files: the
// verdict and the listing against the reference reading, an earlier listing
// left byte for byte on failure, and nothing stray left in the folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <tintwell/palette.h>
#include "fuzz_check.h"
#include "palette_reference.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

const char kSentinelText[] = "an earlier listing, which a failed load must leave alone\r\n";

// A folder of this process's own, so parallel fuzzing jobs never meet;
// removed again when the process ends normally.
class WorkFolder {
 public:
  WorkFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = fs::temp_directory_path() / ("tintwell-fuzz-" + std::to_string(random()));
      std::error_code error;
      if (fs::create_directory(candidate, error)) {
        path_ = candidate;
        return;
      }
    }
    Expect(false, "cannot create a work folder in the temporary directory");
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& Folder() {
  static const WorkFolder folder;
  return folder.path();
}

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  Expect(static_cast<bool>(in), "cannot open a file to read it back");
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  Expect(!out.fail(), "cannot write a fixture file");
}

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void RemoveFile(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  Expect(!error, "cannot remove a fixture file");
}

// What result.txt holds between loads. File operations are most of this
// target's time, so the sentinel is rewritten only when something replaced it.
enum class Listing { kAbsent, kSentinel, kOther };
Listing listingState = Listing::kAbsent;

const fs::path& PalettePath() {
  static const fs::path path = Folder() / "in.pal";
  return path;
}

const fs::path& ListingPath() {
  static const fs::path path = Folder() / "result.txt";
  return path;
}

// The folder holds in.pal, result.txt when it should exist, and `extra`:
// no "<listing>.tmp", nothing else.
void ExpectFolderHolds(std::vector<std::string> extra) {
  std::vector<std::string> names = std::move(extra);
  names.push_back("in.pal");
  if (listingState != Listing::kAbsent) names.push_back("result.txt");
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(Folder())) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  std::sort(names.begin(), names.end());
  if (found != names) {
    for (const std::string& name : found) std::fprintf(stderr, "in the folder: %s\n", name.c_str());
    Expect(false, "the folder holds other files than expected");
  }
}

// A deterministic coin from the input, so a replay repeats the same run.
bool Coin(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return (hash >> 7 & 1) != 0;
}

// Loads `file` from disk and checks everything against the reference. With
// `earlier`, a listing with sentinel content exists before the load;
// without, there is no listing.
void CheckLoad(const Bytes& file, bool earlier) {
  const fs::path& palette = PalettePath();
  const fs::path& listing = ListingPath();
  WriteAll(palette, file.data(), file.size());
  if (earlier && listingState != Listing::kSentinel) {
    WriteAll(listing, reinterpret_cast<const std::uint8_t*>(kSentinelText), sizeof kSentinelText - 1);
    listingState = Listing::kSentinel;
  } else if (!earlier && listingState != Listing::kAbsent) {
    RemoveFile(listing);
    listingState = Listing::kAbsent;
  }

  const bool loaded = LoadPaletteFile(palette.string().c_str(), listing.string().c_str());
  const std::optional<std::string> expected = ReferenceLoad(file.data(), file.size());
  Expect(loaded == expected.has_value(), "LoadPaletteFile verdict");

  if (loaded) {
    listingState = Listing::kOther;
    Expect(ReadAll(listing) == AsBytes(*expected), "the listing written by LoadPaletteFile");
  } else if (earlier) {
    Expect(ReadAll(listing) == AsBytes(kSentinelText), "a failed load changed the earlier listing");
  } else {
    Expect(!fs::exists(listing), "a failed load created a listing");
  }
  ExpectFolderHolds({});
  Expect(ReadAll(palette) == file, "the load changed the palette file");
}

// Writes the record `record` (4 + 4n bytes, n its palNumEntries) over an
// older, longer file, checks the file against the reference layout, and
// loads it back.
void CheckWriteAndReload(const std::uint8_t* record, std::size_t recordSize, bool earlier) {
  std::vector<LOGPALETTE> storage((recordSize + sizeof(LOGPALETTE) - 1) / sizeof(LOGPALETTE));
  std::memcpy(storage.data(), record, recordSize);

  const fs::path written = Folder() / "newpal.pal";
  const Bytes older(recordSize + 64, 0xEE);
  WriteAll(written, older.data(), older.size());
  Expect(WritePaletteFile(storage.data(), written.string().c_str()), "WritePaletteFile failed");

  Bytes expected = ReferenceFileHeader(static_cast<std::uint32_t>(recordSize));
  expected.insert(expected.end(), record, record + recordSize);
  const Bytes file = ReadAll(written);
  Expect(file == expected, "the file written by WritePaletteFile");
  ExpectFolderHolds({"newpal.pal"});
  RemoveFile(written);

  CheckLoad(file, earlier);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool earlier = Coin(data, size);
  CheckLoad(Bytes(data, data + size), earlier);

  // An accepted file's record, without any surplus bytes, written anew.
  if (ReferenceLoad(data, size)) {
    const std::size_t entries = std::size_t{data[22]} | std::size_t{data[23]} << 8;
    CheckWriteAndReload(data + 20, 4 + 4 * entries, !earlier);
  }
  // The input itself as a record, whatever its version, when it holds all
  // the entries its count field claims.
  if (size >= 4) {
    const std::size_t entries = std::size_t{data[2]} | std::size_t{data[3]} << 8;
    if (4 + 4 * entries <= size) CheckWriteAndReload(data, 4 + 4 * entries, !earlier);
  }
  return 0;
}
