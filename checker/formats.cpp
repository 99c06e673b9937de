#include "formats.h"

#include <array>
#include <cstring>
#include <string_view>

namespace checker {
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

void AppendNumber(std::uint64_t value, std::string& out) { out += std::to_string(value); }

void AppendColours(std::uint32_t count, std::string& out) {
  out += " of ";
  AppendNumber(count, out);
  out += count == 1 ? " colour" : " colours";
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

// A file that begins "RIFF": another form, or a palette whose first chunk is
// not "data"; nothing for a palette laid out as tintwell's, sound or not.
Recognised RecogniseRiff(Head head) {
  if (head.size() < 12) return {};
  if (!StartsWith(head.subspan(8), "PAL ")) return WithCode(Format::kRiffForm, head, 8);
  if (head.size() < 16 || StartsWith(head.subspan(12), "data")) return {};
  return WithCode(Format::kRiffPaletteChunk, head, 12);
}

// The text palettes, perhaps after a UTF-8 byte order mark.
Recognised RecogniseText(Head head, std::uint64_t fileSize) {
  const Head text = StartsWith(head, "\xEF\xBB\xBF") ? head.subspan(3) : head;
  if (StartsWith(text, "JASC-PAL")) {
    const std::size_t end = LineEnd(text, 8);
    if (end != 0) return JascPal(text, 8 + end);
  }
  constexpr std::string_view kGimp = "GIMP Palette";
  if (!StartsWith(text, kGimp)) return {};
  const bool wholeFile = fileSize == head.size() && text.size() == kGimp.size();
  if (LineEnd(text, kGimp.size()) != 0 || wholeFile) return {.format = Format::kGimpPalette};
  return {};
}

// The Adobe files with no signature, told by their numbers and their size.
Recognised RecogniseAdobe(Head head, std::uint64_t fileSize) {
  if (head.size() >= 4) {
    const std::uint32_t version = ReadBe16(head, 0);
    const std::uint32_t count = ReadBe16(head, 2);
    if ((version == 1 || version == 2) && PlausibleSwatches(head, fileSize, version, count))
      return {.format = Format::kAdobeSwatches, .hasCount = true, .count = count};
  }
  // 256 RGB triples, and perhaps a 16-bit count and a transparent index.
  if (fileSize == 768 || fileSize == 772)
    return {.format = Format::kAdobeColourTable, .countAfterColours = fileSize == 772};
  return {};
}

}  // namespace

Recognised RecogniseFormat(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  if (head.empty()) return Recognised{.format = fileSize == 0 ? Format::kEmpty : Format::kNone};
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
  }
  return nullptr;
}

void AppendCode(const std::uint8_t (&code)[4], std::string& out) {
  out += '"';
  for (const std::uint8_t c : code) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += "0123456789abcdef"[c >> 4];
      out += "0123456789abcdef"[c & 0xF];
    }
  }
  out += '"';
}

namespace {

// What a RIFF file of another form, or a palette with another first chunk, holds.
void DescribeRiff(const Recognised& recognised, bool codeNamed, std::string& out) {
  const bool form = recognised.format == Format::kRiffForm;
  const char* known = nullptr;
  if (recognised.hasCode)
    known = form ? Lookup(kRiffForms, recognised.code) : Lookup(kFirstChunks, recognised.code);
  if (known != nullptr) {
    out += known;
  } else if (codeNamed || !recognised.hasCode) {
    out += form ? "a RIFF file of another kind" : "a RIFF palette with another chunk before its data";
  } else {
    out += form ? "a RIFF file of form " : "a RIFF palette with a ";
    AppendCode(recognised.code, out);
    if (!form) out += " chunk before its data";
  }
}

}  // namespace

void DescribeFormat(const Recognised& recognised, bool codeNamed, std::string& out) {
  switch (recognised.format) {
    case Format::kNone:
      return;
    case Format::kEmpty:
      out += "the file is empty";
      return;
    case Format::kJascPal:
      out += "it looks like a JASC-PAL text palette";
      if (recognised.hasCount) AppendColours(recognised.count, out);
      return;
    case Format::kGimpPalette:
      out += "it looks like a GIMP palette (.gpl)";
      return;
    case Format::kAdobeColourTable:
      out += recognised.countAfterColours
                 ? "it looks like an Adobe colour table (.act) of 256 colours and a count"
                 : "it looks like an Adobe colour table (.act) or a raw palette of 256 colours";
      return;
    case Format::kAdobeSwatches:
      out += "it looks like an Adobe swatch file (.aco)";
      if (recognised.hasCount) AppendColours(recognised.count, out);
      return;
    case Format::kAdobeSwatchExchange:
      out += "it looks like an Adobe swatch exchange file (.ase)";
      return;
    case Format::kRifx:
      out += "it looks like a RIFX file, a RIFF file with big-endian numbers";
      if (recognised.hasCode) {
        out += ", of form ";
        AppendCode(recognised.code, out);
      }
      return;
    case Format::kRiffForm:
    case Format::kRiffPaletteChunk:
      out += "it looks like ";
      DescribeRiff(recognised, codeNamed, out);
      return;
  }
}

}  // namespace checker
