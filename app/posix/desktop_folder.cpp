#include "desktop_folder.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

// Enough for the lookup of any ordinary home: a few paths and a small
// user-dirs.dirs. A larger file goes on into the heap.
constexpr std::size_t kArenaBytes = std::size_t{128} * 1024;

// Memory taken in order from a fixed buffer while LookUpDesktop runs, and
// never given back before it ends; the heap at other times and past the end.
alignas(std::max_align_t) std::byte arenaBuffer[kArenaBytes];
std::byte* arenaNext = nullptr;  // null while no lookup runs

// Opens the arena for its lifetime, which must not overlap another's.
class ArenaScope {
 public:
  ArenaScope() { arenaNext = arenaBuffer; }
  ~ArenaScope() { arenaNext = nullptr; }
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;
};

void* TakeFromArena(std::size_t bytes) {
  if (arenaNext == nullptr) return nullptr;
  constexpr std::size_t kAlign = alignof(std::max_align_t);
  const auto used = static_cast<std::size_t>(arenaNext - arenaBuffer);
  const std::size_t start = (used + kAlign - 1) / kAlign * kAlign;
  if (start > sizeof arenaBuffer || bytes > sizeof arenaBuffer - start) return nullptr;
  arenaNext = arenaBuffer + start + bytes;
  return arenaBuffer + start;
}

bool ArenaHolds(const void* pointer) {
  const auto* byte = static_cast<const std::byte*>(pointer);
  return std::less_equal<>()(arenaBuffer, byte) && std::less<>()(byte, arenaBuffer + sizeof arenaBuffer);
}

// The standard library's names, which its containers ask for.
// NOLINTBEGIN(readability-identifier-naming)
template <typename T>
struct ArenaAllocator {
  using value_type = T;
  ArenaAllocator() = default;
  template <typename U>
  ArenaAllocator(const ArenaAllocator<U>&) {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t count) {
    if (void* taken = TakeFromArena(count * sizeof(T))) return static_cast<T*>(taken);
    return std::allocator<T>().allocate(count);
  }
  void deallocate(T* pointer, std::size_t count) {
    if (!ArenaHolds(pointer)) std::allocator<T>().deallocate(pointer, count);
  }
  friend bool operator==(const ArenaAllocator&, const ArenaAllocator&) { return true; }
};
// NOLINTEND(readability-identifier-naming)

using Text = std::basic_string<char, std::char_traits<char>, ArenaAllocator<char>>;
template <typename T>
using List = std::vector<T, ArenaAllocator<T>>;

constexpr std::string_view kDesktopName = "XDG_DESKTOP_DIR";
constexpr std::string_view kHomeName = "HOME";
// A larger file counts as absent, so no line of it is ever used half read.
constexpr std::size_t kMaxUserDirsBytes = std::size_t{64} * 1024;

