// tintwell-convert: reads a palette in any of the six formats, told by its
// content, and writes it in the format its output asks for, refusing what
// would change what a reader of the output sees unless told otherwise.
// Every line it says is composed here, in static buffers: the run throws
// nothing and allocates only what the library takes for the palette.
#include "tintwell_convert.h"

#include <cstdint>
#include <new>
#include <string_view>

#include <tintwell/palette_readers.h>

#include "text_out.h"
#include "utf8.h"

namespace converter {
namespace {

using tintwell::FormatReason;
using tintwell::FormatRefusal;
using tintwell::FormatRow;
using tintwell::LossEntry;
using tintwell::LossList;
using tintwell::PaletteLoss;
using tintwell::Part;
using tintwell::TextOut;

constexpr std::string_view kUsage =
    "usage: tintwell-convert [--to FORMAT] [--for PROGRAM] [--lossy] [--repair] [--json] [--] INPUT "
    "OUTPUT";
constexpr std::string_view kTryHelp = "Try 'tintwell-convert --help' for more information.";

// The help up to the programs --for names, which follow it from their table.
constexpr std::string_view kHelp =
    R"(Converts the palette INPUT into OUTPUT, and says so on one line:
  INPUT -> OUTPUT: N colours[; warning: CODE: why][; note: CODE: why][; repaired: CODE: why]...
  INPUT: refused: REASON: why[; what the file looks like]
  INPUT -> OUTPUT: refused: LOSS: why[; LOSS: why]...
An INPUT or OUTPUT of - is standard input or output; with an OUTPUT of -
the line goes to standard error. INPUT's format is told from its content,
never its name. OUTPUT's is the one --to names, or else its extension's:
  .pal  riff-palette (jasc-pal only with --to or --for)
  .gpl  gimp-palette  .hex  lospec-hex  .txt  paint-net  .act  adobe-act
The formats: riff-palette (a RIFF palette, as tintwell writes), jasc-pal
(JASC-PAL), gimp-palette (GIMP), lospec-hex (Lospec's hex list), paint-net
(Paint.NET) and adobe-act (an Adobe colour table, .act).

  --to FORMAT    write OUTPUT in FORMAT, one of the names above
  --for PROGRAM  write OUTPUT for PROGRAM, one of those below: with no --to,
                 and an OUTPUT whose extension names no format or two (-,
                 .pal), in the format PROGRAM reads right; a format it does
                 not read right is refused (--lossy: a warning), and more
                 colours than it holds always are
  --lossy        convert even where OUTPUT's format cannot hold all that
                 INPUT holds, naming each loss as a warning
  --repair       read a RIFF palette that tintwell's loader refuses where its
                 colours are not in doubt, naming each repair
  --json         print one JSON object in place of the line
  -h, --help     print this help and exit
  -V, --version  print the version and exit
  --             end the options: later arguments are files
Options may come after the files as well as before them, until --.

)";

constexpr std::string_view kHelpAfterPrograms =
    R"(Where a program's first format cannot hold the palette, or would be
misread for it (GrafX2 reads any file of 768 bytes as 6-bit values), the
next it reads right is taken, and the note says why.

A conversion is lossless, or refused: a palette whose alpha, names or flags
OUTPUT's format cannot hold is refused (exit status 1) with each loss named
and counted: too-many-colours, too-few-colours, alpha, names, flags.
--lossy converts anyway, except where there are more or fewer colours than
the format holds, which is always refused: nothing is ever dropped,
quantised or reordered. The palette's title, its columns, and colours past
those an editor shows are notes: title, columns, not-all-shown; and padded,
an Adobe colour table of fewer than 256 colours, which still holds 256
(the rest black) and says how many count after them. With --for, for:
is a note on the format the program reads right, or a warning or refusal
where it would read it otherwise or not at all.

Repairs (--repair): count-field (the count field is not the entries the data
chunk holds: those are kept), riff-size (the RIFF size does not fit the
file), chunk-before-data (a LIST, JUNK or plth chunk before the data),
surplus-bytes, trailing-chunk, trailing-bytes (after the data). Anything
else is refused for the loader's reason.

Reasons: unreadable, too-large, out-of-memory, unknown-format, the loader's
(not-riff, bad-riff-size, truncated, not-palette, no-data-chunk,
bad-data-size, wrong-version, count-mismatch), and the readers' (bad-header,
bad-line, bad-line-end, line-too-long, value-out-of-range, count-mismatch,
too-many-colours, too-few-colours, not-utf8-name, name-too-long, nul-byte,
bad-size, truncated); unwritable-name, unwritable-title and write-failed
for OUTPUT. OUTPUT replaces its file whole, only once INPUT is read: INPUT
and OUTPUT may be the same file, and a refused or failed conversion leaves
an existing OUTPUT as it was.

The JSON object's fields: "input", "output", "input_format",
"output_format", "colours" (a number or null), "ok" (true or false),
"reason" and "message" (or null), and "losses", "notes" and "repairs",
lists of {"code", "message"}, and "for": null, or {"program", "reader",
"reads", "message"} with --for, "reads" one of right, misreads,
does-not-open, too-many-colours, not-known.

Names are written as they are, unless they hold control characters, bytes
of no valid UTF-8 character, characters a reader cannot see, or the quote
'; those are written as a POSIX shell quotes them: 'two'$'\n''lines.pal'.

Exit status: 0 when the palette was converted, 1 when it was refused,
2 on a usage error, when OUTPUT could not be written, or when standard
output could not be written.
)";

// Room for any line: two names quoted at their longest, and escaped again
// in JSON, among the words of every loss, note and repair.
constexpr std::size_t kLineRoom = 4 * tintwell::QuotedNameRoom(kLongestName) + std::size_t{64} * 1024;
tintwell::TextBuffer<kLineRoom> theLine;
// Scratch for one name quoted, and for one sentence.
char theQuoted[tintwell::QuotedNameRoom(kLongestName)];
char theWords[4096];
char theMessage[8192];

// ------------------------------------------------------------------ --for

// What a program does with a palette written in one format.
enum class Reads : std::uint8_t {
  kRight,        // it shows the colours as they are
  kMisreads,     // it shows other colours, or another number of them
  kDoesNotOpen,  // it refuses the file
  kTooMany,      // the palette has more colours than the program holds
  kNotKnown,     // it was never seen reading one
};

