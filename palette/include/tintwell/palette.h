// tintwell's palette library: RIFF palette files, written, loaded with
// strict checks, and listed one line per colour.
//
// A palette file is a LOGPALETTE record stored as a RIFF "PAL " form whose
// one "data" chunk is the record byte for byte:
//
//   offset  size  content
//        0     4  "RIFF"
//        4     4  RIFF size = D + 12, the bytes after this field
//        8     4  "PAL "
//       12     4  "data"
//       16     4  D = 4 + 4 * palNumEntries
//       20     D  the record: palVersion, palNumEntries, the entries
//
// Every integer is little-endian. The contents:
//   the record           PALETTEENTRY, LOGPALETTE, kPaletteVersion, PaletteDataSize
//   why a call failed    PaletteError, PaletteStatus
//   what a check read    PaletteFacts, PaletteFact, PaletteWarning, the entry flags
//   words for people     PaletteErrorName, PaletteErrorText, DescribePaletteStatus,
//                        PaletteWarningName, DescribePaletteWarning, SystemErrorText, QuoteName
//   a folder held open   PaletteFolder
//
// The file functions, of this header and of the two beside it. Those that
// check or read name their input by one PaletteInput (a path, a name in a
// folder held open, a UTF-16 path on Windows, or a PaletteReader); the
// record's own writing and loading, which the program calls, keep a path
// or a name in a folder:
//   an input             PaletteInput, PaletteReader
//   writing the record   WritePaletteFile                  (a path, or a name in a folder)
//   loading the record   LoadPaletteFile                   (the same, and result.txt beside it)
//   checking one         CheckPaletteFile                  (an input)
//   listing one          ListPaletteFile, ListingSink      (an input)
//   what others show     CheckPaletteFile with ReaderViews <tintwell/palette_readers.h>
//   any of six formats   ReadPaletteFile, WritePaletteFile <tintwell/palette_formats.h>
//
// The functions write files only by replacing them whole: a new file of
// their own beside the target, flushed and renamed over it, so on failure an
// existing file is left exactly as it was. On POSIX systems, while a
// temporary name exists the calling thread holds back SIGHUP, SIGINT and
// SIGTERM (they take effect right after, so a process they end leaves no
// temporary file; other threads must block them too for that to hold), and
// a file past RLIMIT_FSIZE fails with EFBIG instead of raising SIGXFSZ
// against the caller. No function throws or allocates more than the record
// it checks. This header includes no system header.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#if defined(_WIN32)
// The system's own record, as <wingdi.h> declares LOGPALETTE; the functions
// take it as well as tintwell's, which has the same layout.
struct tagLOGPALETTE;
#endif

