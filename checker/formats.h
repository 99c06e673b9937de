// What a file that is no RIFF palette looks like instead, told from the
// bytes the check already read (the file's first bytes, up to 64) and the
// file's size: palette files are often mistaken for one another, and a
// user who learns that "old.pal" is a JASC-PAL text palette knows what to
// do with it. The verdict and its reason code never depend on this.
#pragma once

#include <cstdint>
#include <span>

#include "text_out.h"

namespace checker {

// The neighbours told apart; the values are stable.
enum class Format : std::uint8_t {
  kNone,                 // nothing recognised
  kEmpty,                // no bytes at all
  kJascPal,              // "JASC-PAL", a text palette
  kGimpPalette,          // "GIMP Palette", a text palette (.gpl)
  kAdobeColourTable,     // .act: 256 RGB triples, perhaps a count after them
  kAdobeSwatches,        // .aco: big-endian version 1 or 2 and a count
  kAdobeSwatchExchange,  // .ase: "ASEF"
  kRifx,                 // big-endian RIFF
  kRiffForm,             // RIFF of a form type other than "PAL "
  kRiffPaletteChunk,     // RIFF "PAL " whose first chunk is not "data"
  kPng,                  // images and archives, told by their signatures
  kBmp,
  kGif,
  kGzip,
  kZip,
};
inline constexpr int kFormatCount = static_cast<int>(Format::kZip) + 1;

// The size of a file read as a stream and not to its end.
inline constexpr std::uint64_t kUnknownFileSize = ~std::uint64_t{0};

struct Recognised {
  Format format = Format::kNone;
  // The colours it says it holds (JASC-PAL, .aco), when the bytes read tell.
  bool hasCount = false;
  std::uint32_t count = 0;
  // The form type (RIFX, RIFF) or the first chunk's id (RIFF "PAL "), when read.
  bool hasCode = false;
  std::uint8_t code[4] = {};
  // An .act file of 772 bytes: a count and a transparent index follow its colours.
  bool countAfterColours = false;
  // A RIFF palette whose first chunk is "data" spelt in another case.
  bool dataInAnotherCase = false;
  // A text palette after a UTF-8 byte-order mark, or with lines ended by a
  // CR alone, which the programs that read such palettes refuse or misread.
  bool byteOrderMark = false;
  bool crOnly = false;
};

// What `head`, a file's first bytes, and `fileSize` (kUnknownFileSize when
// not known) say the file is. A RIFF palette whose first chunk is "data" is
// kNone: it is what the check looks for, whatever else is wrong with it.
Recognised RecogniseFormat(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// The stable name of `format`, such as "jasc-pal"; nullptr for kNone.
const char* FormatName(Format format);

// Appends to `out` one sentence on what the file looks like, lower case and
// without a full stop, such as "it looks like a JASC-PAL text palette of 16
// colours". `codeNamed` says the reason's own words already quote the form
// type or chunk id, so an unknown one need not be quoted again. Nothing for
// kNone.
void DescribeFormat(const Recognised& recognised, bool codeNamed, tintwell::TextOut& out);

}  // namespace checker
