// tintwell-check's --help is the one description of it: the manual page,
// README.md's section on it and the Windows README.txt are read against it
// (every option, reason, warning, JSON field and format name), and every
// list of reason codes and warning codes in them, in --help and in
// tintwell's own manual page against the library's table, so that a code
// the library gains fails here until the documents name it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tintwell/palette.h>
#include <tintwell/palette_readers.h>
#include "e2e_support.h"
#include "prerequisites.h"

namespace {

using namespace std::chrono_literals;
using Names = std::set<std::string>;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text from the first `from` on to the next `to` after it, both left out.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = text.find(from);
  if (start == std::string::npos) {
    ADD_FAILURE() << "no \"" << from << "\"";
    return {};
  }
  const std::size_t begin = start + from.size();
  const std::size_t end = text.find(to, begin);
  if (end == std::string::npos) {
    ADD_FAILURE() << "nothing ends \"" << from << "\" with \"" << to << "\"";
    return {};
  }
  return text.substr(begin, end - begin);
}

// Every match of `pattern`'s first group in `text`, in order.
std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1].str());
  return found;
}

Names SetOf(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

// Whether `word` stands in `text` as a word of its own, not inside another.
bool HasWord(const std::string& text, const std::string& word) {
  const auto isWordCharacter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  };
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool before = at == 0 || !isWordCharacter(text[at - 1]);
    const std::size_t end = at + word.size();
    // A word ends at a full stop, which a code name never holds.
    const bool after = end == text.size() || !isWordCharacter(text[end]);
    if (before && after) return true;
  }
  return false;
}

// The library's own table: every reason and warning it has a name for.
Names LibraryReasons() {
  Names names;
  for (int i = 0; i < 256; ++i) {
    const std::string name = tintwell::PaletteErrorName(static_cast<tintwell::PaletteError>(i));
    if (name != "unknown") names.insert(name);
  }
  return names;
}

std::vector<std::string> LibraryWarnings() {
  std::vector<std::string> names;
  for (int i = 0; i < 256; ++i) {
    const std::string name = tintwell::PaletteWarningName(static_cast<tintwell::PaletteWarning>(i));
    if (name != "unknown") names.push_back(name);
  }
  return names;
}

// The reasons a check can give: "ok" is none, and write-failed is a
// listing's own, told by the checker as lost output.
Names CheckReasons() {
  Names names = LibraryReasons();
  names.erase("ok");
  names.erase("write-failed");
  return names;
}

// What --help says the checker takes and writes.
struct Help {
  std::vector<std::string> options;
  std::vector<std::string> reasons;
  std::vector<std::string> warnings;
  std::vector<std::string> jsonFields;
  std::vector<std::string> formats;
};

Help ReadHelp() {
  const e2e::Result result = e2e::Run({TINTWELL_CHECKER, "--help"}, {"PATH=/usr/bin:/bin"}, 10s);
  EXPECT_EQ(result.exitCode, 0);
  const std::string& help = result.out;
  Help read;
  // "  -h, --help     print ...": the names before the two blanks.
  std::istringstream options(Between(help, "\nOptions:\n", "\nOptions may come"));
  for (std::string line; std::getline(options, line);) {
    if (!line.starts_with("  -")) continue;
    std::istringstream names(line.substr(2, line.find("  ", 2) - 2));
    for (std::string name; std::getline(names, name, ',');)
      read.options.push_back(name.substr(name.find('-')));
  }
  read.reasons = Matches(Between(help, "\nReasons: ", "."), R"(([a-z]+(?:-[a-z]+)*))");
  read.warnings = Matches(Between(help, "read them otherwise:\n", "Warnings do not"),
                          R"((?:^|\n)  ([a-z]+(?:-[a-z]+)*) )");
  read.jsonFields = Matches(Between(help, "The JSON objects' fields:", "\n\n"), R"x("([a-z_]+)")x");
  read.formats = Matches(Between(help, "file looks like: ", ";"), R"(([a-z]+(?:-[a-z]+)*))");
  std::erase(read.formats, "or");
  return read;
}

