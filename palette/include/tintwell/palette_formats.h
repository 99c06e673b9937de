// tintwell's palette formats: a palette as a value, and the six file formats
// it is read from and written to, each one row of one table, as pure
// functions over bytes in memory the caller gives.
//
//   the value             Rgb, Palette, PaletteNames
//   building one          PaletteBuilder, PaletteBuilderRoom
//   room for a read       PaletteRoom, kPaletteRoomOverhead
//   why not               FormatReason, FormatRefusal, PaletteRead, PaletteWrite
//   the table             FormatRow, PaletteFormats, FindFormatByName
//   telling them apart    RecognisePaletteFormat, kFormatHeadSize, and among
//                         their neighbours too: KnownFormats, SightFormat,
//                         FormatSighting, DescribeSighting
//   what a format loses   PaletteLoss, PaletteLosses, LossList
//   words for people      FormatReasonName, DescribeFormatRefusal,
//                         PaletteLossName, DescribePaletteLoss
//   files                 PaletteOutput, PaletteWriter, PaletteMemory (PaletteInput:
//                         <tintwell/palette.h>),
//                         ReadPaletteFile, WritePaletteFile, kLargestPaletteFile
//   repairing RIFF        RiffRepair, RiffRepairs, RepairRiffPalette,
//                         RiffRepairName, DescribeRiffRepair
//
// The rows, in the order recognition tries them, by their stable names:
//   riff-palette   .pal  a RIFF "PAL " form, as <tintwell/palette.h> loads it
//   jasc-pal       .pal  "JASC-PAL", "0100", the count, "R G B" lines
//   gimp-palette   .gpl  "GIMP Palette", Name:, Columns:, "R G B name" lines
//   lospec-hex     .hex  one "rrggbb" a line
//   paint-net      .txt  ';' comments, "AARRGGBB" lines
//   adobe-act      .act  256 RGB triples, perhaps a count and a transparent index
// and after them, in the same table (KnownFormats), the files met where
// palettes are expected that are only named, never read:
//   empty, adobe-aco, adobe-ase, rifx, riff-form, riff-palette-chunk,
//   png, bmp, gif, gzip, zip
//
// Nothing here throws. The rows and the repair allocate nothing: a reader
// decodes into the caller's memory, a writer encodes into the caller's
// buffer, and neither reads or writes a byte outside what it was given,
// whatever a file claims. The file functions at the end read a whole input
// into memory they allocate (see ReadPaletteFile), and write a file only by
// replacing it whole, as <tintwell/palette.h> does.
#pragma once

#include <tintwell/palette.h>

namespace tintwell {

// ---------------------------------------------------------------- the value

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend constexpr bool operator==(const Rgb&, const Rgb&) noexcept = default;
};
static_assert(sizeof(Rgb) == 3, "Rgb must be 3 packed bytes: a palette's colours are laid out as bytes");

// The colours' names, one per colour in order, "" where a colour has none
// (and for every colour of a palette without names). They are stored packed,
// each as its length in 7-bit groups, low group first, then its bytes.
class PaletteNames {
 public:
  class Iterator {
   public:
    // The names <iterator> looks for.
    using value_type = std::string_view;     // NOLINT(readability-identifier-naming)
    using difference_type = std::ptrdiff_t;  // NOLINT(readability-identifier-naming)

    Iterator() noexcept = default;
    std::string_view operator*() const noexcept;
    Iterator& operator++() noexcept;
    // A forward iterator's i++ gives a copy that can itself go on.
    Iterator operator++(int) noexcept {  // NOLINT(cert-dcl21-cpp)
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.index_ == b.index_; }

   private:
    friend class PaletteNames;
    Iterator(const std::uint8_t* at, std::uint32_t index) noexcept : at_(at), index_(index) {}
    const std::uint8_t* at_ = nullptr;  // the next record, or null without names
    std::uint32_t index_ = 0;
  };

  // The names a range-for looks for.
  // NOLINTNEXTLINE(readability-identifier-naming)
  [[nodiscard]] Iterator begin() const noexcept { return {packed_, 0}; }
  // NOLINTNEXTLINE(readability-identifier-naming)
  [[nodiscard]] Iterator end() const noexcept { return {nullptr, count_}; }

