// tintwell-check: says of each palette file whether it passes the loader's
// checks, and if not which check refuses it, with the numbers and what the
// file looks like instead; or prints the listing of one.
#include "tintwell_check.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include <tintwell/palette_formats.h>
#include <tintwell/palette_readers.h>

#include "text_out.h"
#include "utf8.h"

namespace checker {
namespace {

using tintwell::PaletteError;
using tintwell::PaletteFact;
using tintwell::PaletteFacts;
using tintwell::PaletteStatus;
using tintwell::PaletteWarning;

constexpr std::string_view kUsage = "usage: tintwell-check [--list | [--json] [--readers]] [--] FILE...";
constexpr std::string_view kTryHelp = "Try 'tintwell-check --help' for more information.";
constexpr std::string_view kVersion = "tintwell-check " TINTWELL_VERSION;

// The one description of the checker: the manual page, README.md and the
// Windows README.txt are tested against it, and its lists of reasons and
// warnings against the library's own table.
constexpr std::string_view kHelp =
    R"(Checks each FILE as tintwell loads a RIFF palette file, and says on one
line whether it passes:
  FILE: ok, N colours
  FILE: ok, N colours; warning: CODE: why[; warning: CODE: why]...
  FILE: refused: REASON: why[; what the file looks like instead]
A FILE of - is standard input. On Windows, * and ? in a FILE are expanded.

Options:
  --list         write the listing of the one FILE, byte for byte what
                 tintwell writes to result.txt, to standard output
  --json         print one JSON array, an object for each FILE in order
  --readers      after each verdict, one line for each program people use,
                 indented, in this order: NAME VERSIONS: what it shows of
                 the file; only of files that begin with "RIFF", as the
                 programs are RIFF readers; and the misread warning
  -h, --help     print this help and exit
  -V, --version  print the version and exit
  --             end the options: later arguments are files
Options may come after the files as well as before them, until --.

Reasons: unreadable, not-riff, bad-riff-size, truncated, not-palette,
no-data-chunk, bad-data-size, wrong-version, count-mismatch, out-of-memory.
A refused file that is recognisably something else is named: an empty file,
a JASC-PAL text palette (with its colour count), a GIMP palette, an Adobe
colour table (.act, 768 or 772 bytes), swatch file (.aco) or swatch exchange
file (.ase), RIFX (big-endian RIFF), another RIFF form (WAVE, AVI ...), a
RIFF palette whose first chunk is not "data" (LIST, plth, JUNK, or "data"
in the wrong case), a PNG, BMP or GIF image, a gzip file or a zip archive.
A text palette after a byte-order mark, which GIMP and Krita refuse, or with
lines ended by CR alone, which GIMP does not read as lines, is named so.
One of the six formats tintwell-convert reads, which its reader takes
whole, is said to be sound, with its colours: "it is a sound JASC-PAL
palette of 16 colours, which tintwell-convert makes a RIFF palette of".

Warnings on files that pass, where other programs read them otherwise:
  surplus-bytes  the data size is not 4 + 4n
  trailing-data  bytes or chunks follow the data chunk
  many-entries   more than 256 entries
  few-entries    0 or 1 entries
  flags-set      an entry's flags are not 0, counted by flag: PC_EXPLICIT
                 makes an entry an index, which other programs show as a colour
  misread        with --readers alone: two or more of those programs show
                 other colours than the file holds, or crash on it, each
                 named with what it shows
Warnings do not change the exit status, nor does --readers.

The JSON objects' fields: "file"; "ok", true or false; "colours", a number
or null; "reason", the reason or null; "message", its sentence or null;
"warnings", a list of {"code", "message"}; "format", null or what a refused
file looks like: empty, jasc-pal, gimp-palette, adobe-act, adobe-aco,
adobe-ase, rifx, riff-form, riff-palette-chunk, png, bmp, gif, gzip or zip;
"sound", true or false where such a file was read whole as its format, or
null; "format_colours", the colours it holds or says it holds, or null;
"facts", the numbers the check read, each null where it did not reach it:
{"file_size", "riff_size", "data_size", "count_field", "entries",
"trailing_bytes"}; with --readers, "readers", a list of one object for each
program, empty for a file that does not begin with "RIFF": {"reader",
"versions" (or null), "taken" ("taken", "refused" or "crashes"), "colours"
(or null unless taken), "first_difference" (the first index shown otherwise
than the file holds it, or null), "message"}.

Names are written as they are, unless they hold control characters, bytes
of no valid UTF-8 character, characters a reader cannot see (zero-width and
bidi characters, spaces other than the blank) or the quote ', or (in JSON)
are not valid UTF-8 or begin as a quoted name does. Those are written as a
POSIX shell quotes them, printable runs in '...', ' as \', others as $'\n',
$'\t', $'\r', $'\xHH' or $'\uHHHH': 'two'$'\n''lines.pal'. JSON strings
escape the characters a reader cannot see as \uHHHH.

Exit status: 0 when every file passed, 1 when any was refused,
2 on a usage error or when standard output could not be written.
)";

// The longest name a file can have here: an argument of Linux, 128 KiB at
// most, or a match on Windows, whose command line of 32767 UTF-16 units
// takes 3 bytes a unit in UTF-8 at most.
constexpr std::size_t kLongestName = std::size_t{128} * 1024;

// Static, as everything the run holds: no allocation, and never a large
// buffer on the stack. Text is cut with pointers and lengths, never with
// std::string_view::substr, which can throw.
char quotedName[tintwell::QuotedNameRoom(kLongestName)];
char outputBuffer[64 * 1024];
char errorBuffer[4 * 1024];
char refusalText[2048];
// Seven lines of a few dozen bytes, and the warning's sentence naming as many.
char readerLinesText[8 * 1024];
char misreadText[2048];
// A passing file's line after its name, and the reader lines: ": ok, N
// colours", the misread warning, the line end, then the lines.
char passedTailText[sizeof readerLinesText + sizeof misreadText + 128];
tintwell::ReaderViews readerViews;

// 10 to the power of its index, up to the largest a 64-bit number reaches.
constexpr auto kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& each : powers) {
    each = power;
    power *= 10;
  }
  return powers;
}();