namespace tintwell {

// The record as Windows lays it out, under the names Windows gives it.
struct PALETTEENTRY {
  std::uint8_t peRed;
  std::uint8_t peGreen;
  std::uint8_t peBlue;
  std::uint8_t peFlags;
};

struct LOGPALETTE {
  std::uint16_t palVersion;
  std::uint16_t palNumEntries;
  PALETTEENTRY palPalEntry[1];  // really palNumEntries entries
};

static_assert(sizeof(PALETTEENTRY) == 4, "PALETTEENTRY must be 4 packed bytes");
static_assert(sizeof(LOGPALETTE) == 8, "LOGPALETTE must be 8 bytes with one trailing entry");
static_assert(offsetof(LOGPALETTE, palPalEntry) == 4, "entries must follow the two 16-bit fields");
// The record is written and read as it lies in memory.
static_assert(std::endian::native == std::endian::little, "the palette file is little-endian");

inline constexpr std::uint16_t kPaletteVersion = 0x0300;

// Record size D of a record with `entries` entries.
constexpr std::uint32_t PaletteDataSize(std::uint16_t entries) noexcept { return 4u + 4u * entries; }

// Why a palette file was refused or could not be written. The values are
// stable; kNone means success.
enum class PaletteError : std::uint8_t {
  kNone,
  kUnreadable,     // cannot be opened or read, or is not a regular file; see systemError
  kNotRiff,        // does not begin with "RIFF"
  kBadRiffSize,    // RIFF size too small for the form type and the data chunk
  kTruncated,      // ends before its RIFF size or its data chunk says
  kNotPalette,     // the form type is not "PAL "
  kNoDataChunk,    // "data" does not follow the form type
  kBadDataSize,    // D below 4, or longer than any record can be
  kWrongVersion,   // palVersion is not 0x0300
  kCountMismatch,  // palNumEntries is not (D - 4) / 4
  kOutOfMemory,
  kWriteFailed,  // an output could not be written; see systemError
};

// What a call did. For kUnreadable and kWriteFailed, systemError holds the
// system's own code (errno; GetLastError on Windows), or 0 when the system
// reported none, as for a file that opens but is not a regular file.
struct PaletteStatus {
  PaletteError error = PaletteError::kNone;
  int systemError = 0;
};

// Where other programs are known to read a file that passes every check
// otherwise than tintwell does. The values are stable.
enum class PaletteWarning : std::uint8_t {
  kSurplusBytes,  // D is not 4 + 4n: up to 3 bytes after the last entry belong to none
  kTrailingData,  // bytes or chunks follow the data chunk, inside the RIFF size or beyond it
  kManyEntries,   // more than 256 entries
  kFewEntries,    // 0 or 1 entries
  kFlagsSet,      // an entry's flags are not 0; PC_EXPLICIT (2) makes its bytes an index, not a colour
  // Two or more of the programs people use show other colours than the file
  // holds, or crash on it. The checks alone never set it: only the check
  // that also says what each program shows (<tintwell/palette_readers.h>),
  // which knows them.
  kMisread,
};
inline constexpr int kPaletteWarningCount = 6;

constexpr std::uint32_t PaletteWarningBit(PaletteWarning warning) noexcept {
  return std::uint32_t{1} << static_cast<unsigned>(warning);
}

// The numbers of PaletteFacts a check can reach, each a bit of `reached`,
// so that a field the check never got to is told from one that read 0.
// The values are stable.
enum class PaletteFact : std::uint8_t {
  kFileSize,       // known: the file opened with a size, or was read to its end
  kRiffSize,       // the file begins "RIFF" and holds the size field
  kDataSize,       // "PAL " and "data" follow, with the chunk's size field
  kVersion,        // the record was read: palVersion,
  kCountField,     // palNumEntries,
  kEntries,        // and the entries D has room for
  kTrailingBytes,  // the record was read, and what follows its chunk is known
};

constexpr std::uint32_t PaletteFactBit(PaletteFact fact) noexcept {
  return std::uint32_t{1} << static_cast<unsigned>(fact);
}

// An entry's flags (peFlags) as Windows defines them.
inline constexpr std::uint8_t kPcReserved = 1;    // PC_RESERVED: a colour the palette may animate
inline constexpr std::uint8_t kPcExplicit = 2;    // PC_EXPLICIT: the low 16 bits index the system palette
inline constexpr std::uint8_t kPcNoCollapse = 4;  // PC_NOCOLLAPSE: a colour kept out of others' entries

// What a check read of a file besides its verdict: the numbers behind a
// refusal, the file's first bytes, to tell what else a refused file may be,
// and the warnings on a file that passed. A field the check did not reach
// is 0, and its bit in `reached` clear.
struct PaletteFacts {
  // The bytes present: the size the system reported on opening, or fewer
  // where reading found the file shorter than that; ~0 for a stream not
  // read to its end.
  std::uint64_t fileSize = 0;
  // The bytes after the data chunk (and its pad byte, for a chunk of odd
  // size), inside the RIFF size and beyond it.
  std::uint64_t trailingBytes = 0;
  std::uint32_t riffSize = 0;    // the RIFF size field
  std::uint32_t dataSize = 0;    // D, the data chunk's size field
  std::uint16_t version = 0;     // palVersion
  std::uint16_t countField = 0;  // palNumEntries
  std::uint32_t entries = 0;     // the entries D has room for, (D - 4) / 4
  std::uint32_t reached = 0;     // PaletteFactBit()s of the fields above
  std::uint32_t warnings = 0;    // PaletteWarningBit()s, of a file that passed
  // Of a file with kFlagsSet: the entries whose flags are not 0, and those
  // with each flag (an entry may have several), or with bits Windows
  // defines no flag for.
  std::uint32_t flaggedEntries = 0;
  std::uint32_t reservedEntries = 0;
  std::uint32_t explicitEntries = 0;
  std::uint32_t noCollapseEntries = 0;
  std::uint32_t undefinedFlagEntries = 0;
  std::uint32_t headSize = 0;  // how many of `head` were read
  std::uint8_t head[64] = {};  // the file's first bytes
};

// The stable name of `error`, such as "not-riff"; "unknown" for a value
// outside the enumeration.
const char* PaletteErrorName(PaletteError error) noexcept;
// One plain sentence on `error`, lower case and without a full stop, as in
// `the file does not begin with "RIFF"`.
const char* PaletteErrorText(PaletteError error) noexcept;
// The stable name of `warning`, such as "trailing-data".
const char* PaletteWarningName(PaletteWarning warning) noexcept;

// The words below are written into `out` and returned as a view of it,
// NUL-terminated; what does not fit is left out, at a whole character.

// PaletteErrorText(status.error) with what made it so: the system's words
// for systemError, and, when `facts` is given, the numbers the check found,
// as in `the entry count does not match the size of the data chunk: the
// count field says 15, the data chunk holds 16 entries`.
std::string_view DescribePaletteStatus(const PaletteStatus& status, const PaletteFacts* facts,
                                       std::span<char> out) noexcept;
// One sentence on `warning` with its numbers, lower case without a full stop.
std::string_view DescribePaletteWarning(PaletteWarning warning, const PaletteFacts& facts,
                                        std::span<char> out) noexcept;
// The system's words for its error `code` (errno; GetLastError on Windows),
// without a full stop, such as "No such file or directory"; "error N" when
// it has none.
std::string_view SystemErrorText(int code, std::span<char> out) noexcept;

// Room that QuoteName needs for a name of `size` bytes.
constexpr std::size_t QuotedNameRoom(std::size_t size) noexcept { return 6 * size + 3; }
// `name` as one line that a terminal shows as it is written: unchanged when
// it holds only printable UTF-8 and no "'"; otherwise in the quoting of a
// POSIX shell, printable runs in '...', each "'" as \', and in $'...' the
// control characters (C0, DEL, C1) and bytes of no valid UTF-8 character as
// $'\n', $'\t', $'\r' or $'\xHH', and the characters a reader cannot see
// as what they are (format characters such as zero-width spaces, bidi
// marks, overrides and isolates, the byte-order mark and the soft hyphen;
// variation selectors and fillers; U+2028 and U+2029; spaces other than
// U+0020; private-use characters and noncharacters) as $'\uHHHH' or
// $'\UHHHHHHHH'. So no two names that differ in such a character look alike;
// names that differ only in characters drawn alike (a Latin and a Cyrillic
// "a", a composed and a combined accent) still can. Empty when `out` has
// less than QuotedNameRoom(name.size()).
std::string_view QuoteName(std::string_view name, std::span<char> out) noexcept;

// A folder held open, so that the files named in it are written and read
// in this very folder whatever becomes of its path meanwhile: a link put in
// its place, or the folder moved, cannot send a later load elsewhere. On
// Windows it also keeps the folder from being moved or removed.
class PaletteFolder {
 public:
  PaletteFolder() noexcept = default;
  ~PaletteFolder();
  PaletteFolder(const PaletteFolder&) = delete;
  PaletteFolder& operator=(const PaletteFolder&) = delete;

