// The run: write the grey ramp to the desktop, load it back, and tell the
// user with one box, and why, when anything on the way failed. Every
// sentence the program says is written here, from the facts the platform
// and the library report.
#include <cstddef>
#include <cstring>
#include <span>

#include <tintwell/palette.h>

#include "platform.h"
#include "text_out.h"

namespace {

using tintwell::LOGPALETTE;
using tintwell::PALETTEENTRY;
using tintwell::PaletteError;
using tintwell::PaletteStatus;

constexpr std::uint16_t kRampEntries = 256;
constexpr const char* kPaletteName = "newpal.pal";
constexpr const char* kListingName = "result.txt";
constexpr const char* kCaption = "tintwell";
constexpr const char* kMessage = "Loading Failed!";

// Whether the full paths of the files fit the system's limit; the run
// works in the folder it holds, but a desktop whose files the user could
// not name is refused.
bool FileNamesFit(const char* dir) {
  const std::size_t longest = std::strlen(kPaletteName) > std::strlen(kListingName)
                                  ? std::strlen(kPaletteName)
                                  : std::strlen(kListingName);
  return std::strlen(dir) + 1 + longest < kPathCapacity;
}

// White to black in 256 steps, in a block of its own on the stack: the run
// asks for no memory it could fail to get.
bool WriteGreyRamp(const tintwell::PaletteFolder& folder, PaletteStatus& status) {
  constexpr std::size_t kBytes = tintwell::PaletteDataSize(kRampEntries);
  LOGPALETTE block[(kBytes + sizeof(LOGPALETTE) - 1) / sizeof(LOGPALETTE)] = {};
  LOGPALETTE& record = block[0];
  record.palVersion = tintwell::kPaletteVersion;
  record.palNumEntries = kRampEntries;
  PALETTEENTRY* entries = record.palPalEntry;
  for (unsigned i = 0; i < kRampEntries; ++i) {
    const auto v = static_cast<unsigned char>(255 - i);
    entries[i] = PALETTEENTRY{v, v, v, 0};
  }
  return tintwell::WritePaletteFile(&record, folder, kPaletteName, status);
}

// The step of the run that failed, with what the platform and the library
// reported; words come only once a run has failed.
enum class Step : unsigned char { kDesktop, kPaths, kWrite, kLoad };

struct Failure {
  Step step;
  PaletteStatus status;
};

// Outside the stack, which a good run needs little of: the desktop's facts,
// with two paths of the system's limit.
DesktopFacts theDesktop;

// True when both files were written; otherwise `failure` says where it stopped.
bool WriteAndLoad(Failure& failure) {
  tintwell::PaletteFolder folder;
  failure.step = Step::kDesktop;
  if (!FindDesktopFolder(theDesktop, folder)) return false;
  failure.step = Step::kPaths;
  if (!FileNamesFit(theDesktop.path)) return false;
  failure.step = Step::kWrite;
  if (!WriteGreyRamp(folder, failure.status)) return false;
  failure.step = Step::kLoad;
  return tintwell::LoadPaletteFile(folder, kPaletteName, kListingName, failure.status);
}

// The reason of a failure, written twice as it is composed: for the line,
// with every name quoted so that it stays one line a terminal shows as it
// is, and for the box, with names as they are, for the platform to show.
// Its buffers are static: composed only once something has failed, and
// large enough for any reason, so nothing is ever cut.
class Reason {
 public:
  Reason& operator<<(std::string_view text) {
    line_ << text;
    detail_ << text;
    return *this;
  }

  Reason& Name(std::string_view name) {
    static char quoted[tintwell::QuotedNameRoom(kPathCapacity)];
    line_ << tintwell::QuoteName(name, quoted);
    detail_ << name;
    return *this;
  }

  // The path of the file `name` in `dir`, named as one.
  Reason& Path(const char* dir, const char* name) {
    static char path[kPathCapacity];
    tintwell::TextOut joined(path);
    joined << dir << kPathSeparator << name;
    return Name(joined.View());
  }

  // The system's words for its error `code`.
  Reason& Cause(int code) {
    static char words[512];
    return *this << tintwell::SystemErrorText(code, words);
  }

  // The library's sentence on why a palette file was refused.
  Reason& Refusal(const PaletteStatus& status) {
    static char words[1024];
    return *this << tintwell::DescribePaletteStatus(status, nullptr, words);
  }