constexpr std::string_view kReadsNames[] = {"right", "misreads", "does-not-open", "too-many-colours",
                                            "not-known"};

// The programs --for names, with the format each reads right and why that
// one. Their names and versions are their reader models'
// (<tintwell/palette_readers.h>), which say what each shows of a RIFF
// palette; what they do with the other formats is below.
struct ForProgram {
  std::string_view name;   // as --for takes it
  std::string_view model;  // its reader model's name
  std::string_view format;
  std::string_view why;
  std::uint32_t mostColours;  // 0 for no limit
  std::string_view pastMost;  // what it does with more
};

constexpr ForProgram kPrograms[] = {
    {"gimp", "GIMP", "gimp-palette", "a RIFF palette loses its entry 0 in GIMP", 0, {}},
    {"krita", "Krita", "gimp-palette", "Krita reads a RIFF palette's count big-endian", 0, {}},
    {"anypalette",
     "AnyPalette.js",
     "riff-palette",
     "AnyPalette.js reads a RIFF palette as tintwell writes it",
     0,
     {}},
    {"grafx2", "GrafX2", "riff-palette", "up to 256 colours in GrafX2, which writes more past its table", 256,
     "it writes the rest past its table"},
    {"aseprite", "Aseprite", "jasc-pal", "Aseprite reads every .pal as JASC-PAL", 0, {}},
};

// Which files of a format a reading below is of.
enum class Of : std::uint8_t {
  kAny,
  kCounted,   // an Adobe colour table of 772 bytes, its count and transparent index after the colours
  kPadded,    // a counted one of fewer than 256 colours, the rest black
  k768Bytes,  // a file of 768 bytes, in whichever format but RIFF
};

// What the programs were seen to do with the formats other than RIFF
// (scripts/peers/measured.tsv; Aseprite's as reported): the first reading of
// a program that fits a file is the one, and a file none fits is not known.
struct Reading {
  std::string_view program;
  std::string_view format;  // empty for any
  Of of;
  Reads reads;
  std::string_view shows;  // what it shows instead, where it misreads
};

constexpr Reading kReadings[] = {
    {"gimp", "jasc-pal", Of::kAny, Reads::kRight, {}},
    {"gimp", "gimp-palette", Of::kAny, Reads::kRight, {}},
    {"gimp", "lospec-hex", Of::kAny, Reads::kDoesNotOpen, {}},
    {"gimp", "paint-net", Of::kAny, Reads::kDoesNotOpen, {}},
    {"gimp", "adobe-act", Of::kCounted, Reads::kDoesNotOpen, {}},
    {"gimp", "adobe-act", Of::kAny, Reads::kRight, {}},
    {"krita", "jasc-pal", Of::kAny, Reads::kRight, {}},
    {"krita", "gimp-palette", Of::kAny, Reads::kRight, {}},
    {"krita", "lospec-hex", Of::kAny, Reads::kDoesNotOpen, {}},
    {"krita", "paint-net", Of::kAny, Reads::kDoesNotOpen, {}},
    {"krita", "adobe-act", Of::kCounted, Reads::kMisreads,
     "258 colours: the count and the transparent index after the 256 read as colours"},
    {"krita", "adobe-act", Of::kAny, Reads::kRight, {}},
    {"anypalette", "jasc-pal", Of::kAny, Reads::kRight, {}},
    {"anypalette", "gimp-palette", Of::kAny, Reads::kRight, {}},
    {"anypalette", "lospec-hex", Of::kAny, Reads::kDoesNotOpen, {}},
    {"anypalette", "paint-net", Of::kAny, Reads::kRight, {}},
    {"anypalette", "adobe-act", Of::kPadded, Reads::kMisreads,
     "256 colours, the rest black: it ignores the count after them"},
    {"anypalette", "adobe-act", Of::kCounted, Reads::kNotKnown, {}},
    {"anypalette", "adobe-act", Of::kAny, Reads::kRight, {}},
    // Its reader model's words say what it makes of one.
    {"grafx2", {}, Of::k768Bytes, Reads::kMisreads, {}},
    {"grafx2", "jasc-pal", Of::kAny, Reads::kRight, {}},
    {"grafx2", "gimp-palette", Of::kAny, Reads::kRight, {}},
    {"grafx2", "lospec-hex", Of::kAny, Reads::kDoesNotOpen, {}},
    {"grafx2", "paint-net", Of::kAny, Reads::kDoesNotOpen, {}},
    {"grafx2", "adobe-act", Of::kCounted, Reads::kDoesNotOpen, {}},
    {"aseprite", "jasc-pal", Of::kAny, Reads::kRight, {}},
};

const ForProgram* FindProgram(std::string_view name) {
  for (const ForProgram& program : kPrograms) {
    if (tintwell::SameIgnoringCase(program.name, name)) return &program;
  }
  return nullptr;
}

const tintwell::ReaderModel* ModelOf(const ForProgram& program) {
  for (const tintwell::ReaderModel& model : tintwell::PaletteReaderModels()) {
    if (model.name == program.model) return &model;
  }
  return nullptr;
}

// "GIMP 2.10-3.0": the program as its model names it.
void AppendReader(TextOut& out, const ForProgram& program) {
  const tintwell::ReaderModel* model = ModelOf(program);
  out << program.model;
  if (model != nullptr && *model->versions != '\0') out << ' ' << model->versions;
}

// The largest RIFF palette, which a reader model is shown before it is written.
constexpr std::size_t kLargestRiff = 24 + 4 * std::size_t{65535};
std::uint8_t theRiff[kLargestRiff];

