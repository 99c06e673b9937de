// tintwell-check run as a user runs it: one line per file with the reason of
// each refusal, the listing byte for byte, the exit codes and usage errors.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "e2e_support.h"
#include "test_files.h"

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kChecker = TINTWELL_CHECKER;

class Checker : public testing::Test {
 protected:
  std::string Plant(const std::string& name, const Bytes& bytes) const {
    const std::string path = dir_.File(name);
    WriteBytes(path, bytes);
    return path;
  }

  static e2e::Result Check(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), kChecker);
    return e2e::Run(arguments, {"PATH=/usr/bin:/bin"}, 10s);
  }

  ScratchDir dir_;
};

struct CheckCase {
  const char* name;
  Bytes file;
  std::string verdict;  // what follows "FILE: "
};

class CheckedFile : public Checker, public testing::WithParamInterface<CheckCase> {};

TEST_P(CheckedFile, GetsOneLineWithItsVerdict) {
  const std::string path = Plant("file.pal", GetParam().file);
  const e2e::Result result = Check({path});
  const bool ok = GetParam().verdict.starts_with("ok");
  EXPECT_EQ(result.exitCode, ok ? 0 : 1);
  EXPECT_EQ(result.out, path + ": " + GetParam().verdict + "\n");
  EXPECT_EQ(result.err, "");
}

std::vector<CheckCase> CheckCases() {
  const PaletteFileFields good{.entries = Pattern(4)};
  const auto with = [&](auto change) {
    PaletteFileFields fields = good;
    change(fields);
    return fields.Build();
  };
  Bytes cut = good.Build();
  cut.pop_back();
  return {
      {"Good", good.Build(), "ok, 4 colours"},
      {"GreyRamp", PaletteFileFields{.entries = GreyRamp()}.Build(), "ok, 256 colours"},
      {"NoEntries", PaletteFileFields{}.Build(), "ok, 0 colours"},
      {"Empty", {}, "refused: not-riff: the file does not begin with \"RIFF\""},
      {"RiffSizeBelowTwelve", with([](auto& f) { f.riffSize = 8; }),
       "refused: bad-riff-size: the RIFF size is too small for the form type and the data chunk"},
      {"CutShort", cut, "refused: truncated: the file ends before its RIFF size or its data chunk says"},
      {"FormType", with([](auto& f) { f.formType = "pal "; }),
       "refused: not-palette: the RIFF form type is not \"PAL \""},
      {"ChunkBeforeData", with([](auto& f) { f.chunkId = std::string("LIST\4\0\0\0abcddata", 16); }),
       "refused: no-data-chunk: the form type is not followed by the \"data\" chunk"},
      {"DataSizeThree", with([](auto& f) {
         f.record = Bytes{0, 3, 0};
       }),
       "refused: bad-data-size: the data chunk is shorter than 4 bytes or longer than any palette record"},
      {"Version", with([](auto& f) { f.version = 0x0200; }),
       "refused: wrong-version: the palette version is not 0x0300"},
      // What one common reader does: the count written byte-swapped.
      {"CountByteSwapped", with([](auto& f) { f.numEntries = 0x0400; }),
       "refused: count-mismatch: the entry count does not match the size of the data chunk"},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, CheckedFile, testing::ValuesIn(CheckCases()), support::CaseName());

TEST_F(Checker, ListsFilesInOrderAndExitsOneWhenAnyIsRefused) {
  const std::string good = Plant("good.pal", PaletteFileFields{.entries = Pattern(3)}.Build());
  const std::string bad = Plant("bad.pal", TextBytes("RIFX"));
  const std::string missing = dir_.File("missing.pal");
  fs::create_directory(dir_.File("folder.pal"));
  const std::string folder = dir_.File("folder.pal");
  const e2e::Result result = Check({good, bad, missing, folder, good});
  EXPECT_EQ(result.exitCode, 1);
  const std::string unreadable =
      ": refused: unreadable: the file cannot be opened, or is not a regular file\n";
  EXPECT_EQ(result.out, good + ": ok, 3 colours\n" + bad +
                            ": refused: not-riff: the file does not begin with \"RIFF\"\n" + missing +
                            unreadable + folder + unreadable + good + ": ok, 3 colours\n");
  const e2e::Result allGood = Check({good, good});
  EXPECT_EQ(allGood.exitCode, 0);
}

// A FIFO with no writer would block a plain open; it is refused at once.
TEST_F(Checker, RefusesAFifoAtOnce) {
  const std::string fifo = dir_.File("fifo.pal");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const e2e::Result result = Check({fifo});
  ASSERT_TRUE(result.exitCode) << "the checker blocked on the FIFO";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out,
            fifo + ": refused: unreadable: the file cannot be opened, or is not a regular file\n");
  const e2e::Result listed = Check({"--list", fifo});
  ASSERT_TRUE(listed.exitCode) << "--list blocked on the FIFO";
  EXPECT_EQ(listed.exitCode, 1);
}

