// The desktop folder as the run needs it: the XDG lookup, then a look at
// what stands at that path, so a failure can say which folder is missing.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "desktop_folder.h"
#include "platform.h"

namespace {

void DescribeFolder(Report& why, const char* folder, const char* namedBy) {
  why << "The desktop folder " << folder;
  if (namedBy[0] != '\0') why << ", which " << namedBy << " names,";
}

}  // namespace

bool FindDesktopFolder(std::span<char> folder, Report& why) {
  char namedBy[PATH_MAX];
  int systemError = 0;
  switch (LookUpDesktop(folder, namedBy, systemError)) {
    case DesktopLookup::kFound:
      break;
    case DesktopLookup::kNoHome:
      why << "No home folder is known: HOME is not an absolute path, and the user database gives none.";
      return false;
    case DesktopLookup::kTooLong:
      why << "The desktop folder's path is longer than the system allows.";
      return false;
    case DesktopLookup::kUnreadable:
      why << "The file " << namedBy << ", which names the desktop folder, cannot be read: ";
      AddSystemError(why, systemError);
      why << ".";
      return false;
  }
  struct stat info {};
  if (::fstatat(AT_FDCWD, folder.data(), &info, 0) != 0) {
    const int error = errno;
    DescribeFolder(why, folder.data(), namedBy);
    if (error == ENOENT) {
      why << " does not exist.";
    } else {
      why << " cannot be reached: ";
      AddSystemError(why, error);
      why << ".";
    }
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    DescribeFolder(why, folder.data(), namedBy);
    why << " is not a folder.";
    return false;
  }
  return true;
}

void AddSystemError(Report& report, int code) {
  // The C library's own words, from a table: nothing to allocate or
  // translate. Looked up only when a run fails: as an import, -z now would
  // resolve it at the start of every run.
  using Describe = const char* (*)(int);
  Describe describe = nullptr;
  if (void* symbol = ::dlsym(RTLD_DEFAULT, "strerrordesc_np"))
    std::memcpy(&describe, &symbol, sizeof describe);
  const char* text = describe != nullptr ? describe(code) : nullptr;
  if (text != nullptr) {
    report << text;
    return;
  }
  char number[16];
  int length = 0;
  for (auto value = static_cast<unsigned>(code < 0 ? -code : code); length == 0 || value != 0; value /= 10)
    number[length++] = static_cast<char>('0' + value % 10);
  report << "error ";
  if (code < 0) report << "-";
  while (length > 0) report << std::string_view(&number[--length], 1);
}