// "00" to "99": a number is written two digits at a time.
constexpr auto kDigitPairsTable = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();
constexpr const char* kDigitPairs = kDigitPairsTable.data();

// The most digits a number has.
constexpr std::size_t kMostDigits = 20;

// `value` in decimal at `at`, from the last digit back, two at a time;
// where it ends.
char* WriteNumber(char* at, std::uint64_t value) {
  std::size_t count = 1;
  while (count < kMostDigits && value >= kPowersOfTen[count]) ++count;
  char* const end = at + count;
  char* digit = end;
  for (; value >= 100; value /= 100) {
    digit -= 2;
    std::memcpy(digit, kDigitPairs + 2 * (value % 100), 2);
  }
  if (value >= 10) {
    std::memcpy(digit - 2, kDigitPairs + 2 * value, 2);
  } else {
    digit[-1] = static_cast<char>('0' + value);
  }
  return end;
}

// `text`, a literal, at `at`; where it ends.
template <std::size_t N>
char* WriteText(char* at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

// Standard output or error through a buffer of its own; its first failure
// is kept, and nothing more is written after it.
class Out {
 public:
  Out(Stream stream, std::span<char> buffer)
      : stream_(stream),
        buffer_(buffer),
        next_(buffer.data()),
        end_(buffer.data() + buffer.size()),
        interactive_(cli::Interactive(stream)) {
    const std::string_view lineEnd = cli::LineEnd();
    lineEndSize_ = lineEnd.size() < sizeof lineEnd_ ? lineEnd.size() : sizeof lineEnd_;
    std::memcpy(lineEnd_, lineEnd.data(), lineEndSize_);
  }

  // Most pieces fit the buffer as they are, and cost only their copy; after
  // a failure no room is left, so every piece takes the slow way, which
  // drops it.
  void Put(std::string_view text) {
    if (text.size() <= Room()) {
      Append(text);
      return;
    }
    PutInPieces(text);
  }
  void Put(char c) { Put(std::string_view(&c, 1)); }
  // Up to `most` bytes written by `write` straight into the buffer: it
  // takes where to write and gives where it stopped, or null when it wrote
  // nothing after all. Without the room the buffer goes first; after a
  // failure there is none, nor for more than the buffer holds, and false
  // says nothing was written.
  template <typename Write>
  bool Compose(std::size_t most, Write write) {
    if (Room() < most) Flush();
    if (Room() < most) return false;
    char* const end = write(next_);
    if (end == nullptr) return false;
    next_ = end;
    return true;
  }
  void Number(std::uint64_t value) {
    Compose(kMostDigits, [&](char* at) { return WriteNumber(at, value); });
  }
  // Room for the line end, at most two bytes, to be written with WriteLineEnd.
  static constexpr std::size_t kLineEndRoom = 2;
  char* WriteLineEnd(char* at) const {
    std::memcpy(at, lineEnd_, sizeof lineEnd_);
    return at + lineEndSize_;
  }
  void EndLine() {
    Compose(kLineEndRoom, [&](char* at) { return WriteLineEnd(at); });
    LineDone();
  }
  // A person sees each line as soon as it is done; a file or a pipe gets
  // them a buffer full at a time.
  void LineDone() {
    if (interactive_) Flush();
  }
  [[gnu::noinline]] void Flush() {
    const auto used = static_cast<std::size_t>(next_ - buffer_.data());
    if (error_ == 0 && used != 0) {
      error_ = cli::Write(stream_, {buffer_.data(), used});
      flushed_ = true;
    }
    next_ = buffer_.data();
    if (error_ != 0) end_ = next_;
  }
  [[nodiscard]] bool Lost() const { return error_ != 0; }
  [[nodiscard]] bool Wrote() const { return flushed_ || next_ != buffer_.data(); }
  [[nodiscard]] int Error() const { return error_; }
  void Fail(int error) {
    if (error_ == 0) error_ = error;
    if (error_ != 0) end_ = next_;
  }

 private:
  [[nodiscard]] std::size_t Room() const { return static_cast<std::size_t>(end_ - next_); }

  // The slow way, which writes: kept out of the lines' own code.
  [[gnu::noinline]] void PutInPieces(std::string_view text) {
    if (error_ != 0) return;
    while (text.size() > Room()) {
      const std::size_t room = Room();
      Append({text.data(), room});
      text.remove_prefix(room);
      Flush();
      if (error_ != 0) return;
    }
    Append(text);
  }

  void Append(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(next_, text.data(), text.size());
    next_ += text.size();
  }

  Stream stream_;
  std::span<char> buffer_;
  char* next_;  // the buffer's room runs from here to end_
  char* end_;
  char lineEnd_[kLineEndRoom] = {};
  std::size_t lineEndSize_ = 0;
  int error_ = 0;
  bool flushed_ = false;  // something went to the stream, or the attempt failed
  bool interactive_;
};

// `name` quoted, as the one rule writes a name that is not plain ASCII.
[[gnu::noinline]] void PutQuotedName(Out& out, std::string_view name) {
  const std::string_view quoted = tintwell::QuoteName(name, quotedName);
  if (!quoted.empty() || name.empty()) {
    out.Put(quoted);
    return;
  }
  // Longer than any argument or match can be.
  out.Put("(a name of ");
  out.Number(name.size());
  out.Put(" bytes, too long to show)");
}

// `name` as a line shows it: QuoteName's one rule.
void PutName(Out& out, std::string_view name) {
  if (tintwell::IsPlainAsciiName(name)) {
    out.Put(name);
    return;
  }
  PutQuotedName(out, name);
}

// `text` as the inside of a JSON string: printable ASCII runs as they are;
// control characters and the characters the one rule calls unseen as
// \uXXXX (astral ones as a surrogate pair); a byte of no valid UTF-8
// character, which JSON cannot hold, as the text \xHH, as the sentences
// write such bytes.
void PutJsonText(Out& out, std::string_view text) {
  const auto hex4 = [&](std::uint32_t unit) {
    char digits[8];
    tintwell::TextOut escape(digits);
    escape << "\\u";
    out.Put(escape.Hex(unit, 4).View());
  };
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t plain = at;
    while (plain < text.size()) {
      const auto c = static_cast<unsigned char>(text[plain]);
      if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
      ++plain;
    }
    out.Put({text.data() + at, plain - at});
    at = plain;
    if (at == text.size()) break;
    tintwell::Utf8Character character{};
    const tintwell::NameCharacter kind = tintwell::ClassifyNameCharacter(text, at, character);
    const char c = text[at];
    if (c == '"' || c == '\\') {
      out.Put('\\');
      out.Put(c);
    } else if (c == '\n') {
      out.Put("\\n");
    } else if (c == '\r') {
      out.Put("\\r");
    } else if (c == '\t') {
      out.Put("\\t");
    } else if (kind == tintwell::NameCharacter::kInvalid) {
      char digits[8];
      tintwell::TextOut escape(digits);
      escape << "\\\\x";
      out.Put(escape.Hex(static_cast<unsigned char>(c), 2).View());
    } else if (kind == tintwell::NameCharacter::kEscaped && character.code > 0xFFFF) {
      const std::uint32_t offset = character.code - 0x10000;
      hex4(0xD800 + (offset >> 10));
      hex4(0xDC00 + (offset & 0x3FF));
    } else if (kind == tintwell::NameCharacter::kEscaped) {
      hex4(character.code);
    } else {
      out.Put({text.data() + at, character.length});
    }
    at += character.length;
  }
}

