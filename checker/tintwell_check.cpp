// tintwell-check: says of each palette file whether it passes the loader's
// checks, and if not which check refuses it, with the numbers and what the
// file looks like instead; or prints the listing of one.
#include "tintwell_check.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats.h"
#include "text_out.h"
#include "utf8.h"

namespace checker {
namespace {

using tintwell::PaletteError;
using tintwell::PaletteFacts;
using tintwell::PaletteStatus;
using tintwell::PaletteWarning;

constexpr std::string_view kUsage = "usage: tintwell-check [--list | --json] [--] FILE...";
constexpr std::string_view kTryHelp = "Try 'tintwell-check --help' for more information.";

constexpr std::string_view kHelp =
    R"(Checks each FILE as tintwell loads a RIFF palette file, and says on one
line whether it passes:
  FILE: ok, N colours
  FILE: ok, N colours; warning: CODE: why[; warning: CODE: why]...
  FILE: refused: REASON: why[; what the file looks like instead]
A FILE of - is standard input. On Windows, * and ? in a FILE are expanded.

  --list         write the listing of the one FILE, byte for byte what
                 tintwell writes to result.txt, to standard output
  --json         print one JSON array, an object for each FILE in order
  -h, --help     print this help and exit
  -V, --version  print the version and exit
  --             end the options: later arguments are files
Options may come after the files as well as before them, until --.

Reasons: unreadable, not-riff, bad-riff-size, truncated, not-palette,
no-data-chunk, bad-data-size, wrong-version, count-mismatch, out-of-memory.
A refused file that is recognisably something else is named: an empty file,
a JASC-PAL text palette (with its colour count), a GIMP palette, an Adobe
colour table (.act, 768 or 772 bytes), swatch file (.aco) or swatch exchange
file (.ase), RIFX (big-endian RIFF), another RIFF form (WAVE, AVI ...), or a
RIFF palette whose first chunk is not "data" (LIST, plth, JUNK ...).

Warnings on files that pass, where other programs read them otherwise:
  surplus-bytes  the data size is not 4 + 4n
  trailing-data  bytes or chunks follow the data chunk
  many-entries   more than 256 entries
  few-entries    0 or 1 entries
  flags-set      an entry's flags are not 0
Warnings do not change the exit status.

The JSON objects' fields: "file"; "ok", true or false; "colours", a number
or null; "reason", the reason or null; "message", its sentence or null;
"warnings", a list of {"code", "message"}; "format", null or what a refused
file looks like: empty, jasc-pal, gimp-palette, adobe-act, adobe-aco,
adobe-ase, rifx, riff-form or riff-palette-chunk.

Names are written as they are, unless they hold control characters, bytes
of no valid UTF-8 character or the quote ', or (in JSON) are not valid UTF-8
or begin as a quoted name does. Those are written as a POSIX shell quotes
them, printable runs in '...', ' as \', others as $'\n', $'\t', $'\r' or
$'\xHH': 'two'$'\n''lines.pal'.

Exit status: 0 when every file passed, 1 when any was refused,
2 on a usage error or when standard output could not be written.
)";

// The reasons whose sentence already quotes the form type or the chunk id.
bool ReasonQuotesCode(PaletteError error) {
  return error == PaletteError::kNotPalette || error == PaletteError::kNoDataChunk;
}

// What a refused file looks like instead, told only of a file that was
// read: one that could not be, or not wholly, is no evidence of a format.
Recognised RecogniseRefused(const PaletteStatus& status, const PaletteFacts& facts) {
  if (status.error == PaletteError::kUnreadable || status.error == PaletteError::kOutOfMemory ||
      status.error == PaletteError::kWriteFailed || status.error == PaletteError::kNone)
    return {};
  return RecogniseFormat(std::span(facts.head, facts.headSize), facts.fileSize);
}

bool IsValidUtf8(std::string_view text) {
  std::size_t ascii = 0;
  while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
  for (std::size_t at = ascii; at < text.size();) {
    const std::size_t length = tintwell::Utf8Length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void AppendNumber(std::uint64_t value, std::string& out) {
  char digits[24];
  tintwell::TextOut text(digits);
  out += text.Number(value).View();
}

void AppendHex(unsigned value, int digits, std::string& out) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += "0123456789abcdef"[(value >> shift) & 0xF];
}

// `text` as a JSON string. Control characters, C1 controls and the two line
// separators JavaScript does not take in a string are escaped; a byte of no
// valid UTF-8 character, which JSON cannot hold, is written as the text
// \xHH, as the sentences write such bytes.
// Printable ASCII that a JSON string holds as it is.
bool IsPlainJson(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

void AppendJsonString(std::string_view text, std::string& out) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    // Runs of printable ASCII, most of any name or sentence, go over whole.
    std::size_t plain = at;
    while (plain < text.size() && IsPlainJson(static_cast<unsigned char>(text[plain]))) ++plain;
    out.append(text.substr(at, plain - at));
    at = plain;
    if (at == text.size()) break;
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = tintwell::Utf8Length(text, at);
    if (length == 0) {
      out += "\\\\x";
      AppendHex(c, 2, out);
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u";
      AppendHex(c, 4, out);
    } else if (c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      out += "\\u";
      AppendHex(static_cast<unsigned char>(text[at + 1]), 4, out);
    } else if (c == 0xE2 && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xA8) {
      out += "\\u";
      AppendHex(0x2000u | (static_cast<unsigned char>(text[at + 2]) - 0x80u), 4, out);
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  out += '"';
}

void AppendJsonNullable(const char* text, std::string& out) {
  if (text == nullptr) {
    out += "null";
  } else {
    AppendJsonString(text, out);
  }
}

// Standard input, the file "-": a stream of no known size.
class StreamFile final : public File {
 public:
  explicit StreamFile(tintwell::PaletteReader& reader) : reader_(reader) {}
  [[nodiscard]] std::string_view Name() const override { return "-"; }
  bool Check(PaletteStatus& status, PaletteFacts& facts) override {
    return tintwell::CheckPaletteStream(reader_, status, facts);
  }
  bool List(tintwell::ListingSink& sink, PaletteStatus& status, PaletteFacts& facts) override {
    return tintwell::ListPaletteStream(reader_, sink, status, facts);
  }

 private:
  tintwell::PaletteReader& reader_;
};

// The run: the options, then each file's verdict, listing or JSON object.
class Run final : public tintwell::ListingSink {
 public:
  explicit Run(System& system) : system_(system), out_(system.StandardOutput()), lineEnd_(system.LineEnd()) {}

  int Main();

  // The listing's pieces go straight to standard output.
  bool Write(std::string_view piece) noexcept override { return Print(piece); }

 private:
  enum class Mode { kCheck, kList, kJson };

  // What the options said; false after a usage error, or after the help
  // or the version was printed, with the exit status in `status`.
  bool ParseOptions(int& status);
  // A usage error: `why`, then `what` as a name is written, then `after`.
  int UsageError(std::string_view why, std::string_view what = {}, std::string_view after = {});
  int PrintHelp();
  int PrintText(std::string_view text);

  int CheckAll();
  int ListOne();
  void Judge(File& file);
  void ComposeVerdict(File& file, bool ok, const PaletteStatus& status, const PaletteFacts& facts);
  void ComposeJson(File& file, bool ok, const PaletteStatus& status, const PaletteFacts& facts);
  void AppendRefusal(const PaletteStatus& status, const PaletteFacts& facts, std::string& out);
  void AppendWarning(PaletteWarning warning, const PaletteFacts& facts, std::string& out);
  void AppendQuotedName(std::string_view name, std::string& out);
  void AppendJsonName(std::string_view name, std::string& out);

  bool Print(std::string_view text) {
    if (lost_) return false;
    wrote_ = true;
    lost_ = !out_.Write(text);
    return !lost_;
  }
  // Verdicts go out a few KiB at a time, or line by line to a person.
  void Emit(std::string_view line) {
    pending_ += line;
    if (pending_.size() >= kBatch || out_.Interactive()) FlushPending();
  }
  void FlushPending() {
    if (!pending_.empty()) Print(pending_);
    pending_.clear();
  }
  static constexpr std::size_t kBatch = 4096;
  // The exit status once standard output is closed: `status`, or 2 when
  // anything written to it was lost.
  int Finish(int status);

  // Visits files with a member function of the run.
  class Visitor final : public FileVisitor {
   public:
    Visitor(Run& run, bool (Run::*visit)(File&, std::size_t)) : run_(run), visit_(visit) {}
    bool Visit(File& file, std::size_t files) override { return (run_.*visit_)(file, files); }

   private:
    Run& run_;
    bool (Run::*visit_)(File&, std::size_t);
  };
  bool VisitToJudge(File& file, std::size_t files);
  bool VisitToList(File& file, std::size_t files);
  bool Visit(std::size_t index, FileVisitor& visitor);

  System& system_;
  Output& out_;
  std::string_view lineEnd_;
  Mode mode_ = Mode::kCheck;
  std::vector<std::size_t> operands_;
  bool anyRefused_ = false;
  bool wrote_ = false;
  bool lost_ = false;
  std::size_t judged_ = 0;
  int listStatus_ = 0;
  // Reused for every line, so a run over many files allocates once.
  std::string line_;
  std::string pending_;
  std::vector<char> quoted_;
  std::array<char, 1024> words_{};
};

int Run::Main() {
  int status = 0;
  if (!ParseOptions(status)) return status;
  return mode_ == Mode::kList ? ListOne() : CheckAll();
}

bool Run::ParseOptions(int& status) {
  const std::span<const std::string_view> arguments = system_.Arguments();
  bool list = false;
  bool json = false;
  bool options = true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" is standard input, a file like any other.
    if (!options || argument.size() < 2 || argument[0] != '-') {
      operands_.push_back(i);
      continue;
    }
    if (argument == "--") {
      options = false;
    } else if (argument == "--list") {
      list = true;
    } else if (argument == "--json") {
      json = true;
    } else if (argument == "--help") {
      status = PrintHelp();
      return false;
    } else if (argument == "--version") {
      status = PrintText("tintwell-check " TINTWELL_VERSION "\n");
      return false;
    } else if (argument[1] == '-') {
      status = UsageError("unknown option ", argument);
      return false;
    } else {
      // Short options run together, as in -hV, are taken in order, and
      // either one ends the run at once.
      if (argument[1] == 'h') {
        status = PrintHelp();
      } else if (argument[1] == 'V') {
        status = PrintText("tintwell-check " TINTWELL_VERSION "\n");
      } else {
        status = UsageError("unknown option ", argument);
      }
      return false;
    }
  }
  if (operands_.empty()) {
    status = UsageError("no file given");
    return false;
  }
  if (list && json) {
    status = UsageError("--list and --json cannot be used together");
    return false;
  }
  if (list && operands_.size() != 1) {
    status = UsageError("--list takes one file");
    return false;
  }
  mode_ = list ? Mode::kList : json ? Mode::kJson : Mode::kCheck;
  return true;
}

int Run::UsageError(std::string_view why, std::string_view what, std::string_view after) {
  line_.assign("tintwell-check: ");
  line_ += why;
  if (!what.empty()) AppendQuotedName(what, line_);
  line_ += after;
  system_.ErrorLine(line_);
  system_.ErrorLine(kUsage);
  system_.ErrorLine(kTryHelp);
  return Finish(2);
}

int Run::PrintHelp() {
  std::string help(kUsage);
  help += '\n';
  help += kHelp;
  return PrintText(help);
}

// `text` on standard output, each "\n" as the platform's line end.
int Run::PrintText(std::string_view text) {
  std::string_view rest = text;
  for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    if (!Print(rest.substr(0, end)) || !Print(lineEnd_)) break;
    rest.remove_prefix(end + 1);
  }
  return Finish(0);
}

int Run::Finish(int status) {
  std::string_view why;
  if (out_.Close(why) && !lost_) return status;
  // Nothing was lost when nothing was to be written, even to a closed stdout.
  if (!wrote_) return status;
  line_.assign("tintwell-check: could not write to standard output: ");
  line_ += why;
  system_.ErrorLine(line_);
  return 2;
}

bool Run::Visit(std::size_t index, FileVisitor& visitor) {
  if (system_.Arguments()[index] == "-") {
    StreamFile input(system_.StandardInput());
    return visitor.Visit(input, 1);
  }
  return system_.VisitFiles(index, visitor);
}

int Run::CheckAll() {
  line_.reserve(512);
  pending_.reserve(2 * kBatch);
  if (mode_ == Mode::kJson) {
    Emit("[");
    Emit(lineEnd_);
  }
  Visitor judge(*this, &Run::VisitToJudge);
  for (const std::size_t index : operands_) {
    if (!Visit(index, judge)) break;
  }
  if (mode_ == Mode::kJson) {
    if (judged_ != 0) Emit(lineEnd_);
    Emit("]");
    Emit(lineEnd_);
  }
  FlushPending();
  return Finish(anyRefused_ ? 1 : 0);
}

bool Run::VisitToJudge(File& file, std::size_t) {
  Judge(file);
  return !lost_;
}

void Run::Judge(File& file) {
  PaletteStatus status;
  PaletteFacts facts;
  const bool ok = file.Check(status, facts);
  if (!ok) anyRefused_ = true;
  line_.clear();
  if (mode_ == Mode::kJson) {
    ComposeJson(file, ok, status, facts);
  } else {
    ComposeVerdict(file, ok, status, facts);
    line_ += lineEnd_;
  }
  ++judged_;
  Emit(line_);
}

void Run::ComposeVerdict(File& file, bool ok, const PaletteStatus& status, const PaletteFacts& facts) {
  AppendQuotedName(file.Name(), line_);
  if (!ok) {
    line_ += ": refused: ";
    line_ += tintwell::PaletteErrorName(status.error);
    line_ += ": ";
    AppendRefusal(status, facts, line_);
    return;
  }
  line_ += ": ok, ";
  AppendNumber(facts.entries, line_);
  line_ += facts.entries == 1 ? " colour" : " colours";
  for (int i = 0; i < tintwell::kPaletteWarningCount; ++i) {
    const auto warning = static_cast<PaletteWarning>(i);
    if ((facts.warnings & tintwell::PaletteWarningBit(warning)) == 0) continue;
    line_ += "; warning: ";
    line_ += tintwell::PaletteWarningName(warning);
    line_ += ": ";
    AppendWarning(warning, facts, line_);
  }
}

void Run::ComposeJson(File& file, bool ok, const PaletteStatus& status, const PaletteFacts& facts) {
  if (judged_ != 0) {
    line_ += ',';
    line_ += lineEnd_;
  }
  line_ += R"(  {"file": )";
  AppendJsonName(file.Name(), line_);
  line_ += R"(, "ok": )";
  line_ += ok ? "true" : "false";
  line_ += R"(, "colours": )";
  if (ok) {
    AppendNumber(facts.entries, line_);
  } else {
    line_ += "null";
  }
  std::string text;
  if (!ok) AppendRefusal(status, facts, text);
  line_ += R"(, "reason": )";
  AppendJsonNullable(ok ? nullptr : tintwell::PaletteErrorName(status.error), line_);
  line_ += R"(, "message": )";
  AppendJsonNullable(ok ? nullptr : text.c_str(), line_);
  line_ += R"(, "warnings": )";
  line_ += '[';
  bool first = true;
  for (int i = 0; ok && i < tintwell::kPaletteWarningCount; ++i) {
    const auto warning = static_cast<PaletteWarning>(i);
    if ((facts.warnings & tintwell::PaletteWarningBit(warning)) == 0) continue;
    if (!first) line_ += ", ";
    first = false;
    line_ += R"({"code": )";
    AppendJsonString(tintwell::PaletteWarningName(warning), line_);
    line_ += R"(, "message": )";
    text.clear();
    AppendWarning(warning, facts, text);
    AppendJsonString(text, line_);
    line_ += '}';
  }
  line_ += ']';
  line_ += R"(, "format": )";
  AppendJsonNullable(ok ? nullptr : FormatName(RecogniseRefused(status, facts).format), line_);
  line_ += '}';
}

void Run::AppendRefusal(const PaletteStatus& status, const PaletteFacts& facts, std::string& out) {
  out += tintwell::DescribePaletteStatus(status, &facts, words_);
  const Recognised recognised = RecogniseRefused(status, facts);
  if (recognised.format == Format::kNone) return;
  out += "; ";
  DescribeFormat(recognised, ReasonQuotesCode(status.error), out);
}

void Run::AppendWarning(PaletteWarning warning, const PaletteFacts& facts, std::string& out) {
  out += tintwell::DescribePaletteWarning(warning, facts, words_);
}

void Run::AppendQuotedName(std::string_view name, std::string& out) {
  const std::size_t room = tintwell::QuotedNameRoom(name.size());
  if (quoted_.size() < room) quoted_.resize(room);
  out += tintwell::QuoteName(name, quoted_);
}

// A name JSON can hold as it is, unless it could be taken for one that
// QuoteName wrote: those begin with ', $' or \'.
void Run::AppendJsonName(std::string_view name, std::string& out) {
  const bool looksQuoted = name.starts_with('\'') || name.starts_with("$'") || name.starts_with("\\'");
  if (!looksQuoted && IsValidUtf8(name)) {
    AppendJsonString(name, out);
    return;
  }
  std::string quoted;
  AppendQuotedName(name, quoted);
  AppendJsonString(quoted, out);
}

int Run::ListOne() {
  Visitor list(*this, &Run::VisitToList);
  Visit(operands_.front(), list);
  return listStatus_;
}

bool Run::VisitToList(File& file, std::size_t files) {
  // A wildcard may match more than the one file a listing is of.
  if (files != 1) {
    listStatus_ = UsageError("--list takes one file, and ", system_.Arguments()[operands_.front()],
                             " matches " + std::to_string(files));
    return false;
  }
  PaletteStatus status;
  PaletteFacts facts;
  if (file.List(*this, status, facts)) {
    listStatus_ = Finish(0);
    return true;
  }
  if (status.error == PaletteError::kWriteFailed || lost_) {
    lost_ = true;
    wrote_ = true;
    listStatus_ = Finish(2);
    return false;
  }
  line_.clear();
  ComposeVerdict(file, false, status, facts);
  system_.ErrorLine(line_);
  listStatus_ = Finish(1);
  return false;
}

}  // namespace

int RunChecker(System& system) {
  Run run(system);
  return run.Main();
}

}  // namespace checker
