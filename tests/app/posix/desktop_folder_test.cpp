// The XDG desktop lookup: user-dirs.dirs read as a shell reads it, where the
// file is looked for and what kind of file is read, the fallbacks, and what
// the run's FindDesktopFolder makes of the folder found: its bytes, or why not.
#include "desktop_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "case_name.h"
#include "desktop_support.h"
#include "e2e_support.h"
#include "failing_read_file.h"
#include "platform.h"
#include "prerequisites.h"
#include "scratch_dir.h"

namespace {

using support::DesktopFolder;
using support::DesktopFromUserDirs;
using support::HomeFolder;
using support::PrintTo;

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::chrono_literals;

// One text fed both to the lookup and to a real sh. An empty `desktop` means that no folder may be
// named, which is not the same as an empty string.
struct ParseCase {
  const char* name;
  // A std::string rather than a char pointer, because the NulByte case carries a zero byte in the
  // middle, built with the `s` suffix. A pointer would end the text there and the rest of the line
  // would never be tested.
  std::string text;
  const char* home;
  std::optional<std::string> desktop;
  // The shell would name a folder here, but reaching it needs an expansion
  // or a command that is not followed, so no folder is named.
  bool refused = false;
};

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  // The flush comes before the check because the stream's destructor would swallow a write error.
  // ASSERT_TRUE leaves just this helper, so the calling test is marked as failed but goes on.
  ASSERT_TRUE(out.flush()) << "could not write " << file;
}

// `home` and `name` joined as the lookup joins them.
std::string JoinedUnder(const std::string& home, const std::string& name) {
  // fs::path adds a slash only where one is lacking, so "/" and "Desktop" give "/Desktop", and
  // "/home/ann/" gives "/home/ann/Desktop" without a doubled slash.
  return (fs::path(home) / name).lexically_normal().string();
}

