// The palette file's checks and the listing as pure functions over bytes.
// The file functions in palette_file.h only move bytes in and out of these.
// Public, so a program can check a palette it holds in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

using ByteSpan = std::span<const std::uint8_t>;

inline constexpr std::size_t kRiffHeaderSize = 8;    // "RIFF", RIFF size
inline constexpr std::size_t kChunkHeaderSize = 12;  // "PAL ", "data", D
inline constexpr std::size_t kFileHeaderSize = kRiffHeaderSize + kChunkHeaderSize;

// The 20 bytes that precede a record of size `dataSize` in a palette file.
std::array<std::uint8_t, kFileHeaderSize> PaletteFileHeader(std::uint32_t dataSize);

// The RIFF size from a file's first 8 bytes; nothing when they are not a
// RIFF header or the size is below 12, too small for the form type and the
// chunk header.
std::optional<std::uint32_t> ReadRiffSize(ByteSpan header);

// The D bytes of the record inside a RIFF payload: nothing unless the payload
// starts "PAL " "data" with 0 < D <= payload size - 12.
std::optional<ByteSpan> FindPaletteRecord(ByteSpan payload);

// The number of listing lines of a record: (D - 4) / 4, provided the version
// is 0x0300 and palNumEntries agrees with it.
std::optional<std::uint32_t> CheckPaletteRecord(ByteSpan record);

// Appends the listing of the first `count` entries of `record`, one line per
// entry as "[%3d]: (%03d,%03d,%03d)\r\n" formats index, red, green, blue.
// `record` must hold 4 + 4 * count bytes.
void AppendPaletteListing(ByteSpan record, std::uint32_t count, std::string& listing);

// The whole load over a file held in memory: the listing, or nothing when
// any check fails. Bytes after the RIFF payload are ignored.
std::optional<std::string> ListPaletteFile(ByteSpan file);