  // Opens the folder at `path`, letting go of one held before: 0, or the
  // system's code for why not (ENOTDIR, or ERROR_DIRECTORY, for a file). A
  // folder the user may write and search but not list (mode 0300) is held
  // as well, on POSIX systems without the flush of the folder after a rename.
  int Open(const char* path) noexcept;
  [[nodiscard]] bool IsOpen() const noexcept { return handle_ != kClosed; }
  // The folder's descriptor (POSIX) or handle (Windows).
  [[nodiscard]] std::intptr_t Handle() const noexcept { return handle_; }

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
};

// Writes `palette` (which must hold palNumEntries entries) to `path`, or to
// the file `name` (a name without folders) in `folder`. True only when
// every byte reached the file and it replaced the old one; `status` then
// holds kNone, and otherwise kWriteFailed.
bool WritePaletteFile(const LOGPALETTE* palette, const char* path) noexcept;
bool WritePaletteFile(const LOGPALETTE* palette, const char* path, PaletteStatus& status) noexcept;
bool WritePaletteFile(const LOGPALETTE* palette, const PaletteFolder& folder, const char* name,
                      PaletteStatus& status) noexcept;

// Loads and checks the palette file at `palettePath`, then writes one line
// per colour to `listingPath`, "[%3d]: (%03d,%03d,%03d)\r\n" of the index,
// red, green and blue. False when a check fails or the listing could not be
// written; the listing is then untouched. `status` says which check refused
// the palette file, or kWriteFailed for the listing. It holds no more than
// the record (at most 256 KiB) and a few KiB of the listing at a time. The
// form with a folder reads and writes the two names in it.
bool LoadPaletteFile(const char* palettePath, const char* listingPath) noexcept;
bool LoadPaletteFile(const char* palettePath, const char* listingPath, PaletteStatus& status) noexcept;
bool LoadPaletteFile(const PaletteFolder& folder, const char* paletteName, const char* listingName,
                     PaletteStatus& status) noexcept;

// A palette file of no known size, such as a pipe: its bytes, in order.
class PaletteReader {
 public:
  // Fills `buffer` from where the last read ended and gives how much of it
  // was filled: less only at the end of the file, or on an error, whose
  // system code then goes to `error`. Called until it gives less.
  virtual std::size_t Read(std::span<std::uint8_t> buffer, int& error) noexcept = 0;