// What `program` makes of a RIFF palette, which its reader model sees in
// the very bytes `riff`, with what it shows instead in `shows`.
Reads JudgeRiff(const ForProgram& program, std::span<const std::uint8_t> riff, TextOut& shows) {
  const tintwell::ReaderModel* model = ModelOf(program);
  if (model == nullptr) return Reads::kNotKnown;
  const tintwell::ReaderView view = tintwell::SeeFileBytes(*model, riff);
  // GrafX2 shows 256 colours whatever it reads: its own start-up colours
  // after fewer, and its interface colours over the top entries where the
  // palette has none like them; of every format alike.
  const bool itsOwn = view.note == tintwell::ReaderNote::kStartPaletteAfter ||
                      view.note == tintwell::ReaderNote::kInterfaceColours;
  if (view.takes == tintwell::ReaderTakes::kTaken && (!tintwell::Misreads(view) || itsOwn))
    return Reads::kRight;
  char words[512];
  shows << tintwell::DescribeReaderView(view, words);
  return view.takes == tintwell::ReaderTakes::kRefused ? Reads::kDoesNotOpen : Reads::kMisreads;
}

// Whether `reading` is of the file `row` writes in `size` bytes for a
// palette of `colours`: some are of an Adobe colour table's counted or
// padded form alone, or of any file of 768 bytes.
bool ReadingFits(const Reading& reading, const FormatRow& row, std::uint32_t colours, std::uint64_t size) {
  const bool counted = row.name == "adobe-act" && size == 772;
  switch (reading.of) {
    case Of::kAny:
      return true;
    case Of::kCounted:
      return counted;
    case Of::kPadded:
      return counted && colours < 256;
    case Of::k768Bytes:
      return size == 768;
  }
  return false;
}

// What `program` does with `palette` written as `row` in `size` bytes (a
// RIFF palette in `riff`), with what it shows instead in `shows`.
Reads Judge(const ForProgram& program, const FormatRow& row, const tintwell::Palette& palette,
            std::uint64_t size, std::span<const std::uint8_t> riff, TextOut& shows) {
  if (program.mostColours != 0 && palette.Size() > program.mostColours) return Reads::kTooMany;
  if (row.name == "riff-palette") return JudgeRiff(program, riff, shows);
  for (const Reading& reading : kReadings) {
    const bool ofFormat = reading.format.empty() || reading.format == row.name;
    if (reading.program != program.name || !ofFormat || !ReadingFits(reading, row, palette.Size(), size))
      continue;
    if (reading.of == Of::k768Bytes) {
      // It takes any file of 768 bytes for a raw 6-bit palette, which its
      // reader model's words describe.
      tintwell::ReaderView view;
      view.takes = tintwell::ReaderTakes::kTaken;
      view.note = tintwell::ReaderNote::kSixBitRawPalette;
      view.colours = 256;
      char words[512];
      shows << tintwell::DescribeReaderView(view, words);
    } else {
      shows << reading.shows;
    }
    return reading.reads;
  }
  return Reads::kNotKnown;
}

// The part of `path` after its last separator.
std::string_view BaseName(std::string_view path, std::string_view separators) {
  const std::size_t cut = path.find_last_of(separators);
  return cut == std::string_view::npos ? path : Part(path, cut + 1);
}

// Whether every character of `text` shows as it is.
bool Plain(std::string_view text) {
  tintwell::Utf8Character character{};
  for (std::size_t at = 0; at < text.size(); at += character.length) {
    if (tintwell::ClassifyNameCharacter(text, at, character) != tintwell::NameCharacter::kPlain) return false;
  }
  return true;
}

void AppendQuoted(TextOut& out, std::string_view name) {
  if (name.size() > kLongestName) {
    out << "(a name of ";
    out.Number(name.size()) << " bytes)";
    return;
  }
  out << tintwell::QuoteName(name, theQuoted);
}

