// The run: write the grey ramp to the desktop, load it back, and tell the
// user with one box when anything on the way failed.
#include <cstddef>
#include <cstring>
#include <vector>

#include "palette_file.h"
#include "platform.h"

namespace {

constexpr std::uint16_t kRampEntries = 256;

// Joins dir, separator and name into `out`; false when it would not fit, so
// no path is ever truncated.
bool JoinPath(char (&out)[MAX_PATH], const char* dir, const char* name) {
  const std::size_t dirLength = std::strlen(dir);
  const std::size_t nameLength = std::strlen(name);
  if (dirLength == 0 || dirLength + 1 + nameLength >= MAX_PATH) return false;
  std::memcpy(out, dir, dirLength);
  out[dirLength] = kPathSeparator;
  std::memcpy(out + dirLength + 1, name, nameLength + 1);
  return true;
}

// White to black in 256 steps.
bool WriteGreyRamp(const char* path) {
  // Whole LOGPALETTE units, so the block is aligned for the record.
  constexpr std::size_t kBytes = PaletteDataSize(kRampEntries);
  std::vector<LOGPALETTE> block((kBytes + sizeof(LOGPALETTE) - 1) / sizeof(LOGPALETTE));
  LOGPALETTE& record = block.front();
  record.palVersion = kPaletteVersion;
  record.palNumEntries = kRampEntries;
  PALETTEENTRY* entries = record.palPalEntry;
  for (unsigned i = 0; i < kRampEntries; ++i) {
    const auto v = static_cast<unsigned char>(255 - i);
    entries[i] = PALETTEENTRY{v, v, v, 0};
  }
  return WritePaletteFile(&record, path);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char desktop[MAX_PATH] = {};
  char palettePath[MAX_PATH];
  char listingPath[MAX_PATH];
  const bool loaded = SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOP, FALSE) &&
                      JoinPath(palettePath, desktop, "newpal.pal") &&
                      JoinPath(listingPath, desktop, "result.txt") && WriteGreyRamp(palettePath) &&
                      LoadPaletteFile(palettePath, listingPath);
  if (!loaded) MessageBoxA(nullptr, "Loading Failed!", "tintwell", MB_ICONERROR);
  return 0;
}
