// Writes cut short: a process ended by a signal at a random moment while it
// writes the palette and its listing, over and over, must leave the folder
// holding those two files, each whole, and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <tintwell/palette.h>
#include "case_name.h"
#include "e2e_support.h"
#include "folder_names.h"
#include "palette_files.h"
#include "prerequisites.h"
#include "proc_mounted.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kRounds = TINTWELL_WRITE_ROUNDS;
const std::string kLimitedFileSystem = TINTWELL_LIMITED_FS_SHIM;
// Longer than any round takes, even on a loaded machine.
constexpr auto kRoundDeadline = 10s;
// Runs killed at once, each in a folder of its own: the rounds mostly wait
// for the disk, so a two-core machine keeps up.
constexpr int kLanes = 4;

// palette_write_rounds in `folder`, its rounds reported through a pipe.
class WritingProcess {
 public:
  WritingProcess(const fs::path& folder, const std::vector<std::string>& env) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    child_ = std::make_unique<e2e::Child>(std::vector<std::string>{kRounds, folder.string()}, env, ends[1]);
    ::close(ends[1]);
    rounds_ = ends[0];
  }
  ~WritingProcess() {
    child_.reset();
    if (rounds_ >= 0) ::close(rounds_);
  }
  WritingProcess(const WritingProcess&) = delete;
  WritingProcess& operator=(const WritingProcess&) = delete;

  bool started() const { return child_ && child_->started(); }
  e2e::Child& child() { return *child_; }

  // True once one more round has ended; false when the process ended first
  // or the deadline passed.
  bool AwaitRound() {
    const auto deadline = Clock::now() + kRoundDeadline;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd wait{rounds_, POLLIN, 0};
      const int ready = ::poll(&wait, 1, static_cast<int>(left.count()) + 1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char byte = 0;
      return ::read(rounds_, &byte, 1) == 1;
    }
  }

 private:
  std::unique_ptr<e2e::Child> child_;
  int rounds_ = -1;
};