bool IsPlainJson(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

// `text` as a JSON string, as tintwell-check writes one: control characters,
// C1 controls and the two separators JavaScript does not take in a string
// escaped; a byte of no valid character, which JSON cannot hold, as \xHH.
void AppendJsonString(TextOut& out, std::string_view text) {
  out << '"';
  for (std::size_t at = 0; at < text.size();) {
    std::size_t plain = at;
    while (plain < text.size() && IsPlainJson(static_cast<unsigned char>(text[plain]))) ++plain;
    out << Part(text, at, plain - at);
    at = plain;
    if (at == text.size()) break;
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = tintwell::Utf8Length(text, at);
    if (length == 0) {
      out << "\\\\x";
      out.Hex(c, 2);
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out << '\\' << static_cast<char>(c);
    } else if (c == '\n') {
      out << "\\n";
    } else if (c == '\r') {
      out << "\\r";
    } else if (c == '\t') {
      out << "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out << "\\u";
      out.Hex(c, 4);
    } else if (c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      out << "\\u";
      out.Hex(static_cast<unsigned char>(text[at + 1]), 4);
    } else if (c == 0xE2 && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xA8) {
      out << "\\u";
      out.Hex(0x2000u | (static_cast<unsigned char>(text[at + 2]) - 0x80u), 4);
    } else {
      out << Part(text, at, length);
    }
    at += length;
  }
  out << '"';
}

void AppendJsonNullable(TextOut& out, const char* text) {
  if (text == nullptr) {
    out << "null";
  } else {
    AppendJsonString(out, text);
  }
}

// A name JSON holds as it is, unless it could be taken for one QuoteName
// wrote, or is no valid UTF-8: then quoted, as tintwell-check does.
void AppendJsonName(TextOut& out, std::string_view name) {
  const bool looksQuoted =
      name.starts_with('\'') || tintwell::StartsWith(name, "$'") || tintwell::StartsWith(name, "\\'");
  if (!looksQuoted && tintwell::IsValidUtf8(name) && name.size() <= kLongestName) {
    AppendJsonString(out, name);
    return;
  }
  char bytes[64];
  TextOut shortName(bytes);
  if (name.size() > kLongestName) {
    AppendQuoted(shortName, name);
    AppendJsonString(out, shortName.View());
    return;
  }
  AppendJsonString(out, tintwell::QuoteName(name, theQuoted));
}

// What is said of one conversion: a loss, note or repair with its code.
struct Said {
  const char* code;
  std::string_view words;
};

// Standard output as a palette's destination, the bytes as they are.
class OutputWriter final : public tintwell::PaletteWriter {
 public:
  explicit OutputWriter(Output& out) : out_(out) {}
  bool Write(std::span<const std::uint8_t> bytes, int& error) noexcept override {
    error = 0;
    wrote_ = true;
    return out_.WriteBytes(bytes);
  }
  [[nodiscard]] bool Wrote() const { return wrote_; }

 private:
  Output& out_;
  bool wrote_ = false;
};

// The formats as bits, in the table's order.
std::uint32_t FormatBit(const FormatRow& row) {
  return std::uint32_t{1} << static_cast<unsigned>(&row - tintwell::PaletteFormats().data());
}
constexpr std::uint32_t kEveryFormat = ~std::uint32_t{0};

// The formats whose extension OUTPUT's name has: none, one, or for .pal two.
std::uint32_t FormatsOfExtension(std::string_view output, std::string_view separators) {
  const std::string_view name = BaseName(output, separators);
  const std::size_t dot = name.rfind('.');
  std::uint32_t formats = 0;
  if (dot == std::string_view::npos || dot == 0) return formats;
  for (const FormatRow& row : tintwell::PaletteFormats()) {
    for (const std::string_view extension : row.extensions) {
      if (tintwell::SameIgnoringCase(extension, Part(name, dot + 1))) formats |= FormatBit(row);
    }
  }
  return formats;
}

// Whether writing `palette` as `row` keeps all that changes what a reader gets.
bool LosesNothing(const tintwell::Palette& palette, const FormatRow& row) {
  const LossList losses = tintwell::PaletteLosses(palette, row);
  for (const LossEntry& entry : losses.Entries()) {
    if (!tintwell::IsLossNote(entry.loss)) return false;
  }
  return true;
}

// What `program` does with `row`, in words, as in "GIMP 2.10-3.0 does not
// open a Lospec hex palette".
void DescribeReading(TextOut& out, const ForProgram& program, const FormatRow& row, Reads reads,
                     std::string_view shows, std::uint32_t colours) {
  AppendReader(out, program);
  switch (reads) {
    case Reads::kRight:
      out << " reads " << row.what << " right";
      break;
    case Reads::kMisreads:
      out << " shows " << row.what << " of these colours as " << shows;
      break;
    case Reads::kDoesNotOpen:
      out << " does not open " << row.what;
      if (!shows.empty()) out << ": " << shows;
      break;
    case Reads::kTooMany:
      out << " holds ";
      out.Number(program.mostColours) << " colours, and these are ";
      out.Number(colours) << ": " << program.pastMost;
      break;
    case Reads::kNotKnown:
      out << " was not seen reading " << row.what;
      break;
  }
}

class Run {
 public:
  explicit Run(System& system) : system_(system), out_(system.StandardOutput()), lineEnd_(system.LineEnd()) {}

  int Main();

 private:
  // The command line taken, or false with the status the run ends with.
  bool ParseOptions(int& status);
  // The options, each where it stands, and the two operands among them.
  bool TakeArguments(int& status);
  bool TakeOption(std::size_t& index, int& status);
  // The program --for names, which must be one of the table's.
  bool TakeProgram(int& status);
  // OUTPUT's format, from --to or its name, or with --for the formats left
  // to choose among once the palette is read.
  bool TakeTarget(int& status);
  int UsageError(std::string_view why, std::string_view what = {}, std::string_view after = {});
  int PrintText(std::string_view text);
  int PrintHelp();
  int Finish(int status);
  bool Print(std::string_view text) {
    if (lost_) return false;
    wrote_ = true;
    lost_ = !out_.Write(text);
    return !lost_;
  }

  int Convert();
  // The line, or the JSON object, of the conversion as it ended, and the status.
  int Tell(int status);
  void ComposeLine(TextOut& out);
  void ComposeJson(TextOut& out);
  // The warnings, notes and repairs of a conversion that went, or would have.
  void AppendTaken(TextOut& out);
  void AppendJsonReason(TextOut& out);
  void AppendJsonLists(TextOut& out);
  // The refusal's words, with what the input looks like where that helps.
  void AppendRefusal(TextOut& out);
  void CollectLosses(const LossList& losses);

  // What for_ does with the palette written as `row`, and what it shows
  // instead; the size, or why `row` cannot write it.
  tintwell::PaletteWrite JudgeRow(const FormatRow& row, Reads& reads, TextOut& shows);
  // The format for_ reads right among `allowed`, its own first, one that
  // loses nothing before one that does; where none reads right, the first
  // of them, with `right` false. With `tell`, why its own was passed over.
  const FormatRow* Choose(std::uint32_t allowed, bool tell, bool& right);
  // Why for_'s own format would not do, should another be taken: it cannot
  // write the palette (`size`), for_ does not read it right (`reads`, with
  // what it shows instead), or it loses what a reader would miss.
  void PassOver(const FormatRow& own, const tintwell::PaletteWrite& size, Reads reads,
                std::string_view shows);
  // for_'s reading of target_, in forWords_.
  void JudgeFor();
  // That for_ reads target_ right, and why its own format was passed over.
  void SayReadsRight(TextOut& out, std::size_t size);
  // target_ is for_'s own format: the programs whose own it is too and that
  // read this palette right, and why that format, in one sentence.
  void AppendReadersOfOwn(TextOut& out, std::size_t size);
  // What for_ does with target_ instead, and the format it would read right.
  void SayReadsOtherwise(TextOut& out, std::string_view shows);
  void AppendForJson(TextOut& out);
  [[nodiscard]] bool ForIsLoss() const { return forReads_ != Reads::kRight && forReads_ != Reads::kNotKnown; }

  [[nodiscard]] std::string_view InputName() const { return system_.Arguments()[input_]; }
  [[nodiscard]] std::string_view OutputName() const { return system_.Arguments()[output_]; }

  // In each group the members aligned to eight bytes come first and the
  // flags last; the rooms of words, whole multiples of eight bytes long,
  // keep that alignment, so the flags pack together with next to no padding.

  // Where it runs.
  System& system_;
  Output& out_;
  std::string_view lineEnd_;

  // The command line: the operands' places among the arguments, --to's and
  // --for's values as given, and the program --for names.
  std::size_t input_ = 0;
  std::size_t output_ = 0;
  std::string_view to_;
  std::string_view forName_;
  const ForProgram* for_ = nullptr;
  // The format OUTPUT is written in, and what its writer is told.
  const FormatRow* target_ = nullptr;
  tintwell::WriteOptions options_;
  // With --for and no --to, where OUTPUT's name leaves the format open: the
  // formats it allows, chosen among once the palette is read.
  std::uint32_t allowed_ = 0;
  bool choose_ = false;
  // The options given: --lossy, --repair and --json, and whether --to and
  // --for were.
  bool lossy_ = false;
  bool repair_ = false;
  bool json_ = false;
  bool haveTo_ = false;
  bool haveFor_ = false;
  // Whether anything went to standard output, and whether some of it was
  // lost there.
  bool wrote_ = false;
  bool lost_ = false;

  static constexpr std::size_t kSentenceRoom = 512;

  // What the conversion found.
  tintwell::PaletteMemory memory_;
  tintwell::PaletteFileRead read_;
  LossList losses_;
  // Its own format, where the choice passed it over, and why.
  const FormatRow* passedOver_ = nullptr;
  char passedWords_[kSentenceRoom] = {};
  // Where it stopped: kNone when it converted; the refusal is read_'s for
  // the input, or `refusal_` for the output.
  enum class Stop { kNone, kInput, kLosses, kOutput };
  FormatRefusal refusal_;
  Stop stop_ = Stop::kNone;
  // What for_ does with the output, once judged (`forTold_`); refused
  // where it does not read it right, unless --lossy, and always where it
  // holds fewer colours.
  Reads forReads_ = Reads::kNotKnown;
  bool forTold_ = false;
  bool forRefused_ = false;
  char forWords_[2 * kSentenceRoom + 256] = {};
  // An Adobe colour table of fewer than 256 colours: the file still holds
  // 256, the rest black, which a reader that ignores its count shows.
  bool padded_ = false;
  char paddedWords_[kSentenceRoom] = {};
  // Which of losses_ refuse the conversion, and the words of the losses,
  // notes and repairs, each in its room.
  bool refusedLoss_[tintwell::kPaletteLossCount] = {};
  char lossWords_[tintwell::kPaletteLossCount][kSentenceRoom] = {};
  char repairWords_[tintwell::RiffRepairs::kRoom][kSentenceRoom] = {};
};

int Run::Main() {
  int status = 0;
  if (!ParseOptions(status)) return status;
  return Convert();
}

// One option at `index`, which a value may follow; false once the run
// ends there (help, version, or a usage error), with its status.
bool Run::TakeOption(std::size_t& index, int& status) {
  const std::span<const std::string_view> arguments = system_.Arguments();
  const std::string_view argument = arguments[index];
  if (argument == "--lossy") {
    lossy_ = true;
  } else if (argument == "--repair") {
    repair_ = true;
  } else if (argument == "--json") {
    json_ = true;
  } else if (argument == "--to") {
    if (index + 1 == arguments.size()) {
      status = UsageError("--to needs a FORMAT");
      return false;
    }
    to_ = arguments[++index];
    haveTo_ = true;
  } else if (tintwell::StartsWith(argument, "--to=")) {
    to_ = Part(argument, 5);
    haveTo_ = true;
  } else if (argument == "--for") {
    if (index + 1 == arguments.size()) {
      status = UsageError("--for needs a PROGRAM");
      return false;
    }
    forName_ = arguments[++index];
    haveFor_ = true;
  } else if (tintwell::StartsWith(argument, "--for=")) {
    forName_ = Part(argument, 6);
    haveFor_ = true;
  } else if (argument == "--help" || (argument[1] == 'h')) {
    // Short options run together, as in -hV, are taken in order, and
    // either one ends the run at once.
    status = PrintHelp();
    return false;
  } else if (argument == "--version" || argument[1] == 'V') {
    status = PrintText("tintwell-convert " TINTWELL_VERSION "\n");
    return false;
  } else {
    status = UsageError("unknown option ", argument);
    return false;
  }
  return true;
}

bool Run::ParseOptions(int& status) {
  return TakeArguments(status) && TakeProgram(status) && TakeTarget(status);
}

bool Run::TakeArguments(int& status) {
  const std::span<const std::string_view> arguments = system_.Arguments();
  bool options = true;
  std::size_t operands[2] = {};
  std::size_t count = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!options || argument.size() < 2 || argument[0] != '-') {
      if (count < 2) operands[count] = i;
      ++count;
    } else if (argument == "--") {
      options = false;
    } else if (!TakeOption(i, status)) {
      return false;
    }
  }
  if (count != 2) {
    status = UsageError(count < 2 ? "give an INPUT and an OUTPUT" : "more than an INPUT and an OUTPUT given");
    return false;
  }
  input_ = operands[0];
  output_ = operands[1];
  return true;
}