void PutJsonString(Out& out, std::string_view text) {
  out.Put('"');
  PutJsonText(out, text);
  out.Put('"');
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = tintwell::Utf8Length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// A name JSON can hold as it is, unless it could be taken for one that
// QuoteName wrote: those begin with ', $' or \'.
void PutJsonName(Out& out, std::string_view name) {
  const bool looksQuoted =
      name.starts_with('\'') || tintwell::StartsWith(name, "$'") || tintwell::StartsWith(name, "\\'");
  if (!looksQuoted && IsValidUtf8(name)) {
    PutJsonString(out, name);
    return;
  }
  const std::string_view quoted = tintwell::QuoteName(name, quotedName);
  PutJsonString(out,
                quoted.empty() && !name.empty() ? std::string_view("(a name too long to show)") : quoted);
}

// What the check of one file found, composed once for whichever form the
// output takes: the verdict, the refusal's sentence with its notes, and
// what the file looks like instead.
struct Judgement {
  bool ok = false;
  PaletteStatus status;
  PaletteFacts facts;
  tintwell::FormatSighting sighting;
  // Of a refused file sighted as one of the six formats: whether its reader
  // took it whole (sound), with its colours; not judged of a stream read
  // only in part.
  bool judged = false;
  bool sound = false;
  std::uint32_t soundColours = 0;
  tintwell::TextOut refusal{refusalText};
  // With --readers: what each program shows of the file, and in words its
  // lines and what the misread warning says. The words are composed again
  // only when the views changed: a folder of copies of one palette costs
  // one composition.
  tintwell::ReaderViews& readers = readerViews;
  bool composed = false;
  tintwell::TextOut readerLines{readerLinesText};
  tintwell::TextOut misread{misreadText};
  // What follows the name of a file that passed with no warning but
  // misread: composed again with the words, as the same views come only of
  // the same bytes, so most copies of a palette cost one copy.
  tintwell::TextOut passedTail{passedTailText};
  bool tailComposed = false;
};

// The models are RIFF readers: their lines are of files that begin "RIFF".
bool BeginsRiff(const PaletteFacts& facts) {
  return facts.headSize >= 4 && std::memcmp(facts.head, "RIFF", 4) == 0;
}

// The reasons whose sentence already quotes the form type or the chunk id.
bool ReasonQuotesCode(PaletteError error) {
  return error == PaletteError::kNotPalette || error == PaletteError::kNoDataChunk;
}

// What a refused file looks like instead, told only of a file that was
// read: one that could not be, or not wholly, is no evidence of a format.
tintwell::FormatSighting SightRefused(const PaletteStatus& status, const PaletteFacts& facts) {
  if (status.error == PaletteError::kUnreadable || status.error == PaletteError::kOutOfMemory ||
      status.error == PaletteError::kWriteFailed || status.error == PaletteError::kNone)
    return {};
  return tintwell::SightFormat(std::span(facts.head, facts.headSize), facts.fileSize);
}

// Room for a palette read from the bytes the check kept of a short stream.
std::uint8_t headPalette[tintwell::PaletteRoom(sizeof PaletteFacts::head)];

// Whether the refused file, sighted as one of the six formats, is one its
// reader takes whole. A file is read again, whole, within the bound
// ReadPaletteFile keeps; a stream, which cannot be, only where the check
// read all of it.
void JudgeSoundness(Judgement& judgement, const File& file) {
  const tintwell::FormatRow* row = judgement.sighting.row;
  if (row == nullptr || row->read == nullptr) return;
  const PaletteFacts& facts = judgement.facts;
  if (file.input.What() == tintwell::PaletteInput::Kind::kReader) {
    if (facts.fileSize != tintwell::kUnknownFileSize && facts.fileSize == facts.headSize) {
      const tintwell::PaletteRead read =
          row->read(std::span(facts.head, facts.headSize), std::span(headPalette));
      judgement.judged = true;
      judgement.sound = static_cast<bool>(read);
      judgement.soundColours = read.palette.Size();
    }
    return;
  }
  tintwell::PaletteMemory memory;
  const tintwell::PaletteFileRead read = tintwell::ReadPaletteFile(file.input, memory);
  judgement.judged = true;
  // Read as another format, it is not what was sighted: changed meanwhile.
  judgement.sound = static_cast<bool>(read) && read.format == row;
  judgement.soundColours = read.palette.Size();
}

// "a JASC-PAL palette" without its article.
std::string_view Noun(std::string_view what) {
  for (const std::string_view article : {std::string_view("a "), std::string_view("an ")}) {
    if (tintwell::StartsWith(what, article))
      return {what.data() + article.size(), what.size() - article.size()};
  }
  return what;
}

// The refusal's sentence, then each note on the file, "; " before each:
// a sound palette of another format, or what the file looks like instead.
// Out of the way of the files that pass, whose check costs little more
// than its system calls.
[[gnu::noinline]] void ComposeRefusal(Judgement& judgement, const File& file) {
  judgement.refusal.Clear();
  std::array<char, 1024> words;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
  judgement.refusal << tintwell::DescribePaletteStatus(judgement.status, &judgement.facts, words);
  judgement.sighting = SightRefused(judgement.status, judgement.facts);
  judgement.judged = false;
  judgement.sound = false;
  judgement.soundColours = 0;
  if (judgement.sighting.row == nullptr) return;
  JudgeSoundness(judgement, file);
  judgement.refusal << "; ";
  if (judgement.sound) {
    judgement.refusal << "it is a sound " << Noun(judgement.sighting.row->what) << " of ";
    judgement.refusal.Number(judgement.soundColours) << (judgement.soundColours == 1 ? " colour" : " colours")
                                                     << ", which tintwell-convert makes a RIFF palette of";
    return;
  }
  judgement.refusal << tintwell::DescribeSighting(judgement.sighting,
                                                  ReasonQuotesCode(judgement.status.error), words);
}

// The lines of --readers, "  GIMP 2.10-3.0: 255 colours, entry 0 lost, the
// rest one index low", each with its line end, and the misread warning's
// sentence.
[[gnu::noinline]] void ComposeReaders(Judgement& judgement) {
  judgement.readerLines.Clear();
  const std::span<const tintwell::ReaderModel> models = tintwell::PaletteReaderModels();
  for (std::size_t i = 0; i < models.size(); ++i) {
    std::array<char, 512> words;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    judgement.readerLines << "  " << models[i].name;
    if (models[i].versions[0] != '\0') judgement.readerLines << " " << models[i].versions;
    judgement.readerLines << ": " << tintwell::DescribeReaderView(judgement.readers[i], words)
                          << cli::LineEnd();
  }
  judgement.misread.Clear();
  std::array<char, sizeof misreadText>
      words;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
  judgement.misread << tintwell::DescribeMisreadings(judgement.readers, words);
  judgement.composed = true;
  judgement.tailComposed = false;
}

// ": ok, N colours" at `at`, with room for kOkRoom bytes; where it ends.
constexpr std::size_t kOkRoom = sizeof ": ok, " + kMostDigits + sizeof " colours";
char* WriteOk(char* at, std::uint32_t entries) {
  at = WriteNumber(WriteText(at, ": ok, "), entries);
  return entries == 1 ? WriteText(at, " colour") : WriteText(at, " colours");
}

// What follows a passing file's name with --readers, for a file whose only
// warning, if any, is misread: composed as PutVerdict would write it.
[[gnu::noinline]] void ComposePassedTail(Judgement& judgement) {
  tintwell::TextOut& tail = judgement.passedTail;
  tail.Clear();
  char ok[kOkRoom];
  tail << std::string_view(ok, static_cast<std::size_t>(WriteOk(ok, judgement.facts.entries) - ok));
  if (judgement.facts.warnings != 0) tail << "; warning: misread: " << judgement.misread.View();
  tail << cli::LineEnd() << judgement.readerLines.View();
  // A tail cut short would be written so: none is then kept, and each file
  // goes the long way.
  judgement.tailComposed = !tail.Cut();
}

// Calls `each` with every warning on a file that passed and its sentence, in order.
template <typename Each>
void ForEachWarning(const Judgement& judgement, Each each) {
  if (!judgement.ok || judgement.facts.warnings == 0) return;
  for (int i = 0; i < tintwell::kPaletteWarningCount; ++i) {
    const auto warning = static_cast<PaletteWarning>(i);
    if ((judgement.facts.warnings & tintwell::PaletteWarningBit(warning)) == 0) continue;
    std::array<char, 512> words;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    // Only the check with the views sets kMisread, and they say which programs.
    each(tintwell::PaletteWarningName(warning),
         warning == PaletteWarning::kMisread
             ? judgement.misread.View()
             : tintwell::DescribePaletteWarning(warning, judgement.facts, words));
  }
}

// The numbers of the JSON's "facts", by name.
struct JsonFact {
  std::string_view name;
  PaletteFact fact;
};
constexpr JsonFact kJsonFacts[] = {
    {"file_size", PaletteFact::kFileSize}, {"riff_size", PaletteFact::kRiffSize},
    {"data_size", PaletteFact::kDataSize}, {"count_field", PaletteFact::kCountField},
    {"entries", PaletteFact::kEntries},    {"trailing_bytes", PaletteFact::kTrailingBytes},
};

std::uint64_t FactValue(const PaletteFacts& facts, PaletteFact fact) {
  switch (fact) {
    case PaletteFact::kFileSize:
      return facts.fileSize;
    case PaletteFact::kRiffSize:
      return facts.riffSize;
    case PaletteFact::kDataSize:
      return facts.dataSize;
    case PaletteFact::kVersion:
      return facts.version;
    case PaletteFact::kCountField:
      return facts.countField;
    case PaletteFact::kEntries:
      return facts.entries;
    case PaletteFact::kTrailingBytes:
      return facts.trailingBytes;
  }
  return 0;
}

// Standard input, for the file name "-".
File StandardInputFile() { return File{.name = "-", .input = cli::StandardInput()}; }

// The index of the next file argument from `index` on, and whether the
// options have ended by then; ArgumentCount() after the last.
std::size_t NextOperand(std::size_t index, bool& options) {
  for (; index < cli::ArgumentCount(); ++index) {
    const std::string_view argument = cli::Argument(index);
    // A lone "-" is standard input, a file like any other.
    if (!options || argument.size() < 2 || argument[0] != '-') return index;
    if (argument == "--") options = false;
  }
  return index;
}

// The run: the options, then each file's verdict, listing or JSON object.
class Run final : public FileTaker, public tintwell::ListingSink {
 public:
  Run() : out_(Stream::kOutput, outputBuffer), err_(Stream::kError, errorBuffer) {}

  int Main();

  bool Take(const File& file, std::size_t files) override {
    return mode_ == Mode::kList ? ListOne(file, files) : JudgeOne(file);
  }

  // The listing's pieces go straight to standard output.
  bool Write(std::string_view piece) noexcept override {
    out_.Put(piece);
    return !out_.Lost();
  }

 private:
  enum class Mode : std::uint8_t { kCheck, kList, kJson };

  // What the options said; false after a usage error, or after the help
  // or the version was printed, with the exit status in `status`.
  bool ParseOptions(int& status);
  int EndingOption(std::string_view argument);
  // A usage error: `why`, then `what` as a name is written, then `after`.
  int UsageError(std::string_view why, std::string_view what = {}, std::uint64_t matches = 0);
  int PrintHelp();
  int PrintVersion();
  // The exit status once standard output is closed: `status`, or 2 when
  // anything written to it was lost.
  int Finish(int status);

  int CheckAll();
  bool JudgeOne(const File& file);
  // The listing and the JSON are kept out of the verdicts' way, each file
  // of which costs little more than its system calls.
  [[gnu::noinline]] bool ListOne(const File& file, std::size_t files);
  void PutVerdict(const File& file);
  void PutWarnings(Out& out);
  [[gnu::noinline]] void PutReaders(Out& out) const;
  [[gnu::noinline]] bool PutPlainWithReaders(Out& out, const File& file);
  void PutJsonReaders();
  [[gnu::noinline]] void PutJson(const File& file);
  void PutFacts();

  Out out_;
  Out err_;
  Mode mode_ = Mode::kCheck;
  bool readers_ = false;
  bool anyRefused_ = false;
  std::size_t judged_ = 0;
  int listStatus_ = 0;
  Judgement judgement_;
};

int Run::Main() {
  int status = 0;
  if (!ParseOptions(status)) return status;
  if (mode_ != Mode::kList) return CheckAll();
  bool options = true;
  const std::size_t index = NextOperand(0, options);
  const std::string_view argument = cli::Argument(index);
  if (argument == "-") {
    Take(StandardInputFile(), 1);
  } else {
    platform::TakeFiles(index, argument, *this);
  }
  return listStatus_;
}

// What an option that ends the run at once makes of it: help, the
// version, or a usage error for one not known. Short options run together,
// as in -hV, are taken in order, and either one ends the run.
int Run::EndingOption(std::string_view argument) {
  const bool isShort = argument[1] != '-';
  if (argument == "--help" || (isShort && argument[1] == 'h')) return PrintHelp();
  if (argument == "--version" || (isShort && argument[1] == 'V')) return PrintVersion();
  return UsageError("unknown option ", argument);
}

// Why options and files given together cannot be run, or empty.
std::string_view Conflict(bool list, bool json, bool readers, std::size_t operands) {
  if (operands == 0) return "no file given";
  if (list && json) return "--list and --json cannot be used together";
  if (list && readers) return "--list and --readers cannot be used together";
  if (list && operands != 1) return "--list takes one file";
  return {};
}

bool Run::ParseOptions(int& status) {
  bool list = false;
  bool json = false;
  bool readers = false;
  bool options = true;
  std::size_t operands = 0;
  const std::size_t count = cli::ArgumentCount();
  for (std::size_t i = 0; i < count; ++i) {
    if (!options || !cli::IsOptionShaped(i)) {
      ++operands;
      continue;
    }
    const std::string_view argument = cli::Argument(i);
    if (argument == "--") {
      options = false;
    } else if (argument == "--list") {
      list = true;
    } else if (argument == "--json") {
      json = true;
    } else if (argument == "--readers") {
      readers = true;
    } else {
      status = EndingOption(argument);
      return false;
    }
  }
  if (const std::string_view conflict = Conflict(list, json, readers, operands); !conflict.empty()) {
    status = UsageError(conflict);
    return false;
  }
  mode_ = list ? Mode::kList : json ? Mode::kJson : Mode::kCheck;
  readers_ = readers;
  return true;
}

int Run::UsageError(std::string_view why, std::string_view what, std::uint64_t matches) {
  err_.Put("tintwell-check: ");
  err_.Put(why);
  if (!what.empty()) PutName(err_, what);
  if (matches != 0) {
    err_.Put(" matches ");
    err_.Number(matches);
  }
  err_.Put(cli::LineEnd());
  err_.Put(kUsage);
  err_.Put(cli::LineEnd());
  err_.Put(kTryHelp);
  err_.Put(cli::LineEnd());
  err_.Flush();
  return Finish(2);
}

// The usage line and the help, each "\n" as the platform's line end.
int Run::PrintHelp() {
  out_.Put(kUsage);
  out_.Put(cli::LineEnd());
  std::string_view text = kHelp;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    out_.Put({text.data(), end});
    out_.Put(cli::LineEnd());
    text.remove_prefix(end + 1);
  }
  return Finish(0);
}

