// What other programs show of a RIFF palette file: one model a reader,
// each a small pure function over what a check read of the file (its facts,
// its first bytes) and the palette record when the check got that far.
// Each model was written from the program's behaviour as run on files built
// byte by byte (scripts/peer-readers), never from its code.
//
//   what a model reads   ReaderInput
//   what it tells        ReaderView, ReaderTakes, ReaderNote
//   the table            ReaderModel, PaletteReaderModels, SeeFileBytes
//   from a check         CheckPaletteFile with views, kMisreadingsWarned
//   words for people     DescribeReaderView, DescribeMisreadings
//
// The first difference is the first index, among the colours both the
// program and the file have, whose colour (red, green, blue) the program
// shows otherwise than the file holds it; how many each has is the
// colours' count. Nothing here allocates, throws or reads past what it is
// given.
#pragma once

#include <tintwell/palette.h>

namespace tintwell {

// What a model reads: the facts of a check (CheckPaletteFile and its
// kin), and the record of the file's data chunk, right after "PAL data"
// (palVersion, palNumEntries, the entries), where the check read it; empty
// otherwise.
struct ReaderInput {
  const PaletteFacts& facts;
  std::span<const std::uint8_t> record;
};

enum class ReaderTakes : std::uint8_t {
  kTaken,
  kRefused,
  kCrashes,  // the program ends while reading it
};

// Why a program shows what it shows; each has its own words.
enum class ReaderNote : std::uint8_t {
  kSame,               // the file's colours, as they are
  kEntryZeroLost,      // GIMP: reads from byte 28, one entry in
  kCountBigEndian,     // Krita: the count field read the wrong way round
  kStartPaletteAfter,  // GrafX2: 256 always, its own start-up colours past the file's
  kInterfaceColours,   // GrafX2: its own interface colours over its top entries
  kSixBitRawPalette,   // GrafX2: any 768-byte file as a raw palette of 6-bit values
  kPastItsTable,       // GrafX2: a count over 256 written past its table
  kNotARiffPalette,    // needs "PAL data" at byte 8
  kNotRiff,            // not a RIFF file at all
  kNoColours,          // takes none, so refuses the file
  kDataNotFirst,       // needs the data chunk first
  kWrongVersion,       // needs version 0x0300
  kCountPastTheEnd,    // the count claims entries the file does not hold
  kSignedCount,        // PixiEditor: a count of 32768 or more read as negative
  kReadsJascPal,       // Aseprite: every .pal is a JASC-PAL text palette to it
  kBlackForMissing,    // fills entries the count claims but the file lacks with black
  kChunkFurtherOn,     // walks the chunks to a data chunk this check did not read
  kUnknownSize,        // reads to the file's end, which a stream not read to it does not tell
  kCountNotRead,       // reads a count where the check, finding no palette there, read none
};

struct ReaderView {
  ReaderTakes takes = ReaderTakes::kRefused;
  ReaderNote note = ReaderNote::kSame;
  // How many colours it shows; 0 when it refuses the file or crashes.
  std::uint32_t colours = 0;
  // How many colours the file holds as tintwell reads it: the entries of
  // its data chunk (0 for a file whose record the check did not read).
  std::uint32_t fileColours = 0;
  // Whether some colour differs, and the first that does.
  bool differs = false;
  std::uint32_t firstDifference = 0;
  // A number the words name: the count as it was read, an entry, a size.
  std::uint32_t number = 0;
};

struct ReaderModel {
  const char* name;       // "GIMP"
  const char* versions;   // "2.10-3.0"
  const char* checkedOn;  // the versions run to check the model, or "" for none
  ReaderView (*see)(const ReaderInput& input) noexcept;
};

// Every model, in the order their lines are written.
std::span<const ReaderModel> PaletteReaderModels() noexcept;
inline constexpr std::size_t kReaderModelCount = 7;

// What `model` shows of a file whose bytes are all of `file`, such as one
// a writer encoded and has not yet written: checked as the file on a disk
// would be, its data chunk as the record.
ReaderView SeeFileBytes(const ReaderModel& model, std::span<const std::uint8_t> file) noexcept;

// Whether `view` shows other colours than the file holds: it takes the
// file and shows a colour otherwise or another number of them, or crashes
// on it. A refusal, which the user sees, is no misreading.
constexpr bool Misreads(const ReaderView& view) noexcept {
  if (view.takes == ReaderTakes::kCrashes) return true;
  return view.takes == ReaderTakes::kTaken && view.note != ReaderNote::kUnknownSize &&
         view.note != ReaderNote::kChunkFurtherOn && view.note != ReaderNote::kCountNotRead &&
         (view.differs || view.colours != view.fileColours);
}

namespace load {
class ModelViews;  // the library's own, which fills ReaderViews
}

// The largest record whose bytes ReaderViews keeps: a palette of 256
// entries, the usual size, with the surplus bytes a count allows.
inline constexpr std::size_t kReaderViewsRecord = 4 + 4 * 256 + 3;

// What each model shows of the file a check read, one view a model in the
// table's order, kept with what the models read of it: a check of the
// same bytes again (a folder of copies of one palette) costs a compare,
// not the models, and says that nothing changed. A caller's, for as many
// checks as it likes, one at a time; about 1.3 KiB.
class ReaderViews {
 public:
  [[nodiscard]] std::span<const ReaderView, kReaderModelCount> Views() const noexcept { return views_; }
  [[nodiscard]] const ReaderView& operator[](std::size_t model) const noexcept { return views_[model]; }
  // Whether the last check's views may differ from those of the check
  // before it: false only when the models read the same bytes again.
  [[nodiscard]] bool Changed() const noexcept { return changed_; }
  // How many models misread the file (Misreads).
  [[nodiscard]] std::size_t Misreadings() const noexcept { return misreadings_; }

