// The load of palette_format.h, over a source of any type, and the checks
// it runs, as inline functions: a small file's load is little else than
// its two reads and these, and calls between them would cost it as much as
// the checks themselves. palette_format.cpp instantiates it for any
// PaletteSource, whose reads are virtual calls; the file functions for
// their own InputFile, which is final, so a file's reads are direct calls
// and its size a field. Private to the library.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <tintwell/palette.h>

#include "palette_format.h"

namespace tintwell::load {

inline std::uint32_t ReadLe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline std::uint16_t ReadLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// Four-character codes are compared exactly, case included.
inline bool HasCode(const std::uint8_t* bytes, const char (&code)[5]) {
  return std::memcmp(bytes, code, 4) == 0;
}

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

// A record that passed: its block, its size D and its count.
struct LoadedRecord {
  RecordBlock block;
  std::uint32_t dataSize = 0;
  std::uint32_t count = 0;
};

// Fills `buffer` from `source`, as the load reads: how much was filled, or
// the system's code for a failure in `error`.
template <typename Source>
std::size_t ReadFrom(Source& source, std::span<std::uint8_t> buffer, int& error) {
  return source.Read(buffer, error);
}

// Reads the rest of the RIFF payload of a file of no known size, keeping
// none of it; `oneMore` reads one byte past it, which tells whether
// anything follows. Apart from the load, whose state then stays in
// registers: only a stream comes this way.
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
    const std::size_t got = ReadFrom(source, std::span(scratch).first(want), error);
    read += got;
    if (error != 0 || got < want) break;
  }
  return {read, error};
}

