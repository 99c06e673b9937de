// Writes a palette file and loads it into a listing, in the folder given as
// its one argument, round after round until a signal ends it. The rounds
// alternate between two palettes; after each round it writes one byte to fd
// 3, so a test can tell it is busy writing and how long a round takes.
//
//   palette_write_rounds FOLDER
//
// Exits 1 when a round fails, 2 on a bad command line.
#include <signal.h>
#include <unistd.h>

#include <string>

#include <tintwell/palette.h>
#include "palette_files.h"
#include "signals.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // Whatever the test runner inherited, each of these must end this process.
  support::RestoreDefaultAction({SIGHUP, SIGINT, SIGTERM});

  const std::string folder = argv[1];
  const std::string palette = folder + "/newpal.pal";
  const std::string listing = folder + "/result.txt";
  const Record records[2] = {Record(GreyRamp()), Record(Pattern(300))};
  for (unsigned round = 0;; ++round) {
    if (!WritePaletteFile(records[round % 2].get(), palette.c_str())) return 1;
    if (!LoadPaletteFile(palette.c_str(), listing.c_str())) return 1;
    const char done = 'r';
    if (::write(3, &done, 1) != 1) return 1;
  }
}
