// The run: write the grey ramp to the desktop, load it back, and tell the
// user with one box, and why, when anything on the way failed.
#include <cstddef>
#include <cstring>
#include <span>

#include <tintwell/palette.h>

#include "platform.h"

namespace {

using tintwell::LOGPALETTE;
using tintwell::PALETTEENTRY;
using tintwell::PaletteError;
using tintwell::PaletteStatus;

constexpr std::uint16_t kRampEntries = 256;
constexpr const char* kPaletteName = "newpal.pal";
constexpr const char* kListingName = "result.txt";
constexpr const char* kCaption = "tintwell";
constexpr const char* kMessage = "Loading Failed!";

// Joins dir, separator and name into `out`; false when it would not fit, so
// no path is ever truncated.
bool JoinPath(std::span<char> out, const char* dir, const char* name) {
  const std::size_t dirLength = std::strlen(dir);
  const std::size_t nameLength = std::strlen(name);
  if (dirLength + 1 + nameLength >= out.size()) return false;
  std::memcpy(out.data(), dir, dirLength);
  out[dirLength] = kPathSeparator;
  std::memcpy(out.data() + dirLength + 1, name, nameLength + 1);
  return true;
}

// White to black in 256 steps, in a block of its own on the stack: the run
// asks for no memory it could fail to get.
bool WriteGreyRamp(const char* path, PaletteStatus& status) {
  constexpr std::size_t kBytes = tintwell::PaletteDataSize(kRampEntries);
  LOGPALETTE block[(kBytes + sizeof(LOGPALETTE) - 1) / sizeof(LOGPALETTE)] = {};
  LOGPALETTE& record = block[0];
  record.palVersion = tintwell::kPaletteVersion;
  record.palNumEntries = kRampEntries;
  PALETTEENTRY* entries = record.palPalEntry;
  for (unsigned i = 0; i < kRampEntries; ++i) {
    const auto v = static_cast<unsigned char>(255 - i);
    entries[i] = PALETTEENTRY{v, v, v, 0};
  }
  return tintwell::WritePaletteFile(&record, path, status);
}

// ": <the system's words>" when the status carries a system error.
void AddCause(Report& why, const PaletteStatus& status) {
  if (status.systemError == 0) return;
  why << ": ";
  AddSystemError(why, status.systemError);
}

void DescribeWriteFailure(Report& why, const char* what, const char* path, const PaletteStatus& status) {
  why << what << path << " could not be written";
  AddCause(why, status);
  why << ".";
}

void DescribeLoadFailure(Report& why, const char* palettePath, const char* listingPath,
                         const PaletteStatus& status) {
  if (status.error == PaletteError::kWriteFailed) {
    DescribeWriteFailure(why, "The listing ", listingPath, status);
    return;
  }
  why << "The palette file " << palettePath
      << " did not load back: " << tintwell::PaletteErrorText(status.error);
  if (status.systemError != 0) {
    why << " (";
    AddSystemError(why, status.systemError);
    why << ")";
  }
  why << ".";
}

// True when both files were written; otherwise `why` says what failed.
bool WriteAndLoad(Report& why) {
  char desktop[kPathCapacity];
  if (!FindDesktopFolder(desktop, why)) return false;
  char palettePath[kPathCapacity];
  char listingPath[kPathCapacity];
  if (!JoinPath(palettePath, desktop, kPaletteName) || !JoinPath(listingPath, desktop, kListingName)) {
    why << "The paths of the files in the desktop folder " << desktop
        << " would be longer than the system allows.";
    return false;
  }
  PaletteStatus status;
  if (!WriteGreyRamp(palettePath, status)) {
    DescribeWriteFailure(why, "The palette file ", palettePath, status);
    return false;
  }
  if (!tintwell::LoadPaletteFile(palettePath, listingPath, status)) {
    DescribeLoadFailure(why, palettePath, listingPath, status);
    return false;
  }
  return true;
}

}  // namespace

int RunTintwell() {
  // Composed only once something has failed; a successful run never touches it.
  Report why;
  if (WriteAndLoad(why)) return 0;
  Report line;
  line << kCaption << ": " << kMessage;
  if (!why.Empty()) line << " " << why.Text();
  ShowFailure({kCaption, kMessage, line.Text(), why.Text()});
  return 0;
}
