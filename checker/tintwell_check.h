// The checker's whole run over its arguments, the same on every platform,
// over the console seam (console.h: the arguments, standard input, output
// and error) and what each platform's main.cpp adds: the files an argument
// names. The run holds everything in static buffers, and nothing in it can
// throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <tintwell/palette.h>

#include "console.h"

namespace checker {

// One file to check: its name as the output shows it, and where its bytes
// come from, as the library's calls take them.
struct File {
  // As the user gave it, or as a wildcard's match spelt it: the bytes given
  // on POSIX systems, UTF-8 on Windows.
  std::string_view name;
  // The argument itself on POSIX systems; on Windows its UTF-16, a match in
  // the \\?\ form; standard input's reader for "-".
  tintwell::PaletteInput input;
};

// Takes each file an argument names, with how many it names in all; false
// stops the files of that argument and the run.
class FileTaker {
 public:
  virtual bool Take(const File& file, std::size_t files) = 0;

 protected:
  FileTaker() = default;
  FileTaker(const FileTaker&) = default;
  FileTaker& operator=(const FileTaker&) = default;
  ~FileTaker() = default;
};

using Stream = cli::Stream;

// The exit status: 0 when every file passed, 1 when any was refused, 2 on
// a usage error or when standard output lost anything.
int RunChecker();

// The platform's side, defined by each platform's main.cpp; the rest of
// what the run takes from the system is the console seam's (console.h).
namespace platform {

// Hands `taker` the files argument `index`, `argument`, names: the file
// itself, or on Windows the matches of its wildcards, and the argument as
// given when none match. False when the taker stopped.
bool TakeFiles(std::size_t index, std::string_view argument, FileTaker& taker);

}  // namespace platform
}  // namespace checker
