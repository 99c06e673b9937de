// The checker on POSIX systems: file names are the bytes given, each
// argument the one file it names; the rest is the console seam's (cli/).
#include <string_view>

#include "console.h"
#include "tintwell_check.h"

// The argument's text is argv's own bytes here, its terminator after them:
// the name the file is opened by, with no call for it on each of many files.
bool checker::platform::TakeFiles(std::size_t /*index*/, std::string_view argument, FileTaker& taker) {
  return taker.Take(File{.name = argument, .input = argument.data()}, 1);
}

int main(int argc, char** argv) {
  cli::KeepArguments(argc, argv);
  return checker::RunChecker();
}
