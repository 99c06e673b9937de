#include "palette_format.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tintwell {
namespace {

std::uint32_t ReadLe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t ReadLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

void WriteLe32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Four-character codes are compared exactly, case included.
bool HasCode(const std::uint8_t* bytes, const char (&code)[5]) { return std::memcmp(bytes, code, 4) == 0; }

// The entries a palette is usually made of; more are allowed but often misread.
constexpr std::uint32_t kUsualEntries = 256;

// Entries are read two to a 64-bit word, where each one's flags are its
// last byte: a check of 65535 entries costs a few instructions per pair.
constexpr std::uint64_t kFlagBytes = 0xFF000000FF000000u;
constexpr std::uint64_t kLaneOnes = 0x0000000100000001u;

std::uint64_t ReadWord(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The entries of `entries` (4 bytes each) as whole words, the last one
// alone padded with zeros when their number is odd.
template <typename Each>
void ForEachEntryPair(ByteSpan entries, Each each) {
  const std::size_t pairs = entries.size() / 8;
  for (std::size_t i = 0; i < pairs; ++i) each(ReadWord(entries.data() + 8 * i));
  if ((entries.size() & 4) != 0) {
    std::uint32_t last = 0;
    std::memcpy(&last, entries.data() + 8 * pairs, sizeof last);
    each(std::uint64_t{last});
  }
}

bool AnyEntryFlags(ByteSpan entries) {
  std::uint64_t all = 0;
  ForEachEntryPair(entries, [&](std::uint64_t word) { all |= word; });
  return (all & kFlagBytes) != 0;
}

// 1 in each 32-bit lane whose low byte `byte` is not 0 (bytes up to 0xFF,
// whose carry stays inside the lane).
std::uint64_t NonZeroLanes(std::uint64_t bytes) {
  return (((bytes + 0x0000007F0000007Fu) | bytes) >> 7) & kLaneOnes;
}

std::uint32_t SumLanes(std::uint64_t lanes) {
  return static_cast<std::uint32_t>((lanes & 0xFFFFFFFFu) + (lanes >> 32));
}

// The load's bookkeeping: what it has read so far, what it tells the caller.
class Load {
 public:
  Load(PaletteSource& source, PaletteStatus& status, PaletteFacts* facts)
      : source_(source), status_(status), facts_(facts), size_(source.ReportedSize()) {}

  std::optional<PaletteRecord> Run() {
    std::optional<PaletteRecord> record = Steps();
    if (facts_ != nullptr) {
      facts_->fileSize = size_;
      if (size_ != kUnknownSize) Reached(PaletteFact::kFileSize);
    }
    return record;
  }

 private:
  std::optional<PaletteRecord> Steps();

  // Fills `buffer` from the source; false, with kUnreadable, on a read error.
  // A short read is the end of the file, which fixes its size.
  bool Read(std::span<std::uint8_t> buffer, std::size_t& got) {
    int error = 0;
    got = source_.Read(buffer, error);
    read_ += got;
    if (error != 0) {
      status_ = {PaletteError::kUnreadable, error};
      return false;
    }
    if (got < buffer.size()) size_ = read_;
    return true;
  }

  void Reached(PaletteFact fact) { facts_->reached |= PaletteFactBit(fact); }

  // What the record's header says, and what follows its chunk where that is known.
  void NoteRecord(ByteSpan record, std::uint32_t riffSize) {
    facts_->version = ReadLe16(record.data());
    facts_->countField = ReadLe16(record.data() + 2);
    facts_->entries = static_cast<std::uint32_t>((record.size() - 4) >> 2);
    Reached(PaletteFact::kVersion);
    Reached(PaletteFact::kCountField);
    Reached(PaletteFact::kEntries);
    // RIFF pads a chunk of odd size with one byte, which is no data of its own.
    const std::uint64_t chunkEnd = kFileHeaderSize + record.size() + (record.size() & 1);
    const std::uint64_t payloadEnd = kRiffHeaderSize + std::uint64_t{riffSize};
    const std::uint64_t inside = payloadEnd > chunkEnd ? payloadEnd - chunkEnd : 0;
    if (size_ != kUnknownSize) {
      facts_->trailingBytes = inside + (size_ - payloadEnd);
    } else if (moreFollows_) {
      return;
    } else {
      facts_->trailingBytes = inside;
    }
    Reached(PaletteFact::kTrailingBytes);
  }

  std::nullopt_t Refuse(PaletteError error) {
    status_ = {error, 0};
    return std::nullopt;
  }

  // Reads the rest of the RIFF payload of a file of no known size, keeping
  // none of it; with facts, one byte more tells whether anything follows.
  bool SkipRestOfPayload(std::uint64_t payloadEnd) {
    std::array<std::uint8_t, 4096> scratch;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    const std::uint64_t end = payloadEnd + (facts_ != nullptr ? 1 : 0);
    std::size_t got = scratch.size();
    while (read_ < end && got != 0) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), end - read_));
      if (!Read(std::span(scratch).first(want), got)) return false;
      if (got < want) break;
    }
    moreFollows_ = read_ > payloadEnd;
    return true;
  }

  // The file's first bytes for the facts; a file that is no RIFF file has
  // no payload to keep within, and a few more bytes tell what it is instead.
  void NoteHead(const std::array<std::uint8_t, kFileHeaderSize>& first, std::size_t got) {
    std::memcpy(facts_->head, first.data(), got);
    facts_->headSize = static_cast<std::uint32_t>(got);
    const bool riff = got >= 4 && HasCode(first.data(), "RIFF");
    if (riff && got >= kRiffHeaderSize) {
      facts_->riffSize = ReadLe32(first.data() + 4);
      Reached(PaletteFact::kRiffSize);
    }
    // Bytes 16 to 19 are a data size only after "PAL data".
    if (riff && got >= kFileHeaderSize && std::memcmp(first.data() + 8, "PAL data", 8) == 0) {
      facts_->dataSize = ReadLe32(first.data() + 16);
      Reached(PaletteFact::kDataSize);
    }
    if (riff || got < kFileHeaderSize) return;
    std::size_t more = 0;
    if (Read(std::span(facts_->head).subspan(got), more))
      facts_->headSize += static_cast<std::uint32_t>(more);
  }

  PaletteSource& source_;
  PaletteStatus& status_;
  PaletteFacts* facts_;
  std::uint64_t size_;
  std::uint64_t read_ = 0;
  bool moreFollows_ = false;
};

