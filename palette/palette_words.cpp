// Words for people: the one table of reasons and warnings, the sentences
// with their numbers, and names made safe to show on one line.
#include <tintwell/palette.h>

#include <array>
#include <cstring>

#include "palette_format.h"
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

// Indexed by PaletteWarning.
constexpr std::array<const char*, kPaletteWarningCount> kWarningNames = {
    "surplus-bytes", "trailing-data", "many-entries", "few-entries", "flags-set"};

const Words* ReasonOf(PaletteError error) {
  const auto index = static_cast<std::size_t>(error);
  return index < kReasons.size() ? &kReasons[index] : nullptr;
}

std::uint32_t ReadLe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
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

}  // namespace tintwell
