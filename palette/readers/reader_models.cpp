// The models of what other programs show of a RIFF palette file. Each
// stands for a program as it was run, on files built byte by byte, by
// scripts/peer-readers (the record of one run: scripts/peers/measured.tsv),
// or, for those that do not run here, as their behaviour was reported.
#include <tintwell/palette_readers.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "palette_format.h"
#include "riff_bytes.h"
#include "text_out.h"

namespace tintwell {
namespace {

// The file as the models look at it.
class File {
 public:
  explicit File(const ReaderInput& input) : facts_(input.facts), record_(input.record) {}

  [[nodiscard]] bool Has(std::size_t at, std::string_view code) const {
    return facts_.headSize >= at + code.size() &&
           std::memcmp(facts_.head + at, code.data(), code.size()) == 0;
  }
  [[nodiscard]] bool Riff() const { return Has(0, "RIFF"); }
  // A palette whose data chunk comes first: its entries from byte 24 on.
  [[nodiscard]] bool PalData() const { return Has(0, "RIFF") && Has(8, "PAL data"); }

  // The check keeps a RIFF file's first 20 bytes; what follows them comes
  // from the record, where it read one.
  [[nodiscard]] bool HasRecordFields() const { return PalData() && record_.size() >= 4; }
  [[nodiscard]] std::uint32_t Version() const {
    return record_[0] | static_cast<std::uint32_t>(record_[1]) << 8;
  }
  [[nodiscard]] std::uint32_t Count() const {
    return record_[2] | static_cast<std::uint32_t>(record_[3]) << 8;
  }
  // The count field with its bytes the wrong way round.
  [[nodiscard]] std::uint32_t CountBigEndian() const {
    return static_cast<std::uint32_t>(record_[2]) << 8 | record_[3];
  }

  [[nodiscard]] bool SizeKnown() const {
    return (facts_.reached & PaletteFactBit(PaletteFact::kFileSize)) != 0 &&
           facts_.fileSize != ~std::uint64_t{0};
  }
  [[nodiscard]] std::uint64_t Size() const { return facts_.fileSize; }

  // The entries of the data chunk the check read, as tintwell counts them.
  [[nodiscard]] std::uint32_t Entries() const {
    return PalData() && record_.size() >= 4 ? static_cast<std::uint32_t>((record_.size() - 4) / 4) : 0;
  }
  // Entry `i`'s red, green and blue, packed; i < Entries().
  [[nodiscard]] std::uint32_t Colour(std::uint32_t i) const {
    const std::uint8_t* entry = record_.data() + 4 + 4 * std::size_t{i};
    return static_cast<std::uint32_t>(entry[0]) << 16 | static_cast<std::uint32_t>(entry[1]) << 8 | entry[2];
  }

