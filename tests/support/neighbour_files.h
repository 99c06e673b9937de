// Files of the formats most often taken for RIFF palettes, built from their
// published layouts byte by byte, for the checker's suites: no file made by
// another program is needed.
#pragma once

#include <cstdint>
#include <string>

#include "palette_files.h"

namespace neighbours {

inline void Append(Bytes& bytes, const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

inline void Be16(Bytes& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes.push_back(static_cast<std::uint8_t>(value));
}

inline void Be32(Bytes& bytes, std::uint32_t value) {
  Be16(bytes, value >> 16);
  Be16(bytes, value & 0xFFFF);
}

inline void Le32(Bytes& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A JASC-PAL text palette of `count` greys, its lines ended by `end`.
inline Bytes Jasc(unsigned count, const std::string& end = "\r\n") {
  std::string text = "JASC-PAL" + end + "0100" + end + std::to_string(count) + end;
  for (unsigned i = 0; i < count; ++i) {
    const std::string v = std::to_string(255 - i % 256);
    text += v + " " + v + " " + v + end;
  }
  return TextBytes(text);
}

// A GIMP palette, as .gpl files begin.
inline Bytes Gimp(const std::string& end = "\n") {
  return TextBytes("GIMP Palette" + end + "Name: Greys" + end + "Columns: 4" + end + "#" + end +
                   "  0   0   0\tBlack" + end + "255 255 255\tWhite" + end);
}

// `size` bytes of RGB triples: an Adobe colour table is 768, or 772 with a
// count and a transparent index after them.
inline Bytes ColourTable(std::size_t size) {
  Bytes bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(i / 3));
  return bytes;
}

// An .aco colour: its space and four 16-bit values.
inline void SwatchColour(Bytes& bytes, std::uint32_t space, std::uint32_t value) {
  Be16(bytes, space);
  for (int i = 0; i < 4; ++i) Be16(bytes, value + static_cast<std::uint32_t>(i));
}

// An .aco version 1 list of `count` colours in colour space `space`.
inline Bytes SwatchesV1(std::uint32_t count, std::uint32_t space = 0) {
  Bytes bytes;
  Be16(bytes, 1);
  Be16(bytes, count);
  for (std::uint32_t i = 0; i < count; ++i) SwatchColour(bytes, space, i * 1000);
  return bytes;
}

// An .aco version 2 list of `count` colours that says it has `listed`: each
// colour followed by its name in UTF-16, with the name's closing NUL.
inline Bytes SwatchesV2(std::uint32_t count, std::uint32_t listed) {
  Bytes bytes;
  Be16(bytes, 2);
  Be16(bytes, listed);
  for (std::uint32_t i = 0; i < count; ++i) {
    SwatchColour(bytes, 0, i * 1000);
    const std::string name = "Swatch " + std::to_string(i);
    Be32(bytes, static_cast<std::uint32_t>(name.size() + 1));
    for (const char c : name) Be16(bytes, static_cast<unsigned char>(c));
    Be16(bytes, 0);
  }
  return bytes;
}

// An .ase file with one colour block.
inline Bytes SwatchExchange() {
  Bytes bytes = TextBytes("ASEF");
  Be16(bytes, 1);
  Be16(bytes, 0);
  Be32(bytes, 1);
  Be16(bytes, 1);  // a colour entry
  Be32(bytes, 22);
  Be16(bytes, 2);  // its name, "A" and the NUL
  Be16(bytes, 'A');
  Be16(bytes, 0);
  Append(bytes, TextBytes("RGB "));
  Append(bytes, Bytes(12, 0));
  Be16(bytes, 2);  // a global colour
  return bytes;
}

// A RIFF file, or with `id` "RIFX" a big-endian one, of form `form` whose
// first chunk is `chunk`, holding 16 bytes; its size fields are right.
inline Bytes Riff(const std::string& id, const std::string& form, const std::string& chunk) {
  const bool bigEndian = id == "RIFX";
  Bytes bytes = TextBytes(id);
  const auto size = [&](std::uint32_t value) {
    if (bigEndian) {
      Be32(bytes, value);
    } else {
      Le32(bytes, value);
    }
  };
  size(4 + 8 + 16);
  Append(bytes, TextBytes(form + chunk));
  size(16);
  Append(bytes, Bytes(16, 0x41));
  return bytes;
}

}  // namespace neighbours
