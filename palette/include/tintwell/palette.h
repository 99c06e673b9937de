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
//   why a call failed    PaletteError, PaletteErrorName, PaletteErrorText, PaletteStatus
//   writing              WritePaletteFile
//   loading and listing  LoadPaletteFile, CheckPaletteFile, ListPaletteFile, ListingSink
//
// The functions write files only by replacing them whole: a new file of
// their own beside the target, flushed and renamed over it, so on failure an
// existing file is left exactly as it was. On POSIX systems, while a
// temporary name exists the calling thread holds back SIGHUP, SIGINT and
// SIGTERM (they take effect right after, so a process they end leaves no
// temporary file; other threads must block them too for that to hold), and
// a file past RLIMIT_FSIZE fails with EFBIG instead of raising SIGXFSZ
// against the caller. No function throws.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace tintwell {

#if defined(_WIN32)
// On Windows the record is the platform's own.
using ::LOGPALETTE;
using ::PALETTEENTRY;
#else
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
#endif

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
  kUnreadable,     // cannot be opened, or is not a regular file
  kNotRiff,        // does not begin with "RIFF"
  kBadRiffSize,    // RIFF size too small for the form type and the chunk header
  kTruncated,      // ends before its RIFF size or its data chunk says
  kNotPalette,     // the form type is not "PAL "
  kNoDataChunk,    // "data" does not follow the form type
  kBadDataSize,    // D below 4, or longer than any record can be
  kWrongVersion,   // palVersion is not 0x0300
  kCountMismatch,  // palNumEntries is not (D - 4) / 4
  kOutOfMemory,
  kWriteFailed,  // an output could not be written; see systemError
};

// The stable name of `error`, such as "not-riff"; "unknown" for a value
// outside the enumeration.
const char* PaletteErrorName(PaletteError error) noexcept;
// One plain sentence on `error`, lower case and without a full stop, as in
// `the file does not begin with "RIFF"`.
const char* PaletteErrorText(PaletteError error) noexcept;

// What a call did. For kUnreadable and kWriteFailed, systemError holds the
// system's own code (errno; GetLastError on Windows), or 0 when the system
// reported none, as for a file that opens but is not a regular file.
struct PaletteStatus {
  PaletteError error = PaletteError::kNone;
  int systemError = 0;
};

// Writes `palette` (which must hold palNumEntries entries) to `path`.
// True only when every byte reached the file and it replaced `path`;
// `status` then holds kNone, and otherwise kWriteFailed.
bool WritePaletteFile(const LOGPALETTE* palette, const char* path) noexcept;
bool WritePaletteFile(const LOGPALETTE* palette, const char* path, PaletteStatus& status) noexcept;

// Loads and checks the palette file at `palettePath`, then writes one line
// per colour to `listingPath`, "[%3d]: (%03d,%03d,%03d)\r\n" of the index,
// red, green and blue. False when a check fails or the listing could not be
// written; the listing is then untouched. `status` says which check refused
// the palette file, or kWriteFailed for the listing. It holds no more than
// the record (at most 256 KiB) and a few KiB of the listing at a time.
bool LoadPaletteFile(const char* palettePath, const char* listingPath) noexcept;
bool LoadPaletteFile(const char* palettePath, const char* listingPath, PaletteStatus& status) noexcept;

// The same checks alone: true, with the number of entries in `entries`,
// when the file passes them all.
bool CheckPaletteFile(const char* path, PaletteStatus& status, std::uint32_t& entries) noexcept;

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

// Checks the palette file at `path` and hands its listing, byte for byte
// what LoadPaletteFile would write, to `sink`. Nothing reaches the sink from
// a file that fails a check. When the sink refuses a piece, false with
// kWriteFailed.
bool ListPaletteFile(const char* path, ListingSink& sink, PaletteStatus& status) noexcept;

}  // namespace tintwell
