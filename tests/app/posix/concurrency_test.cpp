// Many runs of the built program on one desktop at once, and runs killed
// part-way, while a reader keeps reading both outputs: a reader never sees a
// partial file and no run fails because another one runs beside it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "folder_names.h"
#include "grey_ramp.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRounds = 5;
constexpr int kRunsAtOnce = 50;
constexpr int kKillBatches = 20;
constexpr int kRunsPerKillBatch = 10;
constexpr int kKilledBySigkill = 128 + SIGKILL;
constexpr double kEarliestKillUs = 10;
constexpr double kLatestKillUs = 20000;

// Reads both outputs over and over from its own thread until Finish. A file
// may be absent only until it has first been seen; every read must be the
// whole expected file.
class Reader {
 public:
  explicit Reader(const fs::path& desktop)
      : files_{Watched{desktop / "newpal.pal", support::ExpectedPaletteFile()},
               Watched{desktop / "result.txt", support::ExpectedListing()}},
        thread_([this] { Loop(); }) {}
  ~Reader() { Finish(); }

  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  long reads() const { return reads_; }
  long absent() const { return absent_; }
  long faultCount() const { return faultCount_; }
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  struct Watched {
    fs::path path;
    std::string expected;
    bool seen = false;
  };

  void Loop() {
    std::string content;
    while (!stop_) {
      for (Watched& file : files_) Check(file, content);
    }
  }

  void Check(Watched& file, std::string& content) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      ++absent_;
      if (errno != ENOENT || file.seen)
        Fault(file.path.filename().string() + ": vanished, errno " + std::to_string(errno));
      return;
    }
    content.clear();
    char chunk[8192];
    for (;;) {
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      content.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    ++reads_;
    file.seen = true;
    if (content != file.expected) {
      Fault(file.path.filename().string() + ": read " + std::to_string(content.size()) + " bytes, not the " +
            std::to_string(file.expected.size()) + " expected");
    }
  }

  void Fault(const std::string& what) {
    // A few examples tell the story; the rest are only counted.
    if (faults_.size() < 5) faults_.push_back(what);
    ++faultCount_;
  }

  Watched files_[2];
  std::atomic<bool> stop_ = false;
  long reads_ = 0;
  long absent_ = 0;
  long faultCount_ = 0;
  std::vector<std::string> faults_;
  std::thread thread_;
};

class ConcurrentRuns : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(Desktop()); }

  fs::path Home() const { return temp_.path() / "home"; }
  fs::path Desktop() const { return Home() / "Desktop"; }
  std::vector<std::string> Env() const { return {"HOME=" + Home().string(), "PATH=/usr/bin:/bin"}; }

  void ExpectOutputsExact(const std::string& when) const {
    EXPECT_TRUE(HoldsExactly("newpal.pal", support::ExpectedPaletteFile())) << when;
    EXPECT_TRUE(HoldsExactly("result.txt", support::ExpectedListing())) << when;
  }

  // Short failure text: the sizes say enough, the bytes would flood the log.
  testing::AssertionResult HoldsExactly(const std::string& name, const std::string& expected) const {
    const std::string content = e2e::ReadFile(Desktop() / name);
    if (content == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << name << " holds " << content.size() << " bytes, not the " << expected.size() << " expected";
  }

  void ExpectReaderSawOnlyWholeFiles(Reader& reader) const {
    reader.Finish();
    std::cout << "reader: " << reader.reads() << " complete reads, " << reader.absent() << " absent, "
              << reader.faultCount() << " faulty\n";
    EXPECT_GT(reader.reads(), 0) << "the reader never read a file";
    EXPECT_EQ(reader.faultCount(), 0) << "first faults: " << testing::PrintToString(reader.faults());
  }

  ScratchDir temp_;
};

