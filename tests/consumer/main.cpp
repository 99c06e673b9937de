// Writes a palette through the library, loads it back, and checks the
// listing's first and last lines, its length, and that the in-memory load of
// the same bytes agrees. Exits 1 on any mismatch.
//   palette_consumer DIR
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "palette_bytes.h"
#include "palette_file.h"

namespace {

constexpr std::uint16_t kEntries = 256;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Fail(const char* what) {
  std::fprintf(stderr, "palette_consumer: %s\n", what);
  return false;
}

bool Run(const std::string& dir) {
  const std::string palettePath = dir + "/consumer.pal";
  const std::string listingPath = dir + "/consumer.txt";

  // Whole LOGPALETTE units, so the block is aligned for the record.
  std::vector<LOGPALETTE> block((PaletteDataSize(kEntries) + sizeof(LOGPALETTE) - 1) / sizeof(LOGPALETTE));
  LOGPALETTE& record = block.front();
  record.palVersion = kPaletteVersion;
  record.palNumEntries = kEntries;
  for (unsigned i = 0; i < kEntries; ++i) {
    record.palPalEntry[i] = PALETTEENTRY{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                         static_cast<std::uint8_t>(i / 2), 0};
  }
  if (!WritePaletteFile(&record, palettePath.c_str())) return Fail("WritePaletteFile failed");
  if (!LoadPaletteFile(palettePath.c_str(), listingPath.c_str())) return Fail("LoadPaletteFile failed");

  const std::string listing = ReadFile(listingPath);
  const std::string first = "[  0]: (000,255,000)\r\n";
  const std::string last = "[255]: (255,000,127)\r\n";
  if (listing.compare(0, first.size(), first) != 0) return Fail("the listing's first line is wrong");
  if (listing.size() < last.size() || listing.compare(listing.size() - last.size(), last.size(), last) != 0) {
    return Fail("the listing's last line is wrong");
  }
  if (listing.size() != kEntries * first.size()) return Fail("the listing does not have 256 lines");

  const std::string file = ReadFile(palettePath);
  if (file.size() != kFileHeaderSize + PaletteDataSize(kEntries))
    return Fail("the palette file's size is wrong");
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  const auto inMemory = ListPaletteFile(bytes);
  if (!inMemory || *inMemory != listing) return Fail("the in-memory load disagrees with the listing");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: palette_consumer DIR\n");
    return 2;
  }
  return Run(argv[1]) ? 0 : 1;
}