std::optional<PaletteRecord> Load::Steps() {
  // The two headers in one read, then the record in another: nothing past
  // the RIFF payload is ever read, so a bad sector or a slow device behind
  // it never decides a load.
  std::array<std::uint8_t, kFileHeaderSize> first{};
  std::size_t got = 0;
  if (!Read(first, got)) return std::nullopt;
  if (facts_ != nullptr) NoteHead(first, got);
  const ByteSpan head(first.data(), got);

  const Checked<std::uint32_t> riffSize = ReadRiffSize(head);
  if (!riffSize) return Refuse(riffSize.Error());
  const std::uint64_t payloadEnd = kRiffHeaderSize + std::uint64_t{*riffSize};
  // Refuses a file shorter than its RIFF size says without reading on, and
  // one whose size reads smaller than what it holds (files under /proc read as 0).
  if (size_ != kUnknownSize && size_ < payloadEnd) return Refuse(PaletteError::kTruncated);

  Checked<std::uint32_t> dataSize = ReadDataSize(head.subspan(std::min(got, kRiffHeaderSize)), *riffSize);
  // A RIFF size too small for the chunk is to blame where the chunk is whole.
  const bool riffTooSmall = dataSize.Error() == PaletteError::kBadRiffSize;
  if (riffTooSmall) dataSize = ReadLe32(first.data() + 16);
  if (!dataSize) return Refuse(dataSize.Error());
  // The record lies past the payload then; it is not read, and the file's
  // size alone tells whether it is whole. Of a stream, only the RIFF size
  // is known to be wrong.
  const std::uint64_t recordEnd = kFileHeaderSize + std::uint64_t{*dataSize};
  if (size_ != kUnknownSize && size_ < recordEnd) return Refuse(PaletteError::kTruncated);
  if (riffTooSmall) return Refuse(PaletteError::kBadRiffSize);

  RecordBlock recordBuffer = RecordBlock::Take(*dataSize);
  if (recordBuffer.Empty()) return Refuse(PaletteError::kOutOfMemory);
  const std::span<std::uint8_t> record(recordBuffer.Get(), *dataSize);
  std::size_t rest = 0;
  if (!Read(record, rest)) return std::nullopt;
  if (rest < record.size()) return Refuse(PaletteError::kTruncated);
  // Of no known size yet, only reading on tells whether the payload is all there.
  if (size_ == kUnknownSize) {
    if (!SkipRestOfPayload(payloadEnd)) return std::nullopt;
    if (read_ < payloadEnd) return Refuse(PaletteError::kTruncated);
  }
  if (facts_ != nullptr) NoteRecord(record, *riffSize);

  const Checked<std::uint32_t> count = CheckPaletteRecord(record);
  if (!count) return Refuse(count.Error());
  if (facts_ != nullptr) {
    facts_->warnings = PaletteWarnings(record, *riffSize, size_, moreFollows_);
    if ((facts_->warnings & PaletteWarningBit(PaletteWarning::kFlagsSet)) != 0) {
      const EntryFlags flags = CountEntryFlags(record);
      facts_->flaggedEntries = flags.flagged;
      facts_->reservedEntries = flags.reserved;
      facts_->explicitEntries = flags.explicitFlag;
      facts_->noCollapseEntries = flags.noCollapse;
      facts_->undefinedFlagEntries = flags.undefined;
    }
  }
  status_ = {};
  return PaletteRecord(std::move(recordBuffer), *dataSize, *count);
}