std::string AsText(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// What a folder the process wrote in may hold: the two palettes it
// alternates between and their listings.
struct Versions {
  std::string palettes[2];
  std::string listings[2];

  Versions() {
    const std::vector<Entry> entries[2] = {GreyRamp(), Pattern(300)};
    for (int i = 0; i < 2; ++i) {
      palettes[i] = AsText(PaletteFileFields{.entries = entries[i]}.Build());
      listings[i] = AsText(TextBytes(ReferenceListing(entries[i])));
    }
  }

  static bool OneOf(const std::string& seen, const std::string (&allowed)[2]) {
    return seen == allowed[0] || seen == allowed[1];
  }
};

struct Tally {
  int runs = 0;
  int endedBySignal = 0;
  int withLeftovers = 0;
  int withBadOutputs = 0;
  std::vector<std::string> examples;  // a few of what went wrong, for the message

  void Add(const Tally& other) {
    runs += other.runs;
    endedBySignal += other.endedBySignal;
    withLeftovers += other.withLeftovers;
    withBadOutputs += other.withBadOutputs;
    for (const std::string& example : other.examples) {
      if (examples.size() < 5) examples.push_back(example);
    }
  }
  void Note(const std::string& what) {
    if (examples.size() < 5) examples.push_back(what);
  }
};

class KilledWhileWriting : public testing::Test {
 protected:
  // How long one round takes here and now, from a few of them.
  std::chrono::microseconds RoundLength(const std::vector<std::string>& env) {
    constexpr int kMeasured = 5;
    WritingProcess process(CreateFolder("measure"), Environment(env));
    if (!process.started() || !process.AwaitRound()) return std::chrono::microseconds(0);
    const auto start = Clock::now();
    for (int i = 0; i < kMeasured; ++i) {
      if (!process.AwaitRound()) return std::chrono::microseconds(0);
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start) / kMeasured;
  }

  // `runs` processes, each killed with `signal` a random time into the
  // round after its first.
  Tally KillRuns(int signal, int runs, const std::vector<std::string>& env, std::chrono::microseconds round) {
    const Versions versions;
    std::vector<Tally> tallies(kLanes);
    std::vector<std::thread> lanes;
    for (int lane = 0; lane < kLanes; ++lane) {
      lanes.emplace_back([&, lane] {
        // A fixed seed per lane: the same spread of moments every time.
        std::mt19937 random(static_cast<std::uint32_t>(signal * 100 + lane));
        std::uniform_int_distribution<std::int64_t> moment(0, round.count());
        for (int run = lane; run < runs; run += kLanes) {
          KillOne(signal, "run" + std::to_string(run), env, std::chrono::microseconds(moment(random)),
                  versions, tallies[static_cast<std::size_t>(lane)]);
        }
      });
    }
    for (std::thread& lane : lanes) lane.join();
    Tally total;
    for (const Tally& tally : tallies) total.Add(tally);
    return total;
  }

  // Where the limited file system logs what it refused.
  fs::path Log() const { return scratch_.path() / "file-system.log"; }
  // The unnamed files it refused.
  std::size_t RefusalCount() const {
    const std::string log = e2e::ReadFile(Log());
    std::size_t count = 0;
    for (std::size_t at = log.find(kRefused); at != std::string::npos; at = log.find(kRefused, at + 1))
      ++count;
    return count;
  }
  static constexpr std::string_view kRefused = "refused tmpfile\n";

  static void ExpectEveryRunEndedBySignal(const Tally& tally, int runs) {
    EXPECT_EQ(tally.runs, runs);
    EXPECT_EQ(tally.endedBySignal, runs)
        << "runs that did not end by the signal; e.g. " << testing::PrintToString(tally.examples);
    EXPECT_EQ(tally.withBadOutputs, 0) << testing::PrintToString(tally.examples);
  }

 private:
  fs::path CreateFolder(const std::string& name) const {
    const fs::path folder = scratch_.path() / name;
    fs::create_directory(folder);
    return folder;
  }

  static std::vector<std::string> Environment(const std::vector<std::string>& env) {
    std::vector<std::string> full = {"PATH=/usr/bin:/bin"};
    full.insert(full.end(), env.begin(), env.end());
    return full;
  }

  void KillOne(int signal, const std::string& name, const std::vector<std::string>& env,
               std::chrono::microseconds delay, const Versions& versions, Tally& tally) {
    const fs::path folder = CreateFolder(name);
    WritingProcess process(folder, Environment(env));
    ++tally.runs;
    if (!process.started()) {
      tally.Note(name + ": did not start");
      return;
    }
    if (!process.AwaitRound()) {
      tally.Note(name + ": no first round: " + process.child().Stderr());
      return;
    }
    std::this_thread::sleep_for(delay);
    process.child().Signal(signal);
    const std::optional<int> exitCode = process.child().Wait(kRoundDeadline);
    if (exitCode == 128 + signal) {
      ++tally.endedBySignal;
    } else {
      tally.Note(name + ": ended with " + (exitCode ? std::to_string(*exitCode) : "nothing yet"));
    }
    const std::vector<std::string> names = support::FolderNames(folder);
    if (names != std::vector<std::string>{"newpal.pal", "result.txt"}) {
      ++tally.withLeftovers;
      tally.Note(name + " after " + std::to_string(delay.count()) +
                 " us holds: " + testing::PrintToString(names));
    }
    if (!Versions::OneOf(e2e::ReadFile(folder / "newpal.pal"), versions.palettes) ||
        !Versions::OneOf(e2e::ReadFile(folder / "result.txt"), versions.listings)) {
      ++tally.withBadOutputs;
      tally.Note(name + ": an output is not one whole version");
    }
  }

  ScratchDir scratch_;
};

struct SignalCase {
  const char* name;
  int signal;
  std::vector<std::string> env;  // the file system the process sees
};

class EndingSignal : public KilledWhileWriting, public testing::WithParamInterface<SignalCase> {};

constexpr int kRuns = 200;

TEST_P(EndingSignal, LeavesOnlyTheWholeOutputs) {
  const SignalCase& c = GetParam();
  std::vector<std::string> env = c.env;
  env.push_back("TINTWELL_FILE_SYSTEM_LOG=" + Log().string());
  const std::chrono::microseconds round = RoundLength(env);
  ASSERT_GT(round.count(), 0) << "the writing process did not run its rounds";
  RecordProperty("round_us", std::to_string(round.count()));
  const Tally tally = KillRuns(c.signal, kRuns, env, round);
  ExpectEveryRunEndedBySignal(tally, kRuns);
  EXPECT_EQ(tally.withLeftovers, 0) << testing::PrintToString(tally.examples);
  // Every run finished a round first: two files, each refused an unnamed one.
  if (!c.env.empty()) {
    EXPECT_GE(RefusalCount(), 2u * kRuns) << "the runs did not all write named files";
  }
}

// Where no unnamed file can be made, the temporary file has a name for the
// whole write.
const std::vector<std::string> kWithoutTmpfile = {"LD_PRELOAD=" + kLimitedFileSystem,
                                                  "TINTWELL_REFUSE_TMPFILE=" + std::to_string(EOPNOTSUPP)};

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Values(SignalCase{"Term", SIGTERM, {}}, SignalCase{"Interrupt", SIGINT, {}},
                                         SignalCase{"Hangup", SIGHUP, {}},
                                         SignalCase{"TermWithoutTmpfile", SIGTERM, kWithoutTmpfile},
                                         SignalCase{"InterruptWithoutTmpfile", SIGINT, kWithoutTmpfile},
                                         SignalCase{"HangupWithoutTmpfile", SIGHUP, kWithoutTmpfile}),
                         support::CaseName());

// SIGKILL cannot be held back: a kill while a temporary name exists leaves
// it. With unnamed files that is only from a file's link to its rename, tens
// of microseconds of a round of milliseconds; a named file's whole write left
// its name in about 8 of 10 such runs. The bound leaves room for a loaded
// machine, where the disk's journal makes that span longer at times.
TEST_F(KilledWhileWriting, SigkillRarelyFindsANameToLeave) {
  // Unnamed files are named through it: without it each has a name throughout.
  if (!support::ProcMounted()) MISSING_PREREQUISITE(support::kNeedsProc);
  const std::chrono::microseconds round = RoundLength({});
  ASSERT_GT(round.count(), 0) << "the writing process did not run its rounds";
  const Tally tally = KillRuns(SIGKILL, kRuns, {}, round);
  RecordProperty("round_us", std::to_string(round.count()));
  RecordProperty("runs_with_leftovers", std::to_string(tally.withLeftovers));
  ExpectEveryRunEndedBySignal(tally, kRuns);
  EXPECT_LT(tally.withLeftovers, kRuns / 10) << testing::PrintToString(tally.examples);
}

}  // namespace