bool Run::TakeProgram(int& status) {
  if (!haveFor_) return true;
  for_ = FindProgram(forName_);
  if (for_ != nullptr) return true;
  status = UsageError("--for names no program: ", forName_, " (gimp, krita, anypalette, grafx2, aseprite)");
  return false;
}

bool Run::TakeTarget(int& status) {
  target_ = haveTo_ ? FormatOfName(to_) : FormatOfExtension(OutputName(), system_.Separators());
  if (for_ != nullptr && !haveTo_) {
    allowed_ = FormatsOfExtension(OutputName(), system_.Separators());
    if (allowed_ == 0) allowed_ = kEveryFormat;
    choose_ = (allowed_ & (allowed_ - 1)) != 0;
    if (choose_) return true;
  }
  if (target_ != nullptr) return true;
  if (haveTo_) {
    status = UsageError("--to names no format: ", to_,
                        " (riff-palette, jasc-pal, gimp-palette, lospec-hex, paint-net, adobe-act)");
  } else {
    status = UsageError(OutputName() == "-" ? "standard output has no extension to tell its format: give --to"
                                            : "the extension of OUTPUT names no format: give --to");
  }
  return false;
}

int Run::UsageError(std::string_view why, std::string_view what, std::string_view after) {
  theLine.Clear();
  theLine << "tintwell-convert: " << why;
  if (!what.empty()) AppendQuoted(theLine, what);
  theLine << after;
  system_.ErrorLine(theLine.View());
  system_.ErrorLine(kUsage);
  system_.ErrorLine(kTryHelp);
  return Finish(2);
}

