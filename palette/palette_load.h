// The load of palette_format.h, over a source of any type, and the checks
// it runs, as inline functions: a small file's load is little else than
// its two reads and these, and calls between them would cost it as much as
// the checks themselves. palette_format.cpp instantiates it for any
// PaletteSource, whose reads are virtual calls; the file functions for
// their own InputFile, which is final, so a file's reads are direct calls,
// inline where the file's own calls can be seen (CheckInputFile of
// file_io.h). Private to the library.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include <tintwell/palette.h>
#include <tintwell/palette_readers.h>

#include "palette_format.h"
#include "riff_bytes.h"

namespace tintwell::load {

// The entries a palette is usually made of; more are allowed but often misread.
inline constexpr std::uint32_t kUsualEntries = 256;

// Entries are read two to a 64-bit word, where each one's flags are its
// last byte: a check of 65535 entries costs a few instructions per pair.
inline constexpr std::uint64_t kFlagBytes = 0xFF000000FF000000u;
inline constexpr std::uint64_t kLaneOnes = 0x0000000100000001u;

inline std::uint64_t ReadWord(const std::uint8_t* bytes) {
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

// Whether any of `entries` has flags: four words a turn, as the loop's own
// steps cost as much as the test of a word.
inline bool AnyEntryFlags(ByteSpan entries) {
  const std::uint8_t* at = entries.data();
  const std::uint8_t* const end = at + entries.size();
  std::uint64_t all = 0;
  for (; end - at >= 32; at += 32)
    all |= (ReadWord(at) | ReadWord(at + 8)) | (ReadWord(at + 16) | ReadWord(at + 24));
  for (; end - at >= 8; at += 8) all |= ReadWord(at);
  if (at != end) {
    std::uint32_t last = 0;
    std::memcpy(&last, at, sizeof last);
    all |= last;
  }
  return (all & kFlagBytes) != 0;
}

// What ReadRiffSize, ReadDataSize, CheckPaletteRecord and PaletteWarnings
// of palette_format.h say; they are these.
inline Checked<std::uint32_t> RiffSizeOf(ByteSpan header) {
  if (header.size() < 4 || !HasCode(header.data(), "RIFF")) return PaletteError::kNotRiff;
  if (header.size() < kRiffHeaderSize) return PaletteError::kTruncated;
  const std::uint32_t riffSize = ReadLe32(header.data() + 4);
  // Anything smaller cannot hold the form type and the chunk header.
  if (riffSize < kChunkHeaderSize) return PaletteError::kBadRiffSize;
  return riffSize;
}

inline Checked<std::uint32_t> DataSizeOf(ByteSpan chunkHeader, std::uint32_t riffSize) {
  if (chunkHeader.size() < kChunkHeaderSize || riffSize < kChunkHeaderSize) return PaletteError::kTruncated;
  if (!HasCode(chunkHeader.data(), "PAL ")) return PaletteError::kNotPalette;
  if (!HasCode(chunkHeader.data() + 4, "data")) return PaletteError::kNoDataChunk;
  const std::uint32_t dataSize = ReadLe32(chunkHeader.data() + 8);
  if (dataSize < 4) return PaletteError::kBadDataSize;
  if (dataSize > kLargestRecord) return PaletteError::kBadDataSize;
  if (dataSize > riffSize - kChunkHeaderSize) return PaletteError::kBadRiffSize;
  return dataSize;
}

inline Checked<std::uint32_t> RecordCountOf(ByteSpan record) {
  // Below 4 bytes the count (D - 4) >> 2 wraps past any 16-bit entry count.
  if (record.size() < 4) return PaletteError::kBadDataSize;
  const auto count = static_cast<std::uint32_t>((record.size() - 4) >> 2);
  if (ReadLe16(record.data()) != 0x0300) return PaletteError::kWrongVersion;
  if (ReadLe16(record.data() + 2) != count) return PaletteError::kCountMismatch;
  return count;
}

inline std::uint32_t WarningsOf(ByteSpan record, std::uint32_t riffSize, std::uint64_t fileSize,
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

// No facts yet. Copied from a constant, which compiles to a few 16-byte
// stores, where an assignment of {} clears the struct with a string
// instruction that costs a step per word, and memset would be one more
// import for every start.
inline constexpr PaletteFacts kNoFacts{};
inline void ClearFacts(PaletteFacts& facts) { std::memcpy(&facts, &kNoFacts, sizeof facts); }

// What a load does besides its checks. Nothing, for every load but one:
// its steps then compile to what they were before there were models.
struct NoViews {
  static constexpr bool kOn = false;
  void Keep(ByteSpan /*record*/) {}
  void See(PaletteFacts& /*facts*/, bool /*passed*/) {}
};

// Or the reader models, run at the end of the load on the record it read
// (a refused one too), kept until then: one view a model into `views`, as
// many as it has room for, and kMisread on a file that passes and that
// enough of them misread.
class ModelViews {
 public:
  static constexpr bool kOn = true;
  // Made only beside the models (reader_check.cpp), which gives it the
  // function that runs them: a load compiled elsewhere, inline with a
  // file's own calls, reaches them through it and links none of them.
  explicit ModelViews(ReaderViews& readers) noexcept;
  using SeeFunction = void (*)(ModelViews& views, PaletteFacts& facts, bool passed);
  ModelViews(ReaderViews& readers, SeeFunction see) noexcept : see_(see), readers_(&readers) {}
  // The function the first constructor gives, defined beside the models.
  static SeeFunction Seer() noexcept { return &SeeNow; }
  // The record, which the load keeps until See.
  void Keep(ByteSpan record) { record_ = record; }
  void See(PaletteFacts& facts, bool passed) { see_(*this, facts, passed); }

 private:
  static void SeeNow(ModelViews& views, PaletteFacts& facts, bool passed);
  // The models on what the load read, kept with it.
  [[gnu::noinline]] void Run(const PaletteFacts& facts);
  // Whether `readers` holds the views of what the models would read now.
  [[nodiscard, gnu::always_inline]] bool Kept(const PaletteFacts& facts) const;

  SeeFunction see_;
  ReaderViews* readers_;
  ByteSpan record_;
};

// Where the load keeps the record for the models until it ends: nowhere
// without them.
struct NoBlock {};

// A record that passed: its block, its size D and its count.
struct LoadedRecord {
  RecordBlock block;
  std::uint32_t dataSize = 0;
  std::uint32_t count = 0;
};

// Reads the rest of the RIFF payload of a file of no known size, keeping
// none of it; `oneMore` reads one byte past it, which tells whether
// anything follows. Apart from the load and given its state by value, which
// then stays in registers: only a stream comes this way.
struct Skipped {
  std::uint64_t read;  // all the bytes read, these included
  int error;
};
template <typename Source>
[[gnu::noinline]] Skipped SkipRestOfPayload(Source& source, std::uint64_t read, std::uint64_t payloadEnd,
                                            bool oneMore) {
  std::array<std::uint8_t, 4096> scratch;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  const std::uint64_t end = payloadEnd + (oneMore ? 1 : 0);
  int error = 0;
  while (read < end) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), end - read));
    const std::size_t got = source.Read(std::span(scratch).first(want), error);
    read += got;
    if (error != 0 || got < want) break;
  }
  return {read, error};
}

