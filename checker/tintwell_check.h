// The checker's whole run over its arguments, the same on every platform,
// and what each platform's main gives it: the arguments as text, the files
// they name, and standard output and standard error.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include <tintwell/palette.h>

namespace checker {

// One file to check, as the platform names and opens it.
class File {
 public:
  // Its name as the user gave it, or as a wildcard's match spelt it: the
  // bytes given on POSIX systems, UTF-8 on Windows.
  [[nodiscard]] virtual std::string_view Name() const = 0;
  virtual bool Check(tintwell::PaletteStatus& status, tintwell::PaletteFacts& facts) = 0;
  virtual bool List(tintwell::ListingSink& sink, tintwell::PaletteStatus& status,
                    tintwell::PaletteFacts& facts) = 0;

 protected:
  File() = default;
  File(const File&) = default;
  File& operator=(const File&) = default;
  ~File() = default;
};

// Called for each file an argument names, in order; false stops the visit.
class FileVisitor {
 public:
  // `files` is how many the argument names in all.
  virtual bool Visit(File& file, std::size_t files) = 0;

 protected:
  FileVisitor() = default;
  FileVisitor(const FileVisitor&) = default;
  FileVisitor& operator=(const FileVisitor&) = default;
  ~FileVisitor() = default;
};

// Standard output, where every write counts: a verdict, a listing or the
// help that does not arrive is an error of the run.
class Output {
 public:
  // False once anything written so far was lost.
  virtual bool Write(std::string_view text) = 0;
  // Whether a person watches it (a terminal or console), who should see
  // each line as soon as it is done; otherwise lines go out in batches.
  [[nodiscard]] virtual bool Interactive() const = 0;
  // Flushes and closes it, as the last thing before the exit status is
  // decided: true when everything written arrived; otherwise false, with
  // the system's words for why in `why` (valid until the next call).
  virtual bool Close(std::string_view& why) = 0;

 protected:
  Output() = default;
  Output(const Output&) = default;
  Output& operator=(const Output&) = default;
  ~Output() = default;
};

class System {
 public:
  // The arguments after the program's name, as text: bytes on POSIX
  // systems, UTF-8 on Windows.
  [[nodiscard]] virtual std::span<const std::string_view> Arguments() const = 0;
  // Visits the files argument `index` names: the file itself, or on
  // Windows the matches of its wildcards; the argument as given when none
  // match. False when the visitor stopped.
  virtual bool VisitFiles(std::size_t index, FileVisitor& visitor) = 0;
  // Standard input, for the file name "-", read as a stream.
  virtual tintwell::PaletteReader& StandardInput() = 0;
  virtual Output& StandardOutput() = 0;
  // Writes `line` and the line end to standard error.
  virtual void ErrorLine(std::string_view line) = 0;
  // How lines on standard output end: "\n", or "\r\n" on Windows.
  [[nodiscard]] virtual std::string_view LineEnd() const = 0;

 protected:
  System() = default;
  System(const System&) = default;
  System& operator=(const System&) = default;
  ~System() = default;
};

// The exit status: 0 when every file passed, 1 when any was refused, 2 on
// a usage error or when standard output lost anything.
int RunChecker(System& system);

}  // namespace checker
