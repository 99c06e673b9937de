// A second reading of the palette file layout, written from the layout table
// alone and sharing no code with palette/, against which the fuzz targets
// judge the loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The longest D whose entry count (D - 4) >> 2 fits palNumEntries' 16 bits;
// no longer record can be accepted, so a loader may refuse it unread.
inline constexpr std::uint32_t kReferenceLongestRecord = 4 + 4 * 0xFFFFu + 3;

// The RIFF size of a file whose first 8 bytes are "RIFF" and a size of at
// least 12; nothing otherwise.
std::optional<std::uint32_t> ReferenceRiffSize(const std::uint8_t* file, std::size_t size);

// D of a RIFF payload that starts "PAL " "data" D with 0 < D <= size - 12.
std::optional<std::uint32_t> ReferenceDataSize(const std::uint8_t* payload, std::size_t size);

// The entry count of a record of `dataSize` bytes: (D - 4) >> 2 in 32-bit
// arithmetic, when the version is 0x0300 and palNumEntries equals it.
std::optional<std::uint32_t> ReferenceEntryCount(const std::uint8_t* record, std::uint32_t dataSize);

// The listing of the first `count` entries of `record`.
std::string ReferenceListing(const std::uint8_t* record, std::uint32_t count);

// The whole load of a file held in memory: its listing, or nothing.
std::optional<std::string> ReferenceLoad(const std::uint8_t* file, std::size_t size);

// The 20 bytes the writer puts before a record of `dataSize` bytes.
std::vector<std::uint8_t> ReferenceFileHeader(std::uint32_t dataSize);