// The load's state: what it has read so far, and what it tells the caller.
// Its steps are inline, so that where the whole load is one function (as
// beside InputFile's own calls) the state stays in registers.
template <typename Source, typename Views = NoViews>
class Load {
 public:
  Load(Source& source, PaletteStatus& status, PaletteFacts* facts, Views views)
      : source_(source),
        status_(status),
        facts_(facts),
        size_(source.ReportedSize()),
        views_(std::move(views)) {
    if (facts_ != nullptr) ClearFacts(*facts_);
  }

  // The verdict, with what the load found in the facts however it ended.
  bool Run(LoadedRecord* loaded) {
    const bool passed = Steps(loaded);
    if (facts_ != nullptr) {
      facts_->fileSize = size_;
      if (size_ != kUnknownSize) Reached(PaletteFact::kFileSize);
      facts_->reached = reached_;
      if constexpr (Views::kOn) views_.See(*facts_, passed);
    }
    return passed;
  }

 private:
  bool Steps(LoadedRecord* loaded);

  // Fills `buffer` from the source; false, with kUnreadable, on a read error.
  // A short read is the end of the file, which fixes its size.
  bool Fill(std::span<std::uint8_t> buffer, std::size_t& got) {
    int error = 0;
    got = source_.Read(buffer, error);
    read_ += got;
    if (error != 0) return Unreadable(error);
    if (got < buffer.size()) size_ = read_;
    return true;
  }