int Run::PrintVersion() {
  out_.Put(kVersion);
  out_.Put(cli::LineEnd());
  return Finish(0);
}

int Run::Finish(int status) {
  out_.Flush();
  out_.Fail(cli::CloseOutput());
  // Nothing was lost when nothing was to be written, even to a closed stdout.
  if (!out_.Lost() || !out_.Wrote()) return status;
  std::array<char, 512> words;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
  err_.Put("tintwell-check: could not write to standard output: ");
  err_.Put(tintwell::SystemErrorText(out_.Error(), words));
  err_.Put(cli::LineEnd());
  err_.Flush();
  return 2;
}

int Run::CheckAll() {
  if (mode_ == Mode::kJson) {
    out_.Put("[");
    out_.EndLine();
  }
  bool options = true;
  const std::size_t count = cli::ArgumentCount();
  for (std::size_t index = 0; index < count; ++index) {
    const std::string_view argument = cli::Argument(index);
    if (options && argument.size() >= 2 && argument[0] == '-') {
      if (argument == "--") options = false;
      continue;
    }
    const bool going =
        argument == "-" ? JudgeOne(StandardInputFile()) : platform::TakeFiles(index, argument, *this);
    if (!going) break;
  }
  if (mode_ == Mode::kJson) {
    if (judged_ != 0) out_.EndLine();
    out_.Put("]");
    out_.EndLine();
  }
  return Finish(anyRefused_ ? 1 : 0);
}

