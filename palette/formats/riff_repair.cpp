// The repair of a RIFF palette: its chunks walked to the end of the file,
// whatever its size fields say, so that the one data chunk is found where
// other writers put it. Only what does not put the colours in doubt is
// repaired; the rest keeps the loader's reasons.
#include <algorithm>

#include "format_rows.h"
#include "palette_format.h"
#include "riff_bytes.h"

namespace tintwell {
namespace {

// The chunks other writers put before the data: details of the file (LIST),
// padding (JUNK), and the header of an extended palette (plth). None holds
// a colour the data chunk lacks.
bool MayPrecedeData(const std::uint8_t* id) {
  return HasCode(id, "LIST") || HasCode(id, "JUNK") || HasCode(id, "plth");
}

void Add(RiffRepairs& repairs, const RiffRepair& repair) {
  if (repairs.size == RiffRepairs::kRoom) {
    ++repairs.untold;
    return;
  }
  repairs.entries[repairs.size++] = repair;
}

// The RIFF size goes first, as it comes first in the file.
void AddFirst(RiffRepairs& repairs, const RiffRepair& repair) {
  if (repairs.size == RiffRepairs::kRoom) {
    ++repairs.untold;
    --repairs.size;
  }
  std::copy_backward(repairs.entries, repairs.entries + repairs.size, repairs.entries + repairs.size + 1);
  repairs.entries[0] = repair;
  ++repairs.size;
}

RiffRepair Repair(RiffRepairKind kind, std::uint64_t at, std::uint64_t field, std::uint64_t actual,
                  const std::uint8_t* chunk = nullptr) {
  RiffRepair repair{kind, {}, at, field, actual};
  if (chunk != nullptr) std::memcpy(repair.chunk, chunk, 4);
  return repair;
}

// A refusal of the chunk at `at`, with the loader's reason `error`.
PaletteRead RefuseChunk(PaletteError error, const ByteSpan input, std::uint64_t at, std::uint64_t claimed,
                        std::uint64_t left) {
  PaletteRead read = RefuseRiff(error, RiffHeadFacts(input));
  read.refusal.chunkAt = at;
  std::memcpy(read.refusal.chunk, input.data() + at, 4);
  read.refusal.expected = claimed;
  read.refusal.found = left;
  return read;
}

struct DataChunk {
  std::uint64_t at = 0;
  std::uint32_t size = 0;
};

// The walk over a RIFF "PAL " file's chunks, from the form type to the end
// of the file: what it found, or why it stopped.
class ChunkWalk {
 public:
  ChunkWalk(ByteSpan input, RiffRepairs& repairs)
      : input_(input), repairs_(repairs), facts_(RiffHeadFacts(input)) {}

  // The data chunk, or the refusal in `refused`.
  bool Walk(PaletteRead& refused) {
    const std::uint64_t size = input_.size();
    for (std::uint64_t at = kRiffHeaderSize + 4; at < size;) {
      if (size - at < 8) {
        if (found_) Add(repairs_, Repair(RiffRepairKind::kTrailingBytes, at, 0, size - at));
        break;
      }
      const std::uint32_t chunkSize = ReadLe32(input_.data() + at + 4);
      const std::uint64_t end = at + 8 + chunkSize;
      bool more = true;
      if (HasCode(input_.data() + at, "data")) {
        if (!TakeData(at, chunkSize, refused)) return false;
      } else if (!found_) {
        if (!BeforeData(at, chunkSize, refused)) return false;
      } else {
        more = AfterData(at, chunkSize);
      }
      if (!more) break;
      // A chunk of odd size is followed by a pad byte, which a file's last
      // chunk may lack.
      at = end + (chunkSize & 1);
    }
    if (!found_) {
      refused = RefuseRiff(PaletteError::kNoDataChunk, facts_);
      refused.refusal.what = "no chunk of the file is \"data\"";
      return false;
    }
    return true;
  }

  [[nodiscard]] const DataChunk& Found() const { return data_; }
  [[nodiscard]] std::uint32_t Entries() const { return facts_.entries; }

