// Fuzzes the repair of RIFF palettes. Whatever RepairRiffPalette repairs,
// written in the canonical form, the strict loader accepts with the count
// the repair states and the same colours and flags; what the strict
// reading takes the repair takes too, the same palette, repairing nothing
// but what follows the data, unless a second data chunk follows it, which
// puts the colours in doubt for other readers. It reads nothing past its input and keeps
// within PaletteRoom, in blocks of exactly those sizes, so AddressSanitizer
// sees a byte too far; and every refusal has the loader's reason and words.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <tintwell/palette_formats.h>
#include "fuzz_check.h"
#include "palette_in_memory.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

using Bytes = std::vector<std::uint8_t>;

bool SamePalette(const Palette& a, const Palette& b) { return a == b; }

// A repair that only drops what follows the data chunk (or names bytes the
// strict reading warns of) leaves the colours as the strict reading has them.
bool OnlyAfterTheData(const RiffRepairs& repairs) {
  for (const RiffRepair& repair : repairs.Entries()) {
    if (repair.kind != RiffRepairKind::kTrailingChunk && repair.kind != RiffRepairKind::kTrailingBytes &&
        repair.kind != RiffRepairKind::kSurplusBytes)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes input(data, data + size);
  Bytes memory(PaletteRoom(input.size()));
  RiffRepairs repairs;
  const PaletteRead repaired = RepairRiffPalette(input, memory, repairs);
  const FormatRow& riff = PaletteFormats().front();
  Bytes strictMemory(PaletteRoom(input.size()));
  const PaletteRead strict = riff.read(input, strictMemory);
  const bool secondData = !repaired && repaired.refusal.riff.error == PaletteError::kNoDataChunk &&
                          repaired.refusal.chunkAt != 0 &&
                          std::memcmp(repaired.refusal.chunk, "data", 4) == 0;
  if (strict && !secondData) {
    Expect(static_cast<bool>(repaired), "the repair refused what the strict reading takes");
    Expect(OnlyAfterTheData(repairs), "the repair repaired a file the strict reading takes");
    Expect(SamePalette(repaired.palette, strict.palette), "the repair read a sound file otherwise");
  }
  if (!repaired) {
    const FormatRefusal& refusal = repaired.refusal;
    Expect(refusal.reason == FormatReason::kRiff, "a repair's refusal without the loader's reason");
    Expect(refusal.riff.error != PaletteError::kNone && refusal.riff.error != PaletteError::kUnreadable,
           "a repair's refusal with no check of the loader's");
    char words[1024];
    const std::string_view text = DescribeFormatRefusal(refusal, words);
    Expect(!text.empty() && text.size() < sizeof words - 1, "a repair's refusal's words");
    Expect(repairs.size <= RiffRepairs::kRoom, "more repairs than room");
    return 0;
  }
  const Palette& palette = repaired.palette;
  Expect(palette.Alphas().empty() && !palette.HasNames() && palette.Title().empty(),
         "a RIFF palette with what RIFF does not hold");
  const Bytes* base = &memory;
  const auto* colours = reinterpret_cast<const std::uint8_t*>(palette.Colours().data());
  Expect(palette.Size() == 0 ||
             (colours >= base->data() && colours + 3 * palette.Size() <= base->data() + base->size()),
         "a palette outside its memory");
  for (const RiffRepair& repair : repairs.Entries()) {
    char words[512];
    Expect(!DescribeRiffRepair(repair, words).empty(), "a repair without words");
    Expect(repair.at < size || repair.kind == RiffRepairKind::kTrailingBytes, "a repair past the file");
  }
  // The canonical form: the strict loader takes it, with the stated count.
  const PaletteWrite encoded = riff.encodedSize(palette, {});
  Expect(static_cast<bool>(encoded), "a repaired palette its writer refuses");
  Bytes out(encoded.size);
  Expect(static_cast<bool>(riff.write(palette, {}, out)), "a repaired palette its writer could not write");
  const support::MemoryLoad load = support::LoadFromMemory(out);
  Expect(load.status.error == PaletteError::kNone, "the loader refused a repaired palette");
  Expect(load.facts.entries == palette.Size(), "the loader read another count than the repair stated");
  Expect(load.facts.warnings == 0 ||
             (load.facts.warnings & ~(PaletteWarningBit(PaletteWarning::kManyEntries) |
                                      PaletteWarningBit(PaletteWarning::kFewEntries) |
                                      PaletteWarningBit(PaletteWarning::kFlagsSet))) == 0,
         "a repaired palette with bytes the loader warns of");
  Bytes again(PaletteRoom(out.size()));
  const PaletteRead back = riff.read(out, again);
  Expect(static_cast<bool>(back) && SamePalette(back.palette, palette),
         "the canonical form read back otherwise");
  return 0;
}
