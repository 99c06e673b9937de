// The palette library's own benchmark: write, load and list at 1, 256,
// 4,096 and 65,535 entries, and a load of 10,000 small files. Each reports
// entries (or files) per second, so the cost per entry can be read off and
// compared across sizes. Each format's reader and writer in memory, at
// 65,535 colours (256 for an .act file), reports the file's bytes per
// second. A benchmark to run by hand, not a test:
//   build/bench/palette_bench [--benchmark_filter=List]
//   build/bench/palette_bench --benchmark_filter=Format
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <tintwell/palette.h>
#include <tintwell/palette_formats.h>

#include "palette_listing.h"

namespace {

namespace fs = std::filesystem;

// A record of `entries` distinct entries, in storage aligned for it.
std::vector<tintwell::LOGPALETTE> MakeRecord(std::uint16_t entries) {
  std::vector<tintwell::LOGPALETTE> block(
      (tintwell::PaletteDataSize(entries) + sizeof(tintwell::LOGPALETTE) - 1) / sizeof(tintwell::LOGPALETTE));
  tintwell::LOGPALETTE& record = block.front();
  record.palVersion = tintwell::kPaletteVersion;
  record.palNumEntries = entries;
  for (unsigned i = 0; i < entries; ++i) {
    record.palPalEntry[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                             static_cast<std::uint8_t>(i * 7), 0};
  }
  return block;
}

// A folder of the benchmark's own, removed at the end.
class Scratch {
 public:
  Scratch() : path_(fs::temp_directory_path() / ("tintwell-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~Scratch() { fs::remove_all(path_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  [[nodiscard]] std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

void Write(benchmark::State& state) {
  const auto entries = static_cast<std::uint16_t>(state.range(0));
  const auto record = MakeRecord(entries);
  const Scratch scratch;
  const std::string path = scratch.File("bench.pal");
  for (auto _ : state) {
    if (!tintwell::WritePaletteFile(record.data(), path.c_str())) state.SkipWithError("the write failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * entries);
}

void Load(benchmark::State& state) {
  const auto entries = static_cast<std::uint16_t>(state.range(0));
  const Scratch scratch;
  const std::string palette = scratch.File("bench.pal");
  const std::string listing = scratch.File("bench.txt");
  if (!tintwell::WritePaletteFile(MakeRecord(entries).data(), palette.c_str()))
    state.SkipWithError("no file");
  for (auto _ : state) {
    if (!tintwell::LoadPaletteFile(palette.c_str(), listing.c_str())) state.SkipWithError("the load failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * entries);
}

// The listing alone, in memory: the formatting's own cost per entry.
void List(benchmark::State& state) {
  const auto entries = static_cast<std::uint16_t>(state.range(0));
  const auto record = MakeRecord(entries);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(record.data()),
                                            tintwell::PaletteDataSize(entries));
  for (auto _ : state) {
    tintwell::ListingPieces pieces(bytes, entries);
    std::size_t size = 0;
    for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) size += piece.size();
    benchmark::DoNotOptimize(size);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * entries);
}

// The same number of lines with short indexes (0 to 999) and long ones
// (64,535 to 65,534): the two costs per entry should be the same.
void ListRange(benchmark::State& state) {
  const auto first = static_cast<std::uint32_t>(state.range(0));
  constexpr std::uint32_t kLines = 1000;
  const auto record = MakeRecord(65535);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(record.data()),
                                            tintwell::PaletteDataSize(65535));
  std::vector<char> out(kLines * tintwell::kLongestListingLine);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tintwell::WritePaletteListing(bytes, first, kLines, out.data()));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLines);
}

// 10,000 files of 16 entries, as a folder of small palettes holds them.
std::vector<std::string> SmallFiles(const Scratch& scratch, benchmark::State& state) {
  constexpr int kFiles = 10000;
  const auto record = MakeRecord(16);
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back(scratch.File("small-" + std::to_string(i) + ".pal"));
    if (!tintwell::WritePaletteFile(record.data(), paths.back().c_str())) state.SkipWithError("no file");
  }
  return paths;
}

// Checking many small files, as tintwell-check checks a folder of them, with what the check read.
void CheckManyFilesWithFacts(benchmark::State& state) {
  const Scratch scratch;
  const std::vector<std::string> paths = SmallFiles(scratch, state);
  for (auto _ : state) {
    for (const std::string& path : paths) {
      tintwell::PaletteStatus status;
      tintwell::PaletteFacts facts;
      if (!tintwell::CheckPaletteFile(path.c_str(), status, facts)) state.SkipWithError("a check failed");
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(paths.size()));
}

// The most colours `row` holds, up to 65,535, each distinct, in memory of
// its own; in a GIMP palette each has a short name, as GIMP's own have.
class FormatPalette {
 public:
  explicit FormatPalette(const tintwell::FormatRow& row) {
    const std::uint32_t count = std::min<std::uint32_t>(row.mostColours, 65535);
    const tintwell::PaletteParts parts{.alphas = false, .flags = false, .names = row.names};
    memory_.resize(tintwell::PaletteBuilderRoom(count, parts, 16 * std::size_t{count}, 16));
    tintwell::PaletteBuilder builder(memory_, count, parts);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::string name = row.names ? "Colour " + std::to_string(i) : std::string();
      builder.Add(
          {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i * 7)},
          255, 0, name);
    }
    builder.SetTitle("Benchmark");
    palette_ = builder.Finish();
  }
  [[nodiscard]] const tintwell::Palette& Value() const { return palette_; }

