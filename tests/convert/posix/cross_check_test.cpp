// What tintwell-convert writes, read by other programs' readers, run as
// black boxes: GIMP 2.10's own palette loading in batch mode, for GIMP
// palettes made from every other format, and the npm package anypalette
// through its documented loadPalette, for every format it reads. Where one
// is not installed the test skips, saying how to install it. A program run
// by hand (build/tests/convert/convert_cross_checks), never by ctest: CI
// installs neither reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "palette_files.h"
#include "prerequisites.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kConverter = TINTWELL_CONVERTER;

// Seventeen colours, none alike, the last two the extremes.
std::vector<std::string> Colours() {
  std::vector<std::string> lines;
  for (unsigned i = 0; i < 15; ++i)
    lines.push_back(std::to_string(i * 17) + " " + std::to_string(255 - i * 13) + " " +
                    std::to_string(i * 41 % 256));
  lines.emplace_back("0 0 0");
  lines.emplace_back("255 255 255");
  return lines;
}

std::string Source() {
  std::string text = "JASC-PAL\r\n0100\r\n" + std::to_string(Colours().size()) + "\r\n";
  for (const std::string& line : Colours()) text += line + "\r\n";
  return text;
}

class CrossCheck : public testing::Test {
 protected:
  void SetUp() override { e2e::WriteFile(dir_.File("source.pal"), Source()); }

  // The source converted to `name`, whose extension names the format.
  std::string Converted(const std::string& name) const {
    const std::string path = dir_.File(name);
    const e2e::Result result =
        e2e::Run({kConverter, dir_.File("source.pal"), path}, {"PATH=/usr/bin:/bin"}, 60s);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    return path;
  }

  ScratchDir dir_;
};

// GIMP loads every .gpl file of its palette folders at start-up; a batch
// run with a folder of the test's own, and its own settings, reads the
// converted palettes back by their names.
TEST_F(CrossCheck, GimpReadsTheGimpPalettesMadeFromEachFormat) {
  const std::optional<fs::path> gimp = e2e::FindInPath("gimp");
  if (!gimp) MISSING_PREREQUISITE("GIMP is not installed (apt-get install gimp)");
  const fs::path palettes = dir_.path() / "palettes";
  const fs::path settings = dir_.path() / "gimp";
  fs::create_directories(palettes);
  fs::create_directories(settings / "gradients");
  e2e::WriteFile(settings / "gimprc", "(palette-path \"" + palettes.string() + "\")\n");
  std::string script;
  for (const std::string via : {"pal", "hex", "txt", "act", "gpl"}) {
    // Through each format and on into a GIMP palette named after it.
    const std::string first = Converted("via-" + via + "." + via);
    const std::string gpl = (palettes / ("from-" + std::string(via) + ".gpl")).string();
    const e2e::Result result = e2e::Run({kConverter, first, gpl}, {"PATH=/usr/bin:/bin"}, 60s);
    ASSERT_EQ(result.exitCode, 0) << result.out;
    // GIMP knows a palette by its Name: line, which a title read on the way keeps.
    const std::string text = e2e::ReadFile(gpl);
    const std::size_t name = text.find("Name: ") + 6;
    const std::string title = text.substr(name, text.find('\n', name) - name);
    const std::string out = (dir_.path() / ("gimp-" + std::string(via) + ".txt")).string();
    script += "(let* ((colours (cadr (gimp-palette-get-colors \"" + title +
              "\"))) (port (open-output-file \"" + out +
              "\"))) (for-each (lambda (c) (write c port) (newline port)) (vector->list colours)) "
              "(close-output-port port))";
  }
  const e2e::Result run = e2e::Run(
      {gimp->string(), "-i", "-f", "-n", "-b", "(begin " + script + ")", "-b", "(gimp-quit 0)"},
      {"PATH=/usr/bin:/bin", "HOME=" + dir_.path().string(), "GIMP2_DIRECTORY=" + settings.string()}, 180s);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  std::string expected;
  for (const std::string& line : Colours()) expected += "(" + line + ")\n";
  for (const std::string via : {"pal", "hex", "txt", "act", "gpl"}) {
    SCOPED_TRACE(via);
    EXPECT_EQ(e2e::ReadFile(dir_.path() / ("gimp-" + std::string(via) + ".txt")), expected) << run.err;
  }
}

// anypalette, installed with npm where the test can find it: in
// TINTWELL_ANYPALETTE_DIR, a folder that holds node_modules/anypalette.
TEST_F(CrossCheck, AnypaletteReadsEachFormat) {
  const std::optional<fs::path> node = e2e::FindInPath("node");
  const char* folder = std::getenv("TINTWELL_ANYPALETTE_DIR");
  if (!node || folder == nullptr || !fs::exists(fs::path(folder) / "node_modules" / "anypalette"))
    MISSING_PREREQUISITE(
        "anypalette is not installed: npm install --prefix DIR anypalette, then set "
        "TINTWELL_ANYPALETTE_DIR=DIR");
  std::vector<std::string> arguments = {node->string(), TINTWELL_CROSS_CHECK_DIR "/anypalette_read.js"};
  // Each format it reads, JASC-PAL among them through --to.
  for (const std::string name : {"riff.pal", "gimp.gpl", "paint-net.txt", "table.act"})
    arguments.push_back(Converted(name));
  const std::string jasc = dir_.File("jasc.pal");
  ASSERT_EQ(
      e2e::Run({kConverter, "--to", "jasc-pal", dir_.File("riff.pal"), jasc}, {"PATH=/usr/bin:/bin"}, 60s)
          .exitCode,
      0);
  arguments.push_back(jasc);
  const e2e::Result read = e2e::Run(
      arguments, {"PATH=/usr/bin:/bin", "NODE_PATH=" + (fs::path(folder) / "node_modules").string()}, 60s);
  ASSERT_EQ(read.exitCode, 0) << read.err;
  std::string expected;
  for (const std::string name : {"riff.pal", "gimp.gpl", "paint-net.txt", "table.act", "jasc.pal"}) {
    expected += "file " + dir_.File(name) + "\n";
    for (const std::string& line : Colours()) expected += line + "\n";
    // anypalette reads an Adobe colour table's 256 triples, not the count
    // after them: the padding the converter's note names.
    if (name == "table.act") {
      for (std::size_t i = Colours().size(); i < 256; ++i) expected += "0 0 0\n";
    }
  }
  EXPECT_EQ(read.out, expected);
}

}  // namespace
