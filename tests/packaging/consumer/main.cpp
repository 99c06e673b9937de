// Builds a palette of colours and writes it through the library as a RIFF
// palette file, loads it back, and checks the listing's first and last
// lines and its length, that checking the file agrees, that the listing
// handed to a sink matches the file, and that a spoilt file is refused for
// the right reason; reads the file back by its content and writes it as a
// GIMP palette that reads back the same. Exits 1 on any mismatch.
//   palette_consumer DIR
#include <tintwell/palette.h>
#include <tintwell/palette_formats.h>

// The library's header brings in nothing of the system's: a program may
// have a min and a max of its own...
template <typename T>
constexpr T min(T a, T b) {
  return b < a ? b : a;
}
template <typename T>
constexpr T max(T a, T b) {
  return a < b ? b : a;
}
static_assert(min(2, 1) == 1 && max(1, 2) == 2);

// ...or include all of windows.h after it: shellapi.h too, which
// WIN32_LEAN_AND_MEAN would leave out. (MinGW's C++ library itself asks for
// NOMINMAX, so windows.h's min and max macros are not the header's to give.)
#if defined(_WIN32)
#include <windows.h>
static_assert(sizeof(&CommandLineToArgvW) != 0, "shellapi.h is missing");
#endif

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint16_t kEntries = 256;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Fail(const char* what) {
  std::fprintf(stderr, "palette_consumer: %s\n", what);
  return false;
}

class Collect final : public tintwell::ListingSink {
 public:
  bool Write(std::string_view piece) noexcept override {
    text.append(piece);
    return true;
  }
  std::string text;
};

bool Run(const std::string& dir) {
  const std::string palettePath = dir + "/consumer.pal";
  const std::string listingPath = dir + "/consumer.txt";
  const std::string gimpPath = dir + "/consumer.gpl";

  // The palette as colours, built and written through the format table:
  // no record to lay out by hand.
  std::vector<std::uint8_t> colours(tintwell::PaletteBuilderRoom(kEntries, {}, 0, 0));
  tintwell::PaletteBuilder builder(colours, kEntries, {});
  for (unsigned i = 0; i < kEntries; ++i) {
    builder.Add(
        {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2)});
  }
  const tintwell::Palette built = builder.Finish();
  const tintwell::FormatRow* riff = tintwell::FindFormatByName("riff-palette");
  tintwell::FormatRefusal refusal;
  if (riff == nullptr || !tintwell::WritePaletteFile(built, *riff, palettePath.c_str(), {}, refusal))
    return Fail("WritePaletteFile of the palette failed");
  if (!tintwell::LoadPaletteFile(palettePath.c_str(), listingPath.c_str()))
    return Fail("LoadPaletteFile failed");

  const std::string listing = ReadFile(listingPath);
  const std::string first = "[  0]: (000,255,000)\r\n";
  const std::string last = "[255]: (255,000,127)\r\n";
  if (listing.compare(0, first.size(), first) != 0) return Fail("the listing's first line is wrong");
  if (listing.size() < last.size() || listing.compare(listing.size() - last.size(), last.size(), last) != 0) {
    return Fail("the listing's last line is wrong");
  }
  if (listing.size() != kEntries * first.size()) return Fail("the listing does not have 256 lines");

  tintwell::PaletteStatus status;
  tintwell::PaletteFacts facts;
  if (!tintwell::CheckPaletteFile(palettePath.c_str(), status, facts) || facts.entries != kEntries) {
    return Fail("CheckPaletteFile disagrees");
  }
  Collect collected;
  if (!tintwell::ListPaletteFile(palettePath.c_str(), collected, status) || collected.text != listing) {
    return Fail("ListPaletteFile disagrees with the listing");
  }
  // The same file read back by its content, and written as a GIMP palette,
  // which reads back with the same colours.
  tintwell::PaletteMemory memory;
  const tintwell::PaletteFileRead read = tintwell::ReadPaletteFile(palettePath.c_str(), memory);
  if (!read || read.format != riff || !(read.palette == built))
    return Fail("ReadPaletteFile read the palette otherwise");
  const tintwell::FormatRow* gimp = tintwell::FindFormatByName("gpl");
  if (gimp == nullptr || !tintwell::WritePaletteFile(read.palette, *gimp, gimpPath.c_str(), {}, refusal))
    return Fail("the GIMP palette was not written");
  if (ReadFile(gimpPath).compare(0, 13, "GIMP Palette\n") != 0)
    return Fail("the GIMP palette's header is wrong");
  tintwell::PaletteMemory gimpMemory;
  const tintwell::PaletteFileRead again = tintwell::ReadPaletteFile(gimpPath.c_str(), gimpMemory);
  if (!again || again.format != gimp || again.palette.Size() != kEntries ||
      again.palette.Colours()[255].green != 0)
    return Fail("the GIMP palette read back otherwise");

  // A spoilt version is refused for its reason.
  std::string spoilt = ReadFile(palettePath);
  spoilt[21] = 0x03;
  spoilt[20] = 0x01;
  std::ofstream(palettePath, std::ios::binary | std::ios::trunc) << spoilt;
  if (tintwell::CheckPaletteFile(palettePath.c_str(), status, facts) ||
      status.error != tintwell::PaletteError::kWrongVersion ||
      std::string_view(tintwell::PaletteErrorName(status.error)) != "wrong-version") {
    return Fail("a file of version 0x0301 was not refused as wrong-version");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: palette_consumer DIR\n");
    return 2;
  }
  return Run(argv[1]) ? 0 : 1;
}