bool Run::JudgeOne(const File& file) {
  Judgement& judgement = judgement_;
  judgement.sighting = {};
  judgement.judged = false;
  if (readers_) {
    judgement.ok =
        tintwell::CheckPaletteFile(file.input, judgement.status, judgement.facts, judgement.readers);
    if (BeginsRiff(judgement.facts) && (!judgement.composed || judgement.readers.Changed()))
      ComposeReaders(judgement);
  } else {
    judgement.ok = tintwell::CheckPaletteFile(file.input, judgement.status, judgement.facts);
  }
  if (!judgement.ok) {
    anyRefused_ = true;
    ComposeRefusal(judgement, file);
  }
  if (mode_ == Mode::kJson) {
    PutJson(file);
  } else if (!readers_ || !PutPlainWithReaders(out_, file)) {
    PutVerdict(file);
  }
  ++judged_;
  return !out_.Lost();
}

void Run::PutVerdict(const File& file) {
  Out& out = mode_ == Mode::kList ? err_ : out_;
  const Judgement& judgement = judgement_;
  // Most lines are of a plain name that passed with no warning: written in
  // one piece, the name tested as it is copied.
  if (!readers_ && judgement.ok && judgement.facts.warnings == 0 &&
      out.Compose(file.name.size() + kOkRoom + Out::kLineEndRoom, [&](char* at) -> char* {
        at = tintwell::CopyPlainAsciiName(file.name, at);
        return at == nullptr ? nullptr : out.WriteLineEnd(WriteOk(at, judgement.facts.entries));
      })) {
    out.LineDone();
    return;
  }
  PutName(out, file.name);
  if (!judgement.ok) {
    out.Put(": refused: ");
    out.Put(tintwell::PaletteErrorName(judgement.status.error));
    out.Put(": ");
    out.Put(judgement.refusal.View());
  } else {
    out.Compose(kOkRoom, [&](char* at) { return WriteOk(at, judgement.facts.entries); });
    if (judgement.facts.warnings != 0) PutWarnings(out);
  }
  out.EndLine();
  if (readers_) PutReaders(out);
}