 private:
  std::vector<std::uint8_t> memory_;
  tintwell::Palette palette_;
};

std::vector<std::uint8_t> Encoded(const tintwell::FormatRow& row, const tintwell::Palette& palette) {
  std::vector<std::uint8_t> file(row.encodedSize(palette, {}).size);
  row.write(palette, {}, file);
  return file;
}

const tintwell::FormatRow& RowAt(benchmark::State& state) {
  return tintwell::PaletteFormats()[static_cast<std::size_t>(state.range(0))];
}

// A format's reader over a file its writer wrote, into memory given once.
void FormatRead(benchmark::State& state) {
  const tintwell::FormatRow& row = RowAt(state);
  state.SetLabel(std::string(row.name));
  const FormatPalette palette(row);
  const std::vector<std::uint8_t> file = Encoded(row, palette.Value());
  std::vector<std::uint8_t> memory(tintwell::PaletteRoom(file.size()));
  for (auto _ : state) {
    const tintwell::PaletteRead read = row.read(file, memory);
    if (!read) state.SkipWithError("the read failed");
    benchmark::DoNotOptimize(read.palette.Size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.size()));
}

// A format's writer, its size asked for as a caller would, into a buffer given once.
void FormatWrite(benchmark::State& state) {
  const tintwell::FormatRow& row = RowAt(state);
  state.SetLabel(std::string(row.name));
  const FormatPalette palette(row);
  std::vector<std::uint8_t> out(row.encodedSize(palette.Value(), {}).size);
  for (auto _ : state) {
    const tintwell::PaletteWrite written = row.write(palette.Value(), {}, out);
    if (!written) state.SkipWithError("the write failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(out.size()));
}

void EachFormat(benchmark::internal::Benchmark* benchmark) {
  for (std::size_t i = 0; i < tintwell::PaletteFormats().size(); ++i)
    benchmark->Arg(static_cast<std::int64_t>(i));
}

}  // namespace

BENCHMARK(FormatRead)->Apply(EachFormat);
BENCHMARK(FormatWrite)->Apply(EachFormat);
BENCHMARK(Write)->Arg(1)->Arg(256)->Arg(4096)->Arg(65535);
BENCHMARK(Load)->Arg(1)->Arg(256)->Arg(4096)->Arg(65535);
BENCHMARK(List)->Arg(1)->Arg(256)->Arg(4096)->Arg(65535);
BENCHMARK(ListRange)->Arg(0)->Arg(64535);
BENCHMARK(CheckManyFilesWithFacts)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