 private:
  bool TakeData(std::uint64_t at, std::uint32_t chunkSize, PaletteRead& refused) {
    const std::uint64_t body = at + 8;
    const std::uint64_t left = input_.size() - body;
    if (found_) {
      refused = RefuseChunk(PaletteError::kNoDataChunk, input_, at, chunkSize, left);
      return false;
    }
    found_ = true;
    facts_.dataSize = chunkSize;
    if (chunkSize < 4 || chunkSize > kLargestRecord) {
      refused = RefuseRiff(PaletteError::kBadDataSize, facts_);
      return false;
    }
    if (chunkSize > left) {
      refused = RefuseChunk(PaletteError::kTruncated, input_, at, chunkSize, left);
      return false;
    }
    const std::uint8_t* record = input_.data() + body;
    facts_.version = ReadLe16(record);
    facts_.countField = ReadLe16(record + 2);
    facts_.entries = (chunkSize - 4) >> 2;
    if (facts_.version != kPaletteVersion) {
      refused = RefuseRiff(PaletteError::kWrongVersion, facts_);
      return false;
    }
    if (facts_.countField != facts_.entries)
      Add(repairs_, Repair(RiffRepairKind::kCountField, body + 2, facts_.countField, facts_.entries));
    if (const std::uint32_t surplus = chunkSize - 4 - 4 * facts_.entries; surplus != 0)
      Add(repairs_,
          Repair(RiffRepairKind::kSurplusBytes, body + 4 + 4 * std::uint64_t{facts_.entries}, 0, surplus));
    data_ = {at, chunkSize};
    return true;
  }

  bool BeforeData(std::uint64_t at, std::uint32_t chunkSize, PaletteRead& refused) {
    const std::uint8_t* id = input_.data() + at;
    const std::uint64_t left = input_.size() - at - 8;
    if (!MayPrecedeData(id)) {
      refused = RefuseChunk(PaletteError::kNoDataChunk, input_, at, chunkSize, 0);
      return false;
    }
    if (chunkSize > left) {
      refused = RefuseChunk(PaletteError::kTruncated, input_, at, chunkSize, left);
      return false;
    }
    Add(repairs_, Repair(RiffRepairKind::kChunkBeforeData, at, 0, chunkSize, id));
    return true;
  }

  // Whatever follows the data is left out: a chunk cut short is only bytes,
  // and ends the walk.
  bool AfterData(std::uint64_t at, std::uint32_t chunkSize) {
    if (chunkSize > input_.size() - at - 8) {
      Add(repairs_, Repair(RiffRepairKind::kTrailingBytes, at, 0, input_.size() - at));
      return false;
    }
    Add(repairs_, Repair(RiffRepairKind::kTrailingChunk, at, 0, chunkSize, input_.data() + at));
    return true;
  }

  ByteSpan input_;
  RiffRepairs& repairs_;
  PaletteFacts facts_;
  DataChunk data_;
  bool found_ = false;
};

}  // namespace

PaletteRead RepairRiffPalette(std::span<const std::uint8_t> input, std::span<std::uint8_t> memory,
                              RiffRepairs& repairs) noexcept {
  repairs = {};
  // Too short to hold a form type, another form or no RIFF at all: the
  // loader's own reason, as its own steps find it.
  const bool riff = input.size() >= kRiffHeaderSize + 4 && HasCode(input.data(), "RIFF");
  if (riff && !HasCode(input.data() + kRiffHeaderSize, "PAL "))
    return RefuseRiff(PaletteError::kNotPalette, RiffHeadFacts(input));
  if (!riff) return ReadRiff(input, memory);

  ChunkWalk walk(input, repairs);
  PaletteRead refused;
  if (!walk.Walk(refused)) return refused;
  const DataChunk& data = walk.Found();
  // The RIFF size must cover the data chunk and stay within the file.
  const std::uint32_t riffSize = ReadLe32(input.data() + 4);
  const std::uint64_t dataEnd = data.at + 8 + data.size;
  const std::uint64_t payloadEnd = kRiffHeaderSize + std::uint64_t{riffSize};
  if (payloadEnd > input.size() || payloadEnd < dataEnd)
    AddFirst(repairs, Repair(RiffRepairKind::kRiffSize, 4, riffSize, input.size() - kRiffHeaderSize));

  return ReadRiffEntries(input.data() + data.at + 8 + 4, walk.Entries(), memory);
}

}  // namespace tintwell
