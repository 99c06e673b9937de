#include "user_dirs.h"

#include <cstring>

#include "shell_chars.h"
#include "user_dirs_folders.h"

namespace {

using namespace shell_chars;  // NOLINT(google-build-using-namespace): the table this reader asks

constexpr std::string_view kDesktopName = "XDG_DESKTOP_DIR";
constexpr std::string_view kHomeName = "HOME";
constexpr std::string_view kExportName = "export";

// `part` written `size` bytes into `to`, where it may already stand.
void Append(char* to, std::size_t& size, std::string_view part) {
  if (!part.empty() && to + size != part.data()) std::memmove(to + size, part.data(), part.size());
  size += part.size();
}

// A value being read. Its characters are written over its own spelling from
// `start` on, while it is one that counts and can still be told.
struct Value {
  std::size_t start = 0;
  bool keep = false;      // HOME's or XDG_DESKTOP_DIR's
  bool exact = true;      // false once it holds an expansion other than a leading $HOME
  bool fromHome = false;  // begins with $HOME, which its characters follow
};

// Reads a user-dirs.dirs text as a POSIX shell sourcing it would, for the part
// of the shell language such a file needs: comments, blanks, line
// continuations, words made of plain, single-quoted and double-quoted parts
// and backslashes, `;`, and commands that only assign, `export` included.
// Anything else may run code, so the reading stops there. Assignments take
// effect as each is read: a command that goes wrong after one fails the
// whole text, so nothing it did is ever used.
class UserDirsReader {
 public:
  UserDirsReader(std::span<char> text, std::string_view home, UserDirsRoom& room)
      : text_(text.data()), size_(text.size()), folders_(home, room) {}

  // False when the text leaves that part of the language or is a syntax error.
  bool Read() {
    for (;;) {
      if (!ReadCommand()) return false;
      // A command ends at a newline, the end, or after a `;` it has taken.
      const int c = Peek();
      if (c == kEnd) return true;
      if (c == '\n') ++pos_;
    }
  }

  [[nodiscard]] const NamedFolder& Desktop() const { return folders_.Desktop(); }

 private:
  static constexpr int kEnd = -1;

  // The next character, with line continuations removed as the shell does.
  int Peek() {
    if (pos_ < size_ && text_[pos_] != '\\') return static_cast<unsigned char>(text_[pos_]);
    while (pos_ + 1 < size_ && text_[pos_] == '\\' && text_[pos_ + 1] == '\n') pos_ += 2;
    return pos_ < size_ ? static_cast<unsigned char>(text_[pos_]) : kEnd;
  }

  // The character after the one Peek gave, taken as it stands.
  [[nodiscard]] int RawAfter() const {
    return pos_ + 1 < size_ ? static_cast<unsigned char>(text_[pos_ + 1]) : kEnd;
  }

  // Where the next `what` is, from `pos_`; the end when none is.
  [[nodiscard]] std::size_t Find(char what) const {
    const void* found = std::memchr(text_ + pos_, what, size_ - pos_);
    return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text_) : size_;
  }

  // Characters of class `plain` from `pos_` on, taken as they stand.
  std::string_view TakePlain(CharClass plain) {
    const char* const start = text_ + pos_;
    const char* const end = text_ + size_;
    const char* next = start;
    // Four at a time: the runs are names and folder names, seldom shorter.
    while (end - next >= 4 && Is(next[0], plain) && Is(next[1], plain) && Is(next[2], plain) &&
           Is(next[3], plain)) {
      next += 4;
    }
    while (next != end && Is(*next, plain)) ++next;
    const auto size = static_cast<std::size_t>(next - start);
    pos_ += size;
    return {start, size};
  }

  // Writing over the text never passes what is read: no character is
  // spelled shorter than it is written.
  void Put(Value& value, std::string_view part) {
    if (value.keep) Append(text_, out_, part);
  }
  void Put(Value& value, char c) {
    if (value.keep) text_[out_++] = c;
  }

  // A name from `pos_` on, its line continuations taken out over its spelling.
  std::string_view ReadName() {
    const std::size_t start = pos_;
    std::size_t end = start;
    do {
      Append(text_, end, TakePlain(kNameChar));
    } while (Is(Peek(), kNameChar));
    return {text_ + start, end - start};
  }

  static bool IsName(std::string_view word) { return !word.empty() && Is(word.front(), kNameStart); }

  void SkipBlanks() {
    for (int c = Peek(); c == ' ' || c == '\t'; c = Peek()) ++pos_;
  }

  bool ReadCommand() {
    bool first = true;
    bool exported = false;
    for (;;) {
      SkipBlanks();
      const int c = Peek();
      if (c == kEnd || c == '\n') return true;
      if (c == ';') {
        ++pos_;
        return !first;
      }
      if (c == '#') {
        // A comment ends at the newline, whatever precedes it.
        pos_ = Find('\n');
        return true;
      }
      if (!ReadWord(first, exported)) return false;
      first = false;
    }
  }