// The whole load of LoadPaletteRecord: the two headers in one read, then
// the record in another, and nothing past the RIFF payload, so that a bad
// sector or a slow device behind it never decides a load. It refuses a
// file of known size that is shorter than its RIFF size says without
// reading on; of a file of unknown size it reads on to the end of the RIFF
// payload to tell. With `facts` it says what it read, and of a file that is
// not RIFF it reads up to 64 bytes, to tell what else it may be. The record
// of a file that passed goes to `loaded`; without it, it is given back.
template <typename Source>
bool LoadFrom(Source& source, PaletteStatus& status, PaletteFacts* facts, LoadedRecord* loaded) {
  if (facts != nullptr) ClearFacts(*facts);
  // The size the system reported; a short read is the end of the file,
  // which fixes it.
  std::uint64_t size = source.ReportedSize();
  std::uint64_t read = 0;
  // PaletteFactBit()s, written to the facts once, at the end.
  std::uint32_t reached = 0;
  bool moreFollows = false;
  const auto fill = [&](std::span<std::uint8_t> buffer, std::size_t& got) {
    int error = 0;
    got = ReadFrom(source, buffer, error);
    read += got;
    if (error != 0) {
      status = {PaletteError::kUnreadable, error};
      return false;
    }
    if (got < buffer.size()) size = read;
    return true;
  };
  const auto refuse = [&](PaletteError error) {
    status = {error, 0};
    return false;
  };

  // Every way out says what the load found: the file's size, once known,
  // and the facts reached.
  const auto finish = [&](bool passed) {
    if (facts != nullptr) {
      facts->fileSize = size;
      if (size != kUnknownSize) reached |= PaletteFactBit(PaletteFact::kFileSize);
      facts->reached = reached;
    }
    return passed;
  };

  // With facts the headers are read straight into the facts' head.
  std::array<std::uint8_t, kFileHeaderSize> header;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::uint8_t* const first = facts != nullptr ? facts->head : header.data();
  std::size_t got = 0;
  if (!fill({first, kFileHeaderSize}, got)) {
    // The head holds only bytes of a read that succeeded.
    if (facts != nullptr) std::memcpy(facts->head, kNoFacts.head, sizeof facts->head);
    return finish(false);
  }
  if (facts != nullptr) {
    facts->headSize = static_cast<std::uint32_t>(got);
    const bool riff = got >= 4 && HasCode(first, "RIFF");
    if (riff && got >= kRiffHeaderSize) {
      facts->riffSize = ReadLe32(first + 4);
      reached |= PaletteFactBit(PaletteFact::kRiffSize);
    }
    // Bytes 16 to 19 are a data size only after "PAL data".
    if (riff && got >= kFileHeaderSize && std::memcmp(first + 8, "PAL data", 8) == 0) {
      facts->dataSize = ReadLe32(first + 16);
      reached |= PaletteFactBit(PaletteFact::kDataSize);
    }
    // A file that is no RIFF file has no payload to keep within, and a
    // few more bytes tell what it is instead.
    std::size_t more = 0;
    if (!riff && got == kFileHeaderSize && fill(std::span(facts->head).subspan(got), more))
      facts->headSize += static_cast<std::uint32_t>(more);
  }
  const ByteSpan head(first, got);

  const Checked<std::uint32_t> riffSize = RiffSizeOf(head);
  if (!riffSize) return finish(refuse(riffSize.Error()));
  const std::uint64_t payloadEnd = kRiffHeaderSize + std::uint64_t{*riffSize};
  // Refuses a file shorter than its RIFF size says without reading on, and
  // one whose size reads smaller than what it holds (files under /proc read as 0).
  if (size != kUnknownSize && size < payloadEnd) return finish(refuse(PaletteError::kTruncated));

  Checked<std::uint32_t> dataSize = DataSizeOf(head.subspan(std::min(got, kRiffHeaderSize)), *riffSize);
  // A RIFF size too small for the chunk is to blame where the chunk is whole.
  const bool riffTooSmall = dataSize.Error() == PaletteError::kBadRiffSize;
  if (riffTooSmall) dataSize = ReadLe32(first + 16);
  if (!dataSize) return finish(refuse(dataSize.Error()));
  // The record lies past the payload then; it is not read, and the file's
  // size alone tells whether it is whole. Of a stream, only the RIFF size
  // is known to be wrong.
  const std::uint64_t recordEnd = kFileHeaderSize + std::uint64_t{*dataSize};
  if (size != kUnknownSize && size < recordEnd) return finish(refuse(PaletteError::kTruncated));
  if (riffTooSmall) return finish(refuse(PaletteError::kBadRiffSize));

  RecordBlock block = RecordBlock::Take(*dataSize);
  if (block.Empty()) return finish(refuse(PaletteError::kOutOfMemory));
  const std::span<std::uint8_t> record(block.Get(), *dataSize);
  std::size_t rest = 0;
  if (!fill(record, rest)) return finish(false);
  if (rest < record.size()) return finish(refuse(PaletteError::kTruncated));
  // Of no known size yet, only reading on tells whether the payload is all there.
  if (size == kUnknownSize) {
    const Skipped skipped = SkipRestOfPayload(source, read, payloadEnd, facts != nullptr);
    const bool ended = skipped.read < payloadEnd + (facts != nullptr ? 1 : 0);
    read = skipped.read;
    if (skipped.error != 0) {
      status = {PaletteError::kUnreadable, skipped.error};
      return finish(false);
    }
    if (ended) size = read;
    moreFollows = read > payloadEnd;
    if (read < payloadEnd) return finish(refuse(PaletteError::kTruncated));
  }

  if (facts != nullptr) {
    // What the record's header says, and what follows its chunk where that is known.
    facts->version = ReadLe16(record.data());
    facts->countField = ReadLe16(record.data() + 2);
    facts->entries = static_cast<std::uint32_t>((record.size() - 4) >> 2);
    reached |= PaletteFactBit(PaletteFact::kVersion) | PaletteFactBit(PaletteFact::kCountField) |
               PaletteFactBit(PaletteFact::kEntries);
    // RIFF pads a chunk of odd size with one byte, which is no data of its own.
    const std::uint64_t chunkEnd = kFileHeaderSize + record.size() + (record.size() & 1);
    const std::uint64_t inside = payloadEnd > chunkEnd ? payloadEnd - chunkEnd : 0;
    if (size != kUnknownSize) {
      facts->trailingBytes = inside + (size - payloadEnd);
      reached |= PaletteFactBit(PaletteFact::kTrailingBytes);
    } else if (!moreFollows) {
      facts->trailingBytes = inside;
      reached |= PaletteFactBit(PaletteFact::kTrailingBytes);
    }
  }

  const Checked<std::uint32_t> count = RecordCountOf(record);
  if (!count) return finish(refuse(count.Error()));
  if (facts != nullptr) {
    facts->warnings = WarningsOf(record, *riffSize, size, moreFollows);
    if ((facts->warnings & PaletteWarningBit(PaletteWarning::kFlagsSet)) != 0) {
      const EntryFlags flags = CountEntryFlags(record);
      facts->flaggedEntries = flags.flagged;
      facts->reservedEntries = flags.reserved;
      facts->explicitEntries = flags.explicitFlag;
      facts->noCollapseEntries = flags.noCollapse;
      facts->undefinedFlagEntries = flags.undefined;
    }
  }
  status = {};
  if (loaded != nullptr) *loaded = {std::move(block), *dataSize, *count};
  return finish(true);
}

}  // namespace tintwell::load
