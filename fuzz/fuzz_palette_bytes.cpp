// Fuzzes the loader's checks and listing in memory, at full speed: every
// answer of palette_bytes.h is compared with the reference reading.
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
#include "palette_bytes.h"
#include "palette_reference.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

// Copies go into buffers of exactly their size, so a read past what the
// loader was given trips AddressSanitizer.
std::vector<std::uint8_t> ExactCopy(const std::uint8_t* data, std::size_t size) {
  return std::vector<std::uint8_t>(data, data + size);
}

void CheckWholeLoad(ByteSpan file, const std::optional<std::string>& expected) {
  const Checked<std::string> listing = ListPaletteFile(file);
  Expect(listing.has_value() == expected.has_value(), "ListPaletteFile verdict");
  Expect((listing.Error() == PaletteError::kNone) == listing.has_value(), "ListPaletteFile reason");
  if (listing) Expect(*listing == *expected, "ListPaletteFile listing");
}

// The data size the loader may use: the reference's, from the shortest to
// the longest record that can be accepted at all.
std::optional<std::uint32_t> UsableDataSize(std::optional<std::uint32_t> dataSize) {
  if (dataSize && (*dataSize < 4 || *dataSize > kReferenceLongestRecord)) return std::nullopt;
  return dataSize;
}

// A file read through the loader's source interface, whose size reads as
// `reported` (never more than it holds), and which counts what was read.
class CountingSource final : public PaletteSource {
 public:
  CountingSource(ByteSpan file, std::uint64_t reported) : file_(file), reported_(reported) {}
  std::uint64_t ReportedSize() const override { return reported_; }
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t size = std::min(buffer.size(), file_.size() - read_);
    if (size != 0) std::memcpy(buffer.data(), file_.data() + read_, size);
    read_ += size;
    return size;
  }
  std::size_t read() const { return read_; }

 private:
  ByteSpan file_;
  std::uint64_t reported_;
  std::size_t read_ = 0;
};

// A size that reads smaller than the file refuses every file whose RIFF
// payload would reach past it; reads never go past the payload, nor past
// the header and the longest acceptable record.
void CheckReportedSize(const std::uint8_t* data, std::size_t size,
                       const std::optional<std::string>& expected) {
  const std::uint64_t choices[] = {size, 0, size / 2, size > 0 ? size - 1 : 0};
  const std::optional<std::uint32_t> riffSize = ReferenceRiffSize(data, size);
  for (const std::uint64_t reported : choices) {
    CountingSource source(ByteSpan(data, size), reported);
    const Checked<PaletteRecord> listing = LoadPaletteRecord(source);
    const bool fits = riffSize && reported >= 8 + std::uint64_t{*riffSize};
    Expect(listing.has_value() == (fits && expected.has_value()),
           "LoadPaletteListing verdict for a reported size");
    if (listing) Expect(ListingText(*listing) == *expected, "LoadPaletteListing listing");
    const std::uint64_t payloadEnd = riffSize ? 8 + std::uint64_t{*riffSize} : 8;
    Expect(source.read() <= payloadEnd, "LoadPaletteListing read past the RIFF payload");
    Expect(source.read() <= 20 + std::size_t{kReferenceLongestRecord},
           "LoadPaletteListing read past any record");
  }
}

// The load step by step, as the file loader chains the steps, each over
// exactly the bytes the step before handed on.
void CheckSteps(const std::uint8_t* data, std::size_t size, const std::optional<std::string>& expected) {
  const std::optional<std::uint32_t> riffSize = ReferenceRiffSize(data, size);
  Expect(ReadRiffSize(ByteSpan(data, size)).Optional() == riffSize, "ReadRiffSize on the file");
  if (!riffSize || *riffSize > size - 8) {
    Expect(!expected, "a file without its whole RIFF payload was accepted by the reference");
    return;
  }
  // Bytes after the RIFF payload never change the verdict.
  const std::vector<std::uint8_t> cut = ExactCopy(data, 8 + std::size_t{*riffSize});
  CheckWholeLoad(cut, expected);

  const std::vector<std::uint8_t> payload = ExactCopy(data + 8, *riffSize);
  const std::optional<std::uint32_t> dataSize = ReferenceDataSize(payload.data(), payload.size());
  const Checked<ByteSpan> found = FindPaletteRecord(payload);
  Expect(found.has_value() == UsableDataSize(dataSize).has_value(),
         "FindPaletteRecord verdict on the payload");
  Expect(ReadDataSize(payload, *riffSize).Optional() == UsableDataSize(dataSize),
         "ReadDataSize on the payload");
  if (!found) return;
  Expect(found->data() == payload.data() + 12 && found->size() == *dataSize,
         "FindPaletteRecord span on the payload");

  const std::vector<std::uint8_t> record = ExactCopy(found->data(), found->size());
  const std::optional<std::uint32_t> count = CheckPaletteRecord(record).Optional();
  std::optional<std::uint32_t> expectedCount;
  if (*dataSize >= 4) expectedCount = ReferenceEntryCount(record.data(), *dataSize);
  Expect(count == expectedCount, "CheckPaletteRecord on the record");
  Expect(count.has_value() == expected.has_value(), "step-by-step verdict against the whole load");
}

// Each step also gets the raw input, so the fuzzer reaches every branch of
// each one directly instead of only through a valid header.
void CheckStepsOnRawInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan input(data, size);

  const std::optional<std::uint32_t> dataSize = UsableDataSize(ReferenceDataSize(data, size));
  const Checked<ByteSpan> found = FindPaletteRecord(input);
  Expect(found.has_value() == dataSize.has_value(), "FindPaletteRecord verdict on raw input");
  if (found)
    Expect(found->data() == data + 12 && found->size() == *dataSize, "FindPaletteRecord span on raw input");

  if (size >= 16) {
    // Only the 12 bytes are given, with a RIFF size from the input: most of
    // what such a size claims was never read.
    std::uint32_t claimed = 0;
    std::memcpy(&claimed, data + 12, 4);
    Expect(
        ReadDataSize(input.first(12), claimed).Optional() == UsableDataSize(ReferenceDataSize(data, claimed)),
        "ReadDataSize told a RIFF size");
  }

  const auto recordSize = static_cast<std::uint32_t>(size);
  std::optional<std::uint32_t> expectedCount;
  if (size >= 4) expectedCount = ReferenceEntryCount(data, recordSize);
  Expect(CheckPaletteRecord(input).Optional() == expectedCount, "CheckPaletteRecord on raw input");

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
