// The run: write the grey ramp to the desktop, load it back, and tell the
// user with one box, and why, when anything on the way failed. Every
// sentence the program says is written here, from the facts the platform
// and the library report.
#include <cstddef>
#include <cstring>
#include <span>

#include <tintwell/palette.h>

#include "platform.h"
#include "report.h"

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

// Joins dir, separator and name into `out`; false when it would not fit, so
// no path is ever truncated.
bool JoinPath(std::span<char> out, const char* dir, const char* name) {
  const std::size_t dirLength = std::strlen(dir);
  const std::size_t nameLength = std::strlen(name);
  if (dirLength + 1 + nameLength >= out.size()) return false;
  std::memcpy(out.data(), dir, dirLength);
  out[dirLength] = kPathSeparator;
  std::memcpy(out.data() + dirLength + 1, name, nameLength + 1);
  return true;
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

// The reason of a failure, written twice as it is composed: for the line,
// with every name quoted so that it stays one line a terminal shows as it
// is, and for the box, with names as they are, for the platform to show.
class Reason {
 public:
  Reason& operator<<(std::string_view text) {
    line_ << text;
    detail_ << text;
    return *this;
  }

  Reason& Name(const char* name) {
    // Room for the quoting of the longest path the run can hold; outside the
    // stack, which a failed run may have little of.
    static char quoted[tintwell::QuotedNameRoom(kPathCapacity)];
    line_ << tintwell::QuoteName(name, quoted);
    detail_ << name;
    return *this;
  }

  // The system's words for its error `code`.
  Reason& Cause(int code) {
    char words[512];
    return *this << tintwell::SystemErrorText(code, words);
  }

  // The library's sentence on why a palette file was refused.
  Reason& Refusal(const PaletteStatus& status) {
    char words[1024];
    return *this << tintwell::DescribePaletteStatus(status, nullptr, words);
  }

  [[nodiscard]] const Report& Line() const { return line_; }
  [[nodiscard]] const Report& Detail() const { return detail_; }

 private:
  Report line_;
  Report detail_;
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

void DescribeWriteFailure(Reason& why, const char* what, const char* path, const PaletteStatus& status) {
  why << what;
  why.Name(path);
  why << " could not be written";
  if (status.systemError != 0) {
    why << ": ";
    why.Cause(status.systemError);
  }
  why << ".";
}

void DescribeLoadFailure(Reason& why, const char* palettePath, const char* listingPath,
                         const PaletteStatus& status) {
  if (status.error == PaletteError::kWriteFailed) {
    DescribeWriteFailure(why, "The listing ", listingPath, status);
    return;
  }
  why << "The palette file ";
  why.Name(palettePath);
  why << " did not load back: ";
  why.Refusal(status) << ".";
}

// True when both files were written; otherwise `why` says what failed.
bool WriteAndLoad(Reason& why) {
  DesktopFacts desktop;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled in by the platform
  tintwell::PaletteFolder folder;
  if (!FindDesktopFolder(desktop, folder)) {
    DescribeDesktopProblem(why, desktop);
    return false;
  }
  // The run works in the folder it holds; the full paths name the files to
  // the user, and a desktop whose files they would not fit is refused.
  char palettePath[kPathCapacity];
  char listingPath[kPathCapacity];
  if (!JoinPath(palettePath, desktop.path, kPaletteName) ||
      !JoinPath(listingPath, desktop.path, kListingName)) {
    why << "The paths of the files in the desktop folder ";
    why.Name(desktop.path);
    why << " would be longer than the system allows.";
    return false;
  }
  PaletteStatus status;
  if (!WriteGreyRamp(folder, status)) {
    DescribeWriteFailure(why, "The palette file ", palettePath, status);
    return false;
  }
  if (!tintwell::LoadPaletteFile(folder, kPaletteName, kListingName, status)) {
    DescribeLoadFailure(why, palettePath, listingPath, status);
    return false;
  }
  return true;
}

}  // namespace

int RunTintwell() {
  // Composed only once something has failed; a successful run never touches it.
  Reason why;
  if (WriteAndLoad(why)) return 0;
  Report line;
  line << kCaption << ": " << kMessage << " " << why.Line().Text();
  ShowFailure({kCaption, kMessage, line.Text(), why.Detail().Text()});
  return 0;
}
