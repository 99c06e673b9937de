// Fuzzes the loader's checks and listing in memory, at full speed: every
// answer of the library's checks is compared with the reference reading.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <tintwell/palette.h>
#include "fuzz_check.h"
#include "palette_format.h"
#include "palette_in_memory.h"
#include "palette_listing.h"
#include "palette_reference.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

// Copies go into buffers of exactly their size, so a read past what the
// loader was given trips AddressSanitizer.
std::vector<std::uint8_t> ExactCopy(const std::uint8_t* data, std::size_t size) {
  return std::vector<std::uint8_t>(data, data + size);
}

// A step's value, or nothing when it refused.
template <typename T>
std::optional<T> ValueOf(const Checked<T>& checked) {
  return checked ? std::optional<T>(*checked) : std::nullopt;
}

void CheckWholeLoad(ByteSpan file, const std::optional<std::string>& expected) {
  const support::MemoryLoad load = support::LoadFromMemory(file);
  Expect(load.listing.has_value() == expected.has_value(), "the load's verdict");
  Expect((load.status.error == PaletteError::kNone) == load.listing.has_value(), "the load's reason");
  if (load.listing) Expect(*load.listing == *expected, "the load's listing");
  // Read as a pipe is, of no known size, the verdict is the same, and so is
  // the reason, but where a file of known size was refused unread as cut short.
  const support::MemoryLoad streamed = support::LoadFromMemory(file, kUnknownSize);
  Expect(streamed.listing == load.listing, "the load of a stream");
  if (load.status.error != PaletteError::kTruncated)
    Expect(streamed.status.error == load.status.error, "the reason of a stream");
}

// The data size the loader may use: the reference's, from the shortest to
// the longest record that can be accepted at all.
std::optional<std::uint32_t> UsableDataSize(std::optional<std::uint32_t> dataSize) {
  if (dataSize && (*dataSize < 4 || *dataSize > kReferenceLongestRecord)) return std::nullopt;
  return dataSize;
}

// A size that reads smaller than the file refuses every file whose RIFF
// payload would reach past it; reads never go past the payload, nor past
// the header and the longest acceptable record.
void CheckReportedSize(const std::uint8_t* data, std::size_t size,
                       const std::optional<std::string>& expected) {
  const std::uint64_t choices[] = {size, 0, size / 2, size > 0 ? size - 1 : 0};
  const std::optional<std::uint32_t> riffSize = ReferenceRiffSize(data, size);
  for (const std::uint64_t reported : choices) {
    support::MemorySource source(ByteSpan(data, size), reported);
    PaletteStatus status;
    const std::optional<PaletteRecord> listing = LoadPaletteRecord(source, status, nullptr);
    const bool fits = riffSize && reported >= 8 + std::uint64_t{*riffSize};
    Expect(listing.has_value() == (fits && expected.has_value()),
           "LoadPaletteRecord verdict for a reported size");
    if (listing) Expect(support::ListingOf(*listing) == *expected, "LoadPaletteRecord listing");
    // The two headers come in one read; past them, never beyond the payload.
    const std::uint64_t payloadEnd = riffSize ? 8 + std::uint64_t{*riffSize} : 8;
    Expect(source.BytesRead() <= std::max<std::uint64_t>(payloadEnd, kFileHeaderSize),
           "LoadPaletteRecord read past the RIFF payload");
    Expect(source.BytesRead() <= 20 + std::size_t{kReferenceLongestRecord},
           "LoadPaletteRecord read past any record");
  }
}

// The load step by step, as the file loader chains the steps, each over
// exactly the bytes the step before handed on.
void CheckSteps(const std::uint8_t* data, std::size_t size, const std::optional<std::string>& expected) {
  const std::optional<std::uint32_t> riffSize = ReferenceRiffSize(data, size);
  Expect(ValueOf(ReadRiffSize(ByteSpan(data, size))) == riffSize, "ReadRiffSize on the file");
  if (!riffSize || *riffSize > size - 8) {
    Expect(!expected, "a file without its whole RIFF payload was accepted by the reference");
    return;
  }
  // Bytes after the RIFF payload never change the verdict.
  const std::vector<std::uint8_t> cut = ExactCopy(data, 8 + std::size_t{*riffSize});
  CheckWholeLoad(cut, expected);

  const std::vector<std::uint8_t> payload = ExactCopy(data + 8, *riffSize);
  const std::optional<std::uint32_t> dataSize =
      UsableDataSize(ReferenceDataSize(payload.data(), payload.size()));
  Expect(ValueOf(ReadDataSize(payload, *riffSize)) == dataSize, "ReadDataSize on the payload");
  if (!dataSize) return;

  const std::vector<std::uint8_t> record = ExactCopy(payload.data() + 12, *dataSize);
  const std::optional<std::uint32_t> count = ValueOf(CheckPaletteRecord(record));
  std::optional<std::uint32_t> expectedCount;
  if (*dataSize >= 4) expectedCount = ReferenceEntryCount(record.data(), *dataSize);
  Expect(count == expectedCount, "CheckPaletteRecord on the record");
  Expect(count.has_value() == expected.has_value(), "step-by-step verdict against the whole load");
}

// Each step also gets the raw input, so the fuzzer reaches every branch of
// each one directly instead of only through a valid header.
void CheckStepsOnRawInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan input(data, size);

  if (size >= 16) {
    // Only the 12 bytes are given, with a RIFF size from the input: most of
    // what such a size claims was never read.
    std::uint32_t claimed = 0;
    std::memcpy(&claimed, data + 12, 4);
    Expect(
        ValueOf(ReadDataSize(input.first(12), claimed)) == UsableDataSize(ReferenceDataSize(data, claimed)),
        "ReadDataSize told a RIFF size");
  }

  const auto recordSize = static_cast<std::uint32_t>(size);
  std::optional<std::uint32_t> expectedCount;
  if (size >= 4) expectedCount = ReferenceEntryCount(data, recordSize);
  Expect(ValueOf(CheckPaletteRecord(input)) == expectedCount, "CheckPaletteRecord on raw input");

  if (size < 4) return;
  // Whatever the fields say, list every whole entry into exactly the room
  // promised, so a write past it trips AddressSanitizer.
  const std::uint32_t entries = (recordSize - 4) / 4;
  std::vector<char> room(std::size_t{entries} * kLongestListingLine + 1);
  char* end = WritePaletteListing(input, 0, entries, room.data());
  Expect(std::string(room.data(), static_cast<std::size_t>(end - room.data())) ==
             ReferenceListing(data, entries),
         "WritePaletteListing on raw input");

  std::uint32_t anySize = 0;
  std::memcpy(&anySize, data, 4);
  const std::array<std::uint8_t, kFileHeaderSize> header = PaletteFileHeader(anySize);
  const std::vector<std::uint8_t> expectedHeader = ReferenceFileHeader(anySize);
  Expect(std::vector<std::uint8_t>(header.begin(), header.end()) == expectedHeader, "PaletteFileHeader");

  const auto entryField = static_cast<std::uint16_t>(data[2] | data[3] << 8);
  Expect(PaletteDataSize(entryField) == 4u + 4u * entryField, "PaletteDataSize");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<std::string> expected = ReferenceLoad(data, size);
  CheckWholeLoad(ByteSpan(data, size), expected);
  CheckSteps(data, size, expected);
  CheckReportedSize(data, size, expected);
  CheckStepsOnRawInput(data, size);
  return 0;
}
