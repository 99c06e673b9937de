// The palette record as Windows lays it out, for platforms whose headers
// do not declare it. Names and layout follow the Windows GDI structures.
#pragma once

#include <cstdint>

struct PALETTEENTRY {
  std::uint8_t peRed;
  std::uint8_t peGreen;
  std::uint8_t peBlue;
  std::uint8_t peFlags;
};

struct LOGPALETTE {
  std::uint16_t palVersion;
  std::uint16_t palNumEntries;
  PALETTEENTRY palPalEntry[1];  // really palNumEntries entries
};
