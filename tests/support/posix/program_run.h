// The built program run as a user would run it: HOME in a scratch folder of
// the test's own, PATH the system's, no display unless a test gives one,
// and what the run left looked at afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "scratch_dir.h"

namespace support {

// The program under test, as built.
const std::string& Program();

// How the line of a failed run starts.
inline const std::string kFailureLine = "tintwell: Loading Failed!";
// Files from an earlier run that a failing run must leave as they are.
inline const std::string kOldPalette(4096, '\xAB');
inline const std::string kOldListing(9000, 'x');

// Every entry under `root`, relative to it; links are not followed.
std::set<std::string> Tree(const std::filesystem::path& root);
// Every regular file under `root`, relative to it, except the user-dirs.dirs
// files a test itself writes.
std::set<std::string> FilesUnder(const std::filesystem::path& root);

// A copy of the program, mode 0755, in `folder`: a test account cannot reach
// the build tree everywhere.
std::filesystem::path CopyProgramInto(const std::filesystem::path& folder);
// That copy, in `folder`, run to its end as `user` with HOME=`home`.
e2e::Result RunAs(const e2e::TestUser& user, const std::filesystem::path& folder,
                  const std::filesystem::path& home);

// A desktop that is not there, named by a user-dirs.dirs, both under `root`
// at long paths whose every name needs quoting in the line: control
// characters from end to end, the last of each path differing with
// `variant`. The config folder is made; the desktop is `desktopLength`
// bytes long.
struct LongQuotedNames {
  std::filesystem::path desktop;
  std::filesystem::path configHome;  // for XDG_CONFIG_HOME
  std::filesystem::path userDirs;
};
LongQuotedNames PlantLongQuotedNames(const std::filesystem::path& root, int variant,
                                     std::size_t desktopLength = 3846);

class ProgramRun : public testing::Test {
 protected:
  void SetUp() override;

  std::filesystem::path Root() const { return scratch_.path(); }
  std::filesystem::path Home() const { return Root() / "home"; }
  std::filesystem::path Desktop() const { return Home() / "Desktop"; }

  // The program, after `wrapper` when given, with PATH, HOME=home_ unless
  // that is nothing, and then `env`; `passFd`, when given, becomes its fd 3.
  // A run still going at deadline_ is killed and has no exit code.
  e2e::Result RunProgram(const std::vector<std::string>& env = {},
                         const std::vector<std::string>& wrapper = {}, int passFd = -1);

  // What the last run added under the root.
  std::set<std::string> Added() const;

  // A silent run that left exactly the two files, with their exact bytes, in
  // `folder`, and no other regular file anywhere under the root.
  void ExpectSuccessIn(const e2e::Result& result, const std::filesystem::path& folder) const;
  // A silent run that wrote both files, exactly, into `folder` and added
  // nothing else under the root, of any kind.
  void ExpectSuccessAddingOnly(const e2e::Result& result, const std::filesystem::path& folder) const;

  ScratchDir scratch_;
  std::optional<std::string> home_ = Home().string();
  std::chrono::milliseconds deadline_ = std::chrono::seconds(30);

 private:
  void ExpectSilentWrite(const e2e::Result& result, const std::filesystem::path& folder) const;
  // `folder` relative to the root, with a slash to put a file name after.
  std::string Prefix(const std::filesystem::path& folder) const;

  std::set<std::string> before_;
};

}  // namespace support