TEST_F(ConcurrentRuns, FiftyAtOnceAllSucceedAndAReaderSeesOnlyWholeFiles) {
  Reader reader(Desktop());
  // Each run waits at the shell until the gate closes, so all start together.
  const std::string gate = "read -r _ <&3; exec \"$0\" 3<&-";
  int failedRuns = 0;
  for (int round = 0; round < kRounds; ++round) {
    int gateFds[2];
    ASSERT_EQ(::pipe2(gateFds, O_CLOEXEC), 0);
    std::vector<std::unique_ptr<e2e::Child>> runs;
    for (int i = 0; i < kRunsAtOnce; ++i) {
      runs.push_back(std::make_unique<e2e::Child>(
          std::vector<std::string>{"/bin/sh", "-c", gate, support::Program()}, Env(), gateFds[0]));
    }
    ::close(gateFds[0]);
    ::close(gateFds[1]);
    for (const auto& run : runs) {
      ASSERT_TRUE(run->started());
      const std::optional<int> code = run->Wait(60s);
      EXPECT_EQ(code, 0) << "round " << round;
      EXPECT_EQ(run->Stdout(), "");
      EXPECT_EQ(run->Stderr(), "") << "round " << round;
      if (code != 0 || !run->Stderr().empty()) ++failedRuns;
    }
    EXPECT_EQ(support::FolderNames(Desktop()), (std::vector<std::string>{"newpal.pal", "result.txt"}))
        << "debris after round " << round;
    ExpectOutputsExact("after round " + std::to_string(round));
  }
  std::cout << kRounds << " rounds of " << kRunsAtOnce << " runs at once, " << failedRuns << " failed\n";
  ExpectReaderSawOnlyWholeFiles(reader);
}

TEST_F(ConcurrentRuns, RunsKilledAtAnyMomentLeaveWholeFiles) {
  // The outputs exist before the first kill.
  const e2e::Result first = e2e::Run({support::Program()}, Env());
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(first.err, "");

  Reader reader(Desktop());
  std::mt19937 random(std::random_device{}());
  // Spread evenly over orders of magnitude, from before the program's first
  // instruction to well past a whole run with its two flushes to the disk.
  std::uniform_real_distribution<double> exponent(std::log(kEarliestKillUs), std::log(kLatestKillUs));
  int killed = 0;
  int finished = 0;
  for (int batch = 0; batch < kKillBatches; ++batch) {
    std::vector<std::unique_ptr<e2e::Child>> runs;
    std::vector<std::pair<std::chrono::steady_clock::time_point, e2e::Child*>> kills;
    for (int i = 0; i < kRunsPerKillBatch; ++i) {
      runs.push_back(std::make_unique<e2e::Child>(std::vector<std::string>{support::Program()}, Env()));
      ASSERT_TRUE(runs.back()->started());
      const auto delay = std::chrono::microseconds(static_cast<long>(std::exp(exponent(random))));
      kills.emplace_back(std::chrono::steady_clock::now() + delay, runs.back().get());
    }
    std::sort(kills.begin(), kills.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [when, run] : kills) {
      std::this_thread::sleep_until(when);
      run->Signal(SIGKILL);
    }
    for (const auto& run : runs) {
      const std::optional<int> code = run->Wait(30s);
      if (code == kKilledBySigkill) {
        ++killed;
      } else {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(run->Stderr(), "");
        ++finished;
      }
    }
    ExpectOutputsExact("after kill batch " + std::to_string(batch));
  }
  ExpectReaderSawOnlyWholeFiles(reader);

  // A killed run cannot remove its temporary file: at most one per killed run stays, hidden.
  std::vector<std::string> debris;
  for (const std::string& name : support::FolderNames(Desktop())) {
    if (name == "newpal.pal" || name == "result.txt") continue;
    debris.push_back(name);
    EXPECT_TRUE(name.starts_with('.')) << "visible debris: " << name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Desktop() / name))) << name;
    // Only a run's own unfinished temporary file: the start of one output.
    const std::string content = e2e::ReadFile(Desktop() / name);
    EXPECT_TRUE(support::ExpectedPaletteFile().starts_with(content) ||
                support::ExpectedListing().starts_with(content))
        << name << " holds " << content.size() << " bytes of something else";
  }
  std::cout << kKillBatches * kRunsPerKillBatch << " runs with kill moments from " << kEarliestKillUs
            << " us to " << kLatestKillUs / 1000 << " ms: " << killed << " killed, " << finished
            << " finished first; debris left: " << debris.size() << "\n";
  RecordProperty("killed", killed);
  RecordProperty("debris", static_cast<int>(debris.size()));
  EXPECT_GT(killed, 0) << "no run was killed before it ended";
  EXPECT_LE(static_cast<int>(debris.size()), killed);

  // Debris from killed runs does not stand in a later run's way.
  const e2e::Result after = e2e::Run({support::Program()}, Env());
  EXPECT_EQ(after.exitCode, 0);
  EXPECT_EQ(after.err, "");
  ExpectOutputsExact("after a run beside the debris");
}

}  // namespace