  // One word: an assignment, `export` first in its command, or a name it exports.
  bool ReadWord(bool first, bool& exported) {
    const std::string_view name = ReadName();
    if (IsName(name) && Peek() == '=') {
      ++pos_;
      return ReadAssignment(name);
    }
    // A command after assignments would make them temporary, any other
    // runs code; `export NAME` changes no value.
    if (!Is(Peek(), kWordEnd) && Peek() != kEnd) return false;
    if (first) {
      exported = name == kExportName;
      return exported;
    }
    return exported && IsName(name);
  }

  bool ReadAssignment(std::string_view name) {
    const bool desktop = name == kDesktopName;
    const bool home = name == kHomeName;
    Value value{pos_, desktop || home};
    out_ = pos_;
    if (!ReadRestOfWord(value)) return false;
    const std::string_view text(text_ + value.start, out_ - value.start);
    if (desktop && value.exact) folders_.SetDesktop(text, value.fromHome);
    if (desktop && !value.exact) folders_.UnknownDesktop();
    if (home && value.exact) folders_.SetHome(text, value.fromHome);
    if (home && !value.exact) folders_.UnknownHome();
    return true;
  }

  bool ReadRestOfWord(Value& value) {
    // In an assignment a tilde expands at the value's start and after an unquoted colon.
    bool tildeExpands = true;
    for (;;) {
      if (const std::string_view plain = TakePlain(kPlainUnquoted); !plain.empty()) {
        Put(value, plain);
        tildeExpands = false;
      }
      const int c = Peek();
      if (c == kEnd || Is(c, kWordEnd)) return true;
      if (Is(c, kBreaksWord)) return false;
      if (c == '~' && tildeExpands) NotFollowed(value);
      tildeExpands = c == ':';
      switch (c) {
        case '\'': {
          ++pos_;
          const std::size_t closing = Find('\'');
          if (closing == size_) return false;
          Put(value, {text_ + pos_, closing - pos_});
          pos_ = closing + 1;
          break;
        }
        case '"':
          if (!ReadDoubleQuoted(value)) return false;
          break;
        case '\\':
          if (RawAfter() == kEnd) return false;
          Put(value, text_[pos_ + 1]);
          pos_ += 2;
          break;
        case '$':
          if (!ReadDollar(value, false)) return false;
          break;
        default:
          Put(value, static_cast<char>(c));
          ++pos_;
      }
    }
  }

  bool ReadDoubleQuoted(Value& value) {
    ++pos_;
    for (;;) {
      Put(value, TakePlain(kPlainDoubleQuoted));
      const int c = Peek();
      switch (c) {
        case kEnd:
        case '`':
          return false;
        case '"':
          ++pos_;
          return true;
        case '\\': {
          // Inside double quotes a backslash escapes only these; before anything else it stays.
          const int next = RawAfter();
          const bool escapes = next == '"' || next == '$' || next == '`' || next == '\\';
          Put(value, escapes ? static_cast<char>(next) : '\\');
          pos_ += escapes ? 2 : 1;
          break;
        }
        case '$':
          if (!ReadDollar(value, true)) return false;
          break;
        default:
          Put(value, static_cast<char>(c));
          ++pos_;
      }
    }
  }

  static void NotFollowed(Value& value) {
    value.exact = false;
    value.keep = false;
  }

  // At a `$`: a parameter, or a plain dollar sign where every shell keeps one.
  bool ReadDollar(Value& value, bool inDoubleQuotes) {
    ++pos_;
    int c = Peek();
    const bool braced = c == '{';
    if (braced) {
      ++pos_;
      c = Peek();
    }
    if (Is(c, kNameStart)) {
      // $NAME or ${NAME}; only a leading $HOME keeps the value exact.
      const bool home = ReadName() == kHomeName;
      if (braced) {
        // ${NAME:-word} and the like are not followed.
        if (Peek() != '}') return false;
        ++pos_;
      }
      if (home && value.exact && !value.fromHome && out_ == value.start) {
        value.fromHome = true;
      } else {
        NotFollowed(value);
      }
      return true;
    }
    if (braced || c == '(') return false;
    if (c == '\'' || c == '"') {
      if (!inDoubleQuotes) return false;  // $'...' and $"..." are quoting of their own in some shells
      if (c == '"') {
        Put(value, '$');
        return true;
      }
    }
    if (Is(c, kSpecialParameter)) {
      ++pos_;
      NotFollowed(value);
    } else if (c == kEnd || Is(c, kPlainAfterDollar)) {
      Put(value, '$');
    } else {
      NotFollowed(value);
    }
    return true;
  }

  char* text_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t out_ = 0;  // where the value being read writes its next character
  UserDirsFolders folders_;
};

}  // namespace

NamedFolder ReadDesktopFromUserDirs(std::span<char> text, std::string_view home, UserDirsRoom& room) {
  // No path holds a NUL byte, and shells differ on what they do with one.
  if (!text.empty() && std::memchr(text.data(), '\0', text.size()) != nullptr) return {};
  UserDirsReader reader(text, home, room);
  if (!reader.Read()) return {};
  return reader.Desktop();
}