// The same with --readers, where most warnings are the misread warning
// alone: the name, then what follows it, composed once for every file
// whose views are the last one's.
bool Run::PutPlainWithReaders(Out& out, const File& file) {
  Judgement& judgement = judgement_;
  const std::uint32_t misreadBit = tintwell::PaletteWarningBit(PaletteWarning::kMisread);
  if (!judgement.ok || (judgement.facts.warnings & ~misreadBit) != 0 || !BeginsRiff(judgement.facts))
    return false;
  if (!judgement.tailComposed) ComposePassedTail(judgement);
  if (!judgement.tailComposed) return false;
  const std::string_view tail = judgement.passedTail.View();
  if (!out.Compose(file.name.size() + tail.size(), [&](char* at) -> char* {
        at = tintwell::CopyPlainAsciiName(file.name, at);
        if (at == nullptr) return nullptr;
        std::memcpy(at, tail.data(), tail.size());
        return at + tail.size();
      }))
    return false;
  out.LineDone();
  return true;
}

void Run::PutReaders(Out& out) const {
  if (!BeginsRiff(judgement_.facts)) return;
  out.Put(judgement_.readerLines.View());
  out.LineDone();
}

void Run::PutWarnings(Out& out) {
  ForEachWarning(judgement_, [&](std::string_view code, std::string_view message) {
    out.Put("; warning: ");
    out.Put(code);
    out.Put(": ");
    out.Put(message);
  });
}

