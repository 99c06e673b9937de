// The palette file's checks and the listing as pure functions over bytes.
// The file functions of <tintwell/palette.h> only move bytes in and out of
// these. Private to the library and its tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <tintwell/palette.h>

#include "palette_memory.h"

namespace tintwell {

using ByteSpan = std::span<const std::uint8_t>;

// A step's result: its value, or the check that refused the input.
template <typename T>
class Checked {
 public:
  Checked(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Checked(PaletteError error) : error_(error) {}  // NOLINT(google-explicit-constructor)

  // Named as std::optional names it, so a Checked reads as one.
  // NOLINTNEXTLINE(readability-identifier-naming)
  [[nodiscard]] bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return value_.has_value(); }
  [[nodiscard]] PaletteError Error() const { return error_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // The value as an optional, for callers that need no reason.
  [[nodiscard]] const std::optional<T>& Optional() const { return value_; }

  friend bool operator==(const Checked& checked, const T& value) { return checked.value_ == value; }

 private:
  std::optional<T> value_;
  PaletteError error_ = PaletteError::kNone;
};

inline constexpr std::size_t kRiffHeaderSize = 8;    // "RIFF", RIFF size
inline constexpr std::size_t kChunkHeaderSize = 12;  // "PAL ", "data", D
inline constexpr std::size_t kFileHeaderSize = kRiffHeaderSize + kChunkHeaderSize;

// The 20 bytes that precede a record of size `dataSize` in a palette file.
std::array<std::uint8_t, kFileHeaderSize> PaletteFileHeader(std::uint32_t dataSize);

// The RIFF size from a file's first 8 bytes. kNotRiff unless they begin
// with "RIFF", kTruncated when the file ends within them, kBadRiffSize for
// a size below 12, too small for the form type and the chunk header.
Checked<std::uint32_t> ReadRiffSize(ByteSpan header);

// The longest record CheckPaletteRecord can accept: 65535 entries and 3
// surplus bytes. A loader never needs to hold more than this.
inline constexpr std::uint32_t kLargestRecord = 4 + 4 * 65535 + 3;

// D from the 12 bytes that open a RIFF payload of `riffSize` bytes, which
// must be "PAL " (else kNotPalette), "data" (else kNoDataChunk) and D. D must
// be 4 to kLargestRecord, since any other record fails the count check
// (else kBadDataSize), and at most riffSize - 12 (else kTruncated). Fewer
// than 12 bytes, or a riffSize below 12, are kTruncated.
Checked<std::uint32_t> ReadDataSize(ByteSpan chunkHeader, std::uint32_t riffSize);

// The D bytes of the record inside a RIFF payload held whole in memory, as
// ReadDataSize finds them with the payload's size as the RIFF size.
Checked<ByteSpan> FindPaletteRecord(ByteSpan payload);

// The number of listing lines of a record: (D - 4) / 4, provided the version
// is 0x0300 (else kWrongVersion) and palNumEntries agrees with it (else
// kCountMismatch). A record below 4 bytes is kBadDataSize.
Checked<std::uint32_t> CheckPaletteRecord(ByteSpan record);

// The longest listing line: a five-digit index.
inline constexpr std::size_t kLongestListingLine = 24;

// Writes the listing lines of the `count` entries of `record` from index
// `first` on at `out`, one line per entry as "[%3d]: (%03d,%03d,%03d)\r\n"
// formats index, red, green, blue, and gives the end of what it wrote.
// `record` must hold 4 + 4 * (first + count) bytes, `first + count` must not
// pass 65535, and `out` must have room for count * kLongestListingLine
// characters.
char* WritePaletteListing(ByteSpan record, std::uint32_t first, std::uint32_t count, char* out) noexcept;

// A record that passed every check, in a heap block of its own.
class PaletteRecord {
 public:
  PaletteRecord(HeapBlock<std::uint8_t> bytes, std::uint32_t size, std::uint32_t count)
      : bytes_(std::move(bytes)), size_(size), count_(count) {}
  [[nodiscard]] ByteSpan Bytes() const { return {bytes_.get(), size_}; }
  // The number of listing lines: (D - 4) / 4.
  [[nodiscard]] std::uint32_t Count() const { return count_; }

 private:
  HeapBlock<std::uint8_t> bytes_;
  std::uint32_t size_;
  std::uint32_t count_;
};

// The listing of a record, a piece of up to kListingPieceLines lines at a
// time, so that a listing of any length needs only this much room.
class ListingPieces {
 public:
  static constexpr std::uint32_t kListingPieceLines = 256;

  ListingPieces(ByteSpan record, std::uint32_t count) : record_(record), count_(count) {}
  // The next piece, valid until the next call; empty once every line is out.
  std::string_view Next() noexcept;

 private:
  ByteSpan record_;
  std::uint32_t count_;
  std::uint32_t next_ = 0;
  char text_[kListingPieceLines * kLongestListingLine];  // NOLINT(cppcoreguidelines-pro-type-member-init)
};

// What the loader reads from: the size the file system reports for the
// file, and the file's bytes in order.
class PaletteSource {
 public:
  [[nodiscard]] virtual std::uint64_t ReportedSize() const = 0;
  // Fills `buffer` from where the last read ended, and gives how much of it
  // was filled: less only at the end of the file or on an error.
  virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;

 protected:
  PaletteSource() = default;
  PaletteSource(const PaletteSource&) = default;
  PaletteSource& operator=(const PaletteSource&) = default;
  ~PaletteSource() = default;
};

// The whole load: the checked record, or the first check that failed. It
// reads the RIFF header, the 12 bytes after it and the record, nothing more,
// and holds no more than the record. The rest of the RIFF payload must lie
// within the reported size (else kTruncated); it is never read.
Checked<PaletteRecord> LoadPaletteRecord(PaletteSource& source) noexcept;

// The whole listing of a checked record, as one string.
std::string ListingText(const PaletteRecord& record);

// The same load over a file held in memory, its listing as a string. Bytes
// after the RIFF payload are ignored.
Checked<std::string> ListPaletteFile(ByteSpan file);

}  // namespace tintwell
