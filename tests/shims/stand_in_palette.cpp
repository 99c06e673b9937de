// Preloaded into the program: a read-only open of a file named newpal.pal
// opens $TINTWELL_STAND_IN instead, so a run's own write succeeds while its
// load reads a file that fails the checks.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "open_mode.h"

extern "C" int openat(int folder, const char* path, int flags, ...) {
  using OpenAt = int (*)(int, const char*, int, ...);
  static const auto next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
  mode_t mode = 0;
  SHIM_OPEN_MODE(flags, mode);
  const char* standIn = std::getenv("TINTWELL_STAND_IN");
  if (standIn != nullptr && (flags & O_ACCMODE) == O_RDONLY &&
      (std::string_view(path) == "newpal.pal" || std::string_view(path).ends_with("/newpal.pal"))) {
    return next(folder, standIn, flags, mode);
  }
  return next(folder, path, flags, mode);
}