// `text` on standard output, each "\n" as the platform's line end.
int Run::PrintText(std::string_view text) {
  std::string_view rest = text;
  for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    if (!Print(Part(rest, 0, end)) || !Print(lineEnd_)) break;
    rest.remove_prefix(end + 1);
  }
  return Finish(0);
}

// The usage, the help, and between its parts the programs --for names,
// each with the format it reads right and why, from their table.
int Run::PrintHelp() {
  if (!Print(kUsage) || !Print(lineEnd_)) return Finish(0);
  std::string_view rest = kHelp;
  for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    if (!Print(Part(rest, 0, end)) || !Print(lineEnd_)) return Finish(0);
    rest.remove_prefix(end + 1);
  }
  if (!Print("The programs of --for, and what each reads right:") || !Print(lineEnd_)) return Finish(0);
  for (const ForProgram& program : kPrograms) {
    TextOut line(theWords);
    line << "  " << program.name;
    for (std::size_t pad = program.name.size(); pad < 12; ++pad) line << ' ';
    AppendReader(line, program);
    line << ": " << program.format;
    if (!Print(line.View()) || !Print(lineEnd_)) return Finish(0);
    line.Clear();
    line << "              (" << program.why << ")";
    if (!Print(line.View()) || !Print(lineEnd_)) return Finish(0);
  }
  return PrintText(kHelpAfterPrograms);
}

int Run::Finish(int status) {
  std::string_view why;
  if (out_.Close(why) && !lost_) return status;
  // Nothing was lost when nothing was to be written, even to a closed stdout.
  if (!wrote_) return status;
  theLine.Clear();
  theLine << "tintwell-convert: could not write to standard output: " << why;
  system_.ErrorLine(theLine.View());
  return 2;
}

void Run::CollectLosses(const LossList& losses) {
  losses_ = losses;
  const std::uint32_t size = read_.palette.Size();
  if (target_->name == "adobe-act" && size != 0 && size < 256) {
    padded_ = true;
    TextOut words(paddedWords_);
    words.Number(size) << (size == 1 ? " colour" : " colours")
                       << ": an Adobe colour table always holds 256, the rest black, and a reader that "
                          "ignores the count after them shows them all";
  }
  for (std::size_t i = 0; i < losses_.size; ++i) {
    const LossEntry& entry = losses_.entries[i];
    tintwell::DescribePaletteLoss(entry, *target_, lossWords_[i]);
    const bool colours =
        entry.loss == PaletteLoss::kTooManyColours || entry.loss == PaletteLoss::kTooFewColours;
    refusedLoss_[i] = colours || (!lossy_ && !tintwell::IsLossNote(entry.loss));
  }
}

int Run::Convert() {
  const bool fromStandardInput = InputName() == "-";
  const bool toStandardOutput = OutputName() == "-";
  const tintwell::PaletteInput input =
      fromStandardInput ? tintwell::PaletteInput(system_.StandardInput()) : system_.Input(input_);
  read_ = tintwell::ReadPaletteFile(input, memory_, {.repairRiff = repair_});
  for (std::size_t i = 0; i < read_.repairs.size; ++i)
    tintwell::DescribeRiffRepair(read_.repairs.entries[i], repairWords_[i]);
  if (!read_) {
    stop_ = Stop::kInput;
    return Tell(1);
  }
  // A format that must name its palette names it after OUTPUT, where that
  // name shows as it is.
  std::string_view stem = BaseName(OutputName(), system_.Separators());
  if (const std::size_t dot = stem.rfind('.'); dot != std::string_view::npos && dot != 0)
    stem = Part(stem, 0, dot);
  options_ = {.defaultTitle = !toStandardOutput && Plain(stem) ? stem : std::string_view()};
  if (choose_) {
    bool right = false;
    target_ = Choose(allowed_, true, right);
  }
  CollectLosses(tintwell::PaletteLosses(read_.palette, *target_));
  JudgeFor();
  bool refused = forRefused_;
  for (std::size_t i = 0; i < losses_.size; ++i) refused = refused || refusedLoss_[i];
  if (refused) {
    stop_ = Stop::kLosses;
    return Tell(1);
  }
  const tintwell::WriteOptions& options = options_;
  OutputWriter writer(out_);
  const tintwell::PaletteOutput output =
      toStandardOutput ? tintwell::PaletteOutput(writer) : system_.OutputFile(output_);
  if (!tintwell::WritePaletteFile(read_.palette, *target_, output, options, refusal_)) {
    stop_ = Stop::kOutput;
    const bool failed = refusal_.reason == FormatReason::kWriteFailed;
    if (failed && toStandardOutput) lost_ = true;
    if (writer.Wrote()) wrote_ = true;
    return Tell(failed ? 2 : 1);
  }
  if (writer.Wrote()) wrote_ = true;
  return Tell(0);
}

tintwell::PaletteWrite Run::JudgeRow(const FormatRow& row, Reads& reads, TextOut& shows) {
  tintwell::PaletteWrite size = row.encodedSize(read_.palette, options_);
  if (!size) return size;
  std::span<std::uint8_t> riff;
  if (row.name == "riff-palette") {
    // A model reads the very bytes; every RIFF palette fits.
    riff = std::span<std::uint8_t>(theRiff, size.size <= sizeof theRiff ? size.size : 0);
    size = row.write(read_.palette, options_, riff);
    if (!size) return size;
  }
  reads = Judge(*for_, row, read_.palette, size.size, riff, shows);
  return size;
}

const FormatRow* Run::Choose(std::uint32_t allowed, bool tell, bool& right) {
  const std::span<const FormatRow> rows = tintwell::PaletteFormats();
  const FormatRow* own = tintwell::FindFormatByName(for_->format);
  const FormatRow* first = nullptr;
  const FormatRow* lossy = nullptr;
  for (std::size_t i = 0; i <= rows.size(); ++i) {
    const FormatRow* row = i == 0 ? own : &rows[i - 1];
    if ((i != 0 && row == own) || (allowed & FormatBit(*row)) == 0) continue;
    if (first == nullptr) first = row;
    Reads reads = Reads::kNotKnown;
    char words[kSentenceRoom];
    TextOut shows(words);
    const tintwell::PaletteWrite size = JudgeRow(*row, reads, shows);
    const bool whole = size && LosesNothing(read_.palette, *row);
    if (size && reads == Reads::kRight && whole) {
      right = true;
      return row;
    }
    if (size && reads == Reads::kRight && lossy == nullptr) lossy = row;
    if (tell && row == own) PassOver(*own, size, reads, shows.View());
  }
  right = lossy != nullptr;
  const FormatRow* chosen = right ? lossy : first;
  if (chosen == own) passedOver_ = nullptr;
  return chosen;
}

