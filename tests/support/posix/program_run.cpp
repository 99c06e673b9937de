#include "program_run.h"

#include <algorithm>

#include "grey_ramp.h"

namespace support {

namespace fs = std::filesystem;

const std::string& Program() {
  static const std::string program = TINTWELL_PROGRAM;
  return program;
}

std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    entries.insert(entry.path().lexically_relative(root).string());
  }
  return entries;
}

std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().filename() != "user-dirs.dirs") {
      files.insert(entry.path().lexically_relative(root).string());
    }
  }
  return files;
}

fs::path CopyProgramInto(const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path program = folder / "tintwell";
  fs::copy_file(Program(), program);
  fs::permissions(program, fs::perms(0755));
  return program;
}

e2e::Result RunAs(const e2e::TestUser& user, const fs::path& folder, const fs::path& home) {
  const fs::path program = CopyProgramInto(folder);
  return e2e::Run(user.As({program.string()}), {"HOME=" + home.string(), "PATH=/usr/bin:/bin"});
}

namespace {

// `base`, then names of control characters, to `length` bytes in all; the
// last character alone differs with `variant`.
fs::path ControlPath(const fs::path& base, std::size_t length, int variant) {
  std::string path = base.string();
  for (std::size_t i = 0; path.size() < length; ++i) {
    const std::size_t need = length - path.size();  // a slash plus the name
    std::size_t take = std::min<std::size_t>(need - 1, 200);
    if (need - 1 - take == 1) --take;  // a lone slash cannot follow
    path += '/';
    for (std::size_t j = 0; j < take; ++j) path += static_cast<char>(1 + (i + j) % 31);
  }
  path.back() = static_cast<char>(1 + (path.back() - 1 + variant) % 31);
  return path;
}

}  // namespace

LongQuotedNames PlantLongQuotedNames(const fs::path& root, int variant, std::size_t desktopLength) {
  LongQuotedNames names;
  names.desktop = ControlPath(root / "d", desktopLength, variant);
  names.configHome = ControlPath(root / "c", 3000, variant);
  names.userDirs = names.configHome / "user-dirs.dirs";
  fs::create_directories(names.configHome);
  e2e::WriteFile(names.userDirs, "XDG_DESKTOP_DIR=\"" + names.desktop.string() + "\"\n");
  return names;
}

void ProgramRun::SetUp() { fs::create_directories(Home()); }

e2e::Result ProgramRun::RunProgram(const std::vector<std::string>& env,
                                   const std::vector<std::string>& wrapper, int passFd) {
  std::vector<std::string> fullEnv = {"PATH=/usr/bin:/bin"};
  if (home_) fullEnv.push_back("HOME=" + *home_);
  fullEnv.insert(fullEnv.end(), env.begin(), env.end());
  std::vector<std::string> argv = wrapper;
  argv.push_back(Program());
  before_ = Tree(Root());
  return e2e::Run(argv, fullEnv, deadline_, passFd);
}

std::set<std::string> ProgramRun::Added() const {
  std::set<std::string> added;
  for (const std::string& entry : Tree(Root())) {
    if (!before_.contains(entry)) added.insert(entry);
  }
  return added;
}

std::string ProgramRun::Prefix(const fs::path& folder) const {
  const std::string where = folder.lexically_relative(Root()).string();
  return where == "." ? "" : where + "/";
}

void ProgramRun::ExpectSilentWrite(const e2e::Result& result, const fs::path& folder) const {
  EXPECT_TRUE(result.exitCode) << "the run did not end within " << deadline_.count() << " ms";
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(e2e::ReadFile(folder / "newpal.pal"), ExpectedPaletteFile());
  EXPECT_EQ(e2e::ReadFile(folder / "result.txt"), ExpectedListing());
}

void ProgramRun::ExpectSuccessIn(const e2e::Result& result, const fs::path& folder) const {
  ExpectSilentWrite(result, folder);
  const std::string prefix = Prefix(folder);
  EXPECT_EQ(FilesUnder(Root()), (std::set<std::string>{prefix + "newpal.pal", prefix + "result.txt"}));
}

void ProgramRun::ExpectSuccessAddingOnly(const e2e::Result& result, const fs::path& folder) const {
  ExpectSilentWrite(result, folder);
  const std::string prefix = Prefix(folder);
  EXPECT_EQ(Added(), (std::set<std::string>{prefix + "newpal.pal", prefix + "result.txt"}));
}

}  // namespace support