void Run::PutJson(const File& file) {
  const Judgement& judgement = judgement_;
  if (judged_ != 0) {
    out_.Put(',');
    out_.EndLine();
  }
  out_.Put(R"(  {"file": )");
  PutJsonName(out_, file.name);
  out_.Put(R"(, "ok": )");
  out_.Put(judgement.ok ? "true" : "false");
  out_.Put(R"(, "colours": )");
  if (judgement.ok) {
    out_.Number(judgement.facts.entries);
  } else {
    out_.Put("null");
  }
  out_.Put(R"(, "reason": )");
  if (judgement.ok) {
    out_.Put("null");
  } else {
    PutJsonString(out_, tintwell::PaletteErrorName(judgement.status.error));
  }
  out_.Put(R"(, "message": )");
  if (judgement.ok) {
    out_.Put("null");
  } else {
    PutJsonString(out_, judgement.refusal.View());
  }
  out_.Put(R"(, "warnings": [)");
  const char* separator = "";
  ForEachWarning(judgement, [&](std::string_view code, std::string_view message) {
    out_.Put(separator);
    separator = ", ";
    out_.Put(R"({"code": )");
    PutJsonString(out_, code);
    out_.Put(R"(, "message": )");
    PutJsonString(out_, message);
    out_.Put('}');
  });
  out_.Put(R"(], "format": )");
  if (judgement.sighting.row == nullptr) {
    out_.Put("null");
  } else {
    PutJsonString(out_, judgement.sighting.row->name);
  }
  out_.Put(R"(, "sound": )");
  out_.Put(!judgement.judged ? "null" : judgement.sound ? "true" : "false");
  out_.Put(R"(, "format_colours": )");
  if (judgement.judged && judgement.sound) {
    out_.Number(judgement.soundColours);
  } else if (judgement.sighting.hasCount) {
    out_.Number(judgement.sighting.count);
  } else {
    out_.Put("null");
  }
  PutFacts();
  if (readers_) PutJsonReaders();
  out_.Put('}');
}