void Run::PassOver(const FormatRow& own, const tintwell::PaletteWrite& size, Reads reads,
                   std::string_view shows) {
  passedOver_ = &own;
  TextOut why(passedWords_);
  if (!size) {
    why << tintwell::DescribeFormatRefusal(size.refusal, theWords);
    return;
  }
  if (reads != Reads::kRight) {
    DescribeReading(why, *for_, own, reads, shows, read_.palette.Size());
    return;
  }
  // It reads the format right, so what rules it out is the first loss that
  // is more than a note.
  const LossList losses = tintwell::PaletteLosses(read_.palette, own);
  for (const LossEntry& entry : losses.Entries()) {
    if (tintwell::IsLossNote(entry.loss)) continue;
    why << tintwell::DescribePaletteLoss(entry, own, theWords);
    return;
  }
}

void Run::JudgeFor() {
  if (for_ == nullptr) return;
  char words[kSentenceRoom];
  TextOut shows(words);
  // A palette the format cannot write is refused for that alone.
  const tintwell::PaletteWrite size = JudgeRow(*target_, forReads_, shows);
  if (!size) return;
  forTold_ = true;
  TextOut out(forWords_);
  if (forReads_ == Reads::kRight) {
    SayReadsRight(out, size.size);
    return;
  }
  SayReadsOtherwise(out, shows.View());
  forRefused_ = forReads_ == Reads::kTooMany || (ForIsLoss() && !lossy_);
}

void Run::SayReadsRight(TextOut& out, std::size_t size) {
  out << target_->name << ", which ";
  if (target_->name == for_->format) {
    AppendReadersOfOwn(out, size);
  } else {
    AppendReader(out, *for_);
    out << " reads right";
  }
  if (passedOver_ != nullptr) out << " (not " << passedOver_->name << ": " << passedWords_ << ")";
}

void Run::AppendReadersOfOwn(TextOut& out, std::size_t size) {
  // The others whose format it is too, where they read these colours
  // right as well; the reason is this one's. A RIFF palette's models read
  // the very bytes JudgeRow wrote.
  const std::span<const std::uint8_t> riff(theRiff, target_->name == "riff-palette" ? size : 0);
  bool readers[std::size(kPrograms)] = {};
  std::size_t count = 0;
  for (std::size_t i = 0; i < std::size(kPrograms); ++i) {
    const ForProgram& program = kPrograms[i];
    char words[kSentenceRoom];
    TextOut ignored(words);
    readers[i] =
        &program == for_ || (program.format == for_->format &&
                             Judge(program, *target_, read_.palette, size, riff, ignored) == Reads::kRight);
    count += readers[i] ? 1u : 0u;
  }
  std::size_t told = 0;
  for (std::size_t i = 0; i < std::size(kPrograms); ++i) {
    if (!readers[i]) continue;
    if (told != 0) out << (told + 1 == count ? " and " : ", ");
    AppendReader(out, kPrograms[i]);
    ++told;
  }
  out << (count == 1 ? " reads right (" : " read right (") << for_->why << ")";
}

void Run::SayReadsOtherwise(TextOut& out, std::string_view shows) {
  DescribeReading(out, *for_, *target_, forReads_, shows, read_.palette.Size());
  // Too many colours are too many in any format.
  if (forReads_ == Reads::kTooMany) return;
  bool right = false;
  const FormatRow* other = Choose(kEveryFormat, false, right);
  if (right && other != target_) out << ", but reads " << other->name << " right";
}

void Run::AppendRefusal(TextOut& out) {
  out << tintwell::DescribeFormatRefusal(read_.refusal, theWords);
  const std::span<const std::uint8_t> head(read_.head, read_.headSize);
  if (read_.refusal.reason == FormatReason::kUnknownFormat && read_.size == 0) {
    out << "; the file is empty";
    return;
  }
  // A row that took the file by its content and then refused it says what
  // the file looks like; the RIFF row's reasons already do.
  const FormatRow* recognised = tintwell::RecognisePaletteFormat(head, read_.size);
  if (recognised != nullptr && recognised == read_.format &&
      recognised != &tintwell::PaletteFormats().front())
    out << "; it looks like " << recognised->what;
}

void Run::ComposeLine(TextOut& out) {
  if (stop_ == Stop::kInput) {
    AppendQuoted(out, InputName());
    out << ": refused: " << tintwell::FormatRefusalName(read_.refusal) << ": ";
    AppendRefusal(out);
    return;
  }
  if (stop_ == Stop::kOutput && refusal_.reason == FormatReason::kWriteFailed) {
    AppendQuoted(out, OutputName());
    out << ": not written: " << tintwell::FormatRefusalName(refusal_) << ": "
        << tintwell::DescribeFormatRefusal(refusal_, theWords);
    return;
  }
  AppendQuoted(out, InputName());
  out << " -> ";
  AppendQuoted(out, OutputName());
  if (stop_ == Stop::kOutput) {
    out << ": refused: " << tintwell::FormatRefusalName(refusal_) << ": "
        << tintwell::DescribeFormatRefusal(refusal_, theWords);
    return;
  }
  if (stop_ == Stop::kLosses) {
    out << ": refused: ";
    bool first = true;
    for (std::size_t i = 0; i < losses_.size; ++i) {
      if (!refusedLoss_[i]) continue;
      if (!first) out << "; ";
      first = false;
      out << tintwell::PaletteLossName(losses_.entries[i].loss) << ": " << lossWords_[i];
    }
    if (forRefused_) out << (first ? "" : "; ") << "for: " << forWords_;
  } else {
    out << ": ";
    out.Number(read_.palette.Size()) << (read_.palette.Size() == 1 ? " colour" : " colours");
  }
  AppendTaken(out);
}

