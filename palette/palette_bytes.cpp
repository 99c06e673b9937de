/*
 * Parses and checks a RIFF palette held as bytes, turns a checked record into listing text, and
 * builds the header that precedes a record. LoadPaletteRecord pulls bytes from a PaletteSource in
 * order, and each step relies on the one before: the RIFF size bounds the data size, and the data
 * size fixes how much is allocated and read. The resulting count then drives ListingPieces, which
 * calls WritePaletteListing with a range of entries at a time. That function checks nothing
 * itself, so the count must come from CheckPaletteRecord. Failures travel back as the PaletteError
 * inside a Checked.
 */
#include "palette_bytes.h"

#include <string>
#include <utility>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tintwell {
namespace {

// Each byte is widened before its shift, because a byte of 0x80 or more shifted left by 24 as a
// plain int would not fit. The span must hold at least 4 bytes; indexing does not check.
std::uint32_t ReadLe32(ByteSpan bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Bytes 00 03 read as 0x0300. No cast is needed before the shift, since a byte shifted by 8 fits
// in an int.
std::uint16_t ReadLe16(ByteSpan bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

void WriteLe32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Four-character codes are compared exactly, case included.
bool HasCode(ByteSpan bytes, const char (&code)[5]) { return std::memcmp(bytes.data(), code, 4) == 0; }

// Three characters per value, looked up rather than computed: the listing
// is most of a run's own work.
using Digits = std::array<char, 3>;

// "%03d" of every value below 1000: the channels, and the last three digits
// of a long index.
constexpr std::array<Digits, 1000> kPaddedDigits = [] {
  std::array<Digits, 1000> table{};
  for (unsigned v = 0; v < table.size(); ++v) {
    // For 57 this gives '0', '5', '7'. Below 1000 the hundreds digit needs no remainder.
    table[v] = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                static_cast<char>('0' + v % 10)};
  }
  return table;
}();

// "%3d" of every index below 1000: right-aligned in three columns.
constexpr std::array<Digits, 1000> kShortIndexDigits = [] {
  std::array<Digits, 1000> table{};
  for (unsigned v = 0; v < table.size(); ++v) {
    // Leading places become spaces and the last digit is always written, so 7 gives two spaces and
    // "7", and 0 still shows as "0".
    table[v] = {v >= 100 ? static_cast<char>('0' + v / 100) : ' ',
                v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ', static_cast<char>('0' + v % 10)};
  }
  return table;
}();

char* PutDigits(char* out, const Digits& digits) {
  std::memcpy(out, digits.data(), digits.size());
  return out + digits.size();
}

// "%3d" past 999, where the field is as wide as the number: the digits of
// one index, counted up to the next line's rather than divided out afresh,
// so a line costs about the same whatever its index.
class LongIndex {
 public:
  explicit LongIndex(std::uint32_t value) {
    char reversed[kMaxDigits];
    // Digits come out lowest first, so 1000 is gathered as "0001" and the next loop turns it
    // round. The test on length_ makes 0 yield one digit instead of none.
    for (; value != 0 || length_ == 0; value /= 10) reversed[length_++] = static_cast<char>('0' + value % 10);
    for (std::size_t i = 0; i < length_; ++i) digits_[i] = reversed[length_ - 1 - i];
  }

  // Writes the digits at `out`; up to kMaxDigits bytes past them may be
  // written too, which the rest of the line then overwrites.
  char* Put(char* out) const {
    // Copying a constant eight bytes spares a copy of variable length. The fixed text and channels
    // after the index take 18 bytes, so the excess stays inside the same line.
    std::memcpy(out, digits_.data(), kMaxDigits);
    return out + length_;
  }

  void Next() {
    // Carries from the last digit leftwards: 1099 turns both nines to 0, raises the next digit and
    // stops at 1100.
    for (std::size_t i = length_; i-- > 0;) {
      if (digits_[i] != '9') {
        ++digits_[i];
        return;
      }
      digits_[i] = '0';
    }
    // 9999 to 10000: one digit more.
    std::memmove(digits_.data() + 1, digits_.data(), length_);
    // Every digit is '0' by now, so after the shift 9999 has become five zeros and only the first
    // needs setting.
    digits_[0] = '1';
    ++length_;
  }

 private:
  // An index has at most five digits; eight are copied at once.
  static constexpr std::size_t kMaxDigits = 8;
  std::array<char, kMaxDigits> digits_{};
  std::size_t length_ = 0;
};

// A fixed piece of a line, without the literal's terminating NUL.
template <std::size_t Size>
char* PutText(char* out, const char (&text)[Size]) {
  std::memcpy(out, text, Size - 1);
  return out + (Size - 1);
}

// "]: (R,G,B)\r\n" of one entry.
char* PutColour(char* out, const std::uint8_t* entry) {
  // Only the first three bytes of the entry are printed; the fourth, peFlags, never reaches the
  // listing.
  out = PutDigits(PutText(out, "]: ("), kPaddedDigits[entry[0]]);
  *out++ = ',';
  out = PutDigits(out, kPaddedDigits[entry[1]]);
  *out++ = ',';
  out = PutDigits(out, kPaddedDigits[entry[2]]);
  return PutText(out, ")\r\n");
}

}  // namespace

std::array<std::uint8_t, kFileHeaderSize> PaletteFileHeader(std::uint32_t dataSize) {
  std::array<std::uint8_t, kFileHeaderSize> header{};
  std::memcpy(header.data(), "RIFF", 4);
  // The 12 covers the form type and the chunk header: 16 entries give a data size of 68 and a RIFF
  // size of 80.
  WriteLe32(header.data() + 4, dataSize + 12);
  std::memcpy(header.data() + 8, "PAL data", 8);
  WriteLe32(header.data() + 16, dataSize);
  return header;
}

Checked<std::uint32_t> ReadRiffSize(ByteSpan header) {
  // The length test must come first, as HasCode reads four bytes regardless. An empty file is
  // therefore kNotRiff, and kTruncated is left for 4 to 7 bytes that do begin with "RIFF".
  if (header.size() < 4 || !HasCode(header, "RIFF")) return PaletteError::kNotRiff;
  if (header.size() < kRiffHeaderSize) return PaletteError::kTruncated;
  const std::uint32_t riffSize = ReadLe32(header.subspan(4));
  // Anything smaller cannot hold the form type and the chunk header.
  if (riffSize < kChunkHeaderSize) return PaletteError::kBadRiffSize;
  return riffSize;
}

Checked<std::uint32_t> ReadDataSize(ByteSpan chunkHeader, std::uint32_t riffSize) {
  // Ruling out a small riffSize here keeps the subtraction further down from wrapping round.
  if (chunkHeader.size() < kChunkHeaderSize || riffSize < kChunkHeaderSize) return PaletteError::kTruncated;
  if (!HasCode(chunkHeader, "PAL ")) return PaletteError::kNotPalette;
  if (!HasCode(chunkHeader.subspan(4), "data")) return PaletteError::kNoDataChunk;
  const std::uint32_t dataSize = ReadLe32(chunkHeader.subspan(8));
  if (dataSize < 4) return PaletteError::kBadDataSize;
  // Checked before the comparison with riffSize, so an oversized value is kBadDataSize even when
  // the payload is also too short for it.
  if (dataSize > kLargestRecord) return PaletteError::kBadDataSize;
  // Subtracting from riffSize avoids an addition that could overflow. With a data size of 68, a
  // riffSize of 80 passes and 79 is refused.
  if (dataSize > riffSize - kChunkHeaderSize) return PaletteError::kTruncated;
  return dataSize;
}

Checked<ByteSpan> FindPaletteRecord(ByteSpan payload) {
  // Clamped because a plain cast would wrap a payload of 4 GiB or more to a small size. The clamp
  // loses nothing, since a record is far shorter.
  const auto riffSize = static_cast<std::uint32_t>(std::min<std::size_t>(payload.size(), UINT32_MAX));
  const Checked<std::uint32_t> dataSize = ReadDataSize(payload, riffSize);
  if (!dataSize) return dataSize.Error();
  // A view into the caller's payload, valid only as long as those bytes are.
  return payload.subspan(kChunkHeaderSize, *dataSize);
}

Checked<std::uint32_t> CheckPaletteRecord(ByteSpan record) {
  // Below 4 bytes the count (D - 4) >> 2 wraps past any 16-bit entry count.
  if (record.size() < 4) return PaletteError::kBadDataSize;
  // The shift drops up to 3 surplus bytes: 71 bytes give 67 >> 2, which is 16. A record of exactly
  // 4 bytes counts 0 entries and passes if its count field is 0.
  const auto count = static_cast<std::uint32_t>((record.size() - 4) >> 2);
  if (ReadLe16(record) != 0x0300) return PaletteError::kWrongVersion;
  if (ReadLe16(record.subspan(2)) != count) return PaletteError::kCountMismatch;
  return count;
}

char* WritePaletteListing(ByteSpan record, std::uint32_t first, std::uint32_t count, char* out) noexcept {
  const std::uint8_t* entry = record.data() + 4 + 4 * std::size_t{first};
  const std::uint32_t end = first + count;
  // Splits the range where the index outgrows three columns. From 900 with 256 entries, the first
  // loop writes 900 to 999 and the second 1000 to 1155; from 1000 on, the first loop does not run.
  const std::uint32_t shortEnd = std::min(end, static_cast<std::uint32_t>(kShortIndexDigits.size()));
  std::uint32_t i = first;
  for (; i < shortEnd; ++i, entry += 4) {
    *out = '[';
    out = PutColour(PutDigits(out + 1, kShortIndexDigits[i]), entry);
  }
  if (i < end) {
    LongIndex index(i);
    for (; i < end; ++i, entry += 4, index.Next()) {
      *out = '[';
      out = PutColour(index.Put(out + 1), entry);
    }
  }
  return out;
}

std::string_view ListingPieces::Next() noexcept {
  // 600 entries come out as 256, 256 and 88 lines, after which the minimum is 0 and the view is
  // empty.
  const std::uint32_t lines = std::min(count_ - next_, kListingPieceLines);
  if (lines == 0) return {};
  char* end = WritePaletteListing(record_, next_, lines, text_);
  next_ += lines;
  return {text_, static_cast<std::size_t>(end - text_)};
}

Checked<PaletteRecord> LoadPaletteRecord(PaletteSource& source) noexcept {
  std::array<std::uint8_t, kRiffHeaderSize> header{};
  // The span is cut to what was really read, so a short read shows up as a short header rather
  // than as zero bytes taken for content.
  const Checked<std::uint32_t> riffSize = ReadRiffSize(ByteSpan(header).first(source.Read(header)));
  if (!riffSize) return riffSize.Error();
  // Refuses a truncated file without reading it, and one whose size reads
  // smaller than what it holds (files under /proc read as 0).
  if (source.ReportedSize() < kRiffHeaderSize + std::uint64_t{*riffSize}) return PaletteError::kTruncated;

  std::array<std::uint8_t, kChunkHeaderSize> chunkHeader{};
  const Checked<std::uint32_t> dataSize =
      ReadDataSize(ByteSpan(chunkHeader).first(source.Read(chunkHeader)), *riffSize);
  if (!dataSize) return dataSize.Error();
  // ReadDataSize has already capped the size, so a damaged field can ask for at most 262147 bytes.
  HeapBlock<std::uint8_t> recordBuffer = AllocateBlock<std::uint8_t>(*dataSize);
  if (recordBuffer == nullptr) return PaletteError::kOutOfMemory;
  const std::span<std::uint8_t> record(recordBuffer.get(), *dataSize);
  // The reported size is only a claim; a read can still end early, and a partly filled record must
  // not be checked.
  if (source.Read(record) != record.size()) return PaletteError::kTruncated;

  const Checked<std::uint32_t> count = CheckPaletteRecord(record);
  if (!count) return count.Error();
  // The block changes owner here, so the loader's span over it is not used past this point.
  return PaletteRecord(std::move(recordBuffer), *dataSize, *count);
}

const char* PaletteErrorName(PaletteError error) noexcept {
  // There is no default case, so values outside the enumeration leave the switch and reach the
  // final return.
  switch (error) {
    case PaletteError::kNone:
      return "ok";
    case PaletteError::kUnreadable:
      return "unreadable";
    case PaletteError::kNotRiff:
      return "not-riff";
    case PaletteError::kBadRiffSize:
      return "bad-riff-size";
    case PaletteError::kTruncated:
      return "truncated";
    case PaletteError::kNotPalette:
      return "not-palette";
    case PaletteError::kNoDataChunk:
      return "no-data-chunk";
    case PaletteError::kBadDataSize:
      return "bad-data-size";
    case PaletteError::kWrongVersion:
      return "wrong-version";
    case PaletteError::kCountMismatch:
      return "count-mismatch";
    case PaletteError::kOutOfMemory:
      return "out-of-memory";
    case PaletteError::kWriteFailed:
      return "write-failed";
  }
  return "unknown";
}

const char* PaletteErrorText(PaletteError error) noexcept {
  switch (error) {
    case PaletteError::kNone:
      return "the palette file is sound";
    case PaletteError::kUnreadable:
      return "the file cannot be opened, or is not a regular file";
    case PaletteError::kNotRiff:
      return "the file does not begin with \"RIFF\"";
    case PaletteError::kBadRiffSize:
      return "the RIFF size is too small to hold the form type and the data chunk header";
    case PaletteError::kTruncated:
      return "the file ends before its RIFF size or its data chunk says";
    case PaletteError::kNotPalette:
      return "the RIFF form type is not \"PAL \"";
    case PaletteError::kNoDataChunk:
      return "the form type is not followed by the \"data\" chunk";
    case PaletteError::kBadDataSize:
      return "the data chunk is shorter than 4 bytes or longer than any palette record";
    case PaletteError::kWrongVersion:
      return "the palette version is not 0x0300";
    case PaletteError::kCountMismatch:
      return "the entry count does not match the size of the data chunk";
    case PaletteError::kOutOfMemory:
      return "there is not enough memory";
    case PaletteError::kWriteFailed:
      return "the file could not be written";
  }
  return "unknown error";
}

namespace {

class MemorySource final : public PaletteSource {
 public:
  // The size is stored apart because rest_ shrinks with each read, while the loader compares the
  // RIFF size with the whole file after its first read.
  explicit MemorySource(ByteSpan file) : rest_(file), size_(file.size()) {}
  [[nodiscard]] std::uint64_t ReportedSize() const override { return size_; }
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t size = std::min(buffer.size(), rest_.size());
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (size == 0) return 0;
    std::memcpy(buffer.data(), rest_.data(), size);
    rest_ = rest_.subspan(size);
    return size;
  }

 private:
  ByteSpan rest_;
  std::uint64_t size_;
};

}  // namespace

std::string ListingText(const PaletteRecord& record) {
  std::string listing;
  ListingPieces pieces(record.Bytes(), record.Count());
  // Each piece is appended before the next call overwrites the shared buffer. A record without
  // entries gives an empty string.
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) listing += piece;
  return listing;
}

// The listing is built from the loader's own copy of the record, so the result does not refer to
// the caller's bytes.
Checked<std::string> ListPaletteFile(ByteSpan file) {
  MemorySource source(file);
  const Checked<PaletteRecord> record = LoadPaletteRecord(source);
  if (!record) return record.Error();
  return ListingText(*record);
}

}  // namespace tintwell