// A manual page as man renders it, every run of blanks and line ends one blank.
std::string Rendered(const std::string& page) {
  const e2e::Result rendered =
      e2e::Run({"/bin/sh", "-c", "man -l \"$0\" 2>/dev/null | col -b | tr -s ' \\n' '  '", page},
               {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "MANWIDTH=1000"}, 30s);
  return rendered.out;
}

// The names a manual page's section lists, one .TP paragraph each.
std::vector<std::string> ManSectionNames(const std::string& page, const std::string& section) {
  const std::string text = Between(ReadText(page), ".SH " + section + "\n", "\n.SH ");
  std::vector<std::string> names = Matches(text, R"(\.TP\n\.B ([^\n]+))");
  for (std::string& name : names) name = std::regex_replace(name, std::regex(R"(\\-)"), "-");
  return names;
}

std::string ReadmeSection() {
  return Between(ReadText(TINTWELL_SOURCE_DIR "/README.md"), "## Checking palette files: tintwell-check\n",
                 "\n## ");
}

std::string WindowsReadmeSection() {
  return Between(ReadText(TINTWELL_SOURCE_DIR "/packaging/windows/README.txt"), "Checking palette files\n",
                 "Uninstalling\n");
}

TEST(CheckerHelp, ListsTheLibrarysReasonsAndWarnings) {
  const Help help = ReadHelp();
  EXPECT_EQ(SetOf(help.reasons), CheckReasons());
  EXPECT_EQ(help.reasons.size(), CheckReasons().size()) << "a reason listed twice";
  EXPECT_EQ(help.warnings, LibraryWarnings());
  EXPECT_EQ(SetOf(help.options),
            (Names{"--list", "--json", "--readers", "-h", "--help", "-V", "--version", "--"}));
  EXPECT_FALSE(help.jsonFields.empty());
  EXPECT_FALSE(help.formats.empty());
}

struct Document {
  const char* name;
  std::string (*text)();
};

class CheckerDocument : public testing::TestWithParam<Document> {};

// Every option, reason, warning, JSON field and format name the help gives.
TEST_P(CheckerDocument, SaysWhatTheHelpSays) {
  const std::string text = GetParam().text();
  if (text.empty()) MISSING_PREREQUISITE("man could not render the page");
  const Help help = ReadHelp();
  for (const auto* list : {&help.options, &help.reasons, &help.warnings, &help.jsonFields, &help.formats}) {
    for (const std::string& name : *list) EXPECT_TRUE(HasWord(text, name)) << name;
  }
}

std::string CheckerManPage() { return Rendered(TINTWELL_SOURCE_DIR "/packaging/linux/tintwell-check.1"); }

INSTANTIATE_TEST_SUITE_P(Documents, CheckerDocument,
                         testing::Values(Document{"ManualPage", &CheckerManPage},
                                         Document{"Readme", &ReadmeSection},
                                         Document{"WindowsReadme", &WindowsReadmeSection}),
                         [](const auto& test) { return std::string(test.param.name); });

