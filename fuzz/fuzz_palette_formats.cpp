// Fuzzes every row of the format table at once. Whatever a reader accepts
// its writer writes, and reading that back gives the same palette, less
// what PaletteLosses says the format loses; the same holds written in
// every other format. A reader reads nothing past its input and keeps
// within PaletteRoom, in blocks of exactly those sizes, so AddressSanitizer
// sees a byte too far; and the RIFF row says what the loader says.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <tintwell/palette_formats.h>
#include "fuzz_check.h"
#include "palette_in_memory.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

using Bytes = std::vector<std::uint8_t>;

// A palette as plain values, held apart from the memory it was read into.
struct Plain {
  std::vector<std::uint8_t> colours;
  std::vector<std::uint8_t> alphas;
  std::vector<std::uint8_t> flags;
  std::vector<std::string> names;
  std::string title;
  std::uint16_t columns = 0;
  bool operator==(const Plain&) const = default;
};

Plain PlainOf(const Palette& palette) {
  Plain plain;
  const auto* colours = reinterpret_cast<const std::uint8_t*>(palette.Colours().data());
  plain.colours.assign(colours, colours + 3 * palette.Colours().size());
  plain.alphas.assign(palette.Alphas().begin(), palette.Alphas().end());
  plain.flags.assign(palette.Flags().begin(), palette.Flags().end());
  if (palette.HasNames()) {
    for (const std::string_view name : palette.Names()) plain.names.emplace_back(name);
  }
  plain.title = palette.Title();
  plain.columns = palette.Columns();
  return plain;
}

// The bytes the value takes laid out as the readers lay it out.
std::size_t ValueSize(const Plain& plain) {
  std::size_t size = plain.colours.size() + plain.alphas.size() + plain.flags.size() + plain.title.size();
  for (const std::string& name : plain.names) {
    std::size_t length = 1;
    for (std::size_t rest = name.size(); rest >= 0x80; rest >>= 7) ++length;
    size += length + name.size();
  }
  return size;
}

bool Inside(const Bytes& memory, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return size == 0 || (bytes >= memory.data() && bytes + size <= memory.data() + memory.size());
}

// What reading back `plain` written as `row` must give, by the row's own
// account of what it holds.
Plain Kept(Plain plain, const FormatRow& row) {
  const auto translucent =
      std::count_if(plain.alphas.begin(), plain.alphas.end(), [](auto a) { return a != 255; });
  const auto clear = std::count(plain.alphas.begin(), plain.alphas.end(), 0);
  const bool alphaKept = row.alpha == AlphaHold::kFull ||
                         (row.alpha == AlphaHold::kOneTransparent && translucent == 1 && clear == 1);
  if (!alphaKept || translucent == 0) plain.alphas.clear();
  if (!row.flags) plain.flags.clear();
  if (!row.names) plain.names.clear();
  if (!row.columns) plain.columns = 0;
  if (!row.title) plain.title.clear();
  if (row.title && plain.title.empty()) plain.title = "Untitled";
  return plain;
}

// Reads `input` as `row` from an exact copy into exactly PaletteRoom.
struct Reading {
  Bytes memory;
  PaletteRead read;
};

void ReadInto(Reading& reading, const FormatRow& row, const Bytes& input) {
  reading.memory.assign(PaletteRoom(input.size()), 0);
  reading.read = row.read(input, reading.memory);
}

// A refusal has a reason, a name and words, whatever its numbers.
void CheckRefusal(const FormatRefusal& refusal) {
  Expect(refusal.reason != FormatReason::kNone, "a refusal without a reason");
  Expect(std::strcmp(FormatRefusalName(refusal), "unknown") != 0, "a refusal's name");
  char text[512];
  const std::string_view words = DescribeFormatRefusal(refusal, text);
  Expect(!words.empty() && words.size() < sizeof text && text[words.size()] == '\0', "a refusal's words");
}

// Writes `palette` as `row` into a buffer of exactly the size it asks for.
Bytes Write(const FormatRow& row, const Palette& palette) {
  const PaletteWrite size = row.encodedSize(palette, {});
  Expect(static_cast<bool>(size), "a palette a reader gave is one a writer refuses");
  Bytes out(size.size);
  const PaletteWrite written = row.write(palette, {}, out);
  Expect(static_cast<bool>(written) && written.size == size.size, "the write and its encoded size");
  return out;
}

