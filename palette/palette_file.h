// Palette files: a LOGPALETTE record stored as a RIFF "PAL " form whose one
// "data" chunk is the record byte for byte.
//
//   offset  size  content
//        0     4  "RIFF"
//        4     4  RIFF size = D + 12, the bytes after this field
//        8     4  "PAL "
//       12     4  "data"
//       16     4  D = 4 + 4 * palNumEntries
//       20     D  the record: palVersion, palNumEntries, the entries
//
// Every integer is little-endian. Both functions replace their output file
// atomically: on failure an existing file is left exactly as it was. Each
// can also say why it failed: one PaletteError per check, named and worded
// by PaletteErrorName and PaletteErrorText.
//
// The library's public headers: this one, palette_record.h and palette_bytes.h.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "palette_record.h"

static_assert(sizeof(PALETTEENTRY) == 4, "PALETTEENTRY must be 4 packed bytes");
static_assert(sizeof(LOGPALETTE) == 8, "LOGPALETTE must be 8 bytes with one trailing entry");
static_assert(offsetof(LOGPALETTE, palPalEntry) == 4, "entries must follow the two 16-bit fields");
// The record is written and read as it lies in memory.
static_assert(std::endian::native == std::endian::little, "the palette file is little-endian");

inline constexpr std::uint16_t kPaletteVersion = 0x0300;

// Record size D of a record with `entries` entries.
constexpr std::uint32_t PaletteDataSize(std::uint16_t entries) { return 4u + 4u * entries; }

// Why a palette file was refused or could not be written. The values are
// stable; kNone means success.
enum class PaletteError : std::uint8_t {
  kNone,
  kUnreadable,     // cannot be opened, or is not a regular file
  kNotRiff,        // does not begin with "RIFF"
  kBadRiffSize,    // RIFF size too small for the form type and the chunk header
  kTruncated,      // ends before its RIFF size or its data chunk says
  kNotPalette,     // the form type is not "PAL "
  kNoDataChunk,    // "data" does not follow the form type
  kBadDataSize,    // D below 4, or longer than any record can be
  kWrongVersion,   // palVersion is not 0x0300
  kCountMismatch,  // palNumEntries is not (D - 4) / 4
  kOutOfMemory,
  kWriteFailed,  // an output file could not be written; see systemError
};

// The stable name of `error`, such as "not-riff"; "unknown" for a value
// outside the enumeration.
const char* PaletteErrorName(PaletteError error);
// One plain sentence on `error`, lower case and without a full stop, as in
// `the file does not begin with "RIFF"`.
const char* PaletteErrorText(PaletteError error);

// What a call did. For kUnreadable and kWriteFailed, systemError holds the
// system's own code (errno; GetLastError on Windows), or 0 when the system
// reported none, as for a file that opens but is not a regular file.
struct PaletteStatus {
  PaletteError error = PaletteError::kNone;
  int systemError = 0;
};

// Writes `palette` (which must hold palNumEntries entries) to `path`.
// True only when every byte reached the file and it replaced `path`;
// `status` then holds kNone, and otherwise kWriteFailed.
bool WritePaletteFile(const LOGPALETTE* palette, const char* path);
bool WritePaletteFile(const LOGPALETTE* palette, const char* path, PaletteStatus& status);

// Loads and checks the palette file at `palettePath`, then writes one line
// per colour to `listingPath`. False when a check fails or the listing could
// not be written; the listing is then untouched. `status` says which check
// refused the palette file, or kWriteFailed for the listing.
bool LoadPaletteFile(const char* palettePath, const char* listingPath);
bool LoadPaletteFile(const char* palettePath, const char* listingPath, PaletteStatus& status);