// The one static block, and whether a record holds it. Taken and given
// back atomically, so that loads in several threads at once each get a
// block of their own.
std::uint8_t theSmallRecordBlock[kSmallRecord];
std::atomic<bool> theSmallRecordBlockTaken{false};

}  // namespace

RecordBlock RecordBlock::Take(std::size_t size) noexcept {
  if (size <= kSmallRecord && !theSmallRecordBlockTaken.exchange(true, std::memory_order_acquire))
    return {theSmallRecordBlock, true};
  return {static_cast<std::uint8_t*>(AllocateBytes(size)), false};
}

RecordBlock& RecordBlock::operator=(RecordBlock&& other) noexcept {
  if (this != &other) {
    GiveBack();
    bytes_ = std::exchange(other.bytes_, nullptr);
    shared_ = other.shared_;
  }
  return *this;
}

RecordBlock::~RecordBlock() { GiveBack(); }

void RecordBlock::GiveBack() noexcept {
  if (bytes_ == nullptr) return;
  if (shared_) {
    theSmallRecordBlockTaken.store(false, std::memory_order_release);
  } else {
    FreeBytes(bytes_);
  }
  bytes_ = nullptr;
}

std::array<std::uint8_t, kFileHeaderSize> PaletteFileHeader(std::uint32_t dataSize) {
  std::array<std::uint8_t, kFileHeaderSize> header{};
  std::memcpy(header.data(), "RIFF", 4);
  WriteLe32(header.data() + 4, dataSize + 12);
  std::memcpy(header.data() + 8, "PAL data", 8);
  WriteLe32(header.data() + 16, dataSize);
  return header;
}

Checked<std::uint32_t> ReadRiffSize(ByteSpan header) {
  if (header.size() < 4 || !HasCode(header.data(), "RIFF")) return PaletteError::kNotRiff;
  if (header.size() < kRiffHeaderSize) return PaletteError::kTruncated;
  const std::uint32_t riffSize = ReadLe32(header.data() + 4);
  // Anything smaller cannot hold the form type and the chunk header.
  if (riffSize < kChunkHeaderSize) return PaletteError::kBadRiffSize;
  return riffSize;
}

