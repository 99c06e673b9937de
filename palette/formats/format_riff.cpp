// The riff-palette row: the loader's own format, read with the loader's own
// checks in the loader's order, so that it accepts exactly the files the
// loader accepts and refuses the others for the same reason; written in
// its one canonical form.
#include <algorithm>

#include "format_rows.h"
#include "palette_format.h"
#include "riff_bytes.h"

namespace tintwell {
// Gathers what a refusal can quote and judges nothing. Each field is read only once the length
// shows its bytes are there, so a short or empty input leaves the later facts at their defaults.
PaletteFacts RiffHeadFacts(ByteSpan input) noexcept {
  PaletteFacts facts;
  facts.fileSize = input.size();
  const std::size_t first = std::min(input.size(), kFileHeaderSize);
  const bool riff = first >= 4 && std::memcmp(input.data(), "RIFF", 4) == 0;
  // Of a file that is no RIFF file the loader keeps a few more bytes.
  const std::size_t head =
      !riff && first == kFileHeaderSize ? std::min(input.size(), sizeof facts.head) : first;
  // An empty span may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (head != 0) std::memcpy(facts.head, input.data(), head);
  facts.headSize = static_cast<std::uint32_t>(head);
  if (riff && first >= kRiffHeaderSize) facts.riffSize = ReadLe32(input.data() + 4);
  // Taken whatever the form or chunk id says, so it is a claim of the file and not a checked size.
  if (riff && first >= kFileHeaderSize) facts.dataSize = ReadLe32(input.data() + 16);
  return facts;
}

PaletteRead RefuseRiff(PaletteError error, const PaletteFacts& facts) noexcept {
  FormatRefusal refusal = Refuse(FormatReason::kRiff);
  refusal.riff = {error, 0};
  refusal.riffFacts = facts;
  return Refused(refusal);
}

// Bytes 4 to 7, the RIFF size, are not looked at, nor is the first chunk, so ReadRiff may still
// refuse a file that matches here.
bool RecogniseRiff(std::span<const std::uint8_t> head, std::uint64_t /*fileSize*/) noexcept {
  return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
         std::memcmp(head.data() + 8, "PAL ", 4) == 0;
}

PaletteRead ReadRiff(std::span<const std::uint8_t> input, std::span<std::uint8_t> memory) noexcept {
  PaletteFacts facts = RiffHeadFacts(input);
  const ByteSpan head = input.first(std::min(input.size(), kFileHeaderSize));
  // The steps of the loader over a file of known size, in its order.
  const Checked<std::uint32_t> riffSize = ReadRiffSize(head);
  if (!riffSize) return RefuseRiff(riffSize.Error(), facts);
  // The RIFF size counts from after its own field. The sum is made in 64 bits, since a size near 4
  // GiB would wrap in 32 and pass the length test.
  const std::uint64_t payloadEnd = kRiffHeaderSize + std::uint64_t{*riffSize};
  if (input.size() < payloadEnd) return RefuseRiff(PaletteError::kTruncated, facts);
  Checked<std::uint32_t> dataSize =
      ReadDataSize(head.subspan(std::min(head.size(), kRiffHeaderSize)), *riffSize);
  // A RIFF size too small for the chunk is to blame where the chunk is whole.
  const bool riffTooSmall = dataSize.Error() == PaletteError::kBadRiffSize;
  // The chunk's own size replaces the error for now, so that a file cut short inside the chunk is
  // refused as kTruncated before the RIFF size is blamed.
  if (riffTooSmall) dataSize = ReadLe32(input.data() + 16);
  if (!dataSize) return RefuseRiff(dataSize.Error(), facts);
  if (input.size() < kFileHeaderSize + std::uint64_t{*dataSize})
    return RefuseRiff(PaletteError::kTruncated, facts);
  if (riffTooSmall) return RefuseRiff(PaletteError::kBadRiffSize, facts);
  const ByteSpan record = input.subspan(kFileHeaderSize, *dataSize);
  // These facts are set before the record is checked, so that a refusal from the check carries
  // them. A data size of 1028 gives (1028 - 4) >> 2 = 256 entries.
  facts.version = ReadLe16(record.data());
  facts.countField = ReadLe16(record.data() + 2);
  facts.entries = (*dataSize - 4) >> 2;
  const Checked<std::uint32_t> count = CheckPaletteRecord(record);
  if (!count) return RefuseRiff(count.Error(), facts);

  return ReadRiffEntries(record.data() + 4, *count, memory);
}

// Goes over the entries twice: the room needed depends on whether any flag is set, which must be
// known before the builder is made. The caller vouches for 4 * count readable bytes.
PaletteRead ReadRiffEntries(const std::uint8_t* entries, std::uint32_t count,
                            std::span<std::uint8_t> memory) noexcept {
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

PaletteWrite SizeRiff(const Palette& palette, const WriteOptions& /*options*/) noexcept {
  // The count field has 16 bits: 65536 colours would be cast to 0.
  if (palette.Size() > 65535)
    return Unwritable(Refuse(FormatReason::kTooManyColours, 0, 65535, palette.Size()));
  return Written(kFileHeaderSize + PaletteDataSize(static_cast<std::uint16_t>(palette.Size())));
}

// Only colours and flags are written; alpha and names are lost. Nothing past FitsIn checks bounds,
// so SizeRiff must agree with the bytes put out here.
PaletteWrite WriteRiff(const Palette& palette, const WriteOptions& options,
                       std::span<std::uint8_t> out) noexcept {
  PaletteWrite size = SizeRiff(palette, options);
  if (!FitsIn(size, out)) return size;
  const auto count = static_cast<std::uint16_t>(palette.Size());
  const auto header = PaletteFileHeader(PaletteDataSize(count));
  std::memcpy(out.data(), header.data(), header.size());
  // Version and count go low byte first: a count of 300 becomes 0x2C, 0x01.
  std::uint8_t* at = out.data() + header.size();
  *at++ = kPaletteVersion & 0xFF;
  *at++ = kPaletteVersion >> 8;
  *at++ = static_cast<std::uint8_t>(count);
  *at++ = static_cast<std::uint8_t>(count >> 8);
  const std::span<const Rgb> colours = palette.Colours();
  // Empty when the palette keeps no flags, as ReadRiffEntries leaves it when all are 0; the loop
  // then writes those zeros back.
  const std::span<const std::uint8_t> flags = palette.Flags();
  for (std::uint32_t i = 0; i < count; ++i) {
    *at++ = colours[i].red;
    *at++ = colours[i].green;
    *at++ = colours[i].blue;
    *at++ = flags.empty() ? std::uint8_t{0} : flags[i];
  }
  return size;
}

}  // namespace tintwell