 protected:
  PaletteReader() = default;
  PaletteReader(const PaletteReader&) = default;
  PaletteReader& operator=(const PaletteReader&) = default;
  ~PaletteReader() = default;
};

// Where a palette file is read from: a path, a file `name` (a name without
// folders) in a PaletteFolder, a UTF-16 path on Windows, or a
// PaletteReader. It refers to what it was made from, which must outlive it.
class PaletteInput {
 public:
  PaletteInput(const char* path) noexcept : path_(path) {}  // NOLINT(google-explicit-constructor)
  PaletteInput(const PaletteFolder& folder, const char* name) noexcept
      : kind_(Kind::kInFolder), path_(name), folder_(&folder) {}
  PaletteInput(PaletteReader& reader) noexcept  // NOLINT(google-explicit-constructor)
      : kind_(Kind::kReader), reader_(&reader) {}
#if defined(_WIN32)
  PaletteInput(const wchar_t* path) noexcept  // NOLINT(google-explicit-constructor)
      : kind_(Kind::kWidePath), widePath_(path) {}
#endif

  enum class Kind : std::uint8_t { kPath, kInFolder, kWidePath, kReader };
  [[nodiscard]] Kind What() const noexcept { return kind_; }
  [[nodiscard]] const char* Path() const noexcept { return path_; }
  [[nodiscard]] const PaletteFolder* Folder() const noexcept { return folder_; }
  [[nodiscard]] const wchar_t* WidePath() const noexcept { return widePath_; }
  [[nodiscard]] PaletteReader* Reader() const noexcept { return reader_; }

 private:
  Kind kind_ = Kind::kPath;
  const char* path_ = nullptr;
  const PaletteFolder* folder_ = nullptr;
  const wchar_t* widePath_ = nullptr;
  PaletteReader* reader_ = nullptr;
};

// The same checks alone, of any input: true when it passes them all, with
// what the check read in `facts` (its colours in facts.entries). A reader,
// having no size to go by, is read on to the end of the RIFF size to tell
// a file cut short, and one byte further, to tell whether anything
// follows; no more than the record is kept.
bool CheckPaletteFile(const PaletteInput& input, PaletteStatus& status, PaletteFacts& facts) noexcept;

// Where ListPaletteFile sends the listing, in pieces of a few KiB, in order.
class ListingSink {
 public:
  // False stops the listing.
  virtual bool Write(std::string_view piece) noexcept = 0;

 protected:
  ListingSink() = default;
  ListingSink(const ListingSink&) = default;
  ListingSink& operator=(const ListingSink&) = default;
  ~ListingSink() = default;
};

// Checks the palette file `input` and hands its listing, byte for byte
// what LoadPaletteFile would write, to `sink`. Nothing reaches the sink from
// a file that fails a check. When the sink refuses a piece, false with
// kWriteFailed. With `facts` it says what the check read, as
// CheckPaletteFile does, so that a refused listing can be told with its
// numbers without reading the file again (a reader cannot be read twice).
bool ListPaletteFile(const PaletteInput& input, ListingSink& sink, PaletteStatus& status,
                     PaletteFacts* facts = nullptr) noexcept;

#if defined(_WIN32)
// The system's own record, which has tintwell's layout (the library checks
// that it has). Templates, so that a null pointer still picks tintwell's.
template <typename SystemRecord, typename = std::enable_if_t<std::is_same_v<SystemRecord, ::tagLOGPALETTE>>>
bool WritePaletteFile(const SystemRecord* palette, const char* path) noexcept {
  return WritePaletteFile(reinterpret_cast<const LOGPALETTE*>(palette), path);
}
template <typename SystemRecord, typename = std::enable_if_t<std::is_same_v<SystemRecord, ::tagLOGPALETTE>>>
bool WritePaletteFile(const SystemRecord* palette, const char* path, PaletteStatus& status) noexcept {
  return WritePaletteFile(reinterpret_cast<const LOGPALETTE*>(palette), path, status);
}
template <typename SystemRecord, typename = std::enable_if_t<std::is_same_v<SystemRecord, ::tagLOGPALETTE>>>
bool WritePaletteFile(const SystemRecord* palette, const PaletteFolder& folder, const char* name,
                      PaletteStatus& status) noexcept {
  return WritePaletteFile(reinterpret_cast<const LOGPALETTE*>(palette), folder, name, status);
}
#endif

}  // namespace tintwell
