// The desktop folder as the run needs it: the XDG lookup, then the folder
// held open, and where that fails, a look at what stands at its path.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "desktop_folder.h"
#include "platform.h"

namespace {

bool Problem(DesktopFacts& facts, DesktopProblem problem, int systemError = 0) {
  facts.problem = problem;
  facts.systemError = systemError;
  return false;
}

}  // namespace

bool FindDesktopFolder(DesktopFacts& facts, tintwell::PaletteFolder& folder) {
  facts.problem = DesktopProblem::kNone;
  facts.systemError = 0;
  facts.path[0] = '\0';
  facts.namedBy[0] = '\0';
  int systemError = 0;
  switch (LookUpDesktop(facts.path, facts.namedBy, systemError)) {
    case DesktopLookup::kFound:
      break;
    case DesktopLookup::kNoHome:
      return Problem(facts, DesktopProblem::kNoHome);
    case DesktopLookup::kTooLong:
      facts.path[0] = '\0';
      return Problem(facts, DesktopProblem::kTooLong);
    case DesktopLookup::kUnreadable:
      facts.path[0] = '\0';
      return Problem(facts, DesktopProblem::kUnreadableSettings, systemError);
  }
  const int error = folder.Open(facts.path);
  if (error == 0) return true;
  if (error == ENOENT) return Problem(facts, DesktopProblem::kMissing);
  // Not a folder at the path itself, or a file on the way to it.
  struct stat info {};
  if (error == ENOTDIR && ::fstatat(AT_FDCWD, facts.path, &info, 0) == 0 && !S_ISDIR(info.st_mode))
    return Problem(facts, DesktopProblem::kNotAFolder);
  return Problem(facts, DesktopProblem::kUnreachable, error);
}