 private:
  friend class Palette;
  PaletteNames(const std::uint8_t* packed, std::uint32_t count) noexcept : packed_(packed), count_(count) {}
  const std::uint8_t* packed_;
  std::uint32_t count_;
};

// A palette, as a view over the memory a reader or a PaletteBuilder filled:
// it is valid while that memory is, and copying it copies the view. The
// memory holds the colours (3 bytes each), then the alphas and the flags,
// each only when present, then the packed names, then the title.
class Palette {
 public:
  Palette() noexcept = default;

  [[nodiscard]] std::uint32_t Size() const noexcept { return size_; }
  [[nodiscard]] std::span<const Rgb> Colours() const noexcept;
  // One per colour, 255 opaque; empty when every colour is opaque.
  [[nodiscard]] std::span<const std::uint8_t> Alphas() const noexcept {
    return {alphas_, alphas_ ? size_ : 0u};
  }
  // RIFF's peFlags, one per colour; empty when every one is 0.
  [[nodiscard]] std::span<const std::uint8_t> Flags() const noexcept { return {flags_, flags_ ? size_ : 0u}; }
  // Whether any colour has a name.
  [[nodiscard]] bool HasNames() const noexcept { return names_ != nullptr; }
  [[nodiscard]] PaletteNames Names() const noexcept { return {names_, size_}; }
  // The palette's own name (GIMP's "Name:"), "" when none.
  [[nodiscard]] std::string_view Title() const noexcept { return {title_, titleSize_}; }
  // The columns to show it in (GIMP's "Columns:"), 0 when none.
  [[nodiscard]] std::uint16_t Columns() const noexcept { return columns_; }
  // The alpha of colour `index`, 255 without alphas.
  [[nodiscard]] std::uint8_t AlphaAt(std::uint32_t index) const noexcept;

  // The same colours in the same order, with the same alphas, flags,
  // names, title and columns.
  friend bool operator==(const Palette& a, const Palette& b) noexcept;

 private:
  friend class PaletteBuilder;
  const std::uint8_t* colours_ = nullptr;
  const std::uint8_t* alphas_ = nullptr;
  const std::uint8_t* flags_ = nullptr;
  const std::uint8_t* names_ = nullptr;
  const char* title_ = nullptr;
  std::size_t titleSize_ = 0;
  std::uint32_t size_ = 0;
  std::uint16_t columns_ = 0;
};

// ------------------------------------------------------------ building one

// What a PaletteBuilder keeps room for besides the colours.
struct PaletteParts {
  bool alphas = false;
  bool flags = false;
  bool names = false;
};

// The longest name or title a palette holds.
inline constexpr std::size_t kLongestPaletteName = 0xFFFFFFFFu;

// Room that a PaletteBuilder of `colours` colours with `parts` needs, when
// the names together take `nameBytes` bytes and the title `titleSize`.
constexpr std::size_t PaletteBuilderRoom(std::uint32_t colours, PaletteParts parts, std::size_t nameBytes,
                                         std::size_t titleSize) noexcept {
  const std::size_t each = 3u + (parts.alphas ? 1u : 0u) + (parts.flags ? 1u : 0u) + (parts.names ? 5u : 0u);
  return each * colours + (parts.names ? nameBytes : 0u) + titleSize;
}

// Builds a Palette in memory of the caller's, colour by colour, for at most
// `colours` colours. Finish() lays the parts out as a reader would and
// leaves out alphas that are all 255, flags that are all 0 and names that
// are all "", so that two palettes of the same colours compare equal
// however they were built.
class PaletteBuilder {
 public:
  PaletteBuilder(std::span<std::uint8_t> memory, std::uint32_t colours, PaletteParts parts) noexcept;

  // False, and the builder failed, past `colours` colours, when the memory
  // is short, or for an alpha, flags or a name that `parts` has no room
  // for; a name longer than kLongestPaletteName is refused too.
  bool Add(Rgb colour, std::uint8_t alpha = 255, std::uint8_t flags = 0, std::string_view name = {}) noexcept;
  // Opaque colours without flags or names, many at once; false as Add.
  bool AddColours(std::span<const Rgb> colours) noexcept;
  // False, and the builder failed, when the memory is short.
  bool SetTitle(std::string_view title) noexcept;
  void SetColumns(std::uint16_t columns) noexcept { columns_ = columns; }
  [[nodiscard]] bool Failed() const noexcept { return failed_; }
  // The palette; an empty one when the builder failed.
  Palette Finish() noexcept;

