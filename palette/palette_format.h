// The palette file's layout and its checks, as pure functions over bytes,
// and the load that runs them over a file's bytes in order. The file
// functions of <tintwell/palette.h> only move bytes in and out of these.
// Private to the library and its tests.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <tintwell/palette.h>
// Before the names below, which its own would shadow otherwise.
#include <tintwell/palette_readers.h>

#include "palette_memory.h"

namespace tintwell {

using ByteSpan = std::span<const std::uint8_t>;

// A step's result: its value, or the check that refused the input.
template <typename T>
class Checked {
 public:
  Checked(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Checked(PaletteError error) : error_(error) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return value_.has_value(); }
  [[nodiscard]] PaletteError Error() const { return error_; }
  const T& operator*() const { return *value_; }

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
// (else kBadDataSize), and at most riffSize - 12 (else kBadRiffSize). Fewer
// than 12 bytes, or a riffSize below 12, are kTruncated.
Checked<std::uint32_t> ReadDataSize(ByteSpan chunkHeader, std::uint32_t riffSize);

// The number of listing lines of a record: (D - 4) / 4, provided the version
// is 0x0300 (else kWrongVersion) and palNumEntries agrees with it (else
// kCountMismatch). A record below 4 bytes is kBadDataSize.
Checked<std::uint32_t> CheckPaletteRecord(ByteSpan record);

// The PaletteWarningBit()s of a record that passed CheckPaletteRecord, in a
// file of `fileSize` bytes, or of no known size (kUnknownSize) with
// `moreFollows` telling whether bytes follow the RIFF payload.
inline constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};
std::uint32_t PaletteWarnings(ByteSpan record, std::uint32_t riffSize, std::uint64_t fileSize,
                              bool moreFollows);

// The largest record kept in the library's own block: that of a palette of
// 256 entries, the usual size, with the surplus bytes a count allows.
inline constexpr std::size_t kSmallRecord = 4 + 4 * 256 + 3;

// Room for a record: the library's one static block when the record fits it
// and no other record holds it, else a heap block of its own. A load of the
// usual palette, the run's own, then asks for no memory at all; one that
// holds a larger record, or a second record at once (in another thread,
// say), still can fail for memory.
class RecordBlock {
 public:
  RecordBlock() = default;
  // Room for `size` bytes; empty when memory ran out.
  static RecordBlock Take(std::size_t size) noexcept {
    if (size <= kSmallRecord && !theSmallBlockTaken.exchange(true, std::memory_order_acquire))
      return {theSmallBlock, true};
    return TakeFromHeap(size);
  }
  RecordBlock(RecordBlock&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)), shared_(other.shared_) {}
  RecordBlock& operator=(RecordBlock&& other) noexcept {
    if (this != &other) {
      GiveBack();
      bytes_ = std::exchange(other.bytes_, nullptr);
      shared_ = other.shared_;
    }
    return *this;
  }
  RecordBlock(const RecordBlock&) = delete;
  RecordBlock& operator=(const RecordBlock&) = delete;
  ~RecordBlock() { GiveBack(); }

  [[nodiscard]] std::uint8_t* Get() const { return bytes_; }
  [[nodiscard]] bool Empty() const { return bytes_ == nullptr; }

 private:
  RecordBlock(std::uint8_t* bytes, bool shared) : bytes_(bytes), shared_(shared) {}
  static RecordBlock TakeFromHeap(std::size_t size) noexcept;
  void GiveBack() noexcept {
    if (bytes_ == nullptr) return;
    if (shared_) {
      theSmallBlockTaken.store(false, std::memory_order_release);
    } else {
      FreeBytes(bytes_);
    }
    bytes_ = nullptr;
  }

  // The one static block, and whether a record holds it. Taken and given
  // back atomically, so that loads in several threads at once each get a
  // block of their own. Inline, as a small file's load takes and gives it
  // back in a few steps.
  static std::uint8_t theSmallBlock[kSmallRecord];
  static std::atomic<bool> theSmallBlockTaken;

  std::uint8_t* bytes_ = nullptr;
  bool shared_ = false;  // the static block rather than the heap's
};

// How many of a record's entries have flags set, in all and by flag.
struct EntryFlags {
  std::uint32_t flagged = 0;
  std::uint32_t reserved = 0;      // kPcReserved
  std::uint32_t explicitFlag = 0;  // kPcExplicit
  std::uint32_t noCollapse = 0;    // kPcNoCollapse
  std::uint32_t undefined = 0;     // any other bit
};
// Of a record at least 4 bytes long.
EntryFlags CountEntryFlags(ByteSpan record);

// A record that passed every check, in a block of its own.
class PaletteRecord {
 public:
  PaletteRecord(RecordBlock bytes, std::uint32_t size, std::uint32_t count)
      : bytes_(std::move(bytes)), size_(size), count_(count) {}
  [[nodiscard]] ByteSpan Bytes() const { return {bytes_.Get(), size_}; }
  // The number of listing lines: (D - 4) / 4.
  [[nodiscard]] std::uint32_t Count() const { return count_; }

 private:
  RecordBlock bytes_;
  std::uint32_t size_;
  std::uint32_t count_;
};

// What the loader reads from: the file's bytes in order, and the size the
// file system reports for it, or kUnknownSize for a pipe and the like.
class PaletteSource {
 public:
  [[nodiscard]] virtual std::uint64_t ReportedSize() const = 0;
  // Fills `buffer` from where the last read ended, and gives how much of it
  // was filled: less only at the end of the file, or on an error, whose
  // system code then goes to `error`.
  virtual std::size_t Read(std::span<std::uint8_t> buffer, int& error) = 0;

 protected:
  PaletteSource() = default;
  PaletteSource(const PaletteSource&) = default;
  PaletteSource& operator=(const PaletteSource&) = default;
  ~PaletteSource() = default;
};

// The whole load: the checked record, or nothing, with `status` saying
// which check refused the file or which read failed. It reads the two
// headers and the record, nothing past the RIFF payload, and refuses a file
// of known size that is shorter than its RIFF size says without reading
// on; of a file of unknown size it reads on to the end of the RIFF payload
// to tell. It holds no more than the record. With `facts` it says what it
// read, the warnings included, and of a file that is not RIFF it reads up
// to 64 bytes, to tell what else it may be.
std::optional<PaletteRecord> LoadPaletteRecord(PaletteSource& source, PaletteStatus& status,
                                               PaletteFacts* facts) noexcept;
// The same load where only the verdict and the facts are wanted: the record
// is given back as soon as it is checked.
bool PassesPaletteChecks(PaletteSource& source, PaletteStatus& status, PaletteFacts* facts) noexcept;

}  // namespace tintwell
