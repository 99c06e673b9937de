// The palette file's checks and the listing as pure functions over bytes.
// The file functions in palette_file.h only move bytes in and out of these.
// Public, so a program can check a palette it holds in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// The longest record CheckPaletteRecord can accept: 65535 entries and 3
// surplus bytes. A loader never needs to hold more than this.
inline constexpr std::uint32_t kLargestRecord = 4 + 4 * 65535 + 3;

// D from the 12 bytes that open a RIFF payload of `riffSize` bytes: nothing
// unless they are "PAL " "data" D with 0 < D <= riffSize - 12, and D is at
// most kLargestRecord, since a longer record could never pass the count check.
std::optional<std::uint32_t> ReadDataSize(ByteSpan chunkHeader, std::uint32_t riffSize);

// The D bytes of the record inside a RIFF payload held whole in memory, as
// ReadDataSize finds them with the payload's size as the RIFF size.
std::optional<ByteSpan> FindPaletteRecord(ByteSpan payload);

// The number of listing lines of a record: (D - 4) / 4, provided the version
// is 0x0300 and palNumEntries agrees with it.
std::optional<std::uint32_t> CheckPaletteRecord(ByteSpan record);

// The longest listing line: a five-digit index.
inline constexpr std::size_t kLongestListingLine = 24;

// Writes the listing of the first `count` entries of `record` at `out`, one
// line per entry as "[%3d]: (%03d,%03d,%03d)\r\n" formats index, red, green,
// blue, and gives the end of what it wrote. `record` must hold 4 + 4 * count
// bytes and `out` room for count * kLongestListingLine characters.
char* WritePaletteListing(ByteSpan record, std::uint32_t count, char* out);

// A listing's text in a buffer of its own, written in place without first
// being cleared.
class PaletteListing {
 public:
  explicit PaletteListing(std::size_t capacity) : text_(new char[capacity]) {}
  char* Data() { return text_.get(); }
  void SetSize(std::size_t size) { size_ = size; }
  [[nodiscard]] std::string_view Text() const { return {text_.get(), size_}; }

 private:
  std::unique_ptr<char[]> text_;
  std::size_t size_ = 0;
};

// What the loader reads from: the size the file system reports for the
// file, and the file's bytes in order.
class PaletteSource {
 public:
  [[nodiscard]] virtual std::uint64_t ReportedSize() const = 0;
  // Fills `buffer` from where the last read ended; false when it could not
  // be filled whole.
  virtual bool ReadExactly(std::span<std::uint8_t> buffer) = 0;

 protected:
  ~PaletteSource() = default;
};

// The whole load: the listing, or nothing when any check fails. It reads the
// RIFF header, the 12 bytes after it and the record, nothing more, and holds
// no more than the record and its listing. The rest of the RIFF payload must
// lie within the reported size; it is never read.
std::optional<PaletteListing> LoadPaletteListing(PaletteSource& source);

// The same load over a file held in memory, its listing as a string. Bytes
// after the RIFF payload are ignored.
std::optional<std::string> ListPaletteFile(ByteSpan file);