bool IsNameStart(int c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(int c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

bool IsName(std::string_view text) {
  if (text.empty() || !IsNameStart(text.front())) return false;
  for (const char c : text) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

// Drops trailing slashes but keeps the root itself.
std::string_view TrimTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// `home` and `rest` joined by exactly one slash; `home` alone when `rest` is empty.
Text JoinUnderHome(std::string_view home, std::string_view rest) {
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  home = TrimTrailingSlashes(home);
  if (rest.empty()) return Text(home);
  Text joined(home == "/" ? std::string_view() : home);
  joined += '/';
  joined += TrimTrailingSlashes(rest);
  return joined;
}

// A word's value after quote removal, as far as the shell's expansions in it
// can be told without running anything.
struct Value {
  bool exact = true;      // false once it holds an expansion other than a leading $HOME
  bool fromHome = false;  // begins with $HOME, which `text` follows
  Text text;
};

// One word of a command: an assignment NAME=value, or any other word.
struct Word {
  Text name;    // empty for a word that assigns nothing
  Value value;  // the assigned value, or the whole word
  bool quoted = false;
};

// Reads a user-dirs.dirs text as a POSIX shell sourcing it would, for the part
// of the shell language such a file needs: comments, blanks, line
// continuations, words made of plain, single-quoted and double-quoted parts
// and backslashes, `;`, and commands that only assign, `export` included.
// Anything else may run code, so the reading stops there.
class UserDirsReader {
 public:
  UserDirsReader(std::string_view text, std::string_view home) : text_(text), home_(Text(home)) {}

  // False when the text leaves that part of the language or is a syntax error.
  bool Read() {
    for (;;) {
      SkipBlanks();
      const int c = Peek();
      if (c == kEnd) return true;
      if (c == '\n') {
        ++pos_;
        continue;
      }
      if (!ReadCommand()) return false;
    }
  }

  // The folder the last XDG_DESKTOP_DIR assignment names, if it names one.
  [[nodiscard]] const std::optional<Text>& Desktop() const { return desktop_; }

 private:
  static constexpr int kEnd = -1;

  // The next character, with line continuations removed as the shell does.
  int Peek() {
    while (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == '\n') pos_ += 2;
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : kEnd;
  }

  // The character after the one Peek gave, taken as it stands.
  [[nodiscard]] int RawAfter() const {
    return pos_ + 1 < text_.size() ? static_cast<unsigned char>(text_[pos_ + 1]) : kEnd;
  }

  void SkipBlanks() {
    for (int c = Peek(); c == ' ' || c == '\t'; c = Peek()) ++pos_;
  }

  bool ReadCommand() {
    List<Word> words;
    for (;;) {
      SkipBlanks();
      const int c = Peek();
      if (c == kEnd || c == '\n') break;
      if (c == ';') {
        if (words.empty()) return false;
        ++pos_;
        break;
      }
      if (c == '#') {
        // A comment ends at the newline, whatever precedes it.
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        break;
      }
      Word word;
      if (!ReadWord(word)) return false;
      words.push_back(std::move(word));
    }
    return Run(words);
  }

  bool ReadWord(Word& word) {
    Text name;
    for (int c = Peek(); IsNameChar(c); c = Peek()) {
      name += static_cast<char>(c);
      ++pos_;
    }
    const bool assignment = IsName(name) && Peek() == '=';
    if (assignment) {
      ++pos_;
      word.name = std::move(name);
    } else {
      word.value.text = std::move(name);
    }
    return ReadRestOfWord(word, assignment);
  }

  bool ReadRestOfWord(Word& word, bool assignment) {
    Value& value = word.value;
    // In an assignment a tilde expands at the value's start and after an unquoted colon.
    bool tildeExpands = assignment;
    for (;;) {
      const int c = Peek();
      if (c == kEnd || c == ' ' || c == '\t' || c == '\n' || c == ';') return true;
      if (c == '~' && tildeExpands) value.exact = false;
      tildeExpands = assignment && c == ':';
      switch (c) {
        case '&':
        case '|':
        case '<':
        case '>':
        case '(':
        case ')':
        case '`':
          return false;
        case '\'':
          word.quoted = true;
          if (!ReadSingleQuoted(value)) return false;
          break;
        case '"':
          word.quoted = true;
          if (!ReadDoubleQuoted(value)) return false;
          break;
        case '\\':
          word.quoted = true;
          if (RawAfter() == kEnd) return false;
          value.text += text_[pos_ + 1];
          pos_ += 2;
          break;
        case '$':
          if (!ReadDollar(value, false)) return false;
          break;
        default:
          value.text += static_cast<char>(c);
          ++pos_;
      }
    }
  }

  bool ReadSingleQuoted(Value& value) {
    const std::size_t closing = text_.find('\'', pos_ + 1);
    if (closing == std::string_view::npos) return false;
    value.text += text_.substr(pos_ + 1, closing - pos_ - 1);
    pos_ = closing + 1;
    return true;
  }

  bool ReadDoubleQuoted(Value& value) {
    ++pos_;
    for (;;) {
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
          if (next == '"' || next == '$' || next == '`' || next == '\\') {
            value.text += static_cast<char>(next);
            pos_ += 2;
          } else {
            value.text += '\\';
            ++pos_;
          }
          break;
        }
        case '$':
          if (!ReadDollar(value, true)) return false;
          break;
        default:
          value.text += static_cast<char>(c);
          ++pos_;
      }
    }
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
    if (IsNameStart(c)) return ReadParameter(value, braced);
    if (braced || c == '(') return false;
    return ReadDollarBefore(c, value, inDoubleQuotes);
  }

  // $NAME or ${NAME}; only a leading $HOME keeps the value exact.
  bool ReadParameter(Value& value, bool braced) {
    Text name;
    int c = Peek();
    for (; IsNameChar(c); c = Peek()) {
      name += static_cast<char>(c);
      ++pos_;
    }
    if (braced) {
      // ${NAME:-word} and the like are not followed.
      if (c != '}') return false;
      ++pos_;
    }
    if (name == kHomeName && value.exact && !value.fromHome && value.text.empty()) {
      value.fromHome = true;
    } else {
      value.exact = false;
    }
    return true;
  }

  // A `$` followed by `c`, which starts no name.
  bool ReadDollarBefore(int c, Value& value, bool inDoubleQuotes) {
    if (c == '\'' || c == '"') {
      if (!inDoubleQuotes) return false;  // $'...' and $"..." are quoting of their own in some shells
      if (c == '"') {
        value.text += '$';
        return true;
      }
    }
    constexpr std::string_view kSpecialParameters = "0123456789@*#?-$!";
    if (c != kEnd && kSpecialParameters.find(static_cast<char>(c)) != std::string_view::npos) {
      ++pos_;
      value.exact = false;
      return true;
    }
    constexpr std::string_view kPlainAfterDollar = " \t\n;/.,:=+%^";
    if (c == kEnd || (c < 0x80 && kPlainAfterDollar.find(static_cast<char>(c)) != std::string_view::npos)) {
      value.text += '$';
    } else {
      value.exact = false;
    }
    return true;
  }

  // Performs the assignments of one command, in order, as the shell does.
  bool Run(const List<Word>& words) {
    std::size_t first = 0;
    if (!words.empty() && words.front().name.empty()) {
      const Word& command = words.front();
      if (command.quoted || !command.value.exact || command.value.fromHome ||
          command.value.text != "export") {
        return false;
      }
      first = 1;
    }
    for (std::size_t i = first; i < words.size(); ++i) {
      const Word& word = words[i];
      if (word.name.empty()) {
        // A command after assignments makes them temporary; `export NAME` changes no value.
        if (first == 0 || word.quoted || !word.value.exact || word.value.fromHome ||
            !IsName(word.value.text)) {
          return false;
        }
        continue;
      }
      if (word.name == kDesktopName) desktop_ = FolderOf(word.value);
      if (word.name == kHomeName) home_ = TextOf(word.value);
    }
    return true;
  }

  [[nodiscard]] std::optional<Text> TextOf(const Value& value) const {
    if (!value.exact) return std::nullopt;
    if (!value.fromHome) return value.text;
    if (!home_) return std::nullopt;
    return *home_ + value.text;
  }

  [[nodiscard]] std::optional<Text> FolderOf(const Value& value) const {
    if (!value.exact) return std::nullopt;
    Text folder;
    if (value.fromHome) {
      if (!home_ || (!value.text.empty() && value.text.front() != '/')) return std::nullopt;
      folder = JoinUnderHome(*home_, value.text);
    } else {
      folder = TrimTrailingSlashes(value.text);
    }
    if (!folder.starts_with('/')) return std::nullopt;
    return folder;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::optional<Text> home_;
  std::optional<Text> desktop_;
};

// The content of a regular file of at most kMaxUserDirsBytes; nothing for
// anything else. A FIFO or device planted at the name neither blocks the
// open nor feeds the read.
std::optional<Text> ReadSmallRegularFile(const Text& path) {
  const int fd = ::openat(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<Text> content;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) content.emplace();
  char chunk[4096];
  while (content) {
    // One byte past the limit is enough to tell the file is too large.
    const std::size_t want = std::min(sizeof chunk, kMaxUserDirsBytes + 1 - content->size());
    const ssize_t got = ::read(fd, chunk, want);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) break;
    if (got < 0 || content->size() + static_cast<std::size_t>(got) > kMaxUserDirsBytes) {
      content.reset();
      break;
    }
    content->append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

std::optional<Text> PasswdHomeFolder() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  List<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] != '/') {
      return std::nullopt;
    }
    return Text(entry.pw_dir);
  }
}

