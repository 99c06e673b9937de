// The writer and the loader against what only POSIX file systems let a
// hostile local user plant: links, FIFOs, devices, files that lie about
// their size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <tintwell/palette.h>
#include "allocation_watch.h"
#include "case_name.h"
#include "folder_names.h"
#include "palette_files.h"
#include "prerequisites.h"
#include "proc_mounted.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

enum class Link { kSymbolic, kDangling, kHard };

struct LinkCase {
  const char* name;
  const char* at;  // where in the desktop the link is planted
  Link kind;
};

// The desktop and a folder outside it holding the file a link points to.
class LinkPlanted : public testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override {
    fs::create_directory(desktop);
    fs::create_directory(outside);
    WriteBytes(victim, victimBytes);
  }

  ScratchDir dir;
  const fs::path desktop = dir.path() / "Desktop";
  const fs::path outside = dir.path() / "outside";
  const fs::path victim = outside / "victim";
  const fs::path absent = outside / "absent";
  const Bytes victimBytes = TextBytes("a file of someone's, outside the desktop\n");
};

TEST_P(LinkPlanted, NothingOutsideIsTouched) {
  const LinkCase& c = GetParam();
  const fs::path link = desktop / c.at;
  switch (c.kind) {
    case Link::kSymbolic:
      fs::create_symlink(victim, link);
      break;
    case Link::kDangling:
      fs::create_symlink(absent, link);
      break;
    case Link::kHard:
      fs::create_hard_link(victim, link);
      break;
  }
  const std::string palette = (desktop / "newpal.pal").string();
  const std::string listing = (desktop / "result.txt").string();
  const auto entries = Pattern(6);

  ASSERT_TRUE(WritePaletteFile(Record(entries).get(), palette.c_str()));
  ASSERT_TRUE(LoadPaletteFile(palette.c_str(), listing.c_str()));

  EXPECT_EQ(ReadBytes(victim.string()), victimBytes);
  EXPECT_FALSE(fs::exists(fs::symlink_status(absent))) << "the dangling link's target was created";
  EXPECT_EQ(fs::hard_link_count(victim),
            c.kind == Link::kHard && fs::path(c.at).extension() == ".tmp" ? 2u : 1u);
  for (const char* output : {"newpal.pal", "result.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(desktop / output)))
        << output << " is not a file of its own";
  }
  EXPECT_EQ(ReadBytes(palette), PaletteFileFields{.entries = entries}.Build());
  EXPECT_EQ(ReadBytes(listing), TextBytes(ReferenceListing(entries)));

  Names expected = {"newpal.pal", "result.txt"};
  if (fs::path(c.at).extension() == ".tmp") {
    // A link at the old temporary names stays what it was.
    expected.push_back(c.at);
    if (c.kind == Link::kHard) {
      EXPECT_TRUE(fs::equivalent(link, victim));
    } else {
      EXPECT_EQ(fs::read_symlink(link), c.kind == Link::kDangling ? absent : victim);
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(support::FolderNames(desktop), expected);
  EXPECT_EQ(support::FolderNames(outside), Names{"victim"});
}

INSTANTIATE_TEST_SUITE_P(Places, LinkPlanted,
                         testing::Values(LinkCase{"SymlinkAtPaletteTmp", "newpal.pal.tmp", Link::kSymbolic},
                                         LinkCase{"DanglingAtPaletteTmp", "newpal.pal.tmp", Link::kDangling},
                                         LinkCase{"HardLinkAtPaletteTmp", "newpal.pal.tmp", Link::kHard},
                                         LinkCase{"SymlinkAtListingTmp", "result.txt.tmp", Link::kSymbolic},
                                         LinkCase{"DanglingAtListingTmp", "result.txt.tmp", Link::kDangling},
                                         LinkCase{"HardLinkAtListingTmp", "result.txt.tmp", Link::kHard},
                                         LinkCase{"SymlinkAtPalette", "newpal.pal", Link::kSymbolic},
                                         LinkCase{"DanglingAtPalette", "newpal.pal", Link::kDangling},
                                         LinkCase{"HardLinkAtPalette", "newpal.pal", Link::kHard},
                                         LinkCase{"SymlinkAtListing", "result.txt", Link::kSymbolic},
                                         LinkCase{"DanglingAtListing", "result.txt", Link::kDangling},
                                         LinkCase{"HardLinkAtListing", "result.txt", Link::kHard}),
                         [](const auto& test) { return std::string(test.param.name); });

// A link from the palette's old temporary name to the listing once put a
// listing inside newpal.pal.
TEST(LinkBetweenTheOutputs, KeepsEachFileItsOwn) {
  ScratchDir dir;
  const std::string palette = dir.File("newpal.pal");
  const std::string listing = dir.File("result.txt");
  const Bytes older = TextBytes("an older listing\r\n");
  WriteBytes(listing, older);
  fs::create_symlink(listing, dir.File("newpal.pal.tmp"));
  ASSERT_TRUE(WritePaletteFile(Record(GreyRamp()).get(), palette.c_str()));
  EXPECT_EQ(ReadBytes(listing), older);
  ASSERT_TRUE(LoadPaletteFile(palette.c_str(), listing.c_str()));
  EXPECT_EQ(ReadBytes(palette), PaletteFileFields{.entries = GreyRamp()}.Build());
  EXPECT_EQ(ReadBytes(listing), TextBytes(ReferenceListing(GreyRamp())));
}

// Processes writing both outputs at once on one folder while this one reads
// them: every call succeeds, every open finds the file, every read is whole.
TEST(PaletteFilesFromManyProcesses, AllSucceedAndEveryReadIsWhole) {
  ScratchDir dir;
  const std::string palette = dir.File("newpal.pal");
  const std::string listing = dir.File("result.txt");
  const std::vector<Entry> versions[2] = {Pattern(300), GreyRamp()};
  const Bytes paletteVersions[2] = {PaletteFileFields{.entries = versions[0]}.Build(),
                                    PaletteFileFields{.entries = versions[1]}.Build()};
  const Bytes listingVersions[2] = {TextBytes(ReferenceListing(versions[0])),
                                    TextBytes(ReferenceListing(versions[1]))};
  ASSERT_TRUE(WritePaletteFile(Record(versions[0]).get(), palette.c_str()));
  ASSERT_TRUE(LoadPaletteFile(palette.c_str(), listing.c_str()));

  constexpr int kProcesses = 24;
  constexpr int kRounds = 20;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << std::strerror(errno);
    if (pid == 0) {
      // Each child loads from its own copy, so only the two outputs are shared.
      const std::string input = dir.File("input" + std::to_string(p));
      int failures = 0;
      for (int round = 0; round < kRounds; ++round) {
        const Record record(versions[(p + round) % 2]);
        if (!WritePaletteFile(record.get(), input.c_str())) ++failures;
        if (!WritePaletteFile(record.get(), palette.c_str())) ++failures;
        if (!LoadPaletteFile(input.c_str(), listing.c_str())) ++failures;
      }
      std::filesystem::remove(input);
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  int reads = 0;
  int badReads = 0;
  std::size_t running = children.size();
  while (running > 0) {
    for (const auto& [path, allowed] :
         {std::pair{&palette, paletteVersions}, std::pair{&listing, listingVersions}}) {
      const std::optional<Bytes> seen = ReadBytesIfPresent(*path);
      ++reads;
      if (!seen || (*seen != allowed[0] && *seen != allowed[1])) ++badReads;
    }
    running = 0;
    for (pid_t& pid : children) {
      int status = 0;
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
        pid = 0;
      }
      if (pid > 0) ++running;
    }
  }
  RecordProperty("reads", std::to_string(reads));
  EXPECT_EQ(badReads, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 2);
  EXPECT_EQ(dir.Names(), (Names{"newpal.pal", "result.txt"}));
}

// Runs `load` in a child process and gives its result, or fails the test
// when it has not returned within the deadline; a hang cannot block the suite.
std::optional<bool> WithinDeadline(const std::function<bool()>& load) {
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return std::nullopt;
  }
  if (pid == 0) ::_exit(load() ? 1 : 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the load did not return within 10 s";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status)) {
    ADD_FAILURE() << "the load ended abnormally";
    return std::nullopt;
  }
  return WEXITSTATUS(status) == 1;
}

struct NotAFileCase {
  const char* name;
  std::function<std::string(const ScratchDir&)> make;  // gives the palette path
};

class NotARegularFile : public testing::TestWithParam<NotAFileCase> {
 protected:
  ScratchDir dir;
};

TEST_P(NotARegularFile, GivesFalseAtOnceAndNoListing) {
  const std::string palette = GetParam().make(dir);
  const std::string listing = dir.File("result.txt");
  const Names before = dir.Names();
  // False only for a load refused as unreadable.
  EXPECT_EQ(WithinDeadline([&] {
              PaletteStatus status;
              return LoadPaletteFile(palette.c_str(), listing.c_str(), status) ||
                     status.error != PaletteError::kUnreadable;
            }),
            false);
  EXPECT_EQ(dir.Names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotARegularFile,
    testing::Values(NotAFileCase{"Fifo",
                                 [](const ScratchDir& dir) {
                                   const std::string path = dir.File("newpal.pal");
                                   EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
                                   return path;
                                 }},
                    NotAFileCase{"DevZero", [](const ScratchDir&) { return std::string("/dev/zero"); }},
                    NotAFileCase{"LinkToDevZero",
                                 [](const ScratchDir& dir) {
                                   fs::create_symlink("/dev/zero", dir.File("newpal.pal"));
                                   return dir.File("newpal.pal");
                                 }},
                    NotAFileCase{"Folder",
                                 [](const ScratchDir& dir) {
                                   fs::create_directory(dir.File("newpal.pal"));
                                   return dir.File("newpal.pal");
                                 }}),
    [](const auto& test) { return std::string(test.param.name); });

// Files of nearly 4 GiB that take a few KiB on the disk: the verdict comes
// from what the loader reads and the file's size, with a small heap. Larger
// allocations fail here, so a loader that follows the claimed size fails fast.
struct SparseCase {
  const char* name;
  PaletteFileFields head;  // the bytes written; the rest of the 4 GiB is a hole
  bool loads;
};

class SparseFourGiBFile : public testing::TestWithParam<SparseCase> {
 protected:
  ScratchDir dir;
};

constexpr std::uint32_t kHugeRiffSize = 0xFFFFFF00u;

TEST_P(SparseFourGiBFile, IsJudgedWithinASmallHeap) {
  const std::string palette = dir.File("newpal.pal");
  const std::string listing = dir.File("result.txt");
  WriteBytes(palette, GetParam().head.Build());
  fs::resize_file(palette, std::uintmax_t{8} + kHugeRiffSize);
  ResetAllocationWatch(1u << 20);
  const bool loaded = LoadPaletteFile(palette.c_str(), listing.c_str());
  const std::size_t peak = PeakHeapGrowth();
  const std::size_t largest = LargestAllocation();
  ResetAllocationWatch();
  RecordProperty("peak_heap_growth", std::to_string(peak));
  EXPECT_EQ(loaded, GetParam().loads);
  EXPECT_LT(peak, 64u * 1024) << "peak heap growth";
  EXPECT_LT(largest, 64u * 1024) << "largest allocation";
  if (GetParam().loads) {
    EXPECT_EQ(ReadBytes(listing), TextBytes(ReferenceListing(GetParam().head.entries)));
  } else {
    EXPECT_FALSE(fs::exists(listing));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SparseFourGiBFile,
    testing::Values(
        SparseCase{"Valid", {.riffSize = kHugeRiffSize, .entries = Pattern(40)}, true},
        SparseCase{"RecordClaimsTheWholeFile",
                   {.riffSize = kHugeRiffSize, .dataSize = kHugeRiffSize - 12, .entries = Pattern(40)},
                   false},
        SparseCase{
            "CountDisagrees", {.riffSize = kHugeRiffSize, .numEntries = 41, .entries = Pattern(40)}, false},
        SparseCase{
            "FormType", {.riffSize = kHugeRiffSize, .formType = "PALX", .entries = Pattern(40)}, false}),
    [](const auto& test) { return std::string(test.param.name); });

// A process whose /proc/<pid>/environ holds exactly `content`: its
// environment is `content` cut at each NUL, which must also end it.
class ProcessWithEnvironment {
 public:
  explicit ProcessWithEnvironment(const Bytes& content) {
    std::vector<std::string> strings;
    std::string current;
    for (const std::uint8_t byte : content) {
      if (byte == 0) {
        strings.push_back(current);
        current.clear();
      } else {
        current += static_cast<char>(byte);
      }
    }
    std::vector<char*> envp;
    for (std::string& string : strings) envp.push_back(string.data());
    envp.push_back(nullptr);
    char sleepName[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {sleepName, seconds, nullptr};
    // The pipe closes on exec, which tells that the new environment is in place.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execve("/bin/sleep", argv, envp.data());
      ::_exit(127);
    }
    ::close(ready[1]);
    char byte;
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
  }
  ~ProcessWithEnvironment() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ProcessWithEnvironment(const ProcessWithEnvironment&) = delete;
  ProcessWithEnvironment& operator=(const ProcessWithEnvironment&) = delete;

  std::string EnvironPath() const { return "/proc/" + std::to_string(pid_) + "/environ"; }

 private:
  pid_t pid_ = -1;
};

struct ProcCase {
  const char* name;
  Bytes content;  // ends in a NUL byte
};

class FileWhoseSizeReadsZero : public testing::TestWithParam<ProcCase> {
 protected:
  void SetUp() override {
    if (!support::ProcMounted()) MISSING_PREREQUISITE(support::kNeedsProc);
  }
  ScratchDir dir;
};

TEST_P(FileWhoseSizeReadsZero, IsRefusedWithoutALargeAllocation) {
  const ProcessWithEnvironment process(GetParam().content);
  const std::string palette = process.EnvironPath();
  // The premise: the file holds the palette, yet its size reads as 0.
  ASSERT_EQ(ReadBytes(palette), GetParam().content);
  ASSERT_EQ(fs::file_size(palette), 0u);
  const std::string listing = dir.File("result.txt");
  ResetAllocationWatch(1u << 20);
  PaletteStatus status;
  const bool loaded = LoadPaletteFile(palette.c_str(), listing.c_str(), status);
  const std::size_t largest = LargestAllocation();
  ResetAllocationWatch();
  EXPECT_FALSE(loaded);
  EXPECT_EQ(status.error, PaletteError::kTruncated) << PaletteErrorName(status.error);
  EXPECT_LT(largest, 64u * 1024);
  EXPECT_EQ(dir.Names(), Names{});
}

Bytes ClaimingFourGiB() {
  Bytes content = TextBytes("RIFF\xff\xff\xff\xffPAL data");
  content.resize(59, 'x');
  content.push_back(0);
  return content;
}

INSTANTIATE_TEST_SUITE_P(Contents, FileWhoseSizeReadsZero,
                         testing::Values(
                             // The grey ramp's file ends in entry 255's four zero bytes.
                             ProcCase{"ValidGreyRamp", PaletteFileFields{.entries = GreyRamp()}.Build()},
                             ProcCase{"SixtyBytesClaimingFourGiB", ClaimingFourGiB()}),
                         [](const auto& test) { return std::string(test.param.name); });

// A file-size limit below what a call writes: the write fails like any
// other, cleanly, whatever the caller does with SIGXFSZ. The call never ends
// the caller, and leaves its mask and its pending signals as they were.
enum class FileSizeSignal { kIgnored, kDefault, kBlocked };

struct FileSizeCase {
  const char* name;
  bool listing;  // the listing exceeds the limit, else the palette
  FileSizeSignal signal;
};

class OverTheFileSizeLimit : public testing::TestWithParam<FileSizeCase> {
 protected:
  ScratchDir dir;
};

TEST_P(OverTheFileSizeLimit, GivesFalseAndLeavesOnlyTheOldFiles) {
  const FileSizeCase& c = GetParam();
  const std::string palettePath = dir.File("newpal.pal");
  const std::string listingPath = dir.File("result.txt");
  const Bytes oldPalette = PaletteFileFields{.entries = GreyRamp()}.Build();
  const Bytes oldListing = TextBytes("an older listing\r\n");
  WriteBytes(palettePath, oldPalette);
  WriteBytes(listingPath, oldListing);
  const Record record(Pattern(400));
  // In the child: true for anything but a refusal for EFBIG that left the
  // signal state as the caller had it.
  EXPECT_EQ(
      WithinDeadline([&] {
        sigset_t fileSize;
        sigemptyset(&fileSize);
        sigaddset(&fileSize, SIGXFSZ);
        ::signal(SIGXFSZ, c.signal == FileSizeSignal::kIgnored ? SIG_IGN : SIG_DFL);
        ::sigprocmask(c.signal == FileSizeSignal::kBlocked ? SIG_BLOCK : SIG_UNBLOCK, &fileSize, nullptr);
        // The 1048-byte palette fits; the 1.6 KiB record and the 5.5 KiB listing do not.
        const rlimit limit{1100, 1100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return true;
        PaletteStatus status;
        const bool written = c.listing ? LoadPaletteFile(palettePath.c_str(), listingPath.c_str(), status)
                                       : WritePaletteFile(record.get(), palettePath.c_str(), status);
        sigset_t blocked;
        sigset_t pending;
        ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
        ::sigpending(&pending);
        const bool heldByCaller = c.signal == FileSizeSignal::kBlocked;
        // A caller that blocks the signal gets it; it is its to take.
        return written || status.error != PaletteError::kWriteFailed || status.systemError != EFBIG ||
               (sigismember(&blocked, SIGXFSZ) == 1) != heldByCaller ||
               (sigismember(&pending, SIGXFSZ) == 1) != heldByCaller;
      }),
      false);
  EXPECT_EQ(ReadBytes(palettePath), oldPalette);
  EXPECT_EQ(ReadBytes(listingPath), oldListing);
  EXPECT_EQ(dir.Names(), (Names{"newpal.pal", "result.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OverTheFileSizeLimit,
    testing::Values(FileSizeCase{"PaletteSignalIgnored", false, FileSizeSignal::kIgnored},
                    FileSizeCase{"ListingSignalIgnored", true, FileSizeSignal::kIgnored},
                    FileSizeCase{"PaletteSignalAtDefault", false, FileSizeSignal::kDefault},
                    FileSizeCase{"ListingSignalAtDefault", true, FileSizeSignal::kDefault},
                    FileSizeCase{"PaletteSignalBlocked", false, FileSizeSignal::kBlocked},
                    FileSizeCase{"ListingSignalBlocked", true, FileSizeSignal::kBlocked}),
    [](const auto& test) { return std::string(test.param.name); });

class NewFileMode : public testing::TestWithParam<mode_t> {
 protected:
  void TearDown() override { ::umask(saved); }
  mode_t saved = ::umask(GetParam());
  ScratchDir dir;
};

TEST_P(NewFileMode, IsWhatTheUmaskLeavesOf0666) {
  const std::string palette = dir.File("newpal.pal");
  const std::string listing = dir.File("result.txt");
  ASSERT_TRUE(WritePaletteFile(Record(Pattern(2)).get(), palette.c_str()));
  ASSERT_TRUE(LoadPaletteFile(palette.c_str(), listing.c_str()));
  for (const std::string& path : {palette, listing}) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0) << std::strerror(errno);
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~GetParam()) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Umasks, NewFileMode,
                         testing::Values(mode_t{022}, mode_t{027}, mode_t{077}, mode_t{0}));

}  // namespace

namespace {

// The C library's own English words, whatever the locale, and a number
// where it has none.
TEST(SystemErrorText, IsTheCLibrarysOwnAndNeverEmpty) {
  std::array<char, 256> out{};
  EXPECT_EQ(tintwell::SystemErrorText(ENOSPC, out), "No space left on device");
  EXPECT_EQ(tintwell::SystemErrorText(EIO, out), "Input/output error");
  EXPECT_EQ(tintwell::SystemErrorText(123456, out), "error 123456");
  EXPECT_EQ(tintwell::SystemErrorText(-5, out), "error -5");
}

}  // namespace