void Run::AppendTaken(TextOut& out) {
  if (forTold_ && !forRefused_) out << (ForIsLoss() ? "; warning: for: " : "; note: for: ") << forWords_;
  for (const bool notes : {false, true}) {
    for (std::size_t i = 0; i < losses_.size; ++i) {
      const PaletteLoss loss = losses_.entries[i].loss;
      if (refusedLoss_[i] || tintwell::IsLossNote(loss) != notes) continue;
      out << (notes ? "; note: " : "; warning: ") << tintwell::PaletteLossName(loss) << ": " << lossWords_[i];
    }
  }
  if (padded_) out << "; note: padded: " << paddedWords_;
  for (std::size_t i = 0; i < read_.repairs.size; ++i) {
    out << "; repaired: " << tintwell::RiffRepairName(read_.repairs.entries[i].kind) << ": "
        << repairWords_[i];
  }
  if (read_.repairs.untold != 0) {
    out << "; repaired: more: ";
    out.Number(read_.repairs.untold) << " more repairs";
  }
}

void Run::AppendJsonReason(TextOut& out) {
  out << R"(, "reason": )";
  TextOut words(theMessage);
  const char* reason = nullptr;
  if (stop_ == Stop::kInput) {
    reason = tintwell::FormatRefusalName(read_.refusal);
    AppendRefusal(words);
  } else if (stop_ == Stop::kOutput) {
    reason = tintwell::FormatRefusalName(refusal_);
    words << tintwell::DescribeFormatRefusal(refusal_, theWords);
  } else if (stop_ == Stop::kLosses) {
    for (std::size_t i = 0; i < losses_.size && reason == nullptr; ++i) {
      if (!refusedLoss_[i]) continue;
      reason = tintwell::PaletteLossName(losses_.entries[i].loss);
      words << lossWords_[i];
    }
    if (reason == nullptr && forRefused_) {
      reason = "for";
      words << forWords_;
    }
  }
  AppendJsonNullable(out, reason);
  out << R"(, "message": )";
  AppendJsonNullable(out, reason != nullptr ? words.CString() : nullptr);
}

void Run::ComposeJson(TextOut& out) {
  out << R"({"input": )";
  AppendJsonName(out, InputName());
  out << R"(, "output": )";
  AppendJsonName(out, OutputName());
  out << R"(, "input_format": )";
  // The row that read or refused it, null where none took it.
  AppendJsonNullable(out, read_.format != nullptr ? read_.format->name.data() : nullptr);
  out << R"(, "output_format": )";
  // Null where --for was to choose it, and the input was refused first.
  AppendJsonNullable(out, target_ != nullptr ? target_->name.data() : nullptr);
  out << R"(, "colours": )";
  if (stop_ == Stop::kInput) {
    out << "null";
  } else {
    out.Number(read_.palette.Size());
  }
  out << R"(, "ok": )" << (stop_ == Stop::kNone ? "true" : "false");
  AppendJsonReason(out);
  AppendJsonLists(out);
}

void Run::AppendJsonLists(TextOut& out) {
  for (const bool notes : {false, true}) {
    out << (notes ? R"(, "notes": [)" : R"(, "losses": [)");
    bool first = true;
    if (forTold_ && ForIsLoss() != notes) {
      out << R"({"code": "for", "message": )";
      AppendJsonString(out, forWords_);
      out << '}';
      first = false;
    }
    for (std::size_t i = 0; i < losses_.size; ++i) {
      const PaletteLoss loss = losses_.entries[i].loss;
      if (tintwell::IsLossNote(loss) != notes) continue;
      if (!first) out << ", ";
      first = false;
      out << R"({"code": )";
      AppendJsonString(out, tintwell::PaletteLossName(loss));
      out << R"(, "message": )";
      AppendJsonString(out, lossWords_[i]);
      out << '}';
    }
    if (notes && padded_) {
      out << (first ? "" : ", ") << R"({"code": "padded", "message": )";
      AppendJsonString(out, paddedWords_);
      out << '}';
    }
    out << ']';
  }
  out << R"(, "repairs": [)";
  for (std::size_t i = 0; i < read_.repairs.size; ++i) {
    if (i != 0) out << ", ";
    out << R"({"code": )";
    AppendJsonString(out, tintwell::RiffRepairName(read_.repairs.entries[i].kind));
    out << R"(, "message": )";
    AppendJsonString(out, repairWords_[i]);
    out << '}';
  }
  out << ']';
  AppendForJson(out);
  out << '}';
}

void Run::AppendForJson(TextOut& out) {
  out << R"(, "for": )";
  if (for_ == nullptr) {
    out << "null";
    return;
  }
  out << R"({"program": )";
  AppendJsonString(out, for_->name);
  out << R"(, "reader": ")";
  AppendReader(out, *for_);
  out << R"(", "reads": )";
  AppendJsonNullable(out, forTold_ ? kReadsNames[static_cast<std::size_t>(forReads_)].data() : nullptr);
  out << R"(, "message": )";
  AppendJsonNullable(out, forTold_ ? forWords_ : nullptr);
  out << '}';
}

int Run::Tell(int status) {
  theLine.Clear();
  if (json_) {
    ComposeJson(theLine);
  } else {
    ComposeLine(theLine);
  }
  if (OutputName() == "-") {
    system_.ErrorLine(theLine.View());
  } else {
    Print(theLine.View());
    Print(lineEnd_);
  }
  return Finish(status);
}

}  // namespace

const FormatRow* FormatOfName(std::string_view name) noexcept {
  const FormatRow* row = tintwell::FindFormatByName(name);
  return row != nullptr && tintwell::SameIgnoringCase(row->name, name) ? row : nullptr;
}

const FormatRow* FormatOfExtension(std::string_view output, std::string_view separators) noexcept {
  const std::string_view name = BaseName(output, separators);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return nullptr;
  return tintwell::FindFormatByName(Part(name, dot + 1));
}

int RunConverter(System& system) {
  // Static: the run holds its words and the palette's memory holder, too
  // large for a small stack.
  alignas(Run) static unsigned char storage[sizeof(Run)];
  Run* run = new (storage) Run(system);
  return run->Main();
}

}  // namespace converter
