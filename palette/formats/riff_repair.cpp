// The repair of a RIFF palette: its chunks walked to the end of the file,
// whatever its size fields say, so that the one data chunk is found where
// other writers put it. Only what does not put the colours in doubt is
// repaired; the rest keeps the loader's reasons.
#include <algorithm>

#include "format_rows.h"
#include "palette_format.h"

namespace tintwell {
namespace {

std::uint32_t ReadLe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t ReadLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

bool IsCode(const std::uint8_t* bytes, const char (&code)[5]) { return std::memcmp(bytes, code, 4) == 0; }

// The chunks other writers put before the data: details of the file (LIST),
// padding (JUNK), and the header of an extended palette (plth). None holds
// a colour the data chunk lacks.
bool MayPrecedeData(const std::uint8_t* id) {
  return IsCode(id, "LIST") || IsCode(id, "JUNK") || IsCode(id, "plth");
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

}  // namespace

PaletteRead RepairRiffPalette(std::span<const std::uint8_t> input, std::span<std::uint8_t> memory,
                              RiffRepairs& repairs) noexcept {
  repairs = {};
  PaletteFacts facts = RiffHeadFacts(input);
  // Too short to hold a form type, another form or no RIFF at all: the
  // loader's own reason, as its own steps find it.
  if (input.size() < kRiffHeaderSize + 4 || !IsCode(input.data(), "RIFF") ||
      !IsCode(input.data() + kRiffHeaderSize, "PAL ")) {
    if (input.size() >= kRiffHeaderSize + 4 && IsCode(input.data(), "RIFF"))
      return RefuseRiff(PaletteError::kNotPalette, facts);
    return ReadRiff(input, memory);
  }
  const std::uint64_t size = input.size();
  const std::uint32_t riffSize = ReadLe32(input.data() + 4);

  DataChunk data;
  bool found = false;
  for (std::uint64_t at = kRiffHeaderSize + 4; at < size;) {
    if (size - at < 8) {
      if (!found) break;
      Add(repairs, Repair(RiffRepairKind::kTrailingBytes, at, 0, size - at));
      break;
    }
    const std::uint8_t* id = input.data() + at;
    const std::uint32_t chunkSize = ReadLe32(id + 4);
    const std::uint64_t body = at + 8;
    const std::uint64_t end = body + chunkSize;
    if (IsCode(id, "data")) {
      if (found) return RefuseChunk(PaletteError::kNoDataChunk, input, at, chunkSize, size - body);
      found = true;
      facts.dataSize = chunkSize;
      if (chunkSize < 4 || chunkSize > kLargestRecord) return RefuseRiff(PaletteError::kBadDataSize, facts);
      if (end > size) return RefuseChunk(PaletteError::kTruncated, input, at, chunkSize, size - body);
      const std::uint8_t* record = input.data() + body;
      facts.version = ReadLe16(record);
      facts.countField = ReadLe16(record + 2);
      facts.entries = (chunkSize - 4) >> 2;
      if (facts.version != kPaletteVersion) return RefuseRiff(PaletteError::kWrongVersion, facts);
      if (facts.countField != facts.entries)
        Add(repairs, Repair(RiffRepairKind::kCountField, body + 2, facts.countField, facts.entries));
      if (const std::uint32_t surplus = chunkSize - 4 - 4 * facts.entries; surplus != 0)
        Add(repairs,
            Repair(RiffRepairKind::kSurplusBytes, body + 4 + 4 * std::uint64_t{facts.entries}, 0, surplus));
      data = {at, chunkSize};
    } else if (!found) {
      if (!MayPrecedeData(id)) return RefuseChunk(PaletteError::kNoDataChunk, input, at, chunkSize, 0);
      if (end > size) return RefuseChunk(PaletteError::kTruncated, input, at, chunkSize, size - body);
      Add(repairs, Repair(RiffRepairKind::kChunkBeforeData, at, 0, chunkSize, id));
    } else {
      // Whatever follows the data is left out: a chunk cut short is only bytes.
      if (end > size) {
        Add(repairs, Repair(RiffRepairKind::kTrailingBytes, at, 0, size - at));
        break;
      }
      Add(repairs, Repair(RiffRepairKind::kTrailingChunk, at, 0, chunkSize, id));
    }
    // A chunk of odd size is followed by a pad byte, which a file's last
    // chunk may lack.
    at = end + (chunkSize & 1);
  }
  if (!found) {
    PaletteRead read = RefuseRiff(PaletteError::kNoDataChunk, facts);
    read.refusal.what = "no chunk of the file is \"data\"";
    return read;
  }

  // The RIFF size must cover the data chunk and stay within the file.
  const std::uint64_t dataEnd = data.at + 8 + data.size;
  const std::uint64_t payloadEnd = kRiffHeaderSize + std::uint64_t{riffSize};
  if (payloadEnd > size || payloadEnd < dataEnd)
    AddFirst(repairs, Repair(RiffRepairKind::kRiffSize, 4, riffSize, size - kRiffHeaderSize));

  const std::uint32_t count = facts.entries;
  const std::uint8_t* entries = input.data() + data.at + 8 + 4;
  bool anyFlags = false;
  for (std::uint32_t i = 0; i < count; ++i) anyFlags |= entries[std::size_t{4} * i + 3] != 0;
  const PaletteParts parts{.alphas = false, .flags = anyFlags, .names = false};
  const std::size_t need = PaletteBuilderRoom(count, parts, 0, 0);
  if (memory.size() < need) return Refused(Refuse(FormatReason::kNoRoom, 0, need, memory.size()));
  PaletteBuilder builder(memory, count, parts);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = entries + std::size_t{4} * i;
    builder.Add({entry[0], entry[1], entry[2]}, 255, entry[3]);
  }
  PaletteRead read;
  read.palette = builder.Finish();
  return read;
}

}  // namespace tintwell
