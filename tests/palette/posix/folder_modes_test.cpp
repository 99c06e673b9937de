// The library in folders of each mode a user may be given, as an account of
// its own (root passes every permission check): a folder it may write and
// search but not list holds the palette and its listing as any other does,
// in the folder form and through paths alike.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <tintwell/palette.h>
#include "case_name.h"
#include "e2e_support.h"
#include "palette_files.h"
#include "prerequisites.h"

using namespace tintwell;  // NOLINT(google-build-using-namespace): the library under test

namespace {

using support::PrintTo;

namespace fs = std::filesystem;

// What the account's calls gave: the errno of the folder's open, and each
// call's status, the folder form first, then the form with paths.
struct Outcome {
  int openError = -1;
  PaletteStatus written[2];
  PaletteStatus loaded[2];
};

struct ModeCase {
  const char* name;
  fs::perms mode;
  int openError;  // PaletteFolder::Open's answer
  bool writable;  // whether the files can be made there
};

class FolderOfMode : public testing::TestWithParam<ModeCase> {
 protected:
  void SetUp() override {
    std::string why;
    user_ = e2e::TestUser::Create(why);
    if (!user_) MISSING_PREREQUISITE("needs a test account: " + why);
    fs::permissions(scratch_.path(), fs::perms(0755));
    fs::create_directories(Folder());
    ASSERT_EQ(::chown(Folder().c_str(), user_->uid(), user_->gid()), 0);
    fs::permissions(Folder(), GetParam().mode);
  }

  fs::path Folder() const { return scratch_.path() / "folder"; }

  // The calls, in a child that has become the account.
  Outcome RunAsTheAccount() const {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    const Record record(GreyRamp());
    const std::string paletteAt = (Folder() / "by-path.pal").string();
    const std::string listingAt = (Folder() / "by-path.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ends[0]);
      Outcome outcome;
      if (::setgroups(0, nullptr) != 0 || ::setresgid(user_->gid(), user_->gid(), user_->gid()) != 0 ||
          ::setresuid(user_->uid(), user_->uid(), user_->uid()) != 0) {
        ::_exit(1);
      }
      PaletteFolder folder;
      outcome.openError = folder.Open(Folder().c_str());
      WritePaletteFile(record.get(), folder, "newpal.pal", outcome.written[0]);
      LoadPaletteFile(folder, "newpal.pal", "result.txt", outcome.loaded[0]);
      WritePaletteFile(record.get(), paletteAt.c_str(), outcome.written[1]);
      LoadPaletteFile(paletteAt.c_str(), listingAt.c_str(), outcome.loaded[1]);
      ::_exit(::write(ends[1], &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome) ? 0 : 1);
    }
    ::close(ends[1]);
    Outcome outcome;
    pollfd ready{ends[0], POLLIN, 0};
    const bool answered = pid > 0 && ::poll(&ready, 1, 10000) == 1 &&
                          ::read(ends[0], &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
    ::close(ends[0]);
    if (pid > 0) {
      if (!answered) ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(answered) << "the account's calls gave no answer";
    return outcome;
  }

  // Declared first, so the account goes only after the folder with its files.
  std::unique_ptr<e2e::TestUser> user_;
  ScratchDir scratch_;
};

TEST_P(FolderOfMode, HoldsTheFilesWhereTheAccountMayWrite) {
  const ModeCase& c = GetParam();
  const Outcome outcome = RunAsTheAccount();
  EXPECT_EQ(outcome.openError, c.openError);
  const Bytes palette = PaletteFileFields{.entries = GreyRamp()}.Build();
  const Bytes listing = TextBytes(ReferenceListing(GreyRamp()));
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form == 0 ? "in the folder held" : "through paths");
    // A folder that cannot be opened cannot be written either.
    const int expected = !c.writable ? (form == 0 && c.openError != 0 ? EBADF : EACCES) : 0;
    EXPECT_EQ(outcome.written[form].error, c.writable ? PaletteError::kNone : PaletteError::kWriteFailed);
    EXPECT_EQ(outcome.written[form].systemError, expected);
    EXPECT_EQ(outcome.loaded[form].error, c.writable ? PaletteError::kNone : PaletteError::kUnreadable);
  }
  fs::permissions(Folder(), fs::perms::owner_all);
  if (c.writable) {
    EXPECT_EQ(ReadBytes((Folder() / "newpal.pal").string()), palette);
    EXPECT_EQ(ReadBytes((Folder() / "result.txt").string()), listing);
    EXPECT_EQ(ReadBytes((Folder() / "by-path.pal").string()), palette);
    EXPECT_EQ(ReadBytes((Folder() / "by-path.txt").string()), listing);
  } else {
    EXPECT_TRUE(fs::is_empty(Folder()));
  }
}

// Write and search alone, a drop folder, is enough; a folder that cannot be
// searched is not reached at all.
INSTANTIATE_TEST_SUITE_P(Modes, FolderOfMode,
                         testing::Values(ModeCase{"WriteAndSearch", fs::perms(0300), 0, true},
                                         ModeCase{"Everything", fs::perms(0700), 0, true},
                                         ModeCase{"ReadAndSearch", fs::perms(0500), 0, false},
                                         ModeCase{"SearchOnly", fs::perms(0100), 0, false},
                                         ModeCase{"WriteOnly", fs::perms(0200), EACCES, false},
                                         ModeCase{"Nothing", fs::perms(0000), EACCES, false}),
                         support::CaseName());

}  // namespace
