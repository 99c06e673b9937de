#include "formats.h"

#include <array>
#include <cstring>
#include <string_view>

#include "text_out.h"

namespace checker {
namespace {

using Head = std::span<const std::uint8_t>;
using tintwell::TextOut;

bool StartsWith(Head head, std::string_view text) {
  return head.size() >= text.size() && std::memcmp(head.data(), text.data(), text.size()) == 0;
}

std::uint32_t ReadBe16(Head head, std::size_t at) {
  return static_cast<std::uint32_t>(head[at]) << 8 | head[at + 1];
}

std::uint32_t ReadBe32(Head head, std::size_t at) {
  return ReadBe16(head, at) << 16 | ReadBe16(head, at + 2);
}

Recognised WithCode(Format format, Head head, std::size_t at) {
  Recognised recognised{.format = format};
  if (head.size() >= at + 4) {
    recognised.hasCode = true;
    std::memcpy(recognised.code, head.data() + at, 4);
  }
  return recognised;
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
Recognised JascPal(Head head, std::size_t at) {
  Recognised recognised{.format = Format::kJascPal};
  const std::size_t versionStart = at;
  while (at < head.size() && head[at] >= '0' && head[at] <= '9') ++at;
  const std::size_t versionEnd = LineEnd(head, at);
  if (at == versionStart || versionEnd == 0) return recognised;
  at += versionEnd;
  std::uint32_t count = 0;
  std::size_t digits = 0;
  for (; at < head.size() && head[at] >= '0' && head[at] <= '9'; ++at, ++digits) {
    if (digits == 9) return recognised;
    count = count * 10 + static_cast<std::uint32_t>(head[at] - '0');
  }
  while (at < head.size() && (head[at] == ' ' || head[at] == '\t')) ++at;
  if (digits == 0 || LineEnd(head, at) == 0) return recognised;
  recognised.hasCount = true;
  recognised.count = count;
  return recognised;
}

// The colour spaces an .aco file names: RGB, HSB, CMYK, the four spot
// colour books, Lab, greyscale, wide CMYK and HKS.
constexpr std::uint32_t kLastColourSpace = 10;
constexpr std::uint64_t kAcoV1Colour = 10;  // the space and four 16-bit values
// A version 2 colour: those, the name's length and at least its closing NUL.
constexpr std::uint64_t kAcoV2Colour = 10 + 4 + 2;

// Whether an .aco reading fills the file exactly, as only a version 1 list
// alone can be told to from the first bytes.
bool SwatchesFillTheFile(std::uint64_t fileSize, std::uint32_t version, std::uint32_t count) {
  return version == 1 && fileSize == 4 + kAcoV1Colour * count;
}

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

void AppendColours(std::uint32_t count, TextOut& out) {
  out << " of ";
  out.Number(count) << (count == 1 ? " colour" : " colours");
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

// A file that begins "RIFF": another form, or a palette whose first chunk is
// not "data"; nothing for a palette laid out as tintwell's, sound or not.
Recognised RecogniseRiff(Head head) {
  if (head.size() < 12) return {};
  if (!StartsWith(head.subspan(8), "PAL ")) return WithCode(Format::kRiffForm, head, 8);
  if (head.size() < 16 || StartsWith(head.subspan(12), "data")) return {};
  Recognised recognised = WithCode(Format::kRiffPaletteChunk, head, 12);
  recognised.dataInAnotherCase = IsDataInAnyCase(head.subspan(12, 4));
  return recognised;
}

// Whether the line end at `at` is a CR alone. A CR that ends the bytes read
// of a longer file may be half of a CR LF, and is not taken for one.
bool LoneCr(Head text, std::size_t at, bool wholeFile) {
  if (at >= text.size() || text[at] != '\r') return false;
  return at + 1 < text.size() ? text[at + 1] != '\n' : wholeFile;
}

// The text palettes, perhaps after a UTF-8 byte-order mark.
Recognised RecogniseText(Head head, std::uint64_t fileSize) {
  const bool byteOrderMark = StartsWith(head, "\xEF\xBB\xBF");
  const Head text = byteOrderMark ? head.subspan(3) : head;
  const bool wholeFile = fileSize == head.size();
  Recognised recognised;
  std::size_t firstLineEnd = 0;
  constexpr std::string_view kGimp = "GIMP Palette";
  if (StartsWith(text, "JASC-PAL")) {
    firstLineEnd = 8;
    if (LineEnd(text, firstLineEnd) == 0) return {};
    recognised = JascPal(text, firstLineEnd + LineEnd(text, firstLineEnd));
  } else if (StartsWith(text, kGimp)) {
    // GIMP takes blanks after its first line's words.
    firstLineEnd = kGimp.size();
    while (firstLineEnd < text.size() && (text[firstLineEnd] == ' ' || text[firstLineEnd] == '\t'))
      ++firstLineEnd;
    const bool alone = firstLineEnd == text.size() && wholeFile;
    if (LineEnd(text, firstLineEnd) == 0 && !alone) return {};
    recognised.format = Format::kGimpPalette;
  } else {
    return {};
  }
  recognised.byteOrderMark = byteOrderMark;
  recognised.crOnly = LoneCr(text, firstLineEnd, wholeFile);
  return recognised;
}

// The Adobe files with no signature, told by their numbers and their size.
// At the colour table's own sizes, a swatch file's header is taken only when
// its colours fill the file exactly: any 256 colours may begin with bytes
// that read as one.
Recognised RecogniseAdobe(Head head, std::uint64_t fileSize) {
  const bool colourTableSize = fileSize == 768 || fileSize == 772;
  if (head.size() >= 4) {
    const std::uint32_t version = ReadBe16(head, 0);
    const std::uint32_t count = ReadBe16(head, 2);
    if ((version == 1 || version == 2) && PlausibleSwatches(head, fileSize, version, count) &&
        (!colourTableSize || SwatchesFillTheFile(fileSize, version, count)))
      return {.format = Format::kAdobeSwatches, .hasCount = true, .count = count};
  }
  // 256 RGB triples, and perhaps a 16-bit count and a transparent index.
  if (colourTableSize) return {.format = Format::kAdobeColourTable, .countAfterColours = fileSize == 772};
  return {};
}

std::uint32_t ReadLe32(Head head, std::size_t at) {
  return static_cast<std::uint32_t>(head[at]) | static_cast<std::uint32_t>(head[at + 1]) << 8 |
         static_cast<std::uint32_t>(head[at + 2]) << 16 | static_cast<std::uint32_t>(head[at + 3]) << 24;
}

// "BM", reserved bytes of 0 and the size of one of the bitmap headers
// Windows and OS/2 define: two letters alone are too common a start.
bool IsBmp(Head head) {
  if (head.size() < 18 || !StartsWith(head, "BM") || ReadLe32(head, 6) != 0) return false;
  const std::uint32_t header = ReadLe32(head, 14);
  for (const std::uint32_t known : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    if (header == known) return true;
  }
  return false;
}

// Images and archives, often taken for palettes: told by their signatures,
// before anything else, whatever their size.
Format BySignature(Head head) {
  if (StartsWith(head, "\x89PNG\r\n\x1a\n")) return Format::kPng;
  if (StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a")) return Format::kGif;
  if (StartsWith(head, "\x1f\x8b\x08")) return Format::kGzip;
  // A local file header, an empty archive's end record, or a spanned archive's mark.
  if (StartsWith(head, "PK\x03\x04") || StartsWith(head, "PK\x05\x06") || StartsWith(head, "PK\x07\x08"))
    return Format::kZip;
  if (IsBmp(head)) return Format::kBmp;
  return Format::kNone;
}

}  // namespace

Recognised RecogniseFormat(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  if (head.empty()) return Recognised{.format = fileSize == 0 ? Format::kEmpty : Format::kNone};
  if (const Format bySignature = BySignature(head); bySignature != Format::kNone)
    return {.format = bySignature};
  if (StartsWith(head, "RIFF")) return RecogniseRiff(head);
  if (StartsWith(head, "RIFX")) return WithCode(Format::kRifx, head, 8);
  if (StartsWith(head, "ASEF")) return {.format = Format::kAdobeSwatchExchange};
  const Recognised text = RecogniseText(head, fileSize);
  return text.format != Format::kNone ? text : RecogniseAdobe(head, fileSize);
}

const char* FormatName(Format format) {
  switch (format) {
    case Format::kNone:
      return nullptr;
    case Format::kEmpty:
      return "empty";
    case Format::kJascPal:
      return "jasc-pal";
    case Format::kGimpPalette:
      return "gimp-palette";
    case Format::kAdobeColourTable:
      return "adobe-act";
    case Format::kAdobeSwatches:
      return "adobe-aco";
    case Format::kAdobeSwatchExchange:
      return "adobe-ase";
    case Format::kRifx:
      return "rifx";
    case Format::kRiffForm:
      return "riff-form";
    case Format::kRiffPaletteChunk:
      return "riff-palette-chunk";
    case Format::kPng:
      return "png";
    case Format::kBmp:
      return "bmp";
    case Format::kGif:
      return "gif";
    case Format::kGzip:
      return "gzip";
    case Format::kZip:
      return "zip";
  }
  return nullptr;
}

namespace {

// What a RIFF file of another form, or a palette with another first chunk, holds.
void DescribeRiff(const Recognised& recognised, bool codeNamed, TextOut& out) {
  const bool form = recognised.format == Format::kRiffForm;
  if (recognised.dataInAnotherCase) {
    out << "a RIFF palette whose data chunk has its id spelt in the wrong case";
    if (!codeNamed) (out << ", ").Code(recognised.code);
    return;
  }
  const char* known = nullptr;
  if (recognised.hasCode)
    known = form ? Lookup(kRiffForms, recognised.code) : Lookup(kFirstChunks, recognised.code);
  if (known != nullptr) {
    out << known;
  } else if (codeNamed || !recognised.hasCode) {
    out << (form ? "a RIFF file of another kind" : "a RIFF palette with another chunk before its data");
  } else {
    out << (form ? "a RIFF file of form " : "a RIFF palette with a ");
    out.Code(recognised.code);
    if (!form) out << " chunk before its data";
  }
}

// What the programs that read text palettes make of one: GIMP takes a
// byte-order mark for part of its first line and refuses the file, and
// splits lines at LF alone, so a file of CR line ends is one line to it.
void TextFaults(const Recognised& recognised, TextOut& out) {
  if (recognised.byteOrderMark) out << ", after a byte-order mark, which GIMP and Krita refuse";
  if (recognised.crOnly) {
    out << (recognised.byteOrderMark ? ", and with" : ", with");
    out << " lines ended by CR alone, which GIMP does not read as lines";
  }
}

}  // namespace

void DescribeFormat(const Recognised& recognised, bool codeNamed, TextOut& out) {
  switch (recognised.format) {
    case Format::kNone:
      return;
    case Format::kEmpty:
      out << "the file is empty";
      return;
    case Format::kJascPal:
      out << "it looks like a JASC-PAL text palette";
      if (recognised.hasCount) AppendColours(recognised.count, out);
      TextFaults(recognised, out);
      return;
    case Format::kGimpPalette:
      out << "it looks like a GIMP palette (.gpl)";
      TextFaults(recognised, out);
      return;
    case Format::kAdobeColourTable:
      out << (recognised.countAfterColours
                  ? "it looks like an Adobe colour table (.act) of 256 colours and a count"
                  : "it looks like an Adobe colour table (.act) or a raw palette of 256 colours");
      return;
    case Format::kAdobeSwatches:
      out << "it looks like an Adobe swatch file (.aco)";
      if (recognised.hasCount) AppendColours(recognised.count, out);
      return;
    case Format::kAdobeSwatchExchange:
      out << "it looks like an Adobe swatch exchange file (.ase)";
      return;
    case Format::kRifx:
      out << "it looks like a RIFX file, a RIFF file with big-endian numbers";
      if (recognised.hasCode) {
        out << ", of form ";
        out.Code(recognised.code);
      }
      return;
    case Format::kRiffForm:
    case Format::kRiffPaletteChunk:
      out << "it looks like ";
      DescribeRiff(recognised, codeNamed, out);
      return;
    case Format::kPng:
      out << "it looks like a PNG image";
      return;
    case Format::kBmp:
      out << "it looks like a BMP image";
      return;
    case Format::kGif:
      out << "it looks like a GIF image";
      return;
    case Format::kGzip:
      out << "it looks like a gzip-compressed file";
      return;
    case Format::kZip:
      out << "it looks like a zip archive";
      return;
  }
}

}  // namespace checker