// A variable's value when it is an absolute path; relative ones are invalid.
const char* AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

std::optional<Text> ParseDesktop(std::string_view text, std::string_view home) {
  // No path holds a NUL byte, and shells differ on what they do with one.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  UserDirsReader reader(text, home);
  if (!reader.Read()) return std::nullopt;
  return reader.Desktop();
}

std::optional<Text> Home() {
  if (const char* home = AbsoluteVariable("HOME")) return Text(home);
  return PasswdHomeFolder();
}

std::optional<Text> Desktop(Text& namedBy) {
  namedBy.clear();
  const std::optional<Text> home = Home();
  if (!home) return std::nullopt;

  const char* configHome = AbsoluteVariable("XDG_CONFIG_HOME");
  const Text configFolder = configHome != nullptr ? Text(configHome) : JoinUnderHome(*home, ".config");
  Text userDirs = JoinUnderHome(configFolder, "user-dirs.dirs");
  if (const std::optional<Text> text = ReadSmallRegularFile(userDirs)) {
    if (std::optional<Text> named = ParseDesktop(*text, *home)) {
      namedBy = std::move(userDirs);
      return named;
    }
  }
  return JoinUnderHome(*home, "Desktop");
}

std::optional<std::string> OnTheHeap(const std::optional<Text>& text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// Copies `text` and its terminator into `out`; false when it does not fit.
bool CopyOut(std::string_view text, std::span<char> out) {
  if (text.size() >= out.size()) return false;
  std::copy(text.begin(), text.end(), out.begin());
  out[text.size()] = '\0';
  return true;
}

}  // namespace

