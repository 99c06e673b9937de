// Writes a palette through the library, loads it back, and checks the
// listing's first and last lines and its length, that checking the file
// agrees, that a spoilt file is refused for the right reason, and that the
// listing handed to a sink matches the file; and reads the file through the
// format table and writes it as a GIMP palette. Exits 1 on any mismatch.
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

  // Whole LOGPALETTE units, so the block is aligned for the record.
  std::vector<tintwell::LOGPALETTE> block(
      (tintwell::PaletteDataSize(kEntries) + sizeof(tintwell::LOGPALETTE) - 1) /
      sizeof(tintwell::LOGPALETTE));
  tintwell::LOGPALETTE& record = block.front();
  record.palVersion = tintwell::kPaletteVersion;
  record.palNumEntries = kEntries;
  for (unsigned i = 0; i < kEntries; ++i) {
    record.palPalEntry[i] =
        tintwell::PALETTEENTRY{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i / 2), 0};
  }
  if (!tintwell::WritePaletteFile(&record, palettePath.c_str())) return Fail("WritePaletteFile failed");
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
  std::uint32_t entries = 0;
  if (!tintwell::CheckPaletteFile(palettePath.c_str(), status, entries) || entries != kEntries) {
    return Fail("CheckPaletteFile disagrees");
  }
  Collect collected;
  if (!tintwell::ListPaletteFile(palettePath.c_str(), collected, status) || collected.text != listing) {
    return Fail("ListPaletteFile disagrees with the listing");
  }
  // The same file through the format table, recognised, read and written
  // as a GIMP palette.
  const std::string file = ReadFile(palettePath);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  const tintwell::FormatRow* riff =
      tintwell::RecognisePaletteFormat(bytes.first(tintwell::kFormatHeadSize), bytes.size());
  if (riff == nullptr || riff->name != "riff-palette") return Fail("the palette file was not recognised");
  std::vector<std::uint8_t> memory(tintwell::PaletteRoom(bytes.size()));
  const tintwell::PaletteRead read = riff->read(bytes, memory);
  if (!read || read.palette.Size() != kEntries || read.palette.Colours()[255].green != 0)
    return Fail("the format table read the palette otherwise");
  const tintwell::FormatRow* gimp = tintwell::FindFormatByName("gpl");
  std::vector<std::uint8_t> gpl(gimp->encodedSize(read.palette, {}).size);
  if (!gimp->write(read.palette, {}, gpl) ||
      std::string_view(reinterpret_cast<const char*>(gpl.data()), 13) != "GIMP Palette\n")
    return Fail("the GIMP palette was not written");

  record.palVersion = 0x0301;
  if (!tintwell::WritePaletteFile(&record, palettePath.c_str())) return Fail("WritePaletteFile failed again");
  if (tintwell::CheckPaletteFile(palettePath.c_str(), status, entries) ||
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
