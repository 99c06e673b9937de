// The checker's whole run over its arguments, the same on every platform,
// and what each platform's main.cpp gives it: the arguments, the files they
// name, and the bytes of standard output and standard error. The run holds
// everything in static buffers, and nothing in it can throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <tintwell/palette.h>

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

enum class Stream : std::uint8_t { kOutput, kError };

// The exit status: 0 when every file passed, 1 when any was refused, 2 on
// a usage error or when standard output lost anything.
int RunChecker();

// The platform's side, defined by each platform's main.cpp.
namespace platform {

// The arguments after the program's name, as text: bytes on POSIX systems,
// UTF-8 on Windows; each valid for the whole run.
std::size_t ArgumentCount();
std::string_view Argument(std::size_t index);
// Whether argument `index` has the shape of every option: two characters
// or more, the first a '-'. Told without measuring it, as the options are
// sought among what may be thousands of names.
bool IsOptionShaped(std::size_t index);

// Hands `taker` the files argument `index`, `argument`, names: the file
// itself, or on Windows the matches of its wildcards, and the argument as
// given when none match. False when the taker stopped.
bool TakeFiles(std::size_t index, std::string_view argument, FileTaker& taker);

// Standard input, for the file name "-", read as a stream.
tintwell::PaletteReader& StandardInput();

// Writes all of `bytes`: 0, or the system's code for why not.
int Write(Stream stream, std::string_view bytes);
// Whether a person watches it (a terminal or console), who should see each
// line as soon as it is done.
bool Interactive(Stream stream);
// Closes standard output, the last thing before the exit status is
// decided: 0, or the system's code for what was lost.
int CloseOutput();
// How lines end: "\n", or "\r\n" on Windows.
std::string_view LineEnd();

}  // namespace platform
}  // namespace checker
