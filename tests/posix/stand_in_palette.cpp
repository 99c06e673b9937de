// Preloaded into the program: a read-only open of a file named newpal.pal
// opens $TINTWELL_STAND_IN instead, so a run's own write succeeds while its
// load reads a file that fails the checks.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int openat(int folder, const char* path, int flags, ...) {
  using OpenAt = int (*)(int, const char*, int, ...);
  static const auto next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  const char* standIn = std::getenv("TINTWELL_STAND_IN");
  if (standIn != nullptr && (flags & O_ACCMODE) == O_RDONLY &&
      (std::string_view(path) == "newpal.pal" || std::string_view(path).ends_with("/newpal.pal"))) {
    return next(folder, standIn, flags, mode);
  }
  return next(folder, path, flags, mode);
}