// "readers": one object a model, none for a file that does not begin "RIFF".
void Run::PutJsonReaders() {
  out_.Put(R"(, "readers": [)");
  if (BeginsRiff(judgement_.facts)) {
    const std::span<const tintwell::ReaderModel> models = tintwell::PaletteReaderModels();
    for (std::size_t i = 0; i < models.size(); ++i) {
      const tintwell::ReaderView& view = judgement_.readers[i];
      std::array<char, 512> words;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
      if (i != 0) out_.Put(", ");
      out_.Put(R"({"reader": )");
      PutJsonString(out_, models[i].name);
      out_.Put(R"(, "versions": )");
      if (models[i].versions[0] == '\0') {
        out_.Put("null");
      } else {
        PutJsonString(out_, models[i].versions);
      }
      out_.Put(R"(, "taken": )");
      out_.Put(view.takes == tintwell::ReaderTakes::kTaken     ? R"("taken")"
               : view.takes == tintwell::ReaderTakes::kCrashes ? R"("crashes")"
                                                               : R"("refused")");
      out_.Put(R"(, "colours": )");
      if (view.takes == tintwell::ReaderTakes::kTaken) {
        out_.Number(view.colours);
      } else {
        out_.Put("null");
      }
      out_.Put(R"(, "first_difference": )");
      if (view.differs) {
        out_.Number(view.firstDifference);
      } else {
        out_.Put("null");
      }
      out_.Put(R"(, "message": )");
      PutJsonString(out_, tintwell::DescribeReaderView(view, words));
      out_.Put('}');
    }
  }
  out_.Put(']');
}

void Run::PutFacts() {
  const PaletteFacts& facts = judgement_.facts;
  out_.Put(R"(, "facts": {)");
  const char* separator = "";
  for (const JsonFact& fact : kJsonFacts) {
    out_.Put(separator);
    separator = ", ";
    out_.Put('"');
    out_.Put(fact.name);
    out_.Put(R"(": )");
    if ((facts.reached & tintwell::PaletteFactBit(fact.fact)) == 0) {
      out_.Put("null");
    } else {
      out_.Number(FactValue(facts, fact.fact));
    }
  }
  out_.Put('}');
}

bool Run::ListOne(const File& file, std::size_t files) {
  // A wildcard may match more than the one file a listing is of.
  if (files != 1) {
    bool options = true;
    listStatus_ = UsageError("--list takes one file, and ", cli::Argument(NextOperand(0, options)), files);
    return false;
  }
  Judgement& judgement = judgement_;
  if (tintwell::ListPaletteFile(file.input, *this, judgement.status, &judgement.facts)) {
    listStatus_ = Finish(0);
    return true;
  }
  if (judgement.status.error == PaletteError::kWriteFailed || out_.Lost()) {
    listStatus_ = Finish(2);
    return false;
  }
  judgement.ok = false;
  ComposeRefusal(judgement, file);
  PutVerdict(file);
  err_.Flush();
  listStatus_ = Finish(1);
  return false;
}

}  // namespace

int RunChecker() {
  // Its buffers are static; what it holds itself is small.
  Run run;
  return run.Main();
}

}  // namespace checker
