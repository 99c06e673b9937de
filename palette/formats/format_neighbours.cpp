// What a file that is no RIFF palette looks like instead, told from its
// first bytes (those the loader kept: up to 64) and its size, among every
// row of the one table: palette files are often mistaken for one another,
// and a user who learns that "old.pal" is a JASC-PAL text palette knows
// what to do with it. The neighbours' recognisers, and the sighting that
// walks the rows, signatures first, as file(1) walks its magic.
#include <tintwell/palette_formats.h>

#include <array>
#include <cstring>
#include <string_view>

#include "format_rows.h"
#include "text_out.h"

namespace tintwell {
namespace {

using Head = std::span<const std::uint8_t>;

bool StartsWith(Head head, std::string_view text) {
  return head.size() >= text.size() && std::memcmp(head.data(), text.data(), text.size()) == 0;
}

std::uint32_t ReadBe16(Head head, std::size_t at) {
  return static_cast<std::uint32_t>(head[at]) << 8 | head[at + 1];
}

std::uint32_t ReadBe32(Head head, std::size_t at) {
  return ReadBe16(head, at) << 16 | ReadBe16(head, at + 2);
}

std::uint32_t ReadLe32(Head head, std::size_t at) {
  return static_cast<std::uint32_t>(head[at]) | static_cast<std::uint32_t>(head[at + 1]) << 8 |
         static_cast<std::uint32_t>(head[at + 2]) << 16 | static_cast<std::uint32_t>(head[at + 3]) << 24;
}

const FormatRow& Row(std::string_view name) {
  for (const FormatRow& row : KnownFormats()) {
    if (row.name == name) return row;
  }
  return KnownFormats().front();
}

void TakeCode(FormatSighting& sighting, Head head, std::size_t at) {
  if (head.size() < at + 4) return;
  sighting.hasCode = true;
  std::memcpy(sighting.code, head.data() + at, 4);
}

// The length of the line end at `at`: CR LF, LF or a lone CR; 0 for none.
std::size_t LineEnd(Head head, std::size_t at) {
  if (at >= head.size()) return 0;
  if (head[at] == '\n') return 1;
  if (head[at] != '\r') return 0;
  return at + 1 < head.size() && head[at + 1] == '\n' ? 2 : 1;
}

// After "JASC-PAL" and its line end: a version line ("0100") and the colour
// count's line. The count is given only when its whole line was read.
void JascCount(Head head, std::size_t at, FormatSighting& sighting) {
  const std::size_t versionStart = at;
  while (at < head.size() && head[at] >= '0' && head[at] <= '9') ++at;
  const std::size_t versionEnd = LineEnd(head, at);
  if (at == versionStart || versionEnd == 0) return;
  at += versionEnd;
  std::uint32_t count = 0;
  std::size_t digits = 0;
  for (; at < head.size() && head[at] >= '0' && head[at] <= '9'; ++at, ++digits) {
    if (digits == 9) return;
    count = count * 10 + static_cast<std::uint32_t>(head[at] - '0');
  }
  while (at < head.size() && (head[at] == ' ' || head[at] == '\t')) ++at;
  if (digits == 0 || LineEnd(head, at) == 0) return;
  sighting.hasCount = true;
  sighting.count = count;
}

// Whether the line end at `at` is a CR alone. A CR that ends the bytes read
// of a longer file may be half of a CR LF, and is not taken for one.
bool LoneCr(Head text, std::size_t at, bool wholeFile) {
  if (at >= text.size() || text[at] != '\r') return false;
  return at + 1 < text.size() ? text[at + 1] != '\n' : wholeFile;
}

// The text palettes as the programs that read them are given them: after
// a UTF-8 byte-order mark, or with lines ended by CR alone, too, which the
// rows' own readers refuse.
bool SightText(Head head, std::uint64_t fileSize, FormatSighting& sighting) {
  const bool byteOrderMark = StartsWith(head, "\xEF\xBB\xBF");
  const Head text = byteOrderMark ? head.subspan(3) : head;
  const bool wholeFile = fileSize == head.size();
  std::size_t firstLineEnd = 0;
  constexpr std::string_view kGimp = "GIMP Palette";
  if (StartsWith(text, "JASC-PAL")) {
    firstLineEnd = 8;
    if (LineEnd(text, firstLineEnd) == 0) return false;
    sighting.row = &Row("jasc-pal");
    JascCount(text, firstLineEnd + LineEnd(text, firstLineEnd), sighting);
  } else if (StartsWith(text, kGimp)) {
    // GIMP takes blanks after its first line's words.
    firstLineEnd = kGimp.size();
    while (firstLineEnd < text.size() && (text[firstLineEnd] == ' ' || text[firstLineEnd] == '\t'))
      ++firstLineEnd;
    const bool alone = firstLineEnd == text.size() && wholeFile;
    if (LineEnd(text, firstLineEnd) == 0 && !alone) return false;
    sighting.row = &Row("gimp-palette");
  } else {
    return false;
  }
  sighting.byteOrderMark = byteOrderMark;
  sighting.crOnly = LoneCr(text, firstLineEnd, wholeFile);
  return true;
}

// The colour spaces an .aco file names: RGB, HSB, CMYK, the four spot
// colour books, Lab, greyscale, wide CMYK and HKS.
constexpr std::uint32_t kLastColourSpace = 10;
constexpr std::uint64_t kAcoV1Colour = 10;  // the space and four 16-bit values
// A version 2 colour: those, the name's length and at least its closing NUL.
constexpr std::uint64_t kAcoV2Colour = 10 + 4 + 2;

bool ColourTableSize(std::uint64_t fileSize) { return fileSize == 768 || fileSize == 772; }

// Whether the file could be an .aco file of `count` colours: a version 1
// list alone or followed by its version 2 list, or a version 2 list alone.
bool PlausibleSwatches(Head head, std::uint64_t fileSize, std::uint32_t version, std::uint32_t count) {
  if (fileSize == kUnknownFileSize || count == 0) return false;
  if (head.size() >= 6 && ReadBe16(head, 4) > kLastColourSpace) return false;
  if (version == 2) {
    if (fileSize < 4 + kAcoV2Colour * count) return false;
    // The first name, its length counted in UTF-16 units with the NUL, must fit.
    if (head.size() >= 18) {
      const std::uint32_t nameLength = ReadBe32(head, 14);
      if (nameLength == 0 || 18 + 2 * std::uint64_t{nameLength} > fileSize) return false;
    }
    return true;
  }
  const std::uint64_t listEnd = 4 + kAcoV1Colour * count;
  if (fileSize == listEnd) return true;
  if (fileSize < listEnd + 4 + kAcoV2Colour * count) return false;
  // The version 2 list repeats the count.
  if (head.size() >= listEnd + 4) return ReadBe16(head, listEnd) == 2 && ReadBe16(head, listEnd + 2) == count;
  return true;
}

struct Known {
  std::array<char, 5> code;
  const char* what;
};

// RIFF forms that are met where palettes are expected, by what they hold.
constexpr std::array<Known, 7> kRiffForms = {{
    {{"WAVE"}, "WAVE audio"},
    {{"AVI "}, "an AVI video"},
    {{"WEBP"}, "a WebP image"},
    {{"RMID"}, "a MIDI file in RIFF"},
    {{"ACON"}, "an animated cursor"},
    {{"sfbk"}, "a SoundFont bank"},
    {{"DLS "}, "a DLS instrument collection"},
}};

// Chunks that other writers put before a palette's data.
constexpr std::array<Known, 3> kFirstChunks = {{
    {{"LIST"}, "a RIFF palette with details about the file (a LIST chunk) before its data"},
    {{"plth"}, "an extended RIFF palette, whose header chunk (plth) comes before its data"},
    {{"JUNK"}, "a RIFF palette with padding (a JUNK chunk) before its data"},
}};

template <std::size_t N>
const char* Lookup(const std::array<Known, N>& table, const std::uint8_t (&code)[4]) {
  for (const Known& known : table) {
    if (std::memcmp(known.code.data(), code, 4) == 0) return known.what;
  }
  return nullptr;
}

bool IsAsciiLetter(std::uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// "data" in any mix of cases.
bool IsDataInAnyCase(Head code) {
  constexpr std::string_view kData = "data";
  for (std::size_t i = 0; i < kData.size(); ++i) {
    if (!IsAsciiLetter(code[i]) || (code[i] | 0x20) != kData[i]) return false;
  }
  return true;
}

// What a RIFF file of another form, or a palette with another first chunk, holds.
void DescribeRiff(const FormatSighting& sighting, bool form, bool codeNamed, TextOut& out) {
  if (sighting.dataInAnotherCase) {
    out << "a RIFF palette whose data chunk has its id spelt in the wrong case";
    if (!codeNamed) (out << ", ").Code(sighting.code);
    return;
  }
  const char* known = nullptr;
  if (sighting.hasCode)
    known = form ? Lookup(kRiffForms, sighting.code) : Lookup(kFirstChunks, sighting.code);
  if (known != nullptr) {
    out << known;
  } else if (codeNamed || !sighting.hasCode) {
    out << sighting.row->looksLike;
  } else {
    out << (form ? "a RIFF file of form " : "a RIFF palette with a ");
    out.Code(sighting.code);
    if (!form) out << " chunk before its data";
  }
}

// What the programs that read text palettes make of one: GIMP takes a
// byte-order mark for part of its first line and refuses the file, and
// splits lines at LF alone, so a file of CR line ends is one line to it.
void TextFaults(const FormatSighting& sighting, TextOut& out) {
  if (sighting.byteOrderMark) out << ", after a byte-order mark, which GIMP and Krita refuse";
  if (sighting.crOnly) {
    out << (sighting.byteOrderMark ? ", and with" : ", with");
    out << " lines ended by CR alone, which GIMP does not read as lines";
  }
}

void Colours(std::uint32_t count, TextOut& out) {
  out << " of ";
  out.Number(count) << (count == 1 ? " colour" : " colours");
}

// The rows without a signature, in the order they are tried, each with
// what it tells of the file besides.
using Sight = bool (*)(Head head, std::uint64_t fileSize, FormatSighting& sighting);

bool SightByRecogniser(std::string_view name, Head head, std::uint64_t fileSize, FormatSighting& sighting) {
  const FormatRow& row = Row(name);
  if (!row.recognise(head, fileSize)) return false;
  sighting.row = &row;
  return true;
}

}  // namespace

bool RecogniseEmpty(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept {
  return head.empty() && fileSize == 0;
}

// The Adobe swatch file has no signature, and is told by its numbers and
// its size. At the colour table's own sizes it is taken only when its
// colours fill the file exactly: any 256 colours may begin with bytes that
// read as one.
bool RecogniseAco(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept {
  if (head.size() < 4) return false;
  const std::uint32_t version = ReadBe16(head, 0);
  const std::uint32_t count = ReadBe16(head, 2);
  if ((version != 1 && version != 2) || !PlausibleSwatches(head, fileSize, version, count)) return false;
  return !ColourTableSize(fileSize) || (version == 1 && fileSize == 4 + kAcoV1Colour * count);
}

bool RecogniseRiffForm(std::span<const std::uint8_t> head, std::uint64_t /*fileSize*/) noexcept {
  return head.size() >= 12 && StartsWith(head, "RIFF") && !StartsWith(head.subspan(8), "PAL ");
}

// A palette laid out as tintwell's, whose first chunk is "data", is none.
bool RecogniseRiffPaletteChunk(std::span<const std::uint8_t> head, std::uint64_t /*fileSize*/) noexcept {
  return head.size() >= 16 && StartsWith(head, "RIFF") && StartsWith(head.subspan(8), "PAL ") &&
         !StartsWith(head.subspan(12), "data");
}

// "BM", reserved bytes of 0 and the size of one of the bitmap headers
// Windows and OS/2 define.
bool RecogniseBmp(std::span<const std::uint8_t> head, std::uint64_t /*fileSize*/) noexcept {
  if (head.size() < 18 || ReadLe32(head, 6) != 0) return false;
  const std::uint32_t header = ReadLe32(head, 14);
  for (const std::uint32_t known : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    if (header == known) return true;
  }
  return false;
}

namespace {

// Images and archives, often taken for palettes, and the formats of a
// signature of their own: told before anything else, whatever their size.
bool SightBySignature(Head head, std::uint64_t fileSize, FormatSighting& sighting) {
  for (const FormatRow& row : KnownFormats()) {
    if (row.signatures.empty()) continue;
    bool begins = false;
    for (const std::string_view signature : row.signatures) begins = begins || StartsWith(head, signature);
    if (!begins || (row.recognise != nullptr && !row.recognise(head, fileSize))) continue;
    sighting.row = &row;
    if (row.name == "rifx") TakeCode(sighting, head, 8);
    return true;
  }
  return false;
}

}  // namespace

FormatSighting SightFormat(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept {
  if (head.size() > kFormatHeadSize) head = head.first(kFormatHeadSize);
  FormatSighting sighting;
  // No bytes tell nothing, unless there are none at all.
  if (head.empty()) {
    if (fileSize == 0) sighting.row = &Row("empty");
    return sighting;
  }
  if (SightBySignature(head, fileSize, sighting)) return sighting;
  static constexpr Sight kInOrder[] = {
      [](Head h, std::uint64_t size, FormatSighting& s) {
        if (!SightByRecogniser("riff-form", h, size, s)) return false;
        TakeCode(s, h, 8);
        return true;
      },
      [](Head h, std::uint64_t size, FormatSighting& s) {
        if (!SightByRecogniser("riff-palette-chunk", h, size, s)) return false;
        TakeCode(s, h, 12);
        s.dataInAnotherCase = IsDataInAnyCase(h.subspan(12, 4));
        return true;
      },
      SightText,
      [](Head h, std::uint64_t size, FormatSighting& s) {
        return SightByRecogniser("lospec-hex", h, size, s);
      },
      [](Head h, std::uint64_t size, FormatSighting& s) {
        return SightByRecogniser("paint-net", h, size, s);
      },
      [](Head h, std::uint64_t size, FormatSighting& s) {
        if (!SightByRecogniser("adobe-aco", h, size, s)) return false;
        s.hasCount = true;
        s.count = ReadBe16(h, 2);
        return true;
      },
      [](Head h, std::uint64_t size, FormatSighting& s) {
        if (!SightByRecogniser("adobe-act", h, size, s)) return false;
        s.countAfterColours = size == 772;
        return true;
      },
  };
  // A RIFF file is one of the RIFF rows or none: whatever else its bytes
  // might pass for, it is RIFF.
  const bool riff = StartsWith(head, "RIFF");
  for (const Sight sight : kInOrder) {
    FormatSighting found;
    if (sight(head, fileSize, found) && found.row != nullptr &&
        (!riff || StartsWith(found.row->name, "riff")))
      return found;
  }
  return sighting;
}

std::string_view DescribeSighting(const FormatSighting& sighting, bool codeNamed,
                                  std::span<char> out) noexcept {
  TextOut text(out);
  if (sighting.row == nullptr) return text.View();
  const std::string_view name = sighting.row->name;
  if (name == "empty") {
    text << "the file is empty";
    return text.View();
  }
  text << "it looks like ";
  if (name == "riff-form" || name == "riff-palette-chunk") {
    DescribeRiff(sighting, name == "riff-form", codeNamed, text);
    return text.View();
  }
  if (name == "adobe-act") {
    text << sighting.row->looksLike
         << (sighting.countAfterColours ? " of 256 colours and a count" : " or a raw palette of 256 colours");
    return text.View();
  }
  text << sighting.row->looksLike;
  if (sighting.hasCount) Colours(sighting.count, text);
  if (name == "rifx" && sighting.hasCode) {
    text << ", of form ";
    text.Code(sighting.code);
  }
  TextFaults(sighting, text);
  return text.View();
}

}  // namespace tintwell