 private:
  std::span<std::uint8_t> memory_;
  std::uint32_t capacity_;
  PaletteParts parts_;
  std::uint32_t size_ = 0;
  std::size_t namesEnd_;       // where the next name record goes
  std::size_t titleSize_ = 0;  // kept at the end of the memory until Finish
  std::uint16_t columns_ = 0;
  bool anyAlpha_ = false;
  bool anyFlags_ = false;
  bool anyName_ = false;
  bool failed_ = false;
};

// --------------------------------------------------------- room for a read

// Every format spends at least as many bytes of a file on a colour as the
// value stores for it (a RIFF entry's 4 bytes hold rgb and flags; the
// shortest text line, "0 0 0" and its line end, holds the 3 bytes and a
// name's length), names and titles are copied, and an .act file's 256
// colours and alphas fit in the overhead. So no reader needs more than this.
inline constexpr std::size_t kPaletteRoomOverhead = 4096;
constexpr std::size_t PaletteRoom(std::uint64_t inputSize) noexcept {
  return static_cast<std::size_t>(inputSize) + kPaletteRoomOverhead;
}

// ------------------------------------------------------------------ why not

// Why a reader refused a file or a writer a palette. The values and their
// names (FormatReasonName) are stable.
enum class FormatReason : std::uint8_t {
  kNone,
  kRiff,             // the RIFF loader's checks refused it: see FormatRefusal::riff
  kBadHeader,        // the header line is not the format's (line; for JASC's count line, too)
  kBadLine,          // a line is none the format allows there (line)
  kBadLineEnd,       // a CR not followed by LF (line)
  kLineTooLong,      // a line longer than kLongestLine bytes (line, expected = the limit)
  kValueOutOfRange,  // a number past its range (line; expected = the largest, found)
  kCountMismatch,    // the header's count is not the colours found (expected, found)
  kTooManyColours,   // more colours than the format holds (line; expected = the most, found)
  kTooFewColours,    // fewer colours than the format holds (expected = the least, found)
  kNotUtf8Name,      // a name or title is not valid UTF-8 (line)
  kNameTooLong,      // a name or title longer than kLongestName bytes (line, expected = the limit, found)
  kNulByte,          // a NUL byte in a text file (line)
  kBadSize,          // the file's size is none the format has (found)
  kTruncated,        // the file ends before a line the format needs (line)
  kNoRoom,           // the memory or buffer is too small (expected = what is needed, found = given)
  kUnwritableName,   // a name the format cannot write as it is (colour)
  kUnwritableTitle,  // a title the format cannot write as it is
  // Of the file functions alone:
  kUnreadable,     // the input cannot be opened or read, or is no regular file (systemError, or 0)
  kTooLarge,       // the input is past kLargestPaletteFile (expected = it; found = the size, 0 for a stream)
  kOutOfMemory,    // the memory a read or a write needs cannot be had (expected = the bytes)
  kUnknownFormat,  // no row takes the input's content
  kWriteFailed,    // the output cannot be written (systemError, or 0)
};
inline constexpr int kFormatReasonCount = 23;

// The longest line a text reader takes, its line end left out: a GIMP line
// with the longest name an editor offers fits many times over.
inline constexpr std::size_t kLongestLine = 4096;
// The longest name or title a text format reads and writes: short enough
// that any writer's line of it fits in kLongestLine, so that whatever a
// reader takes its writer can write.
inline constexpr std::size_t kLongestName = kLongestLine - 16;

// A refusal and its numbers; a field that does not apply is 0.
struct FormatRefusal {
  FormatReason reason = FormatReason::kNone;
  std::uint64_t line = 0;    // the line, from 1, of a text file
  std::uint64_t colour = 0;  // the colour, from 1, a writer refused
  std::uint64_t expected = 0;
  std::uint64_t found = 0;
  // What was expected or found there, in words, a static text.
  std::string_view what;
  // kRiff: the check that refused it and what it read, as the loader says.
  PaletteStatus riff;
  PaletteFacts riffFacts;
  // kUnreadable and kWriteFailed: the system's code (errno; GetLastError
  // on Windows), 0 where it gave none.
  int systemError = 0;
  // A RIFF chunk RepairRiffPalette refused, and where it starts: its id
  // is given when `chunkAt` is not 0.
  std::uint64_t chunkAt = 0;
  std::uint8_t chunk[4] = {};
};

