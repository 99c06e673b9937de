// The palette library's own benchmark: write, load and list at 1, 256,
// 4,096 and 65,535 entries, and a load of 10,000 small files. Each reports
// entries (or files) per second, so the cost per entry can be read off and
// compared across sizes. A benchmark to run by hand, not a test:
//   build/bench/palette_bench [--benchmark_filter=List]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <tintwell/palette.h>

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

// Loading many small files, as a check of a folder of them would.
void LoadManyFiles(benchmark::State& state) {
  const Scratch scratch;
  const std::vector<std::string> paths = SmallFiles(scratch, state);
  for (auto _ : state) {
    for (const std::string& path : paths) {
      tintwell::PaletteStatus status;
      std::uint32_t entries = 0;
      if (!tintwell::CheckPaletteFile(path.c_str(), status, entries)) state.SkipWithError("a check failed");
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(paths.size()));
}

// The same files checked as tintwell-check checks them, with what the check read.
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

}  // namespace

BENCHMARK(Write)->Arg(1)->Arg(256)->Arg(4096)->Arg(65535);
BENCHMARK(Load)->Arg(1)->Arg(256)->Arg(4096)->Arg(65535);
BENCHMARK(List)->Arg(1)->Arg(256)->Arg(4096)->Arg(65535);
BENCHMARK(ListRange)->Arg(0)->Arg(64535);
BENCHMARK(LoadManyFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckManyFilesWithFacts)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