Checked<std::uint32_t> ReadDataSize(ByteSpan chunkHeader, std::uint32_t riffSize) {
  if (chunkHeader.size() < kChunkHeaderSize || riffSize < kChunkHeaderSize) return PaletteError::kTruncated;
  if (!HasCode(chunkHeader.data(), "PAL ")) return PaletteError::kNotPalette;
  if (!HasCode(chunkHeader.data() + 4, "data")) return PaletteError::kNoDataChunk;
  const std::uint32_t dataSize = ReadLe32(chunkHeader.data() + 8);
  if (dataSize < 4) return PaletteError::kBadDataSize;
  if (dataSize > kLargestRecord) return PaletteError::kBadDataSize;
  if (dataSize > riffSize - kChunkHeaderSize) return PaletteError::kBadRiffSize;
  return dataSize;
}

Checked<std::uint32_t> CheckPaletteRecord(ByteSpan record) {
  // Below 4 bytes the count (D - 4) >> 2 wraps past any 16-bit entry count.
  if (record.size() < 4) return PaletteError::kBadDataSize;
  const auto count = static_cast<std::uint32_t>((record.size() - 4) >> 2);
  if (ReadLe16(record.data()) != 0x0300) return PaletteError::kWrongVersion;
  if (ReadLe16(record.data() + 2) != count) return PaletteError::kCountMismatch;
  return count;
}

std::uint32_t PaletteWarnings(ByteSpan record, std::uint32_t riffSize, std::uint64_t fileSize,
                              bool moreFollows) {
  const auto dataSize = static_cast<std::uint32_t>(record.size());
  const std::uint32_t entries = (dataSize - 4) >> 2;
  // RIFF pads a chunk of odd size with one byte, which is no data of its own.
  const std::uint64_t chunkEnd = kChunkHeaderSize + std::uint64_t{dataSize} + (dataSize & 1);
  const bool trailing =
      riffSize > chunkEnd ||
      (fileSize == kUnknownSize ? moreFollows : fileSize > kRiffHeaderSize + std::uint64_t{riffSize});
  const bool flags = AnyEntryFlags(record.subspan(4, 4 * std::size_t{entries}));
  std::uint32_t warnings = 0;
  if (dataSize != 4 + 4 * entries) warnings |= PaletteWarningBit(PaletteWarning::kSurplusBytes);
  if (trailing) warnings |= PaletteWarningBit(PaletteWarning::kTrailingData);
  if (entries > kUsualEntries) warnings |= PaletteWarningBit(PaletteWarning::kManyEntries);
  if (entries <= 1) warnings |= PaletteWarningBit(PaletteWarning::kFewEntries);
  if (flags) warnings |= PaletteWarningBit(PaletteWarning::kFlagsSet);
  return warnings;
}

EntryFlags CountEntryFlags(ByteSpan record) {
  const auto entries = static_cast<std::size_t>((record.size() - 4) >> 2);
  // Counts by lane: at most 32768 pairs, so no lane overflows into the next.
  std::uint64_t flagged = 0;
  std::uint64_t reserved = 0;
  std::uint64_t explicitBit = 0;
  std::uint64_t noCollapse = 0;
  std::uint64_t undefined = 0;
  ForEachEntryPair(record.subspan(4, 4 * entries), [&](std::uint64_t word) {
    static_assert(kPcReserved == 1 && kPcExplicit == 2 && kPcNoCollapse == 4, "the lanes' bits 0, 1 and 2");
    const std::uint64_t flags = (word & kFlagBytes) >> 24;
    flagged += NonZeroLanes(flags);
    reserved += flags & kLaneOnes;
    explicitBit += (flags >> 1) & kLaneOnes;
    noCollapse += (flags >> 2) & kLaneOnes;
    undefined += NonZeroLanes(flags & 0x000000F8000000F8u);
  });
  return {SumLanes(flagged), SumLanes(reserved), SumLanes(explicitBit), SumLanes(noCollapse),
          SumLanes(undefined)};
}

std::optional<PaletteRecord> LoadPaletteRecord(PaletteSource& source, PaletteStatus& status,
                                               PaletteFacts* facts) noexcept {
  if (facts != nullptr) *facts = {};
  Load load(source, status, facts);
  return load.Run();
}

}  // namespace tintwell