// A reader's answer: the palette, or why not.
struct PaletteRead {
  Palette palette;
  FormatRefusal refusal;
  explicit operator bool() const noexcept { return refusal.reason == FormatReason::kNone; }
};

// A writer's answer: the bytes it takes (EncodedSize) or wrote (Write), or why not.
struct PaletteWrite {
  std::size_t size = 0;
  FormatRefusal refusal;
  explicit operator bool() const noexcept { return refusal.reason == FormatReason::kNone; }
};

// ---------------------------------------------------------------- the table

// How much of alpha a format keeps.
enum class AlphaHold : std::uint8_t {
  kNone,            // every colour is written opaque
  kOneTransparent,  // one colour of alpha 0, the others opaque (an .act file's transparent index)
  kFull,            // any alpha
};

struct WriteOptions {
  // The title a format that must name the palette gives one without: the
  // file's stem, say; "Untitled" when empty.
  std::string_view defaultTitle;
};

// The first bytes of a file that recognition looks at.
inline constexpr std::size_t kFormatHeadSize = 64;
// A file's size when it is not known, as for a pipe.
inline constexpr std::uint64_t kUnknownFileSize = ~std::uint64_t{0};

using FormatRecogniser = bool (*)(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept;
using FormatReader = PaletteRead (*)(std::span<const std::uint8_t> input,
                                     std::span<std::uint8_t> memory) noexcept;
using FormatEncodedSize = PaletteWrite (*)(const Palette& palette, const WriteOptions& options) noexcept;
using FormatWriter = PaletteWrite (*)(const Palette& palette, const WriteOptions& options,
                                      std::span<std::uint8_t> out) noexcept;

struct FormatRow {
  std::string_view name;                              // stable, such as "gimp-palette"
  std::string_view what;                              // for people, such as "a GIMP palette"
  std::span<const std::string_view> extensions = {};  // without the dot, the usual one first
  // What it holds.
  std::uint32_t leastColours = 0;
  std::uint32_t mostColours = 0;
  std::uint32_t shownAtMost = 0;  // the colours the format's own editor shows, 0 for all
  AlphaHold alpha = AlphaHold::kNone;
  bool flags = false;
  bool names = false;
  bool title = false;
  bool columns = false;
  // Whether `head`, a file's first bytes (up to kFormatHeadSize), and its
  // size (kUnknownFileSize when unknown) look like this format.
  FormatRecogniser recognise = nullptr;
  // Decodes `input` into `memory`, which PaletteRoom(input.size()) bytes
  // always suffice for.
  FormatReader read = nullptr;
  // The exact size Write needs, or why the palette cannot be written.
  FormatEncodedSize encodedSize = nullptr;
  // Encodes into `out`, of at least EncodedSize bytes; the bytes written.
  FormatWriter write = nullptr;
  // Recognition as data, where a signature tells the format: the bytes a
  // file of it begins with, any one of them (with `recognise` too where
  // that is set); empty where `recognise` alone tells.
  std::span<const std::string_view> signatures = {};
  // For people, what a refused file is said to look like, such as "a GIMP
  // palette (.gpl)".
  std::string_view looksLike = {};
};

// The six formats' rows, in the order recognition tries them.
std::span<const FormatRow> PaletteFormats() noexcept;
// The row of a stable name ("gimp-palette") or an extension ("gpl" or
// ".gpl"), in any case; null for none. ".pal" names two formats: the first
// row, riff-palette, is given; the stable name picks the other.
const FormatRow* FindFormatByName(std::string_view name) noexcept;

// ------------------------------------------------------ telling them apart

// The first row whose recogniser takes the file, from its content alone;
// null for none. The .act format has no signature: a file of its sizes is
// taken as one only when no other row takes it.
const FormatRow* RecognisePaletteFormat(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept;

// The one table of every kind of file told apart: the six formats' rows
// first, as PaletteFormats() gives them, then the neighbours that are only
// named, whose read, encodedSize and write are null.
std::span<const FormatRow> KnownFormats() noexcept;

// What a file's first bytes tell of it, among every row of KnownFormats.
struct FormatSighting {
  const FormatRow* row = nullptr;  // null: nothing known
  // The colours it says it holds (JASC-PAL, .aco), where the bytes tell.
  bool hasCount = false;
  std::uint32_t count = 0;
  // The form type (RIFX, RIFF) or the first chunk's id (a RIFF palette's), where read.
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

// What `head`, a file's first bytes (up to kFormatHeadSize), and its size
// (kUnknownFileSize when not known) say the file is: the rows with a
// signature first, whatever the size; of a file that begins "RIFF" only
// the RIFF rows, and a RIFF palette whose first chunk is "data" is none,
// being what the loader checks whatever else is wrong with it; then the
// text formats, a JASC-PAL or GIMP palette after a byte-order mark or with
// CR line ends too; last those told by their size. Reads nothing past
// `head`, so it names a file the loader refused from the bytes it kept.
FormatSighting SightFormat(std::span<const std::uint8_t> head, std::uint64_t fileSize) noexcept;

// One sentence on what the file looks like, lower case and without a full
// stop, such as "it looks like a JASC-PAL text palette of 16 colours";
// empty for none. `codeNamed` says the caller's own words already quote the
// form type or chunk id, so an unknown one is not quoted again. Into `out`
// as DescribeFormatRefusal writes.
std::string_view DescribeSighting(const FormatSighting& sighting, bool codeNamed,
                                  std::span<char> out) noexcept;

// --------------------------------------------------- what a format loses

// What writing a palette in a format leaves out. Losses change what a
// reader gets back; notes do not change its colours. The values are stable.
enum class PaletteLoss : std::uint8_t {
  kTooFewColours,   // loss: count = the colours, limit = the least it holds (it cannot be written)
  kTooManyColours,  // loss: count = the colours, limit = the most it holds (it cannot be written)
  kAlpha,           // loss: count = colours whose alpha is below 255
  kNames,           // loss: count = named colours
  kFlags,           // loss: count = colours whose flags are not 0
  kTitle,           // note: the title is not kept
  kColumns,         // note: the columns are not kept
  kNotAllShown,     // note: count = the colours, limit = how many the format's editor shows
};
inline constexpr int kPaletteLossCount = 8;

struct LossEntry {
  PaletteLoss loss;
  std::uint64_t count;
  std::uint64_t limit;
  friend constexpr bool operator==(const LossEntry&, const LossEntry&) noexcept = default;
};

struct LossList {
  std::size_t size = 0;
  LossEntry entries[kPaletteLossCount] = {};
  [[nodiscard]] std::span<const LossEntry> Entries() const noexcept { return {entries, size}; }
};

constexpr bool IsLossNote(PaletteLoss loss) noexcept {
  return loss == PaletteLoss::kTitle || loss == PaletteLoss::kColumns || loss == PaletteLoss::kNotAllShown;
}

// Each loss and note of writing `palette` as `row`, in the order above.
LossList PaletteLosses(const Palette& palette, const FormatRow& row) noexcept;

// ------------------------------------------------------- words for people

// The stable name of `reason`, such as "count-mismatch"; of a kRiff
// refusal, the loader's own reason name, such as "not-riff".
const char* FormatReasonName(FormatReason reason) noexcept;
const char* FormatRefusalName(const FormatRefusal& refusal) noexcept;
// One sentence on the refusal with its numbers, lower case without a full
// stop, as in `line 5 has 4 values where the colour lines before it have 3`;
// written into `out` and returned as a view of it, NUL-terminated.
std::string_view DescribeFormatRefusal(const FormatRefusal& refusal, std::span<char> out) noexcept;
// The stable name of `loss`, such as "alpha".
const char* PaletteLossName(PaletteLoss loss) noexcept;
// One sentence on a loss with its numbers, such as `300 colours: an Adobe
// colour table holds 256`, into `out` as above.
std::string_view DescribePaletteLoss(const LossEntry& entry, const FormatRow& row,
                                     std::span<char> out) noexcept;

// ------------------------------------------------------------------ files

// The largest input the file functions read: every colour a format holds
// (65,535) on a line of its own at the longest a text reader takes
// (kLongestLine and a CR LF), with the header lines of the wordiest format.
// No palette that any of the six formats holds within its limits is
// larger; a file that claims more is refused before anything is read, and
// a stream that goes on past it once it has.
inline constexpr std::uint64_t kLargestPaletteFile = std::uint64_t{65535 + 4} * (kLongestLine + 2);

// A palette file of no known size, such as a pipe, to write to.
class PaletteWriter {
 public:
  // Writes all of `bytes`; false, with the system's code in `error` (0
  // when it gave none), when not all of them went.
  virtual bool Write(std::span<const std::uint8_t> bytes, int& error) noexcept = 0;

 protected:
  PaletteWriter() = default;
  PaletteWriter(const PaletteWriter&) = default;
  PaletteWriter& operator=(const PaletteWriter&) = default;
  ~PaletteWriter() = default;
};

// Where a palette file is written to, as PaletteInput names an input; a
// PaletteWriter in place of a reader.
class PaletteOutput {
 public:
  PaletteOutput(const char* path) noexcept : path_(path) {}  // NOLINT(google-explicit-constructor)
  PaletteOutput(const PaletteFolder& folder, const char* name) noexcept
      : kind_(Kind::kInFolder), path_(name), folder_(&folder) {}
  PaletteOutput(PaletteWriter& writer) noexcept  // NOLINT(google-explicit-constructor)
      : kind_(Kind::kWriter), writer_(&writer) {}
#if defined(_WIN32)
  PaletteOutput(const wchar_t* path) noexcept  // NOLINT(google-explicit-constructor)
      : kind_(Kind::kWidePath), widePath_(path) {}
#endif

  enum class Kind : std::uint8_t { kPath, kInFolder, kWidePath, kWriter };
  [[nodiscard]] Kind What() const noexcept { return kind_; }
  [[nodiscard]] const char* Path() const noexcept { return path_; }
  [[nodiscard]] const PaletteFolder* Folder() const noexcept { return folder_; }
  [[nodiscard]] const wchar_t* WidePath() const noexcept { return widePath_; }
  [[nodiscard]] PaletteWriter* Writer() const noexcept { return writer_; }

 private:
  Kind kind_ = Kind::kPath;
  const char* path_ = nullptr;
  const PaletteFolder* folder_ = nullptr;
  const wchar_t* widePath_ = nullptr;
  PaletteWriter* writer_ = nullptr;
};

// The memory a file read takes from the heap (with AllocateBytes: a
// failure is a reason, never an exception), freed when it goes or reads
// again. A palette read into it is valid as long as it holds it.
class PaletteMemory {
 public:
  PaletteMemory() noexcept = default;
  ~PaletteMemory();
  PaletteMemory(const PaletteMemory&) = delete;
  PaletteMemory& operator=(const PaletteMemory&) = delete;
  PaletteMemory(PaletteMemory&& other) noexcept;
  PaletteMemory& operator=(PaletteMemory&& other) noexcept;

  // The memory the palette lies in; empty before a read.
  [[nodiscard]] std::span<std::uint8_t> Bytes() const noexcept { return {block_, size_}; }
  // Frees it.
  void Release() noexcept;
  // `size` bytes in place of what it held; false, holding nothing, when
  // they cannot be had.
  bool Allocate(std::size_t size) noexcept;

 private:
  std::uint8_t* block_ = nullptr;
  std::size_t size_ = 0;
};

// ----------------------------------------------------------- repairing RIFF

// What RepairRiffPalette found wrong in a RIFF palette and put right. The
// values and their names (RiffRepairName) are stable.
enum class RiffRepairKind : std::uint8_t {
  kCountField,       // the count field (`field`) is not the entries the data chunk holds (`actual`)
  kRiffSize,         // the RIFF size (`field`) does not fit the file (`actual`: its bytes after the field)
  kChunkBeforeData,  // a LIST, JUNK or plth chunk (`chunk`, at `at`, of `actual` bytes) before the data, left
                     // out
  kSurplusBytes,     // `actual` bytes in the data chunk after its last entry, left out
  kTrailingChunk,    // a chunk (`chunk`, at `at`, of `actual` bytes) after the data chunk, left out
  kTrailingBytes,    // `actual` bytes at `at`, after the data chunk and of no whole chunk, left out
};
inline constexpr int kRiffRepairKindCount = 6;

struct RiffRepair {
  RiffRepairKind kind;
  std::uint8_t chunk[4];
  std::uint64_t at;
  std::uint64_t field;
  std::uint64_t actual;
};

// The repairs, in the order of the file; past the room for them, only
// counted.
struct RiffRepairs {
  static constexpr std::size_t kRoom = 16;
  std::size_t size = 0;
  std::uint64_t untold = 0;  // repairs past kRoom
  RiffRepair entries[kRoom] = {};
  [[nodiscard]] std::span<const RiffRepair> Entries() const noexcept { return {entries, size}; }
  [[nodiscard]] bool Empty() const noexcept { return size == 0; }
};

// Reads a RIFF palette that the loader refuses (or warns of) where its
// colours are not in doubt, walking its chunks with their pad bytes to the
// end of the file, whatever the RIFF size says: the entries the one "data"
// chunk holds, as the riff-palette row would read them from a sound file,
// into `memory` (PaletteRoom(input.size()) bytes suffice), with each repair
// in `repairs`. The loader's refusals stand, with its reasons: a file that
// is not RIFF (RIFX too), another form type, a data chunk whose entries
// are cut short, a wrong version, a data size no record has; and no-data-
// chunk for a file with no data chunk, two of them, or a chunk other than
// LIST, JUNK or plth before it; truncated for a chunk before the data that
// runs past the file. A sound file reads as it is, with no repair but a
// chunk or bytes after its data. Never allocates.
PaletteRead RepairRiffPalette(std::span<const std::uint8_t> input, std::span<std::uint8_t> memory,
                              RiffRepairs& repairs) noexcept;

// The stable name of `kind`, such as "count-field".
const char* RiffRepairName(RiffRepairKind kind) noexcept;
// One sentence on a repair with its numbers, such as `the count field says
// 15, and the data chunk holds 16 entries: kept 16`, into `out` as above.
std::string_view DescribeRiffRepair(const RiffRepair& repair, std::span<char> out) noexcept;

// ---------------------------------------------------------- reading a file

struct ReadOptions {
  // A RIFF input (one that begins "RIFF") is read by RepairRiffPalette.
  bool repairRiff = false;
};

// What ReadPaletteFile read.
struct PaletteFileRead {
  Palette palette;
  FormatRefusal refusal;
  // The row that read the input or refused it; null when no row took it,
  // or when it could not be read at all.
  const FormatRow* format = nullptr;
  // The bytes read: the whole input once it was read.
  std::uint64_t size = 0;
  // The input's first bytes (up to kFormatHeadSize), to tell what a
  // refused one looks like.
  std::uint8_t head[kFormatHeadSize] = {};
  std::size_t headSize = 0;
  RiffRepairs repairs;
  explicit operator bool() const noexcept { return refusal.reason == FormatReason::kNone; }
};

// Reads the whole input (a regular file, or a reader to its end) into
// `memory`, recognises its format from its content alone (never its name),
// and decodes it with that row's reader; a RIFF input that no row takes
// (another form type, RIFX) gets the loader's own reason. It holds the
// input's bytes, and PaletteRoom of their size for the palette, no more;
// the input's bytes are freed again once the palette is read. A file past
// kLargestPaletteFile is refused before it is read, a reader that gives
// more once it has (with kTooLarge); a FIFO, a folder or a device is
// refused at once, never waited for (kUnreadable). `memory` is released
// first, and holds the palette after.
PaletteFileRead ReadPaletteFile(const PaletteInput& input, PaletteMemory& memory,
                                const ReadOptions& options = {}) noexcept;

// ---------------------------------------------------------- writing a file

// Encodes `palette` with `row`'s writer and writes it to `output`: a file
// is replaced whole, as WritePaletteFile of <tintwell/palette.h> replaces
// one (a new file beside it, flushed and renamed; never written through a
// link), so a refused or failed write leaves an existing file as it was. A
// PaletteWriter is handed the encoded bytes in one piece. The writer writes
// what the row holds, and leaves out the rest, as PaletteLosses says: the
// caller decides whether that may be. True when it was written; `refusal`
// otherwise says why: the writer's refusal, kOutOfMemory, or kWriteFailed.
bool WritePaletteFile(const Palette& palette, const FormatRow& row, const PaletteOutput& output,
                      const WriteOptions& options, FormatRefusal& refusal) noexcept;

}  // namespace tintwell
