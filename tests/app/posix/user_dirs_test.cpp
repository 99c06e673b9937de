// The user-dirs.dirs language: which folder a text names, as a shell
// sourcing it would leave XDG_DESKTOP_DIR, and the answers at and past the
// longest path, each compared with what a real shell reads.
#include "user_dirs.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "case_name.h"
#include "desktop_support.h"
#include "e2e_support.h"
#include "scratch_dir.h"

namespace {

using support::DesktopFromUserDirs;
using support::PrintTo;

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::chrono_literals;

// One row for both tests of UserDirsText: the text of the file, the home it is read with and the
// folder that must come out. A row is thus checked twice, against the reader and against a real
// shell, so an expectation can't be bent to fit the reader alone.
struct ParseCase {
  const char* name;
  // A std::string rather than a char pointer, so that a text can hold a zero byte. The NulByte row
  // needs this and its s suffix; as a plain literal it would be cut off after /srv/d.
  std::string text;
  // Goes to the reader as an argument and to the shell as HOME, so both expand $HOME from the same
  // folder.
  const char* home;
  // Written with single slashes and no trailing one, since the shell's answer is brought to that
  // form before the two are compared. An empty optional means that no folder may be named.
  std::optional<std::string> desktop;
  // The shell would name a folder here, but reaching it needs an expansion
  // or a command that is not followed, so no folder is named.
  bool refused = false;
};

// Returns void because a fatal gtest assertion can only leave a function that returns nothing. A
// failed write ends this helper but not the test that called it, which goes on already marked as
// failed.
void WriteText(const fs::path& file, const std::string& text) {
  // Binary mode keeps carriage returns and zero bytes as the row has them.
  std::ofstream out(file, std::ios::binary);
  out << text;
  // Flushing here brings out a write error while it can still be reported; the stream's destructor
  // would drop it silently. The stream closes on return, before the shell opens the file.
  ASSERT_TRUE(out.flush()) << "could not write " << file;
}

// Runs of slashes made one, and a trailing one dropped: the same folder.
std::string NormalSlashes(const std::string& path) {
  std::string normal;
  for (const char c : path) {
    // A slash is left out only when the last character kept is a slash too, so //srv///d becomes
    // /srv/d. The empty() test comes before back(), which must not be called on an empty string.
    if (c != '/' || normal.empty() || normal.back() != '/') normal += c;
  }
  // The loop leaves at most one slash at the end, so one pop_back is enough. The size test keeps
  // the root: /// has become / by now and stays so, and an empty path stays empty.
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// Holds no state of its own. The suites Lines, StandardLineEdges and GrownHomes all instantiate
// it, so a row added to one of them runs through both tests below.
class UserDirsText : public testing::TestWithParam<ParseCase> {};

TEST_P(UserDirsText, NamesTheDesktopFolder) {
  const ParseCase& c = GetParam();
  // Compares the optionals as they are, with no tidying of slashes: the reader itself has to
  // return the short form, and naming a folder where none is expected fails just as a wrong folder
  // does.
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
  // The second "sh" fills $0 and the file's path becomes $1, so the path is never parsed as shell
  // code. The path contains a slash, which keeps the dot command from searching PATH for it.
  // printf %s adds no newline and leaves backslashes alone, which the rows with escapes depend on.
  // It also runs after a command in the text has failed: with blanks around the equals sign the
  // shell finds no such command, then prints an empty value.
  const e2e::Result shell =
      e2e::Run({"sh", "-c", ". \"$1\"; printf %s \"$XDG_DESKTOP_DIR\"", "sh", file.string()},
               {"HOME="s + c.home, "PATH=/usr/bin:/bin"}, 10s);
  // Has to come before the comparisons below. An empty exitCode compares unequal to 0, so a shell
  // that never ended would look like one that names no folder, and the rows expecting none would
  // pass.
  ASSERT_TRUE(shell.exitCode) << "the shell did not end";
  // Both halves are needed: a relative value such as Desktop is printed with exit code 0 and still
  // names no folder.
  const bool namesFolder = shell.exitCode == 0 && shell.out.starts_with('/');
  if (c.desktop) {
    EXPECT_EQ(shell.exitCode, 0) << shell.err;
    // Only the shell's side is tidied. With HOME=/home/ann/ the shell turns $HOME/Desk into
    // /home/ann//Desk, while the row expects /home/ann/Desk.
    EXPECT_EQ(NormalSlashes(shell.out), *c.desktop);
  } else {
    // Works in both directions. A refused row must get an absolute folder from the shell: $HOMEDIR
    // is unset there, so $HOMEDIR/Desk gives /Desk. A row without the flag must not get one, so
    // the flag can't be set or forgotten unnoticed.
    EXPECT_EQ(namesFolder, c.refused) << "the shell reads \"" << shell.out << "\" " << shell.err;
  }
}

// Several rows rest on shell rules that are easy to mix up. Inside double quotes a backslash goes
// away only before a dollar sign, backquote, double quote, backslash or newline, so a\b stays
// whole; unquoted it always goes, so d\esk becomes desk. A # starts a comment only at the start of
// a word, hence /srv/desk#2. An assignment in front of a command, as before true, lasts for that
// command only. A later unusable value doesn't fall back to an earlier good one, and an unclosed
// quote further down spoils the lines before it.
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
        ParseCase{"ProcessIdParameter", "XDG_DESKTOP_DIR=\"$HOME/$$\"\n", "/home/ann", std::nullopt, true},
        // Arithmetic in some shells, two plain characters in others.
        ParseCase{"DollarBeforeABracket", "XDG_DESKTOP_DIR=\"$HOME/a$[b\"\n", "/home/ann", std::nullopt,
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

// A HOME the text builds from $HOME: built on again, replaced after a
// desktop under it was named, unknown once it needs an expansion.
INSTANTIATE_TEST_SUITE_P(
    GrownHomes, UserDirsText,
    testing::Values(ParseCase{"HomeGrownTwice",
                              "HOME=\"$HOME/a\"\nHOME=\"$HOME/b\"\nXDG_DESKTOP_DIR=\"$HOME/d\"\n",
                              "/home/ann", "/home/ann/a/b/d"},
                    ParseCase{"DesktopUnderAGrownHomeStays",
                              "HOME=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/d\"\nHOME=/srv\nHOME=\"$HOME/b\"\n",
                              "/home/ann", "/home/ann/a/d"},
                    ParseCase{"GrownHomeItself", "HOME=\"$HOME/a//\"\nXDG_DESKTOP_DIR=\"$HOME\"\n",
                              "/home/ann", "/home/ann/a"},
                    ParseCase{"HomeGrownFromNothing", "HOME=\nHOME=\"$HOME//\"\nXDG_DESKTOP_DIR=\"$HOME\"\n",
                              "/home/ann", "/"},
                    ParseCase{"UnknownHomeStaysUnknown",
                              "HOME=$USER\nHOME=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/d\"\n", "/home/ann",
                              std::nullopt, true}),
    support::CaseName());

// The longest path a PATH_MAX buffer holds, with its terminator.
constexpr std::size_t kLongest = PATH_MAX - 1;

// What the shell makes of a user-dirs.dirs text, with `home` as its HOME.
e2e::Result SourcedByTheShell(const std::string& text, const std::string& home) {
  // Takes the same steps as the shell test above, for texts of many thousand bytes. These travel
  // in a file, not on the command line, while home goes through the environment and may itself be
  // longer than PATH_MAX.
  ScratchDir scratch;
  const fs::path file = scratch.path() / "user-dirs.dirs";
  WriteText(file, text);
  return e2e::Run({"sh", "-c", ". \"$1\"; printf %s \"$XDG_DESKTOP_DIR\"", "sh", file.string()},
                  {"HOME=" + home, "PATH=/usr/bin:/bin"}, 10s);
}

// What the reading of a text gives.
enum class NamedDesktop { kNamed, kNone, kTooLong };

// The folder as one path.
std::string Joined(const NamedFolder& named) {
  // The slash is put in only when there is a tail, so a folder held wholly in head, such as /,
  // gets no second one. With head /home/ann and tail desk the result is /home/ann/desk. Both parts
  // are copied into the new string.
  return std::string(named.head) + (named.tail.empty() ? "" : "/" + std::string(named.tail));
}

// Values at and past the longest path.
struct LongCase {
  const char* name;
  std::string text;
  std::string home;
  // kTooLong and kNone are kept apart because the shell's answer differs: for the first it holds
  // an absolute path of PATH_MAX bytes or more, for the second no absolute path at all.
  NamedDesktop named;
  // Left empty in the other rows, where neither test looks at it. The reader's answer is compared
  // with it byte for byte, so slashes inside a grown home have to be written out, as in
  // /home/ann///b/d.
  std::string desktop;  // when named
};

// Both tests below run on the rows from LongCases(): the first checks the reader and its use of
// the buffer, the second checks that the rows agree with a real shell.
class LongValue : public testing::TestWithParam<LongCase> {};

// A folder fits up to PATH_MAX - 1 bytes; slashes a folder drops take no
// room; only the value that decides counts. The text is unquoted in place,
// never past its end.
TEST_P(LongValue, FitsOrIsTooLong) {
  const LongCase& c = GetParam();
  // Guard bytes placed right behind the text. The reader isn't told of them, so a write past the
  // end shows up as a changed x.
  const std::string after(64, 'x');
  // A copy, because the reader changes the text it is given while the row is const and serves the
  // shell test as well.
  std::vector<char> buffer(c.text.begin(), c.text.end());
  // Growing the vector may move its storage, so the pointer for the span is taken only after this.
  buffer.insert(buffer.end(), after.begin(), after.end());
  // Lives on the heap, which keeps its size off the test's stack. It and the buffer stay alive
  // until the last use of the result below.
  const auto room = std::make_unique<UserDirsRoom>();
  // The span ends with the text, not with the buffer, so the guard bytes lie just outside what the
  // reader may touch.
  const NamedFolder named = ReadDesktopFromUserDirs(std::span(buffer.data(), c.text.size()), c.home, *room);
  // Rebuilds the last 64 bytes of the buffer and compares them with the guard. The cast is there
  // because iterator arithmetic takes a signed distance.
  EXPECT_EQ(std::string(buffer.end() - static_cast<std::ptrdiff_t>(after.size()), buffer.end()), after)
      << "wrote past the text";
  using enum NamedDesktop;
  // tooLong is asked first, so a result that carries it counts as too long whatever Named() says.
  EXPECT_EQ(named.tooLong ? kTooLong : named.Named() ? kNamed : kNone, c.named);
  if (c.named == kNamed) {
    // Runs even when the check above has failed, as that one isn't fatal, so the log then shows
    // the path the reader came up with.
    EXPECT_EQ(Joined(named), c.desktop);
  }
  // Holds for all three outcomes, not just for a named folder: the size reported for a too long
  // one must also stay within PATH_MAX - 1, which is 4095 on Linux.
  EXPECT_LE(named.Size(), kLongest);
}

// The shell gets the same folder, or an absolute one too long for the
// system, or no absolute folder at all.
TEST_P(LongValue, AgreesWithTheShell) {
  const LongCase& c = GetParam();
  const e2e::Result shell = SourcedByTheShell(c.text, c.home);
  // Guards the kNone branch above all, whose check would pass for a shell that never ended.
  ASSERT_TRUE(shell.exitCode) << "the shell did not end";
  switch (c.named) {
    case NamedDesktop::kNamed:
      EXPECT_EQ(shell.exitCode, 0) << shell.err;
      // Here both sides are tidied, since an expected folder may keep double slashes, as //srv/d
      // does. The shell's raw answer may also be far longer than a path can be: /srv/desk with
      // 5000 slashes after it is 5009 bytes and comes down to /srv/desk.
      EXPECT_EQ(NormalSlashes(shell.out), NormalSlashes(c.desktop));
      break;
    case NamedDesktop::kTooLong:
      // A shell variable isn't bound by PATH_MAX, so sourcing succeeds although no system call
      // could take the path.
      EXPECT_EQ(shell.exitCode, 0) << shell.err;
      // The cut to 40 characters keeps thousands of filler bytes out of the failure message.
      EXPECT_TRUE(shell.out.starts_with('/')) << shell.out.substr(0, 40);
      // Measures the raw answer on purpose. /a, 5000 slashes and b make 5003 bytes, which tidying
      // would shrink to the four of /a/b, yet the reader has to call this too long. The bound is
      // inclusive because a path of exactly PATH_MAX bytes leaves no place for its terminator.
      EXPECT_GE(shell.out.size(), std::size_t{PATH_MAX});
      break;
    case NamedDesktop::kNone:
      // One condition for two ways of naming nothing: the shell may give up on a syntax error, or
      // end well with a value that isn't absolute, such as Desk followed by 5000 letters.
      EXPECT_FALSE(shell.exitCode == 0 && shell.out.starts_with('/')) << shell.out.substr(0, 40);
      break;
  }
}

// Builds the rows in code because their lengths follow from PATH_MAX. Most limits come as a pair,
// one row that just fits and one a byte or two longer. The numbers below take PATH_MAX as 4096,
// its value on Linux.
std::vector<LongCase> LongCases() {
  const std::string ann = "/home/ann";
  // Puts the value in double quotes without escaping anything, so $HOME in it still expands. A
  // value holding a double quote or a backslash would need its own escapes.
  const auto line = [](const std::string& value) { return "XDG_DESKTOP_DIR=\"" + value + "\"\n"; };
  // One slash and 4094 letters make 4095 bytes, the longest that fits; the rows that add one more
  // d reach 4096 and are too long.
  const std::string atLimit = "/" + std::string(kLongest - 1, 'd');
  // /home/ann takes 9 bytes and the slash 1, which leaves 4085 letters.
  const std::string underAnn = std::string(kLongest - ann.size() - 1, 'd');  // $HOME/ and this: kLongest
  // Fills the limit by itself, so $HOME alone is still named, while $HOME/d comes to 4097 bytes.
  const std::string longestHome = "/" + std::string(kLongest - 1, 'h');
  // Must stay above PATH_MAX, as must the count of slashes below; otherwise the rows built from
  // them would fit and test nothing past the limit.
  const std::string past(5000, 'p');
  // Shows which slashes count. At the end of the value or right after $HOME they are dropped and
  // the folder still fits; between two names they are kept and make it too long.
  const std::string slashes(5000, '/');
  // 9 bytes of home, a slash, 4083 letters and /d add up to 4095; with /dd it is 4096 and no
  // longer fits.
  const std::string grown(kLongest - ann.size() - 3, 'g');  // $HOME/, this, /d: kLongest
  using enum NamedDesktop;
  // The rows with two assignments fix which one decides. A too long value is forgotten once a
  // shorter one follows, and a too long HOME matters only if the desktop is built on it. A
  // relative HOME gives kNone even when it is too long, because the result wouldn't be absolute at
  // any length.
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
      // A home grown in the text: kept whole with its inner slashes, its
      // trailing ones taking no room until something follows them.
      {"GrownHomeKeepsItsInnerSlashes", "HOME=\"$HOME//\"\nHOME=\"$HOME/b\"\n" + line("$HOME/d"), ann, kNamed,
       ann + "///b/d"},
      {"HomeGrownFromTheRoot", "HOME=/\nHOME=\"$HOME/srv\"\n" + line("$HOME/d"), ann, kNamed, "//srv/d"},
      {"GrownHomeAtTheLimit", "HOME=\"$HOME/" + grown + "\"\n" + line("$HOME/d"), ann, kNamed,
       ann + "/" + grown + "/d"},
      {"GrownHomeOneOver", "HOME=\"$HOME/" + grown + "\"\n" + line("$HOME/dd"), ann, kTooLong, ""},
      {"GrownHomeTrailingSlashesPastTheBuffer", "HOME=\"$HOME" + slashes + "\"\n" + line("$HOME/desk"), ann,
       kNamed, ann + "/desk"},
      {"GrownHomeSlashesThenMorePastTheBuffer",
       "HOME=\"$HOME" + slashes + "\"\nHOME=\"$HOME/b\"\n" + line("$HOME/desk"), ann, kTooLong, ""},
  };
}

// ValuesIn copies the rows, so the vector returned by LongCases() need not outlive this
// expression.
INSTANTIATE_TEST_SUITE_P(PastTheBuffers, LongValue, testing::ValuesIn(LongCases()), support::CaseName());

}  // namespace
