// Fuzzes the loader's checks and listing in memory, at full speed: every
// answer of palette_bytes.h is compared with the reference reading.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "palette_bytes.h"
#include "palette_file.h"
#include "palette_reference.h"

namespace {

// Copies go into buffers of exactly their size, so a read past what the
// loader was given trips AddressSanitizer.
std::vector<std::uint8_t> ExactCopy(const std::uint8_t* data, std::size_t size) {
  return std::vector<std::uint8_t>(data, data + size);
}

void CheckWholeLoad(ByteSpan file, const std::optional<std::string>& expected) {
  const std::optional<std::string> listing = ListPaletteFile(file);
  Expect(listing.has_value() == expected.has_value(), "ListPaletteFile verdict");
  if (listing) Expect(*listing == *expected, "ListPaletteFile listing");
}

// The load step by step, as the file loader chains the steps, each over
// exactly the bytes the step before handed on.
void CheckSteps(const std::uint8_t* data, std::size_t size, const std::optional<std::string>& expected) {
  const std::optional<std::uint32_t> riffSize = ReferenceRiffSize(data, size);
  Expect(ReadRiffSize(ByteSpan(data, size)) == riffSize, "ReadRiffSize on the file");
  if (!riffSize || *riffSize > size - 8) {
    Expect(!expected, "a file without its whole RIFF payload was accepted by the reference");
    return;
  }
  // Bytes after the RIFF payload never change the verdict.
  const std::vector<std::uint8_t> cut = ExactCopy(data, 8 + std::size_t{*riffSize});
  CheckWholeLoad(cut, expected);

  const std::vector<std::uint8_t> payload = ExactCopy(data + 8, *riffSize);
  const std::optional<std::uint32_t> dataSize = ReferenceDataSize(payload.data(), payload.size());
  const std::optional<ByteSpan> found = FindPaletteRecord(payload);
  Expect(found.has_value() == dataSize.has_value(), "FindPaletteRecord verdict on the payload");
  if (!found) return;
  Expect(found->data() == payload.data() + 12 && found->size() == *dataSize,
         "FindPaletteRecord span on the payload");

  const std::vector<std::uint8_t> record = ExactCopy(found->data(), found->size());
  const std::optional<std::uint32_t> count = CheckPaletteRecord(record);
  std::optional<std::uint32_t> expectedCount;
  if (*dataSize >= 4) expectedCount = ReferenceEntryCount(record.data(), *dataSize);
  Expect(count == expectedCount, "CheckPaletteRecord on the record");
  Expect(count.has_value() == expected.has_value(), "step-by-step verdict against the whole load");
}

// Each step also gets the raw input, so the fuzzer reaches every branch of
// each one directly instead of only through a valid header.
void CheckStepsOnRawInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan input(data, size);

  const std::optional<std::uint32_t> dataSize = ReferenceDataSize(data, size);
  const std::optional<ByteSpan> found = FindPaletteRecord(input);
  Expect(found.has_value() == dataSize.has_value(), "FindPaletteRecord verdict on raw input");
  if (found)
    Expect(found->data() == data + 12 && found->size() == *dataSize, "FindPaletteRecord span on raw input");

  const auto recordSize = static_cast<std::uint32_t>(size);
  std::optional<std::uint32_t> expectedCount;
  if (size >= 4) expectedCount = ReferenceEntryCount(data, recordSize);
  Expect(CheckPaletteRecord(input) == expectedCount, "CheckPaletteRecord on raw input");

  if (size < 4) return;
  // Whatever the fields say, list every whole entry, after text already there.
  const std::uint32_t entries = (recordSize - 4) / 4;
  const std::string before = "kept\r\n";
  std::string listing = before;
  AppendPaletteListing(input, entries, listing);
  Expect(listing == before + ReferenceListing(data, entries), "AppendPaletteListing on raw input");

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
  CheckStepsOnRawInput(data, size);
  return 0;
}