  bool Unreadable(int error) {
    status_ = {PaletteError::kUnreadable, error};
    return false;
  }

  bool Refuse(PaletteError error) {
    status_ = {error, 0};
    return false;
  }

  // Written to the facts once, at the end.
  void Reached(PaletteFact fact) { reached_ |= PaletteFactBit(fact); }

  // The file's first bytes, read straight into the facts' head; a file that
  // is no RIFF file has no payload to keep within, and a few more bytes
  // tell what it is instead.
  void NoteHead(std::size_t got) {
    const std::uint8_t* first = facts_->head;
    facts_->headSize = static_cast<std::uint32_t>(got);
    const bool riff = got >= 4 && HasCode(first, "RIFF");
    if (riff && got >= kRiffHeaderSize) {
      facts_->riffSize = ReadLe32(first + 4);
      Reached(PaletteFact::kRiffSize);
    }
    // Bytes 16 to 19 are a data size only after "PAL data".
    if (riff && got >= kFileHeaderSize && std::memcmp(first + 8, "PAL data", 8) == 0) {
      facts_->dataSize = ReadLe32(first + 16);
      Reached(PaletteFact::kDataSize);
    }
    std::size_t more = 0;
    if (!riff && got == kFileHeaderSize && Fill(std::span(facts_->head).subspan(got), more))
      facts_->headSize += static_cast<std::uint32_t>(more);
  }

  // Of a file of no known size, whether the RIFF payload is all there: read
  // on to its end, and with facts one byte more, to tell whether anything
  // follows.
  bool ReadToPayloadEnd(std::uint64_t payloadEnd) {
    const bool oneMore = facts_ != nullptr;
    const Skipped skipped = SkipRestOfPayload(source_, read_, payloadEnd, oneMore);
    read_ = skipped.read;
    if (skipped.error != 0) return Unreadable(skipped.error);
    if (read_ < payloadEnd + (oneMore ? 1 : 0)) size_ = read_;
    moreFollows_ = read_ > payloadEnd;
    return read_ >= payloadEnd || Refuse(PaletteError::kTruncated);
  }