// Writes `palette` as `row` and reads it back: what the row keeps of it.
void CheckTrip(const Palette& palette, const Plain& plain, const FormatRow& row) {
  const LossList losses = PaletteLosses(palette, row);
  for (const LossEntry& entry : losses.Entries()) {
    if (entry.loss == PaletteLoss::kTooManyColours || entry.loss == PaletteLoss::kTooFewColours) {
      Expect(!row.encodedSize(palette, {}), "a palette of too many or too few colours was written");
      return;
    }
  }
  const Bytes written = Write(row, palette);
  Reading back;
  ReadInto(back, row, written);
  if (!back.read) CheckRefusal(back.read.refusal);
  Expect(static_cast<bool>(back.read), "a reader refused what its writer wrote");
  const Plain again = PlainOf(back.read.palette);
  Expect(again == Kept(plain, row), "a round trip changed the palette beyond its losses");
  // Losses told are the losses met: what is left loses nothing more.
  Expect(Write(row, back.read.palette) == written, "a second write changed the bytes");
  if (!written.empty() && row.name != "adobe-act") {
    const FormatRow* recognised = RecognisePaletteFormat(
        std::span(written).first(std::min(written.size(), kFormatHeadSize)), written.size());
    Expect(recognised == &row, "a written file is not recognised as its format");
  }
}

void CheckRow(const FormatRow& row, const Bytes& input) {
  Reading reading;
  ReadInto(reading, row, input);
  if (row.name == "riff-palette") {
    const support::MemoryLoad load = support::LoadFromMemory(input);
    Expect(static_cast<bool>(reading.read) == load.listing.has_value(),
           "the RIFF row's verdict and the loader's");
    if (!reading.read) {
      Expect(reading.read.refusal.riff.error == load.status.error, "the RIFF row's reason and the loader's");
      char ours[512];
      char theirs[512];
      Expect(DescribeFormatRefusal(reading.read.refusal, ours) ==
                 DescribePaletteStatus(load.status, &load.facts, theirs),
             "the RIFF row's words and the loader's");
    }
  }
  if (!reading.read) {
    CheckRefusal(reading.read.refusal);
    return;
  }
  const Palette& palette = reading.read.palette;
  Expect(Inside(reading.memory, palette.Colours().data(), 3 * palette.Colours().size()) &&
             Inside(reading.memory, palette.Alphas().data(), palette.Alphas().size()) &&
             Inside(reading.memory, palette.Flags().data(), palette.Flags().size()) &&
             Inside(reading.memory, palette.Title().data(), palette.Title().size()),
         "a palette outside the memory it was read into");
  const Plain plain = PlainOf(palette);
  // The room it needs is what the value takes, and no more: one byte less is refused.
  const std::size_t need = ValueSize(plain);
  Expect(need <= PaletteRoom(input.size()), "a value larger than PaletteRoom");
  Bytes exact(need);
  const PaletteRead tight = row.read(input, exact);
  Expect(static_cast<bool>(tight) && PlainOf(tight.palette) == plain,
         "a read into exactly the room it needs");
  if (need != 0) {
    Bytes less(need - 1);
    const PaletteRead refused = row.read(input, less);
    Expect(!refused && refused.refusal.reason == FormatReason::kNoRoom && refused.refusal.expected == need,
           "a read into too little room");
  }
  // What a reader takes its recogniser takes, but an empty file and an .act
  // file, which only its size tells.
  if (!input.empty() && row.name != "adobe-act") {
    const FormatRow* recognised =
        RecognisePaletteFormat(std::span(input).first(std::min(input.size(), kFormatHeadSize)), input.size());
    Expect(recognised == &row, "a file a reader takes is recognised as another format");
  }
  for (const FormatRow& target : PaletteFormats()) CheckTrip(palette, plain, target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Copied into a block of exactly its size, so a read past it is caught.
  const Bytes input(data, data + size);
  for (const FormatRow& row : PaletteFormats()) CheckRow(row, input);
  // Recognition looks at the head alone, whatever the size says.
  const std::uint64_t sizes[] = {size, kUnknownFileSize, 768, 772};
  for (const std::uint64_t fileSize : sizes) {
    const Bytes head(data, data + std::min(size, kFormatHeadSize));
    RecognisePaletteFormat(head, fileSize);
  }
  return 0;
}