// The lists themselves, exactly as the library has them.
TEST(CheckerDocumentLists, MatchTheLibrarysTable) {
  const std::string checkerPage = TINTWELL_SOURCE_DIR "/packaging/linux/tintwell-check.1";
  EXPECT_EQ(SetOf(ManSectionNames(checkerPage, "REASONS")), CheckReasons());
  EXPECT_EQ(ManSectionNames(checkerPage, "WARNINGS"), LibraryWarnings());

  const std::string readme = ReadText(TINTWELL_SOURCE_DIR "/README.md");
  Names libraryTable =
      SetOf(Matches(Between(readme, "| name | sentence |", "\n\n"), R"(\n\| `([a-z-]+)` \|)"));
  Names withoutOk = LibraryReasons();
  withoutOk.erase("ok");
  EXPECT_EQ(libraryTable, withoutOk);
  const std::string section = ReadmeSection();
  EXPECT_EQ(SetOf(Matches(Between(section, "**Reasons.**", "\n\n"), R"(`([a-z]+(?:-[a-z]+)*)`)")),
            CheckReasons());
  EXPECT_EQ(Matches(Between(section, "**Warnings.**", "\n\n"), R"(`([a-z]+(?:-[a-z]+)*)`)"),
            LibraryWarnings());

  const std::string windows = WindowsReadmeSection();
  EXPECT_EQ(
      SetOf(Matches(Between(windows, "reasons a file is refused for:", "."), R"(([a-z]+(?:-[a-z]+)*))")),
      CheckReasons());
  EXPECT_EQ(Matches(Between(windows, "in this order:", "Warnings do not"), R"(([a-z]+(?:-[a-z]+)*) \()"),
            LibraryWarnings());
}

// The programs --readers speaks for, as the library's table has them: the
// manual page's section names each with its versions, in the table's
// order, and every document names each.
TEST(CheckerDocumentLists, NameTheLibrarysReaderModels) {
  std::vector<std::string> models;
  std::vector<std::string> names;
  for (const tintwell::ReaderModel& model : tintwell::PaletteReaderModels()) {
    names.emplace_back(model.name);
    models.push_back(std::string(model.name) + (model.versions[0] != '\0' ? " " : "") + model.versions);
  }
  std::vector<std::string> section =
      ManSectionNames(TINTWELL_SOURCE_DIR "/packaging/linux/tintwell-check.1", "READERS");
  EXPECT_EQ(section, models);
  // The versions each model was checked against, where it was run here.
  // The page's source, its lines joined, so a name and its version may
  // fall on two lines.
  const std::string page =
      std::regex_replace(std::regex_replace(ReadText(TINTWELL_SOURCE_DIR "/packaging/linux/tintwell-check.1"),
                                            std::regex(R"(\\-)"), "-"),
                         std::regex("\n"), " ");
  for (const tintwell::ReaderModel& model : tintwell::PaletteReaderModels()) {
    if (model.checkedOn[0] == '\0') continue;
    const std::string checked = std::string(model.name) + " " + model.checkedOn;
    EXPECT_NE(page.find(checked), std::string::npos) << checked;
  }
  for (const auto& [document, text] : std::vector<std::pair<std::string, std::string>>{
           {"README.md", ReadmeSection()}, {"README.txt", WindowsReadmeSection()}}) {
    for (const std::string& name : names)
      EXPECT_NE(text.find(name), std::string::npos) << document << ": " << name;
  }
}

// Any document that names one reason or warning code names them all: so
// tintwell's own manual page, which lists none today, cannot list some.
TEST(CheckerDocumentLists, NameEveryCodeOrNone) {
  const std::vector<std::pair<std::string, std::string>> documents = {
      {"tintwell.1", Rendered(TINTWELL_SOURCE_DIR "/packaging/linux/tintwell.1")},
      {"tintwell-check.1", CheckerManPage()},
      {"README.md", ReadText(TINTWELL_SOURCE_DIR "/README.md")},
      {"README.txt", ReadText(TINTWELL_SOURCE_DIR "/packaging/windows/README.txt")},
  };
  Names reasons = CheckReasons();
  const std::vector<std::string> warnings = LibraryWarnings();
  for (const auto& [name, text] : documents) {
    SCOPED_TRACE(name);
    if (text.empty()) MISSING_PREREQUISITE("man could not render " + name);
    for (const Names& codes : {reasons, SetOf(warnings)}) {
      std::vector<std::string> named;
      for (const std::string& code : codes) {
        if (HasWord(text, code)) named.push_back(code);
      }
      if (!named.empty()) {
        EXPECT_EQ(SetOf(named), codes);
      }
    }
  }
}

}  // namespace
