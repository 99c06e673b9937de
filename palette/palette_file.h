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
// atomically: on failure an existing file is left exactly as it was.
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

// Writes `palette` (which must hold palNumEntries entries) to `path`.
// True only when every byte reached the file and it replaced `path`.
bool WritePaletteFile(const LOGPALETTE* palette, const char* path);

// Loads and checks the palette file at `palettePath`, then writes one line
// per colour to `listingPath`. False when a check fails or the listing could
// not be written; the listing is then untouched.
bool LoadPaletteFile(const char* palettePath, const char* listingPath);
