// The built program against a desktop where links and files already stand at
// the names it writes: planted by the user's own mistake, or by another user
// on a shared folder. Whatever they point at must stay as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "e2e_support.h"
#include "folder_names.h"
#include "grey_ramp.h"
#include "prerequisites.h"
#include "program_run.h"

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::WriteFile;

const char* const kOutputs[] = {"newpal.pal", "result.txt"};

// What a path is, without following it: a link's text, a file's mode, owner
// and bytes. Equal descriptions mean nothing there changed.
std::string Describe(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "absent";
  const std::string owner = " owner " + std::to_string(info.st_uid) + " mode " + std::to_string(info.st_mode);
  if (S_ISLNK(info.st_mode)) return "link to " + fs::read_symlink(path).string() + owner;
  if (S_ISDIR(info.st_mode)) return "folder" + owner;
  if (S_ISREG(info.st_mode)) return "file" + owner + ": " + ReadFile(path);
  return "other" + owner;
}

// Every path under `root` and its description, except the folder `skip` and
// what is inside it.
std::map<std::string, std::string> Snapshot(const fs::path& root, const fs::path& skip) {
  std::map<std::string, std::string> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    found[it->path().lexically_relative(root).string()] = Describe(it->path());
  }
  return found;
}

// Names each path that changed, with a short view of before and after; the
// whole snapshot would bury it.
testing::AssertionResult Unchanged(const std::map<std::string, std::string>& before,
                                   const std::map<std::string, std::string>& after) {
  std::set<std::string> paths;
  for (const auto& [path, _] : before) paths.insert(path);
  for (const auto& [path, _] : after) paths.insert(path);
  const auto view = [](const std::map<std::string, std::string>& snapshot, const std::string& path) {
    const auto found = snapshot.find(path);
    return found == snapshot.end() ? std::string("absent")
                                   : testing::PrintToString(found->second.substr(0, 100));
  };
  testing::AssertionResult result = testing::AssertionSuccess();
  for (const std::string& path : paths) {
    if (view(before, path) == view(after, path)) continue;
    if (result) result = testing::AssertionFailure();
    result << "\n  " << path << ": was " << view(before, path) << ", now " << view(after, path);
  }
  return result;
}

bool IsOutput(const std::string& name) { return name == kOutputs[0] || name == kOutputs[1]; }

// The mask new files get, read without changing it for good.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Both outputs are new regular files of their own, not links or a second
// name of some other file, with the mode any new file gets and exactly the
// expected bytes.
void ExpectFreshOutputs(const fs::path& desktop, std::optional<uid_t> owner = std::nullopt) {
  const mode_t umask = CurrentUmask();
  for (const char* name : kOutputs) {
    struct stat info {};
    const fs::path path = desktop / name;
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << name << " is missing";
    EXPECT_TRUE(S_ISREG(info.st_mode)) << name << " is not a regular file: " << Describe(path);
    EXPECT_EQ(info.st_nlink, 1u) << name << " shares its inode with another name";
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~umask)
        << name << " has mode " << std::oct << (info.st_mode & 07777);
    if (owner) {
      EXPECT_EQ(info.st_uid, *owner) << name;
    }
  }
  EXPECT_EQ(ReadFile(desktop / "newpal.pal"), support::ExpectedPaletteFile());
  EXPECT_EQ(ReadFile(desktop / "result.txt"), support::ExpectedListing());
}

std::vector<std::string> Sorted(std::set<std::string> names) { return {names.begin(), names.end()}; }

enum class Plant { kSymlink, kDanglingSymlink, kHardLink, kOwnFile };

struct Planted {
  std::string name;  // in the desktop
  Plant kind;
  std::string target;  // relative to the scratch root; a default one outside when empty
};

struct LinkCase {
  std::string name;
  std::vector<Planted> planted;
};

class PlantedNames : public testing::TestWithParam<LinkCase> {
 protected:
  fs::path Root() const { return temp_.path(); }
  fs::path Home() const { return Root() / "home"; }
  fs::path Desktop() const { return Home() / "Desktop"; }

  void Plant(const Planted& p) {
    const fs::path at = Desktop() / p.name;
    if (p.kind == Plant::kOwnFile) {
      WriteFile(at, "the user's own " + p.name + ", not to be lost\n");
      return;
    }
    const std::string missing = p.kind == Plant::kDanglingSymlink ? "missing-" : "";
    const fs::path target = Root() / (p.target.empty() ? "outside/" + missing + p.name : p.target);
    if (p.kind != Plant::kDanglingSymlink && !fs::exists(target)) {
      WriteFile(target, "belongs elsewhere: " + target.filename().string() + "\n");
    }
    if (p.kind == Plant::kHardLink) {
      fs::create_hard_link(target, at);
    } else {
      fs::create_symlink(target, at);
    }
  }

