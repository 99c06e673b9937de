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
#include <utility>

#include "palette_file.h"
#include "palette_memory.h"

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

// Writes the listing of the first `count` entries of `record` at `out`, one
// line per entry as "[%3d]: (%03d,%03d,%03d)\r\n" formats index, red, green,
// blue, and gives the end of what it wrote. `record` must hold 4 + 4 * count
// bytes and `out` room for count * kLongestListingLine characters.
char* WritePaletteListing(ByteSpan record, std::uint32_t count, char* out);

// A listing's text in a buffer of its own, written in place without first
// being cleared.
class PaletteListing {
 public:
  // Without the memory, Data() is null: running out fails the load instead
  // of throwing, so a caller with no memory left for an exception still hears
  // why. (The C++ runtime's nothrow new throws inside, and needs that memory.)
  explicit PaletteListing(std::size_t capacity) : text_(AllocateBlock<char>(capacity)) {}
  char* Data() { return text_.get(); }
  void SetSize(std::size_t size) { size_ = size; }
  [[nodiscard]] std::string_view Text() const { return {text_.get(), size_}; }

 private:
  HeapBlock<char> text_;
  std::size_t size_ = 0;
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
  ~PaletteSource() = default;
};

// The whole load: the listing, or the first check that failed. It reads the
// RIFF header, the 12 bytes after it and the record, nothing more, and holds
// no more than the record and its listing. The rest of the RIFF payload must
// lie within the reported size (else kTruncated); it is never read.
Checked<PaletteListing> LoadPaletteListing(PaletteSource& source);

// The same load over a file held in memory, its listing as a string. Bytes
// after the RIFF payload are ignored.
Checked<std::string> ListPaletteFile(ByteSpan file);