 private:
  friend class load::ModelViews;
  ReaderView views_[kReaderModelCount] = {};
  std::size_t misreadings_ = 0;
  bool changed_ = true;
  // What the views are of: the file's first bytes, its size where known,
  // and the record, where it fits.
  bool kept_ = false;
  std::uint32_t headSize_ = 0;
  std::uint64_t fileSize_ = 0;  // kUnknownFileSize where not known
  std::size_t recordSize_ = 0;
  std::uint8_t head_[sizeof PaletteFacts::head] = {};
  std::uint8_t record_[kReaderViewsRecord] = {};
};

// The check of CheckPaletteFile of <tintwell/palette.h>, its verdict,
// reasons and facts unchanged, and what each model shows of the file into
// `readers`. The models run at the end of the load on the record it read,
// of a file refused at the record's checks (count-mismatch, wrong-version)
// too, and on what the check read where it read no record; the check reads
// no more of the file for them, and they allocate nothing. Of a file that
// passes and that kMisreadingsWarned models or more misread,
// facts.warnings gains kMisread.
bool CheckPaletteFile(const PaletteInput& input, PaletteStatus& status, PaletteFacts& facts,
                      ReaderViews& readers) noexcept;
inline constexpr std::size_t kMisreadingsWarned = 2;

// "255 colours, entry 0 lost, the rest one index low", "refused (reads .pal
// as JASC-PAL)": what `view` means, lower case and without a full stop, into
// `out` (what does not fit is left out, at a whole character).
std::string_view DescribeReaderView(const ReaderView& view, std::span<char> out) noexcept;

// What the kMisread warning says of a file with `views`, one view a model
// in the table's order: each model that misreads it, by name and versions,
// with what it shows, as in "GIMP 2.10-3.0 shows 255 colours, GrafX2 2.8
// crashes"; into `out` as DescribeReaderView writes.
std::string_view DescribeMisreadings(std::span<const ReaderView> views, std::span<char> out) noexcept;
inline std::string_view DescribeMisreadings(const ReaderViews& readers, std::span<char> out) noexcept {
  return DescribeMisreadings(readers.Views(), out);
}

}  // namespace tintwell