  [[nodiscard]] std::string_view Line() const { return line_.View(); }
  [[nodiscard]] std::string_view Detail() const { return detail_.View(); }

 private:
  static std::span<char> LineBytes() {
    static char bytes[kFailureLineRoom];
    return bytes;
  }
  static std::span<char> DetailBytes() {
    static char bytes[kFailureDetailRoom];
    return bytes;
  }

  tintwell::TextOut line_{LineBytes()};
  tintwell::TextOut detail_{DetailBytes()};
};

void DescribeDesktop(Reason& why, const DesktopFacts& desktop) {
  why << "The desktop folder ";
  why.Name(desktop.path);
  if (desktop.namedBy[0] != '\0') {
    why << ", which ";
    why.Name(desktop.namedBy);
    why << " names,";
  }
}

void DescribeDesktopProblem(Reason& why, const DesktopFacts& desktop) {
  switch (desktop.problem) {
    case DesktopProblem::kNone:
      return;
    case DesktopProblem::kNoHome:
      why << "No home folder is known: HOME is not an absolute path, and the user database gives none.";
      return;
    case DesktopProblem::kUnreadableSettings:
      why << "The file ";
      why.Name(desktop.namedBy);
      why << ", which names the desktop folder, cannot be read: ";
      why.Cause(desktop.systemError) << ".";
      return;
    case DesktopProblem::kTooLong:
      if (desktop.path[0] == '\0') {
        why << "The desktop folder's path is longer than the system allows.";
      } else {
        DescribeDesktop(why, desktop);
        why << " has a longer path than the system allows.";
      }
      return;
    case DesktopProblem::kNotNamed:
      why << "The system names no desktop folder for this user: ";
      why.Cause(desktop.systemError) << ".";
      return;
    case DesktopProblem::kUnnameable:
      DescribeDesktop(why, desktop);
      why << " has a name that the system's code page cannot hold";
      if (desktop.systemError != 0) {
        why << ": ";
        why.Cause(desktop.systemError);
      }
      why << ".";
      return;
    case DesktopProblem::kMissing:
      DescribeDesktop(why, desktop);
      why << " does not exist.";
      return;
    case DesktopProblem::kUnreachable:
      DescribeDesktop(why, desktop);
      why << " cannot be reached: ";
      why.Cause(desktop.systemError) << ".";
      return;
    case DesktopProblem::kNotAFolder:
      DescribeDesktop(why, desktop);
      why << " is not a folder.";
      return;
  }
}

void DescribeWriteFailure(Reason& why, const char* what, const char* name, const PaletteStatus& status) {
  why << what;
  why.Path(theDesktop.path, name);
  why << " could not be written";
  if (status.systemError != 0) {
    why << ": ";
    why.Cause(status.systemError);
  }
  why << ".";
}

void DescribeLoadFailure(Reason& why, const PaletteStatus& status) {
  if (status.error == PaletteError::kWriteFailed) {
    DescribeWriteFailure(why, "The listing ", kListingName, status);
    return;
  }
  why << "The palette file ";
  why.Path(theDesktop.path, kPaletteName);
  why << " did not load back: ";
  why.Refusal(status) << ".";
}

void Describe(Reason& why, const Failure& failure) {
  switch (failure.step) {
    case Step::kDesktop:
      DescribeDesktopProblem(why, theDesktop);
      return;
    case Step::kPaths:
      why << "The paths of the files in the desktop folder ";
      why.Name(theDesktop.path);
      why << " would be longer than the system allows.";
      return;
    case Step::kWrite:
      DescribeWriteFailure(why, "The palette file ", kPaletteName, failure.status);
      return;
    case Step::kLoad:
      DescribeLoadFailure(why, failure.status);
      return;
  }
}

}  // namespace

int RunTintwell() {
  Failure failure{};
  if (WriteAndLoad(failure)) return 0;
  Reason why;
  Describe(why, failure);
  static char lineBytes[kFailureLineRoom];
  tintwell::TextOut line(lineBytes);
  line << kCaption << ": " << kMessage << " " << why.Line() << "\n";
  ShowFailure({kCaption, kMessage, line.View(), why.Detail()});
  return 0;
}
