// The mode argument of a preloaded open call. open and openat take it only
// when they may create a file, so reading it otherwise reads past what the
// caller passed; O_TMPFILE includes O_DIRECTORY's bit, so a plain folder
// open must not count as one.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdarg>

namespace shims {

inline bool TakesMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

}  // namespace shims

// Sets `mode` from the variadic arguments after `flags` where the call
// passed one; a macro, since only the variadic function itself can read them.
#define SHIM_OPEN_MODE(flags, mode)                             \
  do {                                                          \
    if (shims::TakesMode(flags)) {                              \
      va_list shimArguments;                                    \
      va_start(shimArguments, flags);                           \
      (mode) = static_cast<mode_t>(va_arg(shimArguments, int)); \
      va_end(shimArguments);                                    \
    }                                                           \
  } while (0)
