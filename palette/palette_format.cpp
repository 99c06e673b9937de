/*
 * Builds the 20-byte file header, counts entry flags two entries at a time, and passes the size,
 * record and warning checks on to the load namespace. Both load functions run the same LoadFrom;
 * they differ in whether a record is kept. Loads share one static block, so a record holding it
 * sends later ones to the heap.
 */
#include "palette_format.h"

#include <cstring>

#include "palette_load.h"
#include "riff_bytes.h"

namespace tintwell {
namespace {

using load::ForEachEntryPair;
using load::kFlagBytes;
using load::kLaneOnes;

// 1 in each 32-bit lane whose low byte `byte` is not 0 (bytes up to 0xFF,
// whose carry stays inside the lane).
std::uint64_t NonZeroLanes(std::uint64_t bytes) {
  // Adding 0x7F sets bit 7 for bytes 1 to 0x80; the OR covers the rest, as 0x81 + 0x7F = 0x100 has
  // bit 7 clear.
  return (((bytes + 0x0000007F0000007Fu) | bytes) >> 7) & kLaneOnes;
}

std::uint32_t SumLanes(std::uint64_t lanes) {
  return static_cast<std::uint32_t>((lanes & 0xFFFFFFFFu) + (lanes >> 32));
}

}  // namespace

std::uint8_t RecordBlock::theSmallBlock[kSmallRecord];
std::atomic<bool> RecordBlock::theSmallBlockTaken{false};

RecordBlock RecordBlock::TakeFromHeap(std::size_t size) noexcept {
  // The false makes GiveBack free these bytes rather than release the static block's flag.
  return {static_cast<std::uint8_t*>(AllocateBytes(size)), false};
}

std::array<std::uint8_t, kFileHeaderSize> PaletteFileHeader(std::uint32_t dataSize) {
  std::array<std::uint8_t, kFileHeaderSize> header{};
  std::memcpy(header.data(), "RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: a 1028-byte record gives 1040, in a file of
  // 1048 bytes.
  WriteLe32(header.data() + 4, dataSize + 12);
  std::memcpy(header.data() + 8, "PAL data", 8);
  WriteLe32(header.data() + 16, dataSize);
  return header;
}

Checked<std::uint32_t> ReadRiffSize(ByteSpan header) { return load::RiffSizeOf(header); }

Checked<std::uint32_t> ReadDataSize(ByteSpan chunkHeader, std::uint32_t riffSize) {
  return load::DataSizeOf(chunkHeader, riffSize);
}

Checked<std::uint32_t> CheckPaletteRecord(ByteSpan record) { return load::RecordCountOf(record); }

std::uint32_t PaletteWarnings(ByteSpan record, std::uint32_t riffSize, std::uint64_t fileSize,
                              bool moreFollows) {
  return load::WarningsOf(record, riffSize, fileSize, moreFollows);
}

EntryFlags CountEntryFlags(ByteSpan record) {
  // The shift drops up to 3 surplus bytes: 1031 bytes give 256 entries. Below 4 bytes the
  // subtraction would wrap.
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
    // Bits 3 to 7. The counts overlap: flags of 0x09 add to flagged, reserved and undefined alike.
    undefined += NonZeroLanes(flags & 0x000000F8000000F8u);
  });
  return {SumLanes(flagged), SumLanes(reserved), SumLanes(explicitBit), SumLanes(noCollapse),
          SumLanes(undefined)};
}

std::optional<PaletteRecord> LoadPaletteRecord(PaletteSource& source, PaletteStatus& status,
                                               PaletteFacts* facts) noexcept {
  load::LoadedRecord loaded;
  if (!load::LoadFrom(source, status, facts, &loaded)) return std::nullopt;
  // The record now owns the block and gives it back when destroyed.
  return PaletteRecord(std::move(loaded.block), loaded.dataSize, loaded.count);
}

bool PassesPaletteChecks(PaletteSource& source, PaletteStatus& status, PaletteFacts* facts) noexcept {
  return load::LoadFrom(source, status, facts, nullptr);
}

}  // namespace tintwell
