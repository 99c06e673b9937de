// A RIFF file's fields as the bytes hold them: little-endian numbers and
// four-character codes, for the loader, the riff-palette row, its repair
// and the words on what a check read. Private to the library.
#pragma once

#include <cstdint>
#include <cstring>

namespace tintwell {

inline std::uint32_t ReadLe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline std::uint16_t ReadLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline void WriteLe32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Four-character codes are compared exactly, case included.
inline bool HasCode(const std::uint8_t* bytes, const char (&code)[5]) {
  return std::memcmp(bytes, code, 4) == 0;
}

}  // namespace tintwell
