// The desktop folder as the run needs it: the XDG lookup, then a look at
// what stands at that path, so a failure can say which folder is missing.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "desktop_folder.h"
#include "platform.h"

namespace {

void DescribeFolder(Report& why, const std::string& folder, const std::string& namedBy) {
  why << "The desktop folder " << folder;
  if (!namedBy.empty()) why << ", which " << namedBy << " names,";
}

bool Find(std::span<char> out, Report& why) {
  std::string namedBy;
  const std::optional<std::string> folder = DesktopFolder(namedBy);
  if (!folder) {
    why << "No home folder is known: HOME is not an absolute path, and the user database gives none.";
    return false;
  }
  struct stat info {};
  if (::fstatat(AT_FDCWD, folder->c_str(), &info, 0) != 0) {
    const int error = errno;
    DescribeFolder(why, *folder, namedBy);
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
    DescribeFolder(why, *folder, namedBy);
    why << " is not a folder.";
    return false;
  }
  if (folder->size() >= out.size()) {
    DescribeFolder(why, *folder, namedBy);
    why << " has a longer path than the system allows.";
    return false;
  }
  std::memcpy(out.data(), folder->c_str(), folder->size() + 1);
  return true;
}

}  // namespace

bool FindDesktopFolder(std::span<char> folder, Report& why) {
  try {
    return Find(folder, why);
  } catch (...) {
    // The lookup's strings are all it allocates.
    why << "There is not enough memory to look up the desktop folder.";
    return false;
  }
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
  for (unsigned value = static_cast<unsigned>(code < 0 ? -code : code); length == 0 || value != 0;
       value /= 10)
    number[length++] = static_cast<char>('0' + value % 10);
  report << "error ";
  if (code < 0) report << "-";
  while (length > 0) report << std::string_view(&number[--length], 1);
}
