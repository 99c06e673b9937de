// Words for people: the one table of reasons and warnings, the sentences
// with their numbers, and names made safe to show on one line.
#include <tintwell/palette.h>
#include <tintwell/palette_formats.h>

#include <array>
#include <cstring>

#include "palette_format.h"
#include "riff_bytes.h"
#include "text_out.h"
#include "utf8.h"

namespace tintwell {
namespace {

struct Words {
  const char* name;
  const char* text;
};

// Indexed by PaletteError.
constexpr std::array<Words, 12> kReasons = {{
    {"ok", "the palette file is sound"},
    {"unreadable", "the file cannot be opened, or is not a regular file"},
    {"not-riff", "the file does not begin with \"RIFF\""},
    {"bad-riff-size", "the RIFF size is too small for the form type and the data chunk"},
    {"truncated", "the file ends before its RIFF size or its data chunk says"},
    {"not-palette", "the RIFF form type is not \"PAL \""},
    {"no-data-chunk", "the form type is not followed by the \"data\" chunk"},
    {"bad-data-size", "the data chunk is shorter than 4 bytes or longer than any palette record"},
    {"wrong-version", "the palette version is not 0x0300"},
    {"count-mismatch", "the entry count does not match the size of the data chunk"},
    {"out-of-memory", "there is not enough memory"},
    {"write-failed", "the file could not be written"},
}};
static_assert(kReasons.size() == static_cast<std::size_t>(PaletteError::kWriteFailed) + 1);

// Indexed by FormatReason; kRiff's own words are the loader's.
constexpr std::array<Words, kFormatReasonCount> kFormatReasons = {{
    {"ok", "the file is sound"},
    {"riff-check", "the RIFF palette's checks refuse it"},
    {"bad-header", "the file does not begin with the format's header"},
    {"bad-line", "a line is none the format allows there"},
    {"bad-line-end", "a line ends in a CR without an LF after it"},
    {"line-too-long", "a line is longer than any the format's writers write"},
    {"value-out-of-range", "a number is past its range"},
    {"count-mismatch", "the colour count does not match the colours in the file"},
    {"too-many-colours", "there are more colours than the format holds"},
    {"too-few-colours", "there are fewer colours than the format holds"},
    {"not-utf8-name", "a name is not valid UTF-8"},
    {"name-too-long", "a name is longer than the longest a text palette holds"},
    {"nul-byte", "a text file holds a NUL byte"},
    {"bad-size", "the file's size is none the format has"},
    {"truncated", "the file ends before a line the format needs"},
    {"no-room", "the memory given is too small"},
    {"unwritable-name", "a colour's name cannot be written in the format"},
    {"unwritable-title", "the palette's title cannot be written in the format"},
    {"unreadable", "the file cannot be opened, or is not a regular file"},
    {"too-large", "the file is larger than any palette file"},
    {"out-of-memory", "there is not enough memory"},
    {"unknown-format", "the file is in none of the palette formats read"},
    {"write-failed", "the file could not be written"},
}};
static_assert(static_cast<std::size_t>(FormatReason::kWriteFailed) + 1 == kFormatReasons.size());

// Indexed by RiffRepairKind.
constexpr std::array<const char*, kRiffRepairKindCount> kRepairNames = {
    "count-field", "riff-size", "chunk-before-data", "surplus-bytes", "trailing-chunk", "trailing-bytes"};
static_assert(static_cast<std::size_t>(RiffRepairKind::kTrailingBytes) + 1 == kRepairNames.size());

// Indexed by PaletteLoss.
constexpr std::array<const char*, kPaletteLossCount> kLossNames = {
    "too-few-colours", "too-many-colours", "alpha", "names", "flags", "title", "columns", "not-all-shown"};
static_assert(static_cast<std::size_t>(PaletteLoss::kNotAllShown) + 1 == kLossNames.size());

// Indexed by PaletteWarning.
constexpr std::array<const char*, kPaletteWarningCount> kWarningNames = {
    "surplus-bytes", "trailing-data", "many-entries", "few-entries", "flags-set", "misread"};

const Words* ReasonOf(PaletteError error) {
  const auto index = static_cast<std::size_t>(error);
  return index < kReasons.size() ? &kReasons[index] : nullptr;
}

// "1 entry", "16 entries".
void Count(TextOut& out, std::uint64_t count, const char* one, const char* many) {
  out.Number(count) << " " << (count == 1 ? one : many);
}

// Whether the header is a palette's and the whole record lies in the file,
// so that only a size field is wrong.
bool RecordIsWhole(const PaletteFacts& facts) {
  if (facts.headSize < kFileHeaderSize || std::memcmp(facts.head + 8, "PAL data", 8) != 0) return false;
  const std::uint32_t dataSize = ReadLe32(facts.head + 16);
  return dataSize >= 4 && dataSize <= kLargestRecord && facts.fileSize != kUnknownSize &&
         facts.fileSize >= kFileHeaderSize + std::uint64_t{dataSize};
}

void WholeRecord(TextOut& out, const PaletteFacts& facts) {
  if (RecordIsWhole(facts)) out << "; the palette record itself is whole";
}

void Present(TextOut& out, std::uint64_t claimed, const PaletteFacts& facts) {
  out << "claims ";
  Count(out, claimed, "byte", "bytes");
  out << ", ";
  if (facts.fileSize == kUnknownSize) {
    out << "fewer are present";
  } else {
    out.Number(facts.fileSize) << (facts.fileSize == 1 ? " is" : " are") << " present";
  }
}

void Numbers(TextOut& out, PaletteError error, const PaletteFacts& facts) {
  const std::uint64_t payloadEnd = kRiffHeaderSize + std::uint64_t{facts.riffSize};
  switch (error) {
    case PaletteError::kBadRiffSize:
      out << ": it is ";
      out.Number(facts.riffSize);
      if (facts.riffSize < kChunkHeaderSize) {
        out << ", less than the 12 bytes of the form type and the chunk header";
        WholeRecord(out, facts);
      } else {
        out << ", and the data chunk of ";
        Count(out, facts.dataSize, "byte", "bytes");
        out << " needs at least ";
        out.Number(kChunkHeaderSize + std::uint64_t{facts.dataSize});
        WholeRecord(out, facts);
      }
      return;
    case PaletteError::kTruncated:
      if (facts.headSize < kRiffHeaderSize) {
        out << ": the file has only ";
        Count(out, facts.headSize, "byte", "bytes");
        return;
      }
      if (facts.fileSize == kUnknownSize || facts.fileSize < payloadEnd) {
        out << ": with its RIFF size the file ";
        Present(out, payloadEnd, facts);
      } else {
        out << ": with its data chunk the file ";
        Present(out, kFileHeaderSize + std::uint64_t{facts.dataSize}, facts);
      }
      WholeRecord(out, facts);
      return;
    case PaletteError::kNotPalette:
      out << ": it is ";
      out.Code(facts.head + 8);
      return;
    case PaletteError::kNoDataChunk:
      out << ": the first chunk is ";
      out.Code(facts.head + 12);
      return;
    case PaletteError::kBadDataSize:
      out << ": it is ";
      Count(out, facts.dataSize, "byte", "bytes");
      out << ", and a record takes 4 to ";
      out.Number(kLargestRecord);
      return;
    case PaletteError::kWrongVersion:
      out << ": it is 0x";
      out.Hex(facts.version, 4);
      return;
    case PaletteError::kCountMismatch:
      out << ": the count field says ";
      out.Number(facts.countField) << ", the data chunk holds ";
      Count(out, facts.entries, "entry", "entries");
      return;
    default:
      return;
  }
}

// The entries with flags set, by flag: the flags that leave an entry a
// colour first, then PC_EXPLICIT, which makes its bytes an index into the
// system palette (other programs show that index as a colour all the same).
void Flags(TextOut& out, const PaletteFacts& facts) {
  Count(out, facts.flaggedEntries, "entry has", "entries have");
  out << " flags set: ";
  struct Flag {
    std::uint32_t entries;
    const char* name;
  };
  const Flag flags[] = {{facts.reservedEntries, "PC_RESERVED (1)"},
                        {facts.noCollapseEntries, "PC_NOCOLLAPSE (4)"},
                        {facts.undefinedFlagEntries, "with bits Windows defines no flag for"},
                        {facts.explicitEntries, "PC_EXPLICIT (2)"}};
  const char* separator = "";
  for (const Flag& flag : flags) {
    if (flag.entries == 0) continue;
    out << separator;
    out.Number(flag.entries) << " " << flag.name;
    separator = ", ";
  }
  out << (facts.explicitEntries != 0 ? ", whose bytes are an index that other programs show as a colour"
                                     : ", which are colours all the same");
}

bool IsPlainAscii(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '\''; }

// One character of a name as $'...' spells it: the C escapes a shell reads
// back, a byte of no character and the C1 controls as their bytes, and a
// character the reader could not see by its code point.
void Escape(TextOut& out, NameCharacter kind, std::string_view bytes, std::uint32_t code) {
  if (kind == NameCharacter::kEscaped && code >= 0xA0) {
    if (code <= 0xFFFF) {
      out << "\\u";
      out.Hex(code, 4);
    } else {
      out << "\\U";
      out.Hex(code, 8);
    }
    return;
  }
  for (const char c : bytes) {
    switch (c) {
      case '\n':
        out << "\\n";
        break;
      case '\t':
        out << "\\t";
        break;
      case '\r':
        out << "\\r";
        break;
      default:
        out << "\\x";
        out.Hex(static_cast<unsigned char>(c), 2);
    }
  }
}

// A refusal of RepairRiffPalette that a chunk of the file, or no chunk,
// stands behind; the loader's reason and its words come first.
std::string_view DescribeRepairRefusal(const FormatRefusal& refusal, std::span<char> out) {
  TextOut text(out);
  const bool secondData = refusal.chunkAt != 0 && std::memcmp(refusal.chunk, "data", 4) == 0 &&
                          refusal.riff.error == PaletteError::kNoDataChunk;
  if (secondData) {
    text << "the file holds a second \"data\" chunk, at byte ";
    text.Number(refusal.chunkAt) << ", so which one holds the colours is in doubt";
    return text.View();
  }
  text << PaletteErrorText(refusal.riff.error) << ": ";
  if (refusal.chunkAt == 0) {
    text << refusal.what;
    return text.View();
  }
  text << "the ";
  text.Code(refusal.chunk) << " chunk at byte ";
  text.Number(refusal.chunkAt);
  if (refusal.riff.error == PaletteError::kNoDataChunk) {
    text << " comes before it, and only LIST, JUNK and plth chunks may";
  } else {
    text << " claims ";
    Count(text, refusal.expected, "byte", "bytes");
    text << ", and ";
    text.Number(refusal.found) << (refusal.found == 1 ? " is" : " are") << " left in the file";
  }
  return text.View();
}

}  // namespace

const char* PaletteErrorName(PaletteError error) noexcept {
  const Words* words = ReasonOf(error);
  return words != nullptr ? words->name : "unknown";
}

const char* PaletteErrorText(PaletteError error) noexcept {
  const Words* words = ReasonOf(error);
  return words != nullptr ? words->text : "unknown error";
}

const char* PaletteWarningName(PaletteWarning warning) noexcept {
  const auto index = static_cast<std::size_t>(warning);
  return index < kWarningNames.size() ? kWarningNames[index] : "unknown";
}

std::string_view DescribePaletteStatus(const PaletteStatus& status, const PaletteFacts* facts,
                                       std::span<char> out) noexcept {
  TextOut text(out);
  const bool systemWords = status.systemError != 0 && (status.error == PaletteError::kUnreadable ||
                                                       status.error == PaletteError::kWriteFailed);
  if (status.error == PaletteError::kUnreadable && systemWords) {
    text << "the file cannot be read";
  } else {
    text << PaletteErrorText(status.error);
  }
  if (systemWords) {
    text << ": ";
    std::array<char, 512> words;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    text << SystemErrorText(status.systemError, words);
  }
  if (facts != nullptr) Numbers(text, status.error, *facts);
  return text.View();
}

std::string_view DescribePaletteWarning(PaletteWarning warning, const PaletteFacts& facts,
                                        std::span<char> out) noexcept {
  TextOut text(out);
  switch (warning) {
    case PaletteWarning::kSurplusBytes:
      text << "the data chunk holds ";
      Count(text, facts.dataSize - 4 - 4 * std::uint64_t{facts.entries}, "byte", "bytes");
      text << " after its last entry, which some programs read as one more colour";
      break;
    case PaletteWarning::kTrailingData:
      // A stream not read to its end does not say how many.
      if ((facts.reached & PaletteFactBit(PaletteFact::kTrailingBytes)) == 0) {
        text << "bytes follow the data chunk";
      } else {
        Count(text, facts.trailingBytes, "byte follows", "bytes follow");
        text << " the data chunk";
      }
      text << ", which some programs read as more colours";
      break;
    case PaletteWarning::kManyEntries:
      text << "it has ";
      Count(text, facts.entries, "entry", "entries");
      text << ", and some programs read no more than 256";
      break;
    case PaletteWarning::kFewEntries:
      text << "it has ";
      Count(text, facts.entries, "entry", "entries");
      text << ", which some programs refuse or drop";
      break;
    case PaletteWarning::kFlagsSet:
      Flags(text, facts);
      break;
    case PaletteWarning::kMisread:
      // The facts do not say which programs: DescribeMisreadings does.
      text << "programs people use show other colours than the file holds, or crash on it";
      break;
  }
  return text.View();
}

std::string_view QuoteName(std::string_view name, std::span<char> out) noexcept {
  if (out.size() < QuotedNameRoom(name.size())) {
    if (!out.empty()) out[0] = '\0';
    return {};
  }
  TextOut text(out);
  bool plain = !name.empty();
  // Most names are printable ASCII throughout, which needs no decoding; a
  // checker that names thousands of files would spend its time here.
  std::size_t ascii = 0;
  while (ascii < name.size() && IsPlainAscii(static_cast<unsigned char>(name[ascii]))) ++ascii;
  Utf8Character character{};
  for (std::size_t at = ascii; plain && at < name.size(); at += character.length)
    plain = ClassifyNameCharacter(name, at, character) == NameCharacter::kPlain;
  if (plain) {
    text << name;
    return text.View();
  }

  // Printable runs go in '...', escapes in $'...'; a quote stands alone as \'.
  enum class Open { kNone, kPlain, kEscapes };
  Open open = Open::kNone;
  const auto close = [&] {
    if (open != Open::kNone) text << "'";
    open = Open::kNone;
  };
  for (std::size_t at = 0; at < name.size(); at += character.length) {
    const NameCharacter kind = ClassifyNameCharacter(name, at, character);
    const std::string_view bytes(name.data() + at, character.length);
    if (kind == NameCharacter::kQuote) {
      close();
      text << "\\'";
      continue;
    }
    const Open wanted = kind == NameCharacter::kPlain ? Open::kPlain : Open::kEscapes;
    if (wanted != open) {
      close();
      text << (wanted == Open::kPlain ? "'" : "$'");
      open = wanted;
    }
    if (kind == NameCharacter::kPlain) {
      text << bytes;
    } else {
      Escape(text, kind, bytes, character.code);
    }
  }
  close();
  if (name.empty()) text << "''";
  return text.View();
}

const char* FormatReasonName(FormatReason reason) noexcept {
  const auto index = static_cast<std::size_t>(reason);
  return index < kFormatReasons.size() ? kFormatReasons[index].name : "unknown";
}

const char* FormatRefusalName(const FormatRefusal& refusal) noexcept {
  return refusal.reason == FormatReason::kRiff ? PaletteErrorName(refusal.riff.error)
                                               : FormatReasonName(refusal.reason);
}

std::string_view DescribeFormatRefusal(const FormatRefusal& refusal, std::span<char> out) noexcept {
  if (refusal.reason == FormatReason::kRiff) {
    if (refusal.chunkAt == 0 && refusal.what.empty())
      return DescribePaletteStatus(refusal.riff, &refusal.riffFacts, out);
    return DescribeRepairRefusal(refusal, out);
  }
  TextOut text(out);
  const auto line = [&] {
    text << "line ";
    text.Number(refusal.line);
  };
  switch (refusal.reason) {
    case FormatReason::kBadHeader:
      line();
      text << " is not " << refusal.what;
      break;
    case FormatReason::kBadLine:
      line();
      if (refusal.expected != 0) {
        text << " has ";
        Count(text, refusal.found, "value", "values");
        text << " where the colour lines before it have ";
        text.Number(refusal.expected);
      } else {
        text << " is not " << refusal.what;
      }
      break;
    case FormatReason::kBadLineEnd:
      line();
      text << " ends in a CR without an LF after it";
      break;
    case FormatReason::kLineTooLong:
      line();
      text << " is longer than ";
      Count(text, refusal.expected, "byte", "bytes");
      break;
    case FormatReason::kValueOutOfRange:
      text << refusal.what;
      if (refusal.line != 0) {
        text << " on ";
        line();
      }
      text << " is ";
      text.Number(refusal.found) << ", past the largest it can be, ";
      text.Number(refusal.expected);
      break;
    case FormatReason::kCountMismatch:
      text << "the colour count on ";
      line();
      text << " says ";
      text.Number(refusal.expected) << ", and the file holds ";
      Count(text, refusal.found, "colour", "colours");
      break;
    case FormatReason::kTooManyColours:
      if (!refusal.what.empty()) {
        text << refusal.what << " on ";
        line();
        text << " says ";
        Count(text, refusal.found, "colour", "colours");
      } else if (refusal.line != 0) {
        line();
        text << " makes ";
        Count(text, refusal.found, "colour", "colours");
      } else {
        text << "the palette has ";
        Count(text, refusal.found, "colour", "colours");
      }
      text << ", and the format holds at most ";
      text.Number(refusal.expected);
      break;
    case FormatReason::kTooFewColours:
      text << "the palette has ";
      Count(text, refusal.found, "colour", "colours");
      text << ", and the format holds at least ";
      text.Number(refusal.expected);
      break;
    case FormatReason::kNotUtf8Name:
      text << refusal.what << " on ";
      line();
      text << " is not valid UTF-8";
      break;
    case FormatReason::kNameTooLong:
      text << refusal.what << " on ";
      line();
      text << " is ";
      Count(text, refusal.found, "byte", "bytes");
      text << " long, and a name may be ";
      text.Number(refusal.expected) << " at most";
      break;
    case FormatReason::kNulByte:
      line();
      text << " holds a NUL byte";
      break;
    case FormatReason::kBadSize:
      text << "the file has ";
      Count(text, refusal.found, "byte", "bytes");
      text << ", and the format's files have 768 or 772";
      break;
    case FormatReason::kTruncated:
      text << "the file ends before line ";
      text.Number(refusal.line) << ", " << refusal.what;
      break;
    case FormatReason::kNoRoom:
      text << "it needs ";
      Count(text, refusal.expected, "byte", "bytes");
      text << " of room, and ";
      text.Number(refusal.found) << " were given";
      break;
    case FormatReason::kUnwritableName:
      text << "the name of colour ";
      text.Number(refusal.colour) << " " << refusal.what;
      break;
    case FormatReason::kUnwritableTitle:
      text << "the palette's title " << refusal.what;
      break;
    case FormatReason::kUnreadable:
      return DescribePaletteStatus({PaletteError::kUnreadable, refusal.systemError}, nullptr, out);
    case FormatReason::kWriteFailed:
      return DescribePaletteStatus({PaletteError::kWriteFailed, refusal.systemError}, nullptr, out);
    case FormatReason::kTooLarge:
      if (refusal.found != 0) {
        text << "the file has ";
        Count(text, refusal.found, "byte", "bytes");
      } else {
        text << "the input goes on past ";
        Count(text, refusal.expected, "byte", "bytes");
      }
      text << ", and no palette file of any format read has more than ";
      text.Number(refusal.expected);
      break;
    case FormatReason::kOutOfMemory:
      text << "there is not enough memory for the ";
      Count(text, refusal.expected, "byte", "bytes");
      text << " it needs";
      break;
    case FormatReason::kUnknownFormat:
      text << "the file is none of the palette formats read (a RIFF, JASC-PAL, GIMP, Lospec hex or "
              "Paint.NET palette, or an Adobe colour table)";
      break;
    default:
      text << FormatReasonName(refusal.reason);
      break;
  }
  return text.View();
}

const char* PaletteLossName(PaletteLoss loss) noexcept {
  const auto index = static_cast<std::size_t>(loss);
  return index < kLossNames.size() ? kLossNames[index] : "unknown";
}

std::string_view DescribePaletteLoss(const LossEntry& entry, const FormatRow& row,
                                     std::span<char> out) noexcept {
  TextOut text(out);
  switch (entry.loss) {
    case PaletteLoss::kTooFewColours:
      Count(text, entry.count, "colour", "colours");
      text << ": " << row.what << " holds at least ";
      text.Number(entry.limit);
      break;
    case PaletteLoss::kTooManyColours:
      Count(text, entry.count, "colour", "colours");
      text << ": " << row.what << " holds ";
      text.Number(entry.limit);
      break;
    case PaletteLoss::kAlpha:
      Count(text, entry.count, "colour is", "colours are");
      text << " not opaque: " << row.what
           << (row.alpha == AlphaHold::kOneTransparent ? " holds one transparent colour and no other alpha"
                                                       : " holds no alpha, so they are written opaque");
      break;
    case PaletteLoss::kNames:
      Count(text, entry.count, "colour has a name", "colours have names");
      text << ": " << row.what << " holds no names";
      break;
    case PaletteLoss::kFlags:
      Count(text, entry.count, "colour has", "colours have");
      text << " flags set: " << row.what << " holds no flags";
      break;
    case PaletteLoss::kTitle:
      text << "the palette's title is left out: " << row.what << " holds none";
      break;
    case PaletteLoss::kColumns:
      text << "the palette's columns are left out: " << row.what << " holds none";
      break;
    case PaletteLoss::kNotAllShown:
      Count(text, entry.count, "colour", "colours");
      text << ": " << row.what << " shows only its first ";
      text.Number(entry.limit) << " in its editor";
      break;
  }
  return text.View();
}

const char* RiffRepairName(RiffRepairKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  return index < kRepairNames.size() ? kRepairNames[index] : "unknown";
}

std::string_view DescribeRiffRepair(const RiffRepair& repair, std::span<char> out) noexcept {
  TextOut text(out);
  switch (repair.kind) {
    case RiffRepairKind::kCountField:
      text << "the count field says ";
      text.Number(repair.field) << ", and the data chunk holds ";
      Count(text, repair.actual, "entry", "entries");
      text << ": kept ";
      text.Number(repair.actual);
      break;
    case RiffRepairKind::kRiffSize:
      text << "the RIFF size says ";
      text.Number(repair.field) << ", and ";
      Count(text, repair.actual, "byte follows", "bytes follow");
      text << " it in the file";
      break;
    case RiffRepairKind::kChunkBeforeData:
      text << "a ";
      text.Code(repair.chunk) << " chunk of ";
      Count(text, repair.actual, "byte", "bytes");
      text << " at byte ";
      text.Number(repair.at) << ", before the data chunk, left out";
      break;
    case RiffRepairKind::kSurplusBytes:
      text << "the data chunk holds ";
      Count(text, repair.actual, "byte", "bytes");
      text << " after its last entry, left out";
      break;
    case RiffRepairKind::kTrailingChunk:
      text << "a ";
      text.Code(repair.chunk) << " chunk of ";
      Count(text, repair.actual, "byte", "bytes");
      text << " at byte ";
      text.Number(repair.at) << ", after the data chunk, left out";
      break;
    case RiffRepairKind::kTrailingBytes:
      Count(text, repair.actual, "byte", "bytes");
      text << " at byte ";
      text.Number(repair.at) << ", after the data chunk and of no whole chunk, left out";
      break;
  }
  return text.View();
}

}  // namespace tintwell