  // What the record's header says, and what follows its chunk where that is known.
  void NoteRecord(ByteSpan record, std::uint64_t payloadEnd) {
    facts_->version = ReadLe16(record.data());
    facts_->countField = ReadLe16(record.data() + 2);
    facts_->entries = static_cast<std::uint32_t>((record.size() - 4) >> 2);
    Reached(PaletteFact::kVersion);
    Reached(PaletteFact::kCountField);
    Reached(PaletteFact::kEntries);
    // RIFF pads a chunk of odd size with one byte, which is no data of its own.
    const std::uint64_t chunkEnd = kFileHeaderSize + record.size() + (record.size() & 1);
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

  // The warnings of a record that passed, and its flags counted when any are set.
  void NoteWarnings(ByteSpan record, std::uint32_t riffSize) {
    facts_->warnings = WarningsOf(record, riffSize, size_, moreFollows_);
    if ((facts_->warnings & PaletteWarningBit(PaletteWarning::kFlagsSet)) == 0) return;
    const EntryFlags flags = CountEntryFlags(record);
    facts_->flaggedEntries = flags.flagged;
    facts_->reservedEntries = flags.reserved;
    facts_->explicitEntries = flags.explicitFlag;
    facts_->noCollapseEntries = flags.noCollapse;
    facts_->undefinedFlagEntries = flags.undefined;
  }

  Source& source_;
  PaletteStatus& status_;
  PaletteFacts* facts_;
  std::uint64_t size_;  // the size the system reported, until a short read fixes it
  std::uint64_t read_ = 0;
  std::uint32_t reached_ = 0;  // PaletteFactBit()s
  bool moreFollows_ = false;
  [[no_unique_address]] Views views_;
  [[no_unique_address]] std::conditional_t<Views::kOn, RecordBlock, NoBlock> kept_;
};

template <typename Source, typename Views>
bool Load<Source, Views>::Steps(LoadedRecord* loaded) {
  // With facts the headers are read straight into the facts' head.
  std::array<std::uint8_t, kFileHeaderSize> header;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::uint8_t* const first = facts_ != nullptr ? facts_->head : header.data();
  std::size_t got = 0;
  if (!Fill({first, kFileHeaderSize}, got)) {
    // The head holds only bytes of a read that succeeded.
    if (facts_ != nullptr) std::memcpy(facts_->head, kNoFacts.head, sizeof facts_->head);
    return false;
  }
  if (facts_ != nullptr) NoteHead(got);
  const ByteSpan head(first, got);

  const Checked<std::uint32_t> riffSize = RiffSizeOf(head);
  if (!riffSize) return Refuse(riffSize.Error());
  const std::uint64_t payloadEnd = kRiffHeaderSize + std::uint64_t{*riffSize};
  // Refuses a file shorter than its RIFF size says without reading on, and
  // one whose size reads smaller than what it holds (files under /proc read as 0).
  if (size_ != kUnknownSize && size_ < payloadEnd) return Refuse(PaletteError::kTruncated);

  Checked<std::uint32_t> dataSize = DataSizeOf(head.subspan(std::min(got, kRiffHeaderSize)), *riffSize);
  // A RIFF size too small for the chunk is to blame where the chunk is whole.
  const bool riffTooSmall = dataSize.Error() == PaletteError::kBadRiffSize;
  if (riffTooSmall) dataSize = ReadLe32(first + 16);
  if (!dataSize) return Refuse(dataSize.Error());
  // The record lies past the payload then; it is not read, and the file's
  // size alone tells whether it is whole. Of a stream, only the RIFF size
  // is known to be wrong.
  const std::uint64_t recordEnd = kFileHeaderSize + std::uint64_t{*dataSize};
  if (size_ != kUnknownSize && size_ < recordEnd) return Refuse(PaletteError::kTruncated);
  if (riffTooSmall) return Refuse(PaletteError::kBadRiffSize);

  RecordBlock block = RecordBlock::Take(*dataSize);
  if (block.Empty()) return Refuse(PaletteError::kOutOfMemory);
  const std::span<std::uint8_t> record(block.Get(), *dataSize);
  std::size_t rest = 0;
  if (!Fill(record, rest)) return false;
  if (rest < record.size()) return Refuse(PaletteError::kTruncated);
  // The models read the record whatever the checks make of it; a load with
  // them gives no record back.
  if constexpr (Views::kOn) {
    kept_ = std::move(block);
    views_.Keep(record);
  }
  // Of no known size yet, only reading on tells whether the payload is all there.
  if (size_ == kUnknownSize && !ReadToPayloadEnd(payloadEnd)) return false;
  if (facts_ != nullptr) NoteRecord(record, payloadEnd);

  const Checked<std::uint32_t> count = RecordCountOf(record);
  if (!count) return Refuse(count.Error());
  if (facts_ != nullptr) NoteWarnings(record, *riffSize);
  status_ = {};
  if constexpr (!Views::kOn) {
    // NOLINTNEXTLINE(bugprone-use-after-move): moved above only in a load with views, never in this one
    if (loaded != nullptr) *loaded = {std::move(block), *dataSize, *count};
  }
  return true;
}

// The whole load of LoadPaletteRecord: the two headers in one read, then
// the record in another, and nothing past the RIFF payload, so that a bad
// sector or a slow device behind it never decides a load. It refuses a
// file of known size that is shorter than its RIFF size says without
// reading on; of a file of unknown size it reads on to the end of the RIFF
// payload to tell. With `facts` it says what it read, and of a file that is
// not RIFF it reads up to 64 bytes, to tell what else it may be. The record
// of a file that passed goes to `loaded`; without it, it is given back.
// With ModelViews for `views` it runs the reader models too, which need
// `facts`.
template <typename Source, typename Views = NoViews>
bool LoadFrom(Source& source, PaletteStatus& status, PaletteFacts* facts, LoadedRecord* loaded,
              Views views = Views()) {
  return Load<Source, Views>(source, status, facts, std::move(views)).Run(loaded);
}

}  // namespace tintwell::load