TEST_F(Checker, ListWritesExactlyTheListing) {
  for (const std::vector<Entry>& entries : {GreyRamp(), Pattern(1500), std::vector<Entry>{}}) {
    SCOPED_TRACE(std::to_string(entries.size()) + " entries");
    const std::string path = Plant("file.pal", PaletteFileFields{.entries = entries}.Build());
    const e2e::Result result = Check({"--list", path});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, ReferenceListing(entries));
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(Checker, ListOfARefusedFileSaysWhyOnStderrOnly) {
  const std::string path =
      Plant("file.pal", PaletteFileFields{.version = 0x0301, .entries = Pattern(2)}.Build());
  const e2e::Result result = Check({"--list", path});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, path + ": refused: wrong-version: the palette version is not 0x0300\n");
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode;
  std::string out;
  std::string errStart;
};

class Usage : public Checker, public testing::WithParamInterface<UsageCase> {};

TEST_P(Usage, ExitsAndPrintsAsDocumented) {
  const e2e::Result result = Check(GetParam().arguments);
  EXPECT_EQ(result.exitCode, GetParam().exitCode);
  if (GetParam().out.empty()) {
    EXPECT_EQ(result.out, "");
  } else {
    EXPECT_TRUE(result.out.starts_with(GetParam().out)) << result.out;
  }
  EXPECT_TRUE(result.err.starts_with(GetParam().errStart)) << result.err;
  if (GetParam().exitCode == 2) {
    EXPECT_NE(result.err.find("usage: tintwell-check [--list] [--] FILE...\n"), std::string::npos)
        << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Usage,
    testing::Values(
        UsageCase{"NoFile", {}, 2, "", "tintwell-check: no file given\n"},
        UsageCase{"OnlyTheEndOfOptions", {"--"}, 2, "", "tintwell-check: no file given\n"},
        UsageCase{
            "UnknownOption", {"--verbose", "x.pal"}, 2, "", "tintwell-check: unknown option --verbose\n"},
        UsageCase{
            "ListOfTwo", {"--list", "a.pal", "b.pal"}, 2, "", "tintwell-check: --list takes one file\n"},
        UsageCase{"Help", {"--help"}, 0, "usage: tintwell-check [--list] [--] FILE...\n", ""},
        UsageCase{"Version", {"--version"}, 0, "tintwell-check " TINTWELL_VERSION "\n", ""}),
    support::CaseName());

TEST_F(Checker, VersionIsTheWholeLine) {
  EXPECT_EQ(Check({"--version"}).out, "tintwell-check " TINTWELL_VERSION "\n");
}

// After "--" a name that begins with "-" is a file, not an option.
TEST_F(Checker, FileNamesAfterTheEndOfOptions) {
  Plant("-odd.pal", PaletteFileFields{.entries = Pattern(2)}.Build());
  // In the file's folder, so its name reaches the checker as it stands.
  const e2e::Result result = e2e::Run(
      {"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" -- -odd.pal --list", kChecker, dir_.path().string()},
      {"PATH=/usr/bin:/bin"}, 10s);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out,
            "-odd.pal: ok, 2 colours\n--list: refused: unreadable: the file cannot be opened, or is not a "
            "regular file\n");
}

}  // namespace