std::optional<std::string> DesktopFromUserDirs(std::string_view text, std::string_view home) {
  return OnTheHeap(ParseDesktop(text, home));
}

std::optional<std::string> HomeFolder() { return OnTheHeap(Home()); }

std::optional<std::string> DesktopFolder() {
  Text namedBy;
  return OnTheHeap(Desktop(namedBy));
}

DesktopLookup LookUpDesktop(std::span<char> folder, std::span<char> namedBy) {
  // One arena, so one lookup at a time. A plain mutex: std::mutex's lock
  // can throw, which would pull the system_error machinery into the program.
  static pthread_mutex_t busy = PTHREAD_MUTEX_INITIALIZER;
  if (::pthread_mutex_lock(&busy) != 0) return DesktopLookup::kOutOfMemory;
  struct Unlock {
    ~Unlock() { ::pthread_mutex_unlock(&busy); }
  } unlock;
  try {
    const ArenaScope scope;
    Text named;
    const std::optional<Text> found = Desktop(named);
    if (!found) return DesktopLookup::kNoHome;
    if (!CopyOut(*found, folder) || !CopyOut(named, namedBy)) return DesktopLookup::kTooLong;
    return DesktopLookup::kFound;
  } catch (...) {
    // The arena ran out on a file larger than it holds, and so did the heap.
    return DesktopLookup::kOutOfMemory;
  }
}