  ScratchDir temp_;
};

TEST_P(PlantedNames, LeaveWhatTheyPointAtAndWriteFreshOutputs) {
  const LinkCase& c = GetParam();
  fs::create_directories(Desktop());
  fs::create_directories(Root() / "outside");
  WriteFile(Root() / "outside/bystander", "an unrelated file\n");
  WriteFile(Desktop() / "result.txt", "an older listing\n");
  for (const Planted& p : c.planted) {
    if (p.name == "result.txt") fs::remove(Desktop() / "result.txt");
  }
  for (const Planted& p : c.planted) Plant(p);

  const auto outsideBefore = Snapshot(Root(), Desktop());
  std::map<std::string, std::string> keptBefore;
  std::set<std::string> expectedNames(std::begin(kOutputs), std::end(kOutputs));
  for (const Planted& p : c.planted) {
    if (IsOutput(p.name)) continue;
    keptBefore[p.name] = Describe(Desktop() / p.name);
    expectedNames.insert(p.name);
  }

  const e2e::Result result =
      e2e::Run({support::Program()}, {"HOME=" + Home().string(), "PATH=/usr/bin:/bin"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");

  EXPECT_TRUE(Unchanged(outsideBefore, Snapshot(Root(), Desktop()))) << "outside the desktop";
  for (const auto& [name, before] : keptBefore) {
    EXPECT_EQ(Describe(Desktop() / name), before) << name << " was not the program's to change";
  }
  EXPECT_EQ(support::FolderNames(Desktop()), Sorted(expectedNames));
  ExpectFreshOutputs(Desktop());
}

// Each kind of link at each name a run has ever written, one at a time.
std::vector<LinkCase> LinkCases() {
  const std::pair<const char*, const char*> names[] = {{"newpal.pal.tmp", "PaletteTemp"},
                                                       {"result.txt.tmp", "ListingTemp"},
                                                       {"newpal.pal", "Palette"},
                                                       {"result.txt", "Listing"}};
  const std::pair<Plant, const char*> kinds[] = {{Plant::kSymlink, "Symlink"},
                                                 {Plant::kDanglingSymlink, "DanglingSymlink"},
                                                 {Plant::kHardLink, "HardLink"}};
  std::vector<LinkCase> cases;
  for (const auto& [kind, kindName] : kinds) {
    for (const auto& [name, label] : names) {
      cases.push_back({std::string(kindName) + "At" + label, {{name, kind, ""}}});
    }
  }
  cases.push_back(
      {"PaletteTempSymlinkedToListing", {{"newpal.pal.tmp", Plant::kSymlink, "home/Desktop/result.txt"}}});
  cases.push_back(
      {"PaletteTempHardLinkedToListing", {{"newpal.pal.tmp", Plant::kHardLink, "home/Desktop/result.txt"}}});
  cases.push_back({"OwnFileAtPaletteTemp", {{"newpal.pal.tmp", Plant::kOwnFile, ""}}});
  cases.push_back({"OwnFileAtListingTemp", {{"result.txt.tmp", Plant::kOwnFile, ""}}});
  cases.push_back({"EveryNameAtOnce",
                   {{"newpal.pal.tmp", Plant::kSymlink, ""},
                    {"result.txt.tmp", Plant::kDanglingSymlink, ""},
                    {"newpal.pal", Plant::kHardLink, ""},
                    {"result.txt", Plant::kSymlink, "outside/bystander"}}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedNames, testing::ValuesIn(LinkCases()), support::CaseName());

// A desktop shared like /tmp: world-writable and sticky. Another user plants
// links at the temporary names; the victim is root or a second user.
struct StickyCase {
  const char* name;
  // Link name in the shared folder, then its target relative to the scratch
  // root; a leading '=' makes a hard link.
  std::vector<std::pair<std::string, std::string>> links;
  bool earlierRun = false;  // the victim ran once before the links were planted
};

enum class Victim { kRoot, kUser };

void PrintTo(Victim victim, std::ostream* out) {
  *out << (victim == Victim::kRoot ? "root" : "a second user");
}

class SharedStickyDesktop : public testing::TestWithParam<std::tuple<StickyCase, Victim>> {
 protected:
  void SetUp() override {
    std::string why;
    planter_ = e2e::TestUser::Create(why);
    if (planter_ && std::get<1>(GetParam()) == Victim::kUser) victim_ = e2e::TestUser::Create(why);
    if (!planter_ || (std::get<1>(GetParam()) == Victim::kUser && !victim_)) {
      MISSING_PREREQUISITE("needs test accounts: " + why);
    }
  }

  fs::path Root() const { return temp_.path(); }

  std::vector<std::string> AsVictim(const std::vector<std::string>& argv) const {
    return victim_ ? victim_->As(argv) : argv;
  }

  uid_t VictimUid() const { return victim_ ? victim_->uid() : 0; }

  // Declared first, so the accounts go only after the scratch folder with their files.
  std::unique_ptr<e2e::TestUser> planter_;
  std::unique_ptr<e2e::TestUser> victim_;
  ScratchDir temp_;
};

TEST_P(SharedStickyDesktop, LinksPlantedByAnotherUserTouchNothing) {
  const auto& [c, victimKind] = GetParam();
  const fs::path shared = Root() / "shared";
  const fs::path planterHome = Root() / "planter";
  const fs::path victimHome = Root() / "victim";
  fs::permissions(Root(), fs::perms(0755));
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms(01777));
  const fs::path program = support::CopyProgramInto(Root() / "bin");

  fs::create_directories(planterHome);
  fs::create_directories(victimHome / ".config");
  WriteFile(victimHome / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + shared.string() + "\"\n");
  for (const char* file : {"own-a", "own-b"})
    WriteFile(planterHome / file, std::string("planter's ") + file + "\n");
  for (const char* file : {"mine-a", "mine-b"})
    WriteFile(victimHome / file, std::string("victim's ") + file + "\n");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(planterHome)) {
    fs::permissions(entry.path(), fs::perms(0644));
    ASSERT_EQ(::chown(entry.path().c_str(), planter_->uid(), planter_->gid()), 0);
  }
  ASSERT_EQ(::chown(planterHome.c_str(), planter_->uid(), planter_->gid()), 0);
  if (victim_) {
    ASSERT_EQ(::chown(victimHome.c_str(), victim_->uid(), victim_->gid()), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(victimHome)) {
      ASSERT_EQ(::chown(entry.path().c_str(), victim_->uid(), victim_->gid()), 0);
    }
  }

  const std::vector<std::string> env = {"HOME=" + victimHome.string(), "PATH=/usr/bin:/bin"};
  if (c.earlierRun) {
    const e2e::Result first = e2e::Run(AsVictim({program.string()}), env);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(first.err, "");
  }
  std::set<std::string> expectedNames(std::begin(kOutputs), std::end(kOutputs));
  std::map<std::string, std::string> plantedBefore;
  for (const auto& [name, target] : c.links) {
    const bool hard = target.starts_with('=');
    const fs::path to = Root() / (hard ? target.substr(1) : target);
    const std::vector<std::string> ln =
        hard ? std::vector<std::string>{"ln", to.string(), (shared / name).string()}
             : std::vector<std::string>{"ln", "-s", to.string(), (shared / name).string()};
    const e2e::Result planted = e2e::Run(planter_->As(ln), {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(planted.exitCode, 0) << "the planter could not link " << name << ": " << planted.err;
    plantedBefore[name] = Describe(shared / name);
    expectedNames.insert(name);
  }
  const auto outsideBefore = Snapshot(Root(), shared);

  const e2e::Result result = e2e::Run(AsVictim({program.string()}), env);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");

  EXPECT_TRUE(Unchanged(outsideBefore, Snapshot(Root(), shared))) << "outside the shared folder";
  for (const auto& [name, before] : plantedBefore) {
    EXPECT_EQ(Describe(shared / name), before) << "the planter's " << name << " changed";
  }
  EXPECT_EQ(support::FolderNames(shared), Sorted(expectedNames));
  ExpectFreshOutputs(shared, VictimUid());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedStickyDesktop,
    testing::Combine(
        testing::Values(
            StickyCase{"SymlinksToVictimsFiles",
                       {{"newpal.pal.tmp", "victim/mine-a"}, {"result.txt.tmp", "victim/mine-b"}}},
            StickyCase{"SymlinksToPlantersFiles",
                       {{"newpal.pal.tmp", "planter/own-a"}, {"result.txt.tmp", "planter/own-b"}}},
            StickyCase{"DanglingSymlinksIntoVictimsHome",
                       {{"newpal.pal.tmp", "victim/made-a"}, {"result.txt.tmp", "victim/made-b"}}},
            StickyCase{"HardLinksToPlantersFiles",
                       {{"newpal.pal.tmp", "=planter/own-a"}, {"result.txt.tmp", "=planter/own-b"}}},
            StickyCase{"PaletteTempToTheVictimsListing", {{"newpal.pal.tmp", "shared/result.txt"}}, true}),
        testing::Values(Victim::kRoot, Victim::kUser)),
    [](const testing::TestParamInfo<std::tuple<StickyCase, Victim>>& param) {
      return std::string(std::get<0>(param.param).name) +
             (std::get<1>(param.param) == Victim::kRoot ? "_RootRuns" : "_UserRuns");
    });

// A good palette from an earlier run must not be loaded when this run's
// write failed. Another owner's file in a sticky folder cannot be renamed
// over, while a new listing can still be written beside it.
TEST(StickyDesktop, AnotherOwnersOlderPaletteIsNotLoadedWhenItCannotBeReplaced) {
  std::string why;
  const std::unique_ptr<e2e::TestUser> user = e2e::TestUser::Create(why);
  if (!user) MISSING_PREREQUISITE("needs a test account: " + why);
  ScratchDir temp;
  const fs::path home = temp.path() / "home";
  const fs::path desktop = home / "Desktop";
  fs::create_directories(desktop);
  // Reachable by the account whatever the umask made of the folders.
  fs::permissions(temp.path(), fs::perms(0755));
  fs::permissions(home, fs::perms(0755));
  fs::permissions(desktop, fs::perms(01777));
  WriteFile(desktop / "newpal.pal", support::ExpectedPaletteFile());  // root's
  const std::string before = Describe(desktop / "newpal.pal");
  ASSERT_EQ(before, "file owner 0 mode " + std::to_string(S_IFREG | (0666 & ~CurrentUmask())) + ": " +
                        support::ExpectedPaletteFile());

  const e2e::Result result = support::RunAs(*user, temp.path(), home);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  // Another owner's file in a sticky folder: the rename over it is not permitted.
  EXPECT_EQ(result.err, "tintwell: Loading Failed! The palette file " + (desktop / "newpal.pal").string() +
                            " could not be written: Operation not permitted.\n");
  EXPECT_EQ(support::FolderNames(desktop), std::vector<std::string>{"newpal.pal"}) << "a listing, or debris";
  EXPECT_EQ(Describe(desktop / "newpal.pal"), before) << "root's palette changed";
}

}  // namespace

namespace {

using support::ProgramRun;

// A neighbour who swaps the desktop for a link to a folder of theirs between
// the write and the load cannot make the run judge, or list, their file: it
// works in the folder it wrote to, wherever that went.
TEST_F(ProgramRun, DesktopSwappedForALinkAfterTheWriteIsNotFollowed) {
  fs::create_directories(Desktop());
  const fs::path decoy = Root() / "decoy";
  fs::create_directories(decoy);
  std::string theirs = support::ExpectedPaletteFile();
  theirs[24] = '\x11';  // a sound palette, but not the grey ramp
  WriteFile(decoy / "newpal.pal", theirs);
  WriteFile(decoy / "result.txt", "their listing\r\n");
  const e2e::Result result =
      RunProgram({"LD_PRELOAD=" TINTWELL_HOSTILE_MOVES_SHIM, "TINTWELL_SWAP_DESKTOP=" + Desktop().string(),
                  "TINTWELL_SWAP_DECOY=" + decoy.string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  ASSERT_TRUE(fs::is_symlink(Desktop())) << "the swap did not happen";
  const fs::path moved = Desktop().string() + ".moved";
  EXPECT_EQ(ReadFile(moved / "newpal.pal"), support::ExpectedPaletteFile());
  EXPECT_EQ(ReadFile(moved / "result.txt"), support::ExpectedListing());
  EXPECT_EQ(ReadFile(decoy / "newpal.pal"), theirs);
  EXPECT_EQ(ReadFile(decoy / "result.txt"), "their listing\r\n");
}

class FailingReadBack : public ProgramRun, public testing::WithParamInterface<int> {};

// A disk that fails the read-back is named as such, never as a fault of the
// file's format.
TEST_P(FailingReadBack, SaysTheFileCannotBeRead) {
  fs::create_directories(Desktop());
  WriteFile(Desktop() / "result.txt", "an older listing\r\n");
  const e2e::Result result =
      RunProgram({"LD_PRELOAD=" TINTWELL_HOSTILE_MOVES_SHIM, "TINTWELL_FAIL_READ=newpal.pal",
                  "TINTWELL_FAIL_AFTER=" + std::to_string(GetParam())});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, support::kFailureLine + " The palette file " + (Desktop() / "newpal.pal").string() +
                            " did not load back: the file cannot be read: Input/output error.\n");
  EXPECT_EQ(ReadFile(Desktop() / "result.txt"), "an older listing\r\n");
}

INSTANTIATE_TEST_SUITE_P(BytesReadFirst, FailingReadBack, testing::Values(0, 4, 20, 500));

}  // namespace