 private:
  const PaletteFacts& facts_;
  std::span<const std::uint8_t> record_;
};

ReaderView Refused(ReaderNote note, std::uint32_t number = 0) {
  ReaderView view;
  view.note = note;
  view.number = number;
  return view;
}

ReaderView Taken(const File& file, std::uint32_t colours, ReaderNote note, std::uint32_t number = 0) {
  ReaderView view;
  view.takes = ReaderTakes::kTaken;
  view.note = note;
  view.colours = colours;
  view.fileColours = file.Entries();
  view.number = number;
  return view;
}

void DiffersAt(ReaderView& view, std::uint32_t index) {
  if (view.differs && view.firstDifference <= index) return;
  view.differs = true;
  view.firstDifference = index;
}

std::uint32_t Clamp32(std::uint64_t value) {
  return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

// GIMP's import takes a file with "PAL data" at byte 8, then reads every
// 4-byte group from byte 28 to the end of the file, whatever the count and
// the sizes say: entry 0 is never read, each colour shows one index low,
// and bytes after the entries become colours of their own.
ReaderView Gimp(const ReaderInput& input) noexcept {
  const File file(input);
  if (!file.Riff()) return Refused(ReaderNote::kNotRiff);
  if (!file.PalData()) return Refused(ReaderNote::kNotARiffPalette);
  if (!file.SizeKnown()) return Taken(file, 0, ReaderNote::kUnknownSize);
  const std::uint32_t colours = file.Size() >= 28 ? Clamp32((file.Size() - 28) / 4) : 0;
  if (colours == 0) return Refused(ReaderNote::kNoColours);
  ReaderView view = Taken(file, colours, ReaderNote::kEntryZeroLost);
  const std::uint32_t entries = file.Entries();
  const std::uint32_t both = colours < entries ? colours : entries;
  for (std::uint32_t i = 0; i < both; ++i) {
    // Past the last entry it shows bytes that are no entry of the file.
    if (i + 1 >= entries || file.Colour(i + 1) != file.Colour(i)) {
      DiffersAt(view, i);
      break;
    }
  }
  return view;
}

// Krita takes any RIFF file as a palette, reads the count at byte 22 with
// its bytes the wrong way round, and that many 4-byte groups from byte 24,
// as far as the file goes (a last group cut short padded with zeros).
ReaderView Krita(const ReaderInput& input) noexcept {
  const File file(input);
  if (!file.Riff()) return Refused(ReaderNote::kNotRiff);
  if (!file.SizeKnown()) return Taken(file, 0, ReaderNote::kUnknownSize);
  // Of a file of another layout the check read no count.
  if (!file.HasRecordFields()) return Taken(file, 0, ReaderNote::kCountNotRead);
  const std::uint32_t count = file.CountBigEndian();
  const std::uint32_t groups = file.Size() > 24 ? Clamp32((file.Size() - 24 + 3) / 4) : 0;
  const std::uint32_t colours = count < groups ? count : groups;
  const ReaderNote note = count != file.Count() ? ReaderNote::kCountBigEndian : ReaderNote::kSame;
  // With its data chunk first its groups are the file's entries, as far as
  // they go; what it shows past them, the count tells.
  return Taken(file, colours, note, count);
}

// GrafX2's interface colours, which it keeps in its palette: where the
// palette has none close to one of the two greys, it writes that grey into
// one of its top entries. Fitted to its runs on palettes with and without
// such colours (exact and within a few steps kept them; 8 steps apart did not).
constexpr std::uint32_t kInterfaceDark = 0x6D6D6D;
constexpr std::uint32_t kInterfaceLight = 0xAAAAAA;
constexpr std::uint32_t kWhite = 0xFFFFFF;

bool Near(std::uint32_t a, std::uint32_t b) {
  int distance = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int x = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    distance += x < 0 ? -x : x;
  }
  return distance <= 6;
}

// The first of its top entries GrafX2 overwrites, or 256 for none, of a
// palette whose first `loaded` entries come from the file.
std::uint32_t InterfaceWrites(const File& file, std::uint32_t loaded) {
  bool dark = false;
  bool light = false;
  bool white = false;
  for (std::uint32_t i = 0; i < loaded; ++i) {
    const std::uint32_t colour = file.Colour(i);
    dark = dark || Near(colour, kInterfaceDark);
    light = light || Near(colour, kInterfaceLight);
    white = white || (i < 255 && Near(colour, kWhite));
  }
  const std::uint32_t missing = (dark ? 0u : 1u) + (light ? 0u : 1u);
  if (missing == 0) return 256;
  // Its own white stands in entry 255 unless the palette has one below it.
  const std::uint32_t top = white ? 255 : 254;
  return top + 1 - missing;
}

// GrafX2 holds 256 colours: a file with "PAL data" at byte 8 gives it as
// many as its count says, read from byte 24; its start-up palette stays in
// the rest. A count over 256 is written past its table, which ends it from
// 280 or so on (272 still loaded, 280 did not). Any file of 768 bytes it
// reads as a raw palette of 6-bit values, whatever the file is.
ReaderView GrafX2(const ReaderInput& input) noexcept {
  const File file(input);
  if (file.SizeKnown() && file.Size() == 768) {
    ReaderView view = Taken(file, 256, ReaderNote::kSixBitRawPalette);
    if (view.fileColours != 0) DiffersAt(view, 0);
    return view;
  }
  if (!file.Riff()) return Refused(ReaderNote::kNotRiff);
  if (!file.PalData()) return Refused(ReaderNote::kNotARiffPalette);
  if (!file.HasRecordFields()) return Refused(ReaderNote::kNoColours);
  const std::uint32_t count = file.Count();
  if (count == 0) return Refused(ReaderNote::kNoColours);
  if (count > 272) {
    ReaderView view = Refused(ReaderNote::kPastItsTable, count);
    view.takes = ReaderTakes::kCrashes;
    view.fileColours = file.Entries();
    return view;
  }
  const ReaderNote note = count > 256   ? ReaderNote::kPastItsTable
                          : count < 256 ? ReaderNote::kStartPaletteAfter
                                        : ReaderNote::kSame;
  ReaderView view = Taken(file, 256, note, count);
  const std::uint32_t loaded = count < 256 ? count : 256;
  const std::uint32_t both = loaded < view.fileColours ? loaded : view.fileColours;
  const std::uint32_t written = InterfaceWrites(file, both);
  if (written < both) {
    DiffersAt(view, written);
    view.note = ReaderNote::kInterfaceColours;
    view.number = written;
  }
  return view;
}

// AnyPalette.js reads a RIFF palette whose first chunk is "data" and whose
// version is 0x0300, as many entries as the count says; a file with none,
// or fewer than the count, it leaves to its other readers.
ReaderView AnyPalette(const ReaderInput& input) noexcept {
  const File file(input);
  if (!file.Riff()) return Refused(ReaderNote::kNotRiff);
  if (!file.Has(8, "PAL ")) return Refused(ReaderNote::kNotARiffPalette);
  if (!file.Has(12, "data")) return Refused(ReaderNote::kDataNotFirst);
  if (!file.HasRecordFields()) return Refused(ReaderNote::kNoColours);
  const std::uint32_t version = file.Version();
  if (version != kPaletteVersion) return Refused(ReaderNote::kWrongVersion, version);
  const std::uint32_t count = file.Count();
  if (count == 0) return Refused(ReaderNote::kNoColours);
  if (file.SizeKnown() && 24 + 4 * std::uint64_t{count} > file.Size())
    return Refused(ReaderNote::kCountPastTheEnd, count);
  return Taken(file, count, ReaderNote::kSame, count);
}

// PixiEditor reads the count as a signed number, so from 32768 on it reads
// none, and throws where the count runs past the end of the file; its own
// writer always stores 256.
ReaderView PixiEditor(const ReaderInput& input) noexcept {
  const File file(input);
  if (!file.Riff()) return Refused(ReaderNote::kNotRiff);
  if (!file.PalData()) return Refused(ReaderNote::kNotARiffPalette);
  if (!file.HasRecordFields()) return Refused(ReaderNote::kCountPastTheEnd);
  const std::uint32_t count = file.Count();
  if (count >= 32768) return Taken(file, 0, ReaderNote::kSignedCount, count);
  if (file.SizeKnown() && 24 + 4 * std::uint64_t{count} > file.Size())
    return Refused(ReaderNote::kCountPastTheEnd, count);
  return Taken(file, count, ReaderNote::kSame, count);
}

// Aseprite reads every .pal file as a JASC-PAL text palette.
ReaderView Aseprite(const ReaderInput& input) noexcept {
  const File file(input);
  if (!file.Riff()) return Refused(ReaderNote::kNotRiff);
  return Refused(ReaderNote::kReadsJascPal);
}

// Cyotek's palette library walks the chunks to the data chunk, wherever it
// is, and reads as many entries as the count says, black for those the
// file lacks.
ReaderView Cyotek(const ReaderInput& input) noexcept {
  const File file(input);
  if (!file.Riff()) return Refused(ReaderNote::kNotRiff);
  if (!file.Has(8, "PAL ")) return Refused(ReaderNote::kNotARiffPalette);
  if (!file.PalData()) return Taken(file, 0, ReaderNote::kChunkFurtherOn);
  if (!file.HasRecordFields()) return Refused(ReaderNote::kCountPastTheEnd);
  const std::uint32_t count = file.Count();
  ReaderView view = Taken(file, count, ReaderNote::kSame, count);
  if (count > view.fileColours) {
    view.note = ReaderNote::kBlackForMissing;
    view.number = view.fileColours;
  }
  return view;
}

constexpr std::array<ReaderModel, kReaderModelCount> kModels = {{
    {"GIMP", "2.10-3.0", "2.10.34", Gimp},
    {"Krita", "5", "5.1.5", Krita},
    {"GrafX2", "2.8", "2.8", GrafX2},
    {"AnyPalette.js", "0.6-0.7", "0.6.0", AnyPalette},
    {"PixiEditor", "", "", PixiEditor},
    {"Aseprite", "1.3", "", Aseprite},
    {"Cyotek palette library", "", "", Cyotek},
}};

// A file's bytes, read as the loader reads a file of known size.
class BytesSource final : public PaletteSource {
 public:
  explicit BytesSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  [[nodiscard]] std::uint64_t ReportedSize() const override { return bytes_.size(); }
  std::size_t Read(std::span<std::uint8_t> buffer, int& /*error*/) override {
    const std::size_t size = std::min(buffer.size(), bytes_.size() - read_);
    if (size != 0) std::memcpy(buffer.data(), bytes_.data() + read_, size);
    read_ += size;
    return size;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t read_ = 0;
};

void Colours(TextOut& out, std::uint32_t count) {
  out.Number(count) << (count == 1 ? " colour" : " colours");
}

}  // namespace

std::span<const ReaderModel> PaletteReaderModels() noexcept { return kModels; }

ReaderView SeeFileBytes(const ReaderModel& model, std::span<const std::uint8_t> file) noexcept {
  BytesSource source(file);
  PaletteStatus status;
  PaletteFacts facts;
  PassesPaletteChecks(source, status, &facts);
  // The data chunk after "PAL data", as far as the file holds it.
  std::span<const std::uint8_t> record;
  if (file.size() >= kFileHeaderSize && HasCode(file.data() + 8, "PAL ") &&
      HasCode(file.data() + 12, "data")) {
    const std::size_t claimed = ReadLe32(file.data() + 16);
    record = file.subspan(kFileHeaderSize, std::min(claimed, file.size() - kFileHeaderSize));
  }
  return model.see({facts, record});
}

std::string_view DescribeReaderView(const ReaderView& view, std::span<char> out) noexcept {
  TextOut text(out);
  if (view.takes == ReaderTakes::kCrashes) {
    text << "crashes (it writes the ";
    text.Number(view.number) << " entries the count says into its table of 256)";
    return text.View();
  }
  if (view.takes == ReaderTakes::kRefused) {
    text << "refused (";
    switch (view.note) {
      case ReaderNote::kNotARiffPalette:
        text << "it needs \"PAL data\" at byte 8";
        break;
      case ReaderNote::kNotRiff:
        text << "not a RIFF file";
        break;
      case ReaderNote::kNoColours:
        text << "it reads no colours from it";
        break;
      case ReaderNote::kDataNotFirst:
        text << "it needs the data chunk first";
        break;
      case ReaderNote::kWrongVersion:
        text << "it needs version 0x0300, and this is 0x";
        text.Hex(view.number, 4);
        break;
      case ReaderNote::kCountPastTheEnd:
        text << "the count, ";
        text.Number(view.number) << ", runs past the end of the file";
        break;
      case ReaderNote::kReadsJascPal:
        text << "reads .pal as JASC-PAL";
        break;
      default:
        text << "it does not read this file";
        break;
    }
    text << ")";
    return text.View();
  }
  switch (view.note) {
    case ReaderNote::kUnknownSize:
      text << "cannot be told: it reads to the end of the file, which a stream not read to it does not give";
      return text.View();
    case ReaderNote::kCountNotRead:
      text
          << "takes any RIFF file, and reads a count at byte 22 that this check, finding no palette, did not";
      return text.View();
    case ReaderNote::kChunkFurtherOn:
      text << "reads the data chunk after the first chunk, which this check does not";
      return text.View();
    case ReaderNote::kEntryZeroLost:
      Colours(text, view.colours);
      text << ", entry 0 lost, the rest one index low";
      if (view.colours + 1 > view.fileColours) {
        text << ", and ";
        Colours(text, view.colours + 1 - view.fileColours);
        text << " from bytes after the entries";
      }
      return text.View();
    case ReaderNote::kCountBigEndian:
      if (view.colours == view.fileColours && !view.differs) {
        text << "same ";
        Colours(text, view.colours);
        text << " (the count read big-endian, as ";
        text.Number(view.number) << ", but the file ends first)";
      } else {
        Colours(text, view.colours);
        text << " (the count read big-endian)";
      }
      return text.View();
    case ReaderNote::kStartPaletteAfter:
      text << "256 colours: the file's ";
      text.Number(view.number) << ", then its own start-up palette";
      return text.View();
    case ReaderNote::kInterfaceColours:
      text << "256 colours, from entry ";
      text.Number(view.number) << " on its own interface colours in place of the file's";
      return text.View();
    case ReaderNote::kSixBitRawPalette:
      text << "256 colours: it reads any file of 768 bytes as a raw palette of 6-bit values";
      return text.View();
    case ReaderNote::kPastItsTable:
      text << "256 colours, the other ";
      text.Number(view.number - 256) << " entries written past its table of 256";
      return text.View();
    case ReaderNote::kSignedCount:
      text << "0 colours (the count, ";
      text.Number(view.number) << ", read as a negative number)";
      return text.View();
    case ReaderNote::kBlackForMissing:
      Colours(text, view.colours);
      text << ": the file's ";
      text.Number(view.number) << ", then black for the entries the count claims";
      return text.View();
    default:
      break;
  }
  if (!view.differs && view.colours == view.fileColours) {
    text << "same ";
    Colours(text, view.colours);
    return text.View();
  }
  Colours(text, view.colours);
  if (view.colours != view.fileColours) {
    text << " of the file's ";
    text.Number(view.fileColours);
  }
  if (view.differs) {
    text << ", entry ";
    text.Number(view.firstDifference) << " the first of them other than the file's";
  }
  return text.View();
}

std::string_view DescribeMisreadings(std::span<const ReaderView> views, std::span<char> out) noexcept {
  TextOut text(out);
  const char* separator = "";
  for (std::size_t i = 0; i < views.size() && i < kModels.size(); ++i) {
    const ReaderView& view = views[i];
    if (!Misreads(view)) continue;
    text << separator << kModels[i].name;
    separator = ", ";
    if (kModels[i].versions[0] != '\0') text << " " << kModels[i].versions;
    if (view.takes == ReaderTakes::kCrashes) {
      text << " crashes";
      continue;
    }
    text << " shows ";
    Colours(text, view.colours);
    // As many as the file has, but not all of them its own.
    if (view.colours == view.fileColours) {
      text << ", entry ";
      text.Number(view.firstDifference) << " the first unlike the file's";
    }
  }
  return text.View();
}

}  // namespace tintwell