// Runs of slashes made one, and a trailing one dropped: the same folder.
std::string NormalSlashes(const std::string& path) {
  // For example "/srv//desk///" becomes "/srv/desk/" in the loop and "/srv/desk" after it. An
  // empty path stays empty.
  std::string normal;
  for (const char c : path) {
    // A slash is dropped when the last character kept was a slash too. The empty() test comes
    // first because back() may not be called on an empty string.
    if (c != '/' || normal.empty() || normal.back() != '/') normal += c;
  }
  // The loop leaves at most one slash at the end, so one pop_back is enough. The size test keeps
  // the root: "///" has become "/" and must not turn into an empty path.
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

class UserDirsText : public testing::TestWithParam<ParseCase> {};

TEST_P(UserDirsText, NamesTheDesktopFolder) {
  const ParseCase& c = GetParam();
  // Two optionals are compared, so a case without a folder fails even if the lookup returns an
  // empty string. `refused` plays no part here: a refused case looks to the lookup like one where
  // no folder is named.
  EXPECT_EQ(DesktopFromUserDirs(c.text, c.home), c.desktop) << "text:\n" << c.text;
}

// Each expected folder is the one a shell sourcing the text gets. Where none
// is expected the shell gets no absolute folder either, except in the cases
// refused on purpose, where it does.
TEST_P(UserDirsText, AgreesWithTheShell) {
  const ParseCase& c = GetParam();
  ScratchDir scratch;
  const fs::path file = scratch.path() / "user-dirs.dirs";
  WriteText(file, c.text);
  // The word after the script becomes $0 and the file becomes $1, so the path needs no quoting
  // inside the script. printf %s adds no newline and leaves backslashes alone, so names such as
  // "a\b\n" arrive byte for byte.
  const e2e::Result shell =
      e2e::Run({"sh", "-c", ". \"$1\"; printf %s \"$XDG_DESKTOP_DIR\"", "sh", file.string()},
               {"HOME="s + c.home, "PATH=/usr/bin:/bin"}, 10s);
  ASSERT_TRUE(shell.exitCode) << "the shell did not end";
  // A syntax error in a sourced file ends a non-interactive sh before printf runs, so the exit
  // code is not 0. A relative value or an unset variable does reach printf, with exit code 0, and
  // is told apart by its first character.
  const bool namesFolder = shell.exitCode == 0 && shell.out.starts_with('/');
  if (c.desktop) {
    EXPECT_EQ(shell.exitCode, 0) << shell.err;
    // The shell just pastes strings together: HOME "/home/ann/" and "$HOME/Desk" give
    // "/home/ann//Desk". The lookup returns "/home/ann/Desk", so the shell's answer is normalised
    // before the two are compared.
    EXPECT_EQ(NormalSlashes(shell.out), *c.desktop);
  } else {
    // This checks the flag both ways. OtherVariable expands the unset $HOMEDIR to nothing and the
    // shell gets "/Desk", so it must be marked as refused. RelativeValue gives "Desktop", so it
    // must not be. A case with the wrong mark fails.
    EXPECT_EQ(namesFolder, c.refused) << "the shell reads \"" << shell.out << "\" " << shell.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UserDirsText,
    testing::Values(
        ParseCase{"Absolute", "XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/home/ann", "/srv/desk"},
        ParseCase{"UnderHome", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/home/ann",
                  "/home/ann/Schreibtisch"},
        ParseCase{"HomeWithSlashIsHome", "XDG_DESKTOP_DIR=\"$HOME/\"\n", "/home/ann", "/home/ann"},
        ParseCase{"BareHomeIsHome", "XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/ann", "/home/ann"},
        ParseCase{"HomeEndingInSlash", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n", "/home/ann/", "/home/ann/Desk"},
        ParseCase{"HomeIsRoot", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n", "/", "/Desk"},
        ParseCase{"TrailingSlashDropped", "XDG_DESKTOP_DIR=\"/srv/desk/\"\n", "/home/ann", "/srv/desk"},
        ParseCase{"TrailingSlashUnderHomeDropped", "XDG_DESKTOP_DIR=\"$HOME/Desk/\"\n", "/home/ann",
                  "/home/ann/Desk"},
        ParseCase{"RootStaysRoot", "XDG_DESKTOP_DIR=\"/\"\n", "/home/ann", "/"},
        ParseCase{"LeadingBlanks", " \tXDG_DESKTOP_DIR=\"$HOME/Spaced\"\n", "/home/ann", "/home/ann/Spaced"},
        ParseCase{"BlanksAroundEqualsMakeACommand", "XDG_DESKTOP_DIR = \"/srv/desk\"\n", "/home/ann",
                  std::nullopt},
        ParseCase{"BlanksAfterTheValue", "XDG_DESKTOP_DIR=\"/srv/desk\" \t \n", "/home/ann", "/srv/desk"},
        ParseCase{"CarriageReturnBelongsToTheValue", "XDG_DESKTOP_DIR=\"/srv/desk\"\r\n", "/home/ann",
                  "/srv/desk\r"},
        ParseCase{"NoNewlineAtEnd", "XDG_DESKTOP_DIR=\"/srv/desk\"", "/home/ann", "/srv/desk"},
        ParseCase{"LastLineWins", "XDG_DESKTOP_DIR=\"/first\"\nXDG_DESKTOP_DIR=\"$HOME/second\"\n",
                  "/home/ann", "/home/ann/second"},
        ParseCase{"AmongOtherKeys",
                  "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                  "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
                  "/home/ann", "/home/ann/Desk"},
        ParseCase{"CommentIgnored", "# XDG_DESKTOP_DIR=\"$HOME/Wrong\"\n#XDG_DESKTOP_DIR=\"/wrong\"\n",
                  "/home/ann", std::nullopt},
        ParseCase{"CommentAfterTheLineIgnored",
                  "XDG_DESKTOP_DIR=\"$HOME/Right\"\n# XDG_DESKTOP_DIR=\"$HOME/Wrong\"\n", "/home/ann",
                  "/home/ann/Right"},
        ParseCase{"UnusableLastValueNamesNone", "XDG_DESKTOP_DIR=\"/srv/desk\"\nXDG_DESKTOP_DIR=\"Desk\"\n",
                  "/home/ann", std::nullopt},
        ParseCase{"OtherKeyOnly", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ann", std::nullopt},
        ParseCase{"LongerKey", "XDG_DESKTOP_DIRS=\"/srv/desk\"\n", "/home/ann", std::nullopt},
        ParseCase{"RelativeValue", "XDG_DESKTOP_DIR=\"Desktop\"\n", "/home/ann", std::nullopt},
        ParseCase{"EmptyValue", "XDG_DESKTOP_DIR=\"/srv/desk\"\nXDG_DESKTOP_DIR=\"\"\n", "/home/ann",
                  std::nullopt},
        ParseCase{"OtherVariable", "XDG_DESKTOP_DIR=\"$HOMEDIR/Desk\"\n", "/home/ann", std::nullopt, true},
        ParseCase{"NoClosingQuote", "XDG_DESKTOP_DIR=\"/srv/desk\n", "/home/ann", std::nullopt},
        ParseCase{"NoEquals", "XDG_DESKTOP_DIR \"/srv/desk\"\n", "/home/ann", std::nullopt},
        ParseCase{"Empty", "", "/home/ann", std::nullopt},
        // Escapes as xdg-user-dirs-update writes them, and as a shell reads them.
        ParseCase{"EscapedDollar", "XDG_DESKTOP_DIR=\"$HOME/Desk\\$top\"\n", "/home/ann",
                  "/home/ann/Desk$top"},
        ParseCase{"EscapedBackquote", "XDG_DESKTOP_DIR=\"$HOME/a\\`b\"\n", "/home/ann", "/home/ann/a`b"},
        ParseCase{"EscapedBackslash", "XDG_DESKTOP_DIR=\"$HOME/back\\\\slash\"\n", "/home/ann",
                  "/home/ann/back\\slash"},
        ParseCase{"EscapedQuote", "XDG_DESKTOP_DIR=\"$HOME/dq\\\"uote\"\n", "/home/ann",
                  "/home/ann/dq\"uote"},
        ParseCase{"OtherBackslashesStay", "XDG_DESKTOP_DIR=\"$HOME/a\\b\\n\\'\\ \"\n", "/home/ann",
                  "/home/ann/a\\b\\n\\'\\ "},
        ParseCase{"LiteralHomeInsideTheName", "XDG_DESKTOP_DIR=\"$HOME/in\\$HOME/x\"\n", "/home/ann",
                  "/home/ann/in$HOME/x"},
        ParseCase{"PlainDollarSigns", "XDG_DESKTOP_DIR=\"$HOME/a$/b$.c$\"\n", "/home/ann",
                  "/home/ann/a$/b$.c$"},
        ParseCase{"NonAscii", "XDG_DESKTOP_DIR=\"$HOME/B\xC3\xBCr\xC3\xB6 \xE2\x82\xAC\"\n", "/home/ann",
                  "/home/ann/B\xC3\xBCr\xC3\xB6 \xE2\x82\xAC"},
        ParseCase{"UnescapedQuoteIsASyntaxError", "XDG_DESKTOP_DIR=\"$HOME/dq\"uote\"\n", "/home/ann",
                  std::nullopt},
        // Where the value ends, and what follows it.
        ParseCase{"CommentWithQuotesAfterTheValue", "XDG_DESKTOP_DIR=\"/srv/desk\" # was \"/srv/old\"\n",
                  "/home/ann", "/srv/desk"},
        ParseCase{"HashInsideTheWord", "XDG_DESKTOP_DIR=\"/srv/desk\"#2\n", "/home/ann", "/srv/desk#2"},
        ParseCase{"QuotedHashAndBlanks", "XDG_DESKTOP_DIR=\"$HOME/a #b  \"\n", "/home/ann",
                  "/home/ann/a #b  "},
        ParseCase{"NewlineInsideQuotes", "XDG_DESKTOP_DIR=\"$HOME/nl\nline\"\n", "/home/ann",
                  "/home/ann/nl\nline"},
        ParseCase{
            "QuotedNewlineHidesALine",
            "XDG_DESKTOP_DIR=\"$HOME/Right\"\nXDG_MUSIC_DIR=\"$HOME/Mu\nXDG_DESKTOP_DIR=\"/wrong\" \"\n",
            "/home/ann", "/home/ann/Right"},
        ParseCase{"LineContinuation", "XDG_DESKTOP_DIR=\"/srv/\\\ndesk\"\n", "/home/ann", "/srv/desk"},
        ParseCase{"SyntaxErrorAfterTheValue", "XDG_DESKTOP_DIR=\"/srv/desk\"\nXDG_MUSIC_DIR=\"$HOME/Mu\n",
                  "/home/ann", std::nullopt},
        ParseCase{"NulByte", "XDG_DESKTOP_DIR=\"/srv/d\0sk\"\n"s, "/home/ann", std::nullopt, true},
        // Other ways of writing an assignment.
        ParseCase{"Unquoted", "XDG_DESKTOP_DIR=/srv/desk\n", "/home/ann", "/srv/desk"},
        ParseCase{"UnquotedBackslashes", "XDG_DESKTOP_DIR=/srv/my\\ d\\esk\n", "/home/ann", "/srv/my desk"},
        ParseCase{"SingleQuoted", "XDG_DESKTOP_DIR='/srv/a\\b$c\"'\n", "/home/ann", "/srv/a\\b$c\""},
        ParseCase{"MixedQuoting", "XDG_DESKTOP_DIR=$HOME/'my '\"desk\"\n", "/home/ann", "/home/ann/my desk"},
        ParseCase{"BracedHome", "XDG_DESKTOP_DIR=\"${HOME}/Desk\"\n", "/home/ann", "/home/ann/Desk"},
        ParseCase{"Exported", "export XDG_DESKTOP_DIR=\"$HOME/Exported\"\n", "/home/ann",
                  "/home/ann/Exported"},
        ParseCase{"TwoOnOneLine", "XDG_DESKTOP_DIR=/srv/a XDG_DESKTOP_DIR=/srv/b\n", "/home/ann", "/srv/b"},
        ParseCase{"SemicolonBetween", "XDG_DESKTOP_DIR=/srv/a; XDG_DESKTOP_DIR=/srv/b;\n", "/home/ann",
                  "/srv/b"},
        ParseCase{"TildeInsideIsPlain", "XDG_DESKTOP_DIR=/srv/a~b\n", "/home/ann", "/srv/a~b"},
        ParseCase{"HomeSetInTheFile", "HOME=/srv\nXDG_DESKTOP_DIR=\"$HOME/desk\"\n", "/home/ann",
                  "/srv/desk"},
        ParseCase{"TemporaryAssignment", "XDG_DESKTOP_DIR=/srv/desk true\n", "/home/ann", std::nullopt},
        // Expansions and commands that are not followed.
        ParseCase{"HomeLaterInTheValue", "XDG_DESKTOP_DIR=\"/srv/$HOME/x\"\n", "/home/ann", std::nullopt,
                  true},
        ParseCase{"HomeNotEndingAtASlash", "XDG_DESKTOP_DIR=\"$HOME\"x\n", "/home/ann", std::nullopt, true},
        ParseCase{"OtherVariableInside", "XDG_DESKTOP_DIR=\"$HOME/a$USER\"\n", "/home/ann", std::nullopt,
                  true},
        ParseCase{"Backquotes", "XDG_DESKTOP_DIR=\"$HOME/a`echo b`\"\n", "/home/ann", std::nullopt, true},
        ParseCase{"CommandSubstitution", "XDG_DESKTOP_DIR=\"$HOME/$(echo b)\"\n", "/home/ann", std::nullopt,
                  true},
        ParseCase{"Tilde", "XDG_DESKTOP_DIR=~/Desk\n", "/home/ann", std::nullopt, true},
        ParseCase{"ACommand", "XDG_DESKTOP_DIR=\"/srv/desk\"\ntrue\n", "/home/ann", std::nullopt, true},
        ParseCase{"ARedirection", "XDG_DESKTOP_DIR=\"/srv/desk\" >/dev/null\n", "/home/ann", std::nullopt,
                  true}),
    support::CaseName());

// Where the lines xdg-user-dirs-update writes meet everything else: a line
// continuation in or after a name, text after $HOME or after the value,
// names that only begin like one that counts.
INSTANTIATE_TEST_SUITE_P(
    StandardLineEdges, UserDirsText,
    testing::Values(
        ParseCase{"ContinuationAfterHome", "XDG_DESKTOP_DIR=\"$HOME\\\n/Desk\"\n", "/home/ann",
                  "/home/ann/Desk"},
        ParseCase{"ContinuationInsideHome", "XDG_DESKTOP_DIR=\"$HO\\\nME/Desk\"\n", "/home/ann",
                  "/home/ann/Desk"},
        ParseCase{"ContinuationInsideTheName", "XDG_DESK\\\nTOP_DIR=\"/srv/desk\"\n", "/home/ann",
                  "/srv/desk"},
        ParseCase{"ContinuationAfterTheValue", "XDG_DESKTOP_DIR=\"/srv/desk\"\\\n\n", "/home/ann",
                  "/srv/desk"},
        ParseCase{"SplitNameOneLonger", "XDG_DESKTOP_DIR=\"/srv/desk\"\nXDG_DESKTOP_DIR\\\nS=\"/wrong\"\n",
                  "/home/ann", "/srv/desk"},
        ParseCase{"SplitNameFarLonger",
                  "XDG_DESKTOP\\\n_DIR_AND_MORE=\"/wrong\"\nXDG_DESKTOP_DIR=\"/srv/desk\"\n", "/home/ann",
                  "/srv/desk"},
        ParseCase{"NameStartingWithADigit", "9XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/home/ann", std::nullopt},
        ParseCase{"DollarAfterHome", "XDG_DESKTOP_DIR=\"$HOME$\"\n", "/home/ann", std::nullopt, true},
        ParseCase{"UnderHomeWithoutNewline", "XDG_DESKTOP_DIR=\"$HOME/Desk\"", "/home/ann", "/home/ann/Desk"},
        ParseCase{"HomeAtTheEnd", "XDG_DESKTOP_DIR=\"$HOME", "/home/ann", std::nullopt},
        ParseCase{"EmptyQuotes", "XDG_DESKTOP_DIR=\"/srv/desk\"\nXDG_DESKTOP_DIR=\"\"\n", "/home/ann",
                  std::nullopt},
        ParseCase{"HomeOnlyInTheFile", "HOME=\"/srv\"\nXDG_DESKTOP_DIR=\"$HOME/desk\"\n", "/home/ann",
                  "/srv/desk"},
        ParseCase{"HomeFromHomeInTheFile", "HOME=\"$HOME/sub\"\nXDG_DESKTOP_DIR=\"$HOME/desk\"\n",
                  "/home/ann", "/home/ann/sub/desk"}),
    support::CaseName());

// The longest path a PATH_MAX buffer holds, with its terminator.
constexpr std::size_t kLongest = PATH_MAX - 1;

// What the shell makes of a user-dirs.dirs text, with `home` as its HOME.
e2e::Result SourcedByTheShell(const std::string& text, const std::string& home) {
  // Scratch lives until the return expression has been evaluated, so the file is there for as long
  // as the shell runs.
  ScratchDir scratch;
  const fs::path file = scratch.path() / "user-dirs.dirs";
  WriteText(file, text);
  // The same script as in the shell test of UserDirsText, so both groups of cases are held against
  // the same reading. `home` may be longer than any path the system takes; to the shell it is
  // plain text, as nothing here opens it.
  return e2e::Run({"sh", "-c", ". \"$1\"; printf %s \"$XDG_DESKTOP_DIR\"", "sh", file.string()},
                  {"HOME=" + home, "PATH=/usr/bin:/bin"}, 10s);
}

// Values at and past the PATH_MAX buffers the lookup keeps them in.
struct LongCase {
  // The strings are built from lengths at run time, hence std::string for `home` where ParseCase
  // has a pointer.
  const char* name;
  std::string text;
  std::string home;
  // Three outcomes are kept apart: a folder that fits, a folder that is absolute but does not fit,
  // and no usable folder at all. kNone beats kTooLong, so a long value that is relative or
  // followed by a syntax error is kNone.
  NamedDesktop named;
  std::string desktop;  // when named
};

class LongValue : public testing::TestWithParam<LongCase> {};

// A folder fits up to PATH_MAX - 1 bytes; slashes a folder drops take no
// room; only the value that decides counts. Nothing is written unless named.
TEST_P(LongValue, FitsOrIsTooLong) {
  const LongCase& c = GetParam();
  // Eight bytes more than the span handed out below. They stand right behind it and act as a
  // guard: a terminator written one place too far would change the first of them.
  const std::string untouched(PATH_MAX + 8, 'x');
  std::string buffer = untouched;
  // The span covers the first PATH_MAX bytes alone, although the string behind it is longer.
  EXPECT_EQ(ReadDesktopFromUserDirs(c.text, c.home, std::span<char>(buffer.data(), PATH_MAX)), c.named);
  if (c.named == NamedDesktop::kNamed) {
    // One byte more than the folder is compared so that the terminator is checked as well. With
    // PATH_MAX at 4096, as on Linux, the longest folder has 4095 bytes and its terminator sits at
    // index 4095, the last one in the span.
    EXPECT_EQ(buffer.substr(0, c.desktop.size() + 1), c.desktop + '\0');
    EXPECT_EQ(buffer.substr(PATH_MAX), untouched.substr(PATH_MAX)) << "wrote past the buffer";
  } else {
    // The whole buffer is compared, so a folder copied in part before it proved too long would
    // show up here too.
    EXPECT_EQ(buffer, untouched) << "wrote a folder it did not name";
  }
}

// The shell gets the same folder, or an absolute one too long for the
// system, or no absolute folder at all.
TEST_P(LongValue, AgreesWithTheShell) {
  const LongCase& c = GetParam();
  const e2e::Result shell = SourcedByTheShell(c.text, c.home);
  ASSERT_TRUE(shell.exitCode) << "the shell did not end";
  switch (c.named) {
    case NamedDesktop::kNamed:
      EXPECT_EQ(shell.exitCode, 0) << shell.err;
      // The shell keeps the slashes the lookup drops: for TrailingSlashesPastTheBuffer it prints
      // "/srv/desk" and 5000 slashes, which come down to "/srv/desk".
      EXPECT_EQ(NormalSlashes(shell.out), NormalSlashes(c.desktop));
      break;
    case NamedDesktop::kTooLong:
      EXPECT_EQ(shell.exitCode, 0) << shell.err;
      EXPECT_TRUE(shell.out.starts_with('/')) << shell.out.substr(0, 40);
      // The raw length is measured, slashes included. InnerSlashesPastTheBuffer prints 1 + 1 +
      // 5000 + 1 = 5003 bytes and counts as too long, although with single slashes it would be
      // "/a/b".
      EXPECT_GE(shell.out.size(), std::size_t{PATH_MAX});
      break;
    case NamedDesktop::kNone:
      // One condition for both ways to end up without a folder: the shell stops at a syntax error,
      // or it goes on and prints something that is not absolute. The message is cut to 40
      // characters because these values run to thousands.
      EXPECT_FALSE(shell.exitCode == 0 && shell.out.starts_with('/')) << shell.out.substr(0, 40);
      break;
  }
}

// The cases come in pairs around the limit, one that fits exactly and one a byte longer, so that
// an off-by-one in either direction fails. The lengths follow PATH_MAX, except for the two fixed
// runs of 5000.
std::vector<LongCase> LongCases() {
  const std::string ann = "/home/ann";
  // Quotes the value but escapes nothing in it, so "$HOME" in a value stays a variable for the
  // reader to expand.
  const auto line = [](const std::string& value) { return "XDG_DESKTOP_DIR=\"" + value + "\"\n"; };
  // With PATH_MAX at 4096 this is one slash and 4094 letters, 4095 bytes in all. One more letter
  // makes 4096, which leaves no room for the terminator.
  const std::string atLimit = "/" + std::string(kLongest - 1, 'd');
  // In numbers: 4095 - 9 - 1 = 4085 letters, since "/home/ann" takes 9 bytes and the slash after
  // it one.
  const std::string underAnn = std::string(kLongest - ann.size() - 1, 'd');  // $HOME/ and this: kLongest
  const std::string longestHome = "/" + std::string(kLongest - 1, 'h');
  // More than a whole buffer of 4096 bytes by itself, so the value overruns in the middle and not
  // just at its last byte.
  const std::string past(5000, 'p');
  const std::string slashes(5000, '/');
  using enum NamedDesktop;
  // The later rows are about which value decides. A long value is forgotten once a short one
  // follows, and a long HOME does no harm until $HOME is used. HomeGrownPastTheBuffer builds
  // "/home/ann/" and 5000 letters, 5010 bytes, inside the file itself. LongestHomeAndMore is 4095
  // + 2 = 4097 bytes. HomeEndingInSlashesPastTheBuffer passes a HOME of 5009 bytes that still
  // fits, as its slashes come down to one.
  return {
      {"AbsoluteAtTheLimit", line(atLimit), ann, kNamed, atLimit},
      {"AbsoluteOneOver", line(atLimit + "d"), ann, kTooLong, ""},
      {"UnquotedAtTheLimit", "XDG_DESKTOP_DIR=" + atLimit + "\n", ann, kNamed, atLimit},
      {"UnquotedOneOver", "XDG_DESKTOP_DIR=" + atLimit + "d\n", ann, kTooLong, ""},
      {"UnderHomeAtTheLimit", line("$HOME/" + underAnn), ann, kNamed, ann + "/" + underAnn},
      {"UnderHomeOneOver", line("$HOME/" + underAnn + "d"), ann, kTooLong, ""},
      {"TrailingSlashesPastTheBuffer", line("/srv/desk" + slashes), ann, kNamed, "/srv/desk"},
      {"UnquotedTrailingSlashesPastTheBuffer", "XDG_DESKTOP_DIR=/srv/desk" + slashes + "\n", ann, kNamed,
       "/srv/desk"},
      {"SlashesAfterHomePastTheBuffer", line("$HOME" + slashes + "desk"), ann, kNamed, ann + "/desk"},
      {"OnlySlashesPastTheBuffer", line(slashes), ann, kNamed, "/"},
      {"InnerSlashesPastTheBuffer", line("/a" + slashes + "b"), ann, kTooLong, ""},
      {"LongRelativeValue", line("Desk" + past), ann, kNone, ""},
      {"LongValueThenAShortOne", line("/" + past) + line("/srv/desk"), ann, kNamed, "/srv/desk"},
      {"ShortValueThenALongOne", line("/srv/desk") + line("/" + past), ann, kTooLong, ""},
      {"LongValueThenASyntaxError", line("/" + past) + "XDG_MUSIC_DIR=\"$HOME/Mu\n", ann, kNone, ""},
      {"LongHomeSetButNotUsed", "HOME=/" + past + "\n" + line("/srv/desk"), ann, kNamed, "/srv/desk"},
      {"LongHomeSetAndUsed", "HOME=/" + past + "\n" + line("$HOME/desk"), ann, kTooLong, ""},
      {"LongRelativeHomeUsed", "HOME=" + past + "\n" + line("$HOME/desk"), ann, kNone, ""},
      {"HomeGrownPastTheBuffer", "HOME=$HOME/" + past + "\n" + line("$HOME/desk"), ann, kTooLong, ""},
      {"LongestHome", line("$HOME"), longestHome, kNamed, longestHome},
      {"LongestHomeAndMore", line("$HOME/d"), longestHome, kTooLong, ""},
      {"HomeOneOver", line("$HOME"), longestHome + "h", kTooLong, ""},
      {"HomeOneOverNotUsed", line("/srv/desk"), longestHome + "h", kNamed, "/srv/desk"},
      {"HomeEndingInSlashesPastTheBuffer", line("$HOME/desk"), ann + slashes, kNamed, ann + "/desk"},
  };
}

INSTANTIATE_TEST_SUITE_P(PastTheBuffers, LongValue, testing::ValuesIn(LongCases()), support::CaseName());

// Sets HOME and XDG_CONFIG_HOME for one test and puts them back after it.
class DesktopLookup : public testing::Test {
 protected:
  // Both variables are saved before either is changed; the other way round, TearDown would put the
  // test's own values back. With XDG_CONFIG_HOME unset, each test starts with ~/.config as the
  // place to look.
  void SetUp() override {
    home_ = root_ / "home";
    fs::create_directories(home_);
    Save("HOME", savedHome_);
    Save("XDG_CONFIG_HOME", savedConfigHome_);
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }

  void TearDown() override {
    // Done here, before the fixture's members are destroyed, so that the process no longer stands
    // inside the scratch folder when `scratch_` goes. The path is empty unless WorkIn was called.
    if (!savedFolder_.empty()) fs::current_path(savedFolder_);
    Restore("HOME", savedHome_);
    Restore("XDG_CONFIG_HOME", savedConfigHome_);
  }

  // Creates the parents too, and replaces a file already there, so a test may call it again to
  // change the text between two lookups.
  static void WriteUserDirs(const fs::path& configFolder, const std::string& text) {
    fs::create_directories(configFolder);
    WriteText(configFolder / "user-dirs.dirs", text);
  }

  // Runs the rest of the test in `folder`, the way a relative path would be read.
  void WorkIn(const fs::path& folder) {
    // The current folder belongs to the whole process, so it is noted before it is changed. Call
    // this at most once a test: a second call would note the first one's folder, and TearDown
    // would return there.
    savedFolder_ = fs::current_path();
    fs::current_path(folder);
  }

  // Has to be declared before `root_`, which is initialised from it; members are set up in the
  // order of their declaration.
  ScratchDir scratch_;
  const fs::path root_ = scratch_.path();
  fs::path home_;

 private:
  static void Save(const char* name, std::optional<std::string>& saved) {
    // The text is copied, since the pointer getenv returns may no longer hold after a later
    // setenv. For a variable that is not set, `saved` stays empty.
    if (const char* value = std::getenv(name)) saved = value;
  }
  static void Restore(const char* name, const std::optional<std::string>& saved) {
    // Unset and empty are put back as different things: an empty optional removes the variable, an
    // optional holding "" sets it to the empty string.
    if (saved) {
      ::setenv(name, saved->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  std::optional<std::string> savedHome_;
  std::optional<std::string> savedConfigHome_;
  fs::path savedFolder_;
};

TEST_F(DesktopLookup, ReadsUserDirsFromDotConfigUnderHome) {
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  // The folder is named although nothing has created it: naming and opening are separate, and
  // DesktopFolder does just the first.
  EXPECT_EQ(DesktopFolder(), (home_ / "Bureau").string());
}

TEST_F(DesktopLookup, ReadsUserDirsFromXdgConfigHomeAlone) {
  // A decoy: this file would count if XDG_CONFIG_HOME were not set. $HOME in the other file still
  // means `home_`, so the two settings do not get mixed up.
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/Wrong\"\n");
  WriteUserDirs(root_ / "config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  EXPECT_EQ(DesktopFolder(), (home_ / "Bureau").string());
}

// The base-directory rules call a relative XDG_CONFIG_HOME invalid: it must
// not be read against the current folder, where a decoy waits.
TEST_F(DesktopLookup, XdgConfigHomeCountsOnlyWhenAbsolute) {
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  WriteUserDirs(root_ / "config", "XDG_DESKTOP_DIR=\"$HOME/Wrong\"\n");
  // From here the relative values below, apart from the empty one, lead to root_/config, whose
  // file names Wrong. A lookup that followed one of them would therefore give a wrong answer
  // rather than find nothing.
  WorkIn(root_);
  for (const char* value : {"", "config", "./config", "config/", "home/../config"}) {
    SCOPED_TRACE("XDG_CONFIG_HOME=\""s + value + "\"");
    ::setenv("XDG_CONFIG_HOME", value, 1);
    EXPECT_EQ(DesktopFolder(), (home_ / "Bureau").string());
  }
}

TEST_F(DesktopLookup, FallsBackToDesktopUnderHome) {
  // Nothing has been written yet. The steps that follow change one thing at a time, and each must
  // still end at the same folder for a different reason.
  EXPECT_EQ(DesktopFolder(), (home_ / "Desktop").string()) << "no user-dirs.dirs";
  WriteUserDirs(home_ / ".config", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
  EXPECT_EQ(DesktopFolder(), (home_ / "Desktop").string()) << "no XDG_DESKTOP_DIR line";
  ::setenv("XDG_CONFIG_HOME", (root_ / "elsewhere").c_str(), 1);
  // This line would be usable, but XDG_CONFIG_HOME now points to a folder that does not exist. The
  // answer must stay Desktop: ~/.config is a default for an unset variable, not a second place to
  // try.
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  EXPECT_EQ(DesktopFolder(), (home_ / "Desktop").string())
      << "the file is only looked for in XDG_CONFIG_HOME";
}

TEST_F(DesktopLookup, CreatesNoFolder) {
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  ASSERT_TRUE(DesktopFolder());
  DesktopFacts facts;
  tintwell::PaletteFolder folder;
  // The lookup can name Bureau, but opening it fails because it is not there. Neither Bureau nor
  // the fallback Desktop may appear as a side effect, which the checks below look for on disk.
  EXPECT_FALSE(FindDesktopFolder(facts, folder));
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_FALSE(fs::exists(home_ / "Bureau"));
  EXPECT_FALSE(fs::exists(home_ / "Desktop"));
}

// A HOME that is not absolute counts as unset; a relative one would
// otherwise be read against the current folder, where decoys wait.
TEST_F(DesktopLookup, HomeComesFromPasswdUnlessAbsolute) {
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  // The test needs an account whose home is absolute, as that is the answer expected for each
  // value below.
  ASSERT_EQ(entry->pw_dir[0], '/');
  // An empty config folder keeps this user's real user-dirs.dirs out of it.
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  fs::create_directories(root_ / "config");
  WorkIn(root_);
  // The passwd entry may end in a slash or be "/" itself, so the expected folder is joined and
  // normalised instead of pasted together.
  const std::string expected = JoinedUnder(entry->pw_dir, "Desktop");
  // The empty optional stands for HOME not being set at all, which "" does not cover. "home" and
  // "./home" lead to the scratch home from root_, and "~" is an ordinary character here since no
  // shell expands it.
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("home"),
        std::optional<std::string>("./home"), std::optional<std::string>("."),
        std::optional<std::string>("~")}) {
    SCOPED_TRACE(value ? "HOME=\"" + *value + "\"" : "HOME unset");
    if (value) {
      ::setenv("HOME", value->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    // HomeFolder is held to the passwd entry as it stands, while the folder below it is compared
    // in its normalised form.
    EXPECT_EQ(HomeFolder(), std::string(entry->pw_dir));
    EXPECT_EQ(DesktopFolder(), expected);
  }
}

struct FileKindCase {
  const char* name;
  // Gets the full path of user-dirs.dirs, in a config folder that exists already, and puts the
  // thing to be tested there.
  std::function<void(const fs::path& file)> plant;
  // False also covers a file that is read but names nothing, as in AtTheLimitEndingInAnOpenQuote,
  // where the size is fine and the syntax is not.
  bool read;  // whether the file's line counts
};

const std::string kBureauLine = "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";

// A user-dirs.dirs text of exactly `size` bytes that ends in `last`, by
// default naming Bureau on its last line, so a reader that stops early
// misses it.
std::string UserDirsOfSize(std::size_t size, const std::string& last = kBureauLine) {
  // The 2 stands for the "#" and the newline after the padding. For 65536 bytes and the 31 bytes
  // of kBureauLine the padding is 65503, and 1 + 65503 + 1 + 31 is 65536 again. `size` must be at
  // least last.size() + 2, or the unsigned subtraction wraps to a huge number.
  const std::size_t padding = size - last.size() - 2;
  return "#" + std::string(padding, 'x') + "\n" + last;
}

// The parameter comes through WithParamInterface because DesktopLookup is a testing::Test already;
// TestWithParam would add a second one.
class UserDirsFileKind : public DesktopLookup, public testing::WithParamInterface<FileKindCase> {};

// Larger files count as absent as a whole, so no line is used half read.
TEST_P(UserDirsFileKind, IsReadOnlyWhenASmallRegularFile) {
  const FileKindCase& c = GetParam();
  const fs::path config = home_ / ".config";
  fs::create_directories(config);
  c.plant(config / "user-dirs.dirs");
  // The two answers differ, so the test can tell a file that was used from one that was passed
  // over in favour of the fallback.
  EXPECT_EQ(DesktopFolder(), (home_ / (c.read ? "Bureau" : "Desktop")).string());
}

// The limit of 64 * 1024 = 65536 bytes is still read, and 65537 is not. LineFirstInALargeFile has
// a complete, valid line at its very start and must still give Desktop: reading the first part of
// a large file would find Bureau.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UserDirsFileKind,
    testing::Values(
        FileKindCase{"AtTheLimit", [](const fs::path& f) { WriteText(f, UserDirsOfSize(64 * 1024)); }, true},
        FileKindCase{"OneByteOver", [](const fs::path& f) { WriteText(f, UserDirsOfSize(64 * 1024 + 1)); },
                     false},
        // The last byte of the buffer ends the value, a line continuation, or
        // a quoted string left open: nothing is read past it.
        FileKindCase{"AtTheLimitEndingInTheValue",
                     [](const fs::path& f) {
                       // There is no newline at the end, so the closing quote is byte 65536 and
                       // the value must be complete without a look at the byte after it.
                       WriteText(f, UserDirsOfSize(64 * 1024, "XDG_DESKTOP_DIR=\"$HOME/Bureau\""));
                     },
                     true},
        FileKindCase{"AtTheLimitEndingInALineContinuation",
                     [](const fs::path& f) {
                       // The file ends in a backslash and a newline, which ask for a next line
                       // that is not there. The value before them still counts.
                       WriteText(f, UserDirsOfSize(64 * 1024, "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\\\n"));
                     },
                     true},
        FileKindCase{
            "AtTheLimitEndingInAnOpenQuote",
            [](const fs::path& f) { WriteText(f, UserDirsOfSize(64 * 1024, "XDG_DESKTOP_DIR=\"$HOME")); },
            false},
        FileKindCase{"OneByteOverEndingInTheValue",
                     [](const fs::path& f) {
                       // One byte past the limit, and that byte is the closing quote. A reader
                       // that cut the file at 65536 bytes would see an open quote instead.
                       WriteText(f, UserDirsOfSize(64 * 1024 + 1, "XDG_DESKTOP_DIR=\"$HOME/Bureau\""));
                     },
                     false},
        FileKindCase{
            "LineFirstInALargeFile",
            [](const fs::path& f) { WriteText(f, kBureauLine + "#" + std::string(1 << 20, 'x') + "\n"); },
            false},
        FileKindCase{"LinkToARegularFile",
                     [](const fs::path& f) {
                       WriteText(f.parent_path() / "real-user-dirs", kBureauLine);
                       // The target is relative and so is resolved from the link's own folder,
                       // where the real file has just been written.
                       fs::create_symlink("real-user-dirs", f);
                     },
                     true},
        FileKindCase{"Folder",
                     [](const fs::path& f) {
                       fs::create_directories(f);
                       WriteText(f / "inside", kBureauLine);
                     },
                     false},
        // Nothing to read there: the lookup passes it over, it is no failure.
        FileKindCase{"DanglingLink", [](const fs::path& f) { fs::create_symlink("no-such-file", f); }, false},
        FileKindCase{"LinkToACharacterDevice", [](const fs::path& f) { fs::create_symlink("/dev/null", f); },
                     false},
        FileKindCase{"Socket",
                     [](const fs::path& f) {
                       sockaddr_un address{};
                       address.sun_family = AF_UNIX;
                       // Strictly less, because a byte must be left for the terminator. The copy
                       // below does not bring one; it comes from the zeroed `address`.
                       ASSERT_LT(f.string().size(), sizeof address.sun_path) << f;
                       std::memcpy(address.sun_path, f.c_str(), f.string().size());
                       const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                       ASSERT_GE(fd, 0) << std::strerror(errno);
                       // bind creates the socket file at that path, and closing the descriptor
                       // does not remove it, so the lookup still meets a socket there.
                       const int bound =
                           ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                       // Kept at once, as close may change errno before the check below reports
                       // it.
                       const int error = errno;
                       ::close(fd);
                       ASSERT_EQ(bound, 0) << std::strerror(error);
                     },
                     false}),
    support::CaseName());

// Where no file can stand: a file on the way, a name longer than a file
// system takes, a path longer than the system takes. Passed over too.
TEST_F(DesktopLookup, UserDirsThatCannotBeThereIsPassedOver) {
  WriteText(root_ / "a-file", kBureauLine);
  // The third folder has 1 + 4085 = 4086 bytes with PATH_MAX at 4096 and fits by itself; the 15
  // bytes of "/user-dirs.dirs" bring it to 4101, so it is the joined path that does not. In none
  // of the three can a file exist that the user might have meant, so the answer is the fallback
  // and not an error.
  for (const std::string& config : {(root_ / "a-file").string(), (root_ / std::string(300, 'n')).string(),
                                    "/" + std::string(kLongest - 10, 'c')}) {
    SCOPED_TRACE("XDG_CONFIG_HOME=" + config.substr(0, 60));
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(DesktopFolder(), (home_ / "Desktop").string());
  }
}

struct UnreadableCase {
  const char* name;
  // May be left empty when the plant works everywhere, as for LinkLoop. The test has to check for
  // that before the call, since calling an empty std::function throws.
  std::function<std::optional<std::string>()> unavailable;  // why the plant cannot work here, when it cannot
  std::function<void(const fs::path& file)> plant;
  int error;
  const char* cause;  // the system's words for it, as the line gives them
};

class UnreadableUserDirs : public DesktopLookup, public testing::WithParamInterface<UnreadableCase> {};

// A user-dirs.dirs that is there but cannot be read names the folder the
// user chose, so the lookup fails with the file and the cause rather than
// guess ~/Desktop; the run's line says both.
TEST_P(UnreadableUserDirs, IsReportedWithTheFileAndTheCause) {
  const UnreadableCase& c = GetParam();
  if (c.unavailable) {
    if (const std::optional<std::string> why = c.unavailable()) MISSING_PREREQUISITE(*why);
  }
  // The fallback folder does exist, so a lookup that quietly fell back to it would succeed and
  // fail this test.
  fs::create_directories(home_ / "Desktop");
  const fs::path file = home_ / ".config" / "user-dirs.dirs";
  fs::create_directories(file.parent_path());
  c.plant(file);
  char folder[PATH_MAX];
  char namedBy[PATH_MAX];
  int systemError = 0;
  // The leading :: picks the lookup's result type in the global namespace; without it the name
  // would mean the fixture above.
  EXPECT_EQ(LookUpDesktop(folder, namedBy, systemError), ::DesktopLookup::kUnreadable);
  // The path that was looked for is reported, not where it leads: both causes plant a link, and
  // the link's own path is expected.
  EXPECT_EQ(std::string(namedBy), file.string());
  EXPECT_EQ(systemError, c.error) << std::strerror(systemError);
  DesktopFacts facts;
  tintwell::PaletteFolder held;
  // The same failure seen one level up: the file and the error number must reach the facts
  // unchanged, while the folder's path stays empty because none was decided on.
  EXPECT_FALSE(FindDesktopFolder(facts, held));
  EXPECT_EQ(facts.problem, DesktopProblem::kUnreadableSettings);
  EXPECT_EQ(std::string(facts.namedBy), file.string());
  EXPECT_EQ(facts.systemError, c.error);
  EXPECT_EQ(std::string(facts.path), "");
  char words[256];
  EXPECT_EQ(tintwell::SystemErrorText(facts.systemError, words), c.cause);
}

// The expected words are those glibc has for these errors. The loop is a link whose target is its
// own name, so following it never ends and the system gives ELOOP. The other link leads to a file
// whose read fails with EIO.
INSTANTIATE_TEST_SUITE_P(Causes, UnreadableUserDirs,
                         testing::Values(UnreadableCase{"ReadFails", support::FailingReadUnavailable,
                                                        [](const fs::path& f) {
                                                          fs::create_symlink(support::kFailingReadFile, f);
                                                        },
                                                        EIO, "Input/output error"},
                                         UnreadableCase{
                                             "LinkLoop",
                                             {},
                                             [](const fs::path& f) { fs::create_symlink(f.filename(), f); },
                                             ELOOP,
                                             "Too many levels of symbolic links"}),
                         support::CaseName());

// The longest HOME whose ~/Desktop still fits, one byte more, and the
// longest HOME of all with a user-dirs.dirs that names a folder elsewhere:
// only a path the answer needs has to fit.
TEST_F(DesktopLookup, LongestHomesFitWhereTheirPathsDo) {
  const std::string desktop = "/Desktop";
  // With PATH_MAX at 4096 this is 1 + 4086 = 4087 bytes, and the 8 of "/Desktop" bring it to 4095.
  // The user-dirs.dirs path under the same HOME would take 4087 + 23 = 4110 bytes; that it does
  // not fit must not stop the fallback.
  const std::string fits = "/" + std::string(kLongest - desktop.size() - 1, 'h');
  char folder[PATH_MAX];
  char namedBy[PATH_MAX];
  int systemError = 0;
  ::setenv("HOME", fits.c_str(), 1);
  EXPECT_EQ(LookUpDesktop(folder, namedBy, systemError), ::DesktopLookup::kFound);
  EXPECT_EQ(std::string(folder), fits + desktop);
  // Empty means that no file named the folder, so it is the fallback.
  EXPECT_EQ(std::string(namedBy), "");

  ::setenv("HOME", (fits + "h").c_str(), 1);
  // One more letter gives 4096 bytes, which leaves no place for the terminator. The fallback is
  // now the answer and does not fit, so this is an error.
  EXPECT_EQ(LookUpDesktop(folder, namedBy, systemError), ::DesktopLookup::kTooLong);

  const std::string longest = "/" + std::string(kLongest - 1, 'h');
  ::setenv("HOME", longest.c_str(), 1);
  // The value is absolute and XDG_CONFIG_HOME is set, so neither the file's path nor the folder's
  // is built from HOME, which at 4095 bytes has no room for anything after it.
  WriteUserDirs(root_ / "config", "XDG_DESKTOP_DIR=\"" + (root_ / "desk").string() + "\"\n");
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  EXPECT_EQ(LookUpDesktop(folder, namedBy, systemError), ::DesktopLookup::kFound);
  EXPECT_EQ(std::string(folder), (root_ / "desk").string());
  EXPECT_EQ(std::string(namedBy), (root_ / "config/user-dirs.dirs").string());
  EXPECT_EQ(systemError, 0);
}

TEST_F(DesktopLookup, FindHoldsTheFolderItNames) {
  fs::create_directories(root_ / "desk");
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"" + (root_ / "desk").string() + "//\"\n");
  DesktopFacts facts;
  // Fills the facts with non-zero bytes, so that a field the call forgets to set, or a string it
  // does not terminate, fails the checks below instead of passing as zero.
  std::memset(&facts, 'x', sizeof facts);
  tintwell::PaletteFolder folder;
  ASSERT_TRUE(FindDesktopFolder(facts, folder));
  // The two slashes at the end of the value are gone from the path reported.
  EXPECT_STREQ(facts.path, (root_ / "desk").c_str());
  EXPECT_STREQ(facts.namedBy, (home_ / ".config/user-dirs.dirs").c_str());
  EXPECT_EQ(facts.problem, DesktopProblem::kNone);
  // The very folder: moved away, it is still the one held.
  ASSERT_TRUE(folder.IsOpen());
  // The rename comes after the folder was opened. A holder that kept just the path would lose it
  // here; an open descriptor goes on meaning the same folder under its new name.
  fs::rename(root_ / "desk", root_ / "moved");
  struct stat held {};
  struct stat moved {};
  ASSERT_EQ(::fstat(static_cast<int>(folder.Handle()), &held), 0);
  ASSERT_EQ(::stat((root_ / "moved").c_str(), &moved), 0);
  // A rename within a file system keeps the inode number, so equal numbers show that the handle
  // and the new path are one folder.
  EXPECT_EQ(held.st_ino, moved.st_ino);
}

TEST_F(DesktopLookup, FindRefusesAFolderLongerThanThePathLimit) {
  // 1 + PATH_MAX + 10 bytes, well past the limit and not just at its edge.
  const std::string folder = "/" + std::string(PATH_MAX + 10, 'd');
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"" + folder + "\"\n");
  DesktopFacts facts;
  tintwell::PaletteFolder folder_held;
  EXPECT_FALSE(FindDesktopFolder(facts, folder_held));
  EXPECT_EQ(facts.problem, DesktopProblem::kTooLong);
  // The path is left empty rather than cut short, as a shortened path would name some other
  // folder.
  EXPECT_STREQ(facts.path, "");
}

struct MissingCase {
  const char* name;
  std::function<void(const fs::path& home, const fs::path& root)> plant;
  DesktopProblem problem;
  // Stays 0 when `problem` says it all, as with a missing folder or a file in its place.
  // FileOnTheWay is the case that carries the system's error.
  int systemError;
  // A function and not a string, because the scratch folder's path is not known until the test
  // runs.
  std::function<std::string(const fs::path& home, const fs::path& root)> path;
  bool namedByUserDirs;
};

class DesktopNotThere : public DesktopLookup, public testing::WithParamInterface<MissingCase> {};

// The facts name the folder, where it came from and what is wrong with it.
TEST_P(DesktopNotThere, IsReportedWithItsPathAndCause) {
  const MissingCase& c = GetParam();
  c.plant(home_, root_);
  DesktopFacts facts;
  tintwell::PaletteFolder folder;
  EXPECT_FALSE(FindDesktopFolder(facts, folder));
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_EQ(facts.problem, c.problem);
  EXPECT_EQ(facts.systemError, c.systemError);
  EXPECT_EQ(facts.path, c.path(home_, root_));
  // An empty `namedBy` tells the fallback from a folder the user chose, so the two can be reported
  // differently even when the problem is the same.
  EXPECT_EQ(facts.namedBy, c.namedByUserDirs ? (home_ / ".config/user-dirs.dirs").string() : "");
}

INSTANTIATE_TEST_SUITE_P(
    Causes, DesktopNotThere,
    testing::Values(
        MissingCase{"NoDesktopUnderHome", [](const fs::path&, const fs::path&) {}, DesktopProblem::kMissing,
                    0, [](const fs::path& home, const fs::path&) { return (home / "Desktop").string(); },
                    false},
        MissingCase{"UserDirsNamesAMissingFolder",
                    [](const fs::path& home, const fs::path&) {
                      // Desktop exists here on purpose. A folder that user-dirs.dirs names and
                      // that is missing must be reported as missing, not replaced by the fallback.
                      fs::create_directories(home / "Desktop");
                      fs::create_directories(home / ".config");
                      WriteText(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
                    },
                    DesktopProblem::kMissing, 0,
                    [](const fs::path& home, const fs::path&) { return (home / "Bureau").string(); }, true},
        MissingCase{"DanglingLinkAtTheDesktop",
                    [](const fs::path& home, const fs::path& root) {
                      // The link is there but leads nowhere. That counts as missing, and the path
                      // expected is the link's own and not its target.
                      fs::create_symlink(root / "nowhere", home / "Desktop");
                    },
                    DesktopProblem::kMissing, 0,
                    [](const fs::path& home, const fs::path&) { return (home / "Desktop").string(); }, false},
        MissingCase{"FileAtTheDesktop",
                    [](const fs::path& home, const fs::path&) { WriteText(home / "Desktop", "a file\n"); },
                    DesktopProblem::kNotAFolder, 0,
                    [](const fs::path& home, const fs::path&) { return (home / "Desktop").string(); }, false},
        MissingCase{"FileOnTheWay",
                    [](const fs::path& home, const fs::path& root) {
                      // A file stands where a folder on the way should be, so the system fails
                      // with ENOTDIR and the problem is kUnreachable. In FileAtTheDesktop the file
                      // is the last part of the path, and that is kNotAFolder with no system
                      // error.
                      WriteText(root / "file", "a file\n");
                      fs::create_directories(home / ".config");
                      WriteText(home / ".config/user-dirs.dirs",
                                "XDG_DESKTOP_DIR=\"" + (root / "file/Desktop").string() + "\"\n");
                    },
                    DesktopProblem::kUnreachable, ENOTDIR,
                    [](const fs::path&, const fs::path& root) { return (root / "file/Desktop").string(); },
                    true}),
    support::CaseName());

}  // namespace
