#include "desktop_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A larger file counts as absent, so no line of it is ever used half read.
constexpr std::size_t kMaxUserDirsBytes = std::size_t{64} * 1024;
// The longest path a PATH_MAX buffer holds with its terminator.
constexpr std::size_t kMaxPathLength = PATH_MAX - 1;

constexpr std::string_view kDesktopName = "XDG_DESKTOP_DIR";
constexpr std::string_view kHomeName = "HOME";
constexpr std::string_view kExportName = "export";

// What each byte is to the reader, one table lookup per question.
enum CharClass : std::uint8_t {
  kNameStart = 1u << 0,
  kNameChar = 1u << 1,
  kWordEnd = 1u << 2,     // ends an unquoted word
  kBreaksWord = 1u << 3,  // starts a redirection, a pipe, a subshell or a command substitution
  kSpecialParameter = 1u << 4,
  kPlainAfterDollar = 1u << 5,   // a `$` before it stays a dollar sign in every shell
  kPlainUnquoted = 1u << 6,      // taken as it stands outside quotes
  kPlainDoubleQuoted = 1u << 7,  // taken as it stands inside double quotes
};

constexpr std::array<std::uint8_t, 256> MakeCharClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (unsigned c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    unsigned bits = 0;
    if (letter || c == '_') bits |= kNameStart;
    if (letter || digit || c == '_') bits |= kNameChar;
    if (std::string_view(" \t\n;").find(static_cast<char>(c)) != std::string_view::npos) bits |= kWordEnd;
    if (std::string_view("&|<>()`").find(static_cast<char>(c)) != std::string_view::npos) bits |= kBreaksWord;
    if (std::string_view("0123456789@*#?-$!").find(static_cast<char>(c)) != std::string_view::npos) {
      bits |= kSpecialParameter;
    }
    if (std::string_view(" \t\n;/.,:=+%^").find(static_cast<char>(c)) != std::string_view::npos) {
      bits |= kPlainAfterDollar;
    }
    // A tilde expands after a colon, so both go the long way.
    if ((bits & (kWordEnd | kBreaksWord)) == 0 &&
        std::string_view("'\"\\$~:").find(static_cast<char>(c)) == std::string_view::npos) {
      bits |= kPlainUnquoted;
    }
    if (std::string_view("\"\\$`").find(static_cast<char>(c)) == std::string_view::npos) {
      bits |= kPlainDoubleQuoted;
    }
    classes[c] = static_cast<std::uint8_t>(bits);
  }
  return classes;
}

constexpr std::array<std::uint8_t, 256> kCharClasses = MakeCharClasses();

// `c` is a byte, or kEnd (-1), which belongs to no class.
bool Is(int c, CharClass what) { return c >= 0 && (kCharClasses[static_cast<unsigned>(c)] & what) != 0; }
bool Is(char c, CharClass what) { return (kCharClasses[static_cast<unsigned char>(c)] & what) != 0; }

// Drops trailing slashes but keeps the root itself.
std::string_view TrimTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Copies `text` and its terminator into `out`; false, writing nothing, when it does not fit.
bool CopyOut(std::string_view text, std::span<char> out) {
  if (text.size() >= out.size()) return false;
  if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

// `folder` without its trailing slashes, a slash and `name` (which has no
// slash at either end, nor two together), NUL-terminated into `out`; false, writing nothing,
// when that does not fit.
bool JoinUnderFolder(std::span<char> out, std::string_view folder, std::string_view name) {
  folder = TrimTrailingSlashes(folder);
  if (folder == "/") folder = {};
  if (folder.size() >= out.size() || name.size() >= out.size() - folder.size() - 1) return false;
  if (!folder.empty()) std::memcpy(out.data(), folder.data(), folder.size());
  out[folder.size()] = '/';
  std::memcpy(out.data() + folder.size() + 1, name.data(), name.size());
  out[folder.size() + 1 + name.size()] = '\0';
  return true;
}

// A path put together in a buffer of its own. A run of slashes is held back
// until something other follows it, since every use of a path drops its
// trailing slashes: a value ending in many still fits. Of a path that does
// not fit only its first character is kept, which tells an absolute path
// (then too long) from a relative one (which names nothing at any length).
class PathText {
 public:
  void Clear() {
    size_ = 0;
    heldSlashes_ = 0;
    started_ = false;
    tooLong_ = false;
    dropLeading_ = false;
  }

  // From now on, slashes before its first other character are dropped, as
  // joining it under a folder drops them. Only while it is empty.
  void DropLeadingSlashes() { dropLeading_ = true; }

  void Append(char c) {
    if (!started_) {
      started_ = true;
      front_ = c;
    }
    if (c == '/') {
      ++heldSlashes_;
      return;
    }
    if (heldSlashes_ != 0) {
      if (dropLeading_ && size_ == 0) {
        heldSlashes_ = 0;
      } else if (!Write('/', heldSlashes_)) {
        return;
      }
    }
    Write(c, 1);
  }

  void Append(std::string_view text) {
    if (text.empty()) return;
    if (!started_) {
      started_ = true;
      front_ = text.front();
    }
    // Its leading slashes join those held, its trailing ones are held in turn.
    std::size_t end = text.size();
    while (end != 0 && text[end - 1] == '/') --end;
    if (end == 0) {
      heldSlashes_ += text.size();
      return;
    }
    std::size_t start = 0;
    while (text[start] == '/') ++start;
    heldSlashes_ += start;
    if (heldSlashes_ != 0) {
      if (dropLeading_ && size_ == 0) {
        heldSlashes_ = 0;
      } else if (!Write('/', heldSlashes_)) {
        return;
      }
    }
    if (tooLong_) return;
    if (end - start > kMaxPathLength - size_) {
      tooLong_ = true;
      return;
    }
    std::memcpy(bytes_ + size_, text.data() + start, end - start);
    size_ += end - start;
    heldSlashes_ = text.size() - end;
  }

  // Becomes `other`, as it would be read.
  void Assign(const PathText& other) {
    Clear();
    AppendText(other);
  }

  // `other` added, as it would be read, trailing slashes included.
  void AppendText(const PathText& other) {
    if (!other.started_) return;
    if (!started_) {
      started_ = true;
      front_ = other.front_;
    }
    if (other.tooLong_) {
      tooLong_ = true;
      return;
    }
    Append(std::string_view(other.bytes_, other.size_));
    heldSlashes_ += other.heldSlashes_;
  }

  [[nodiscard]] bool Empty() const { return !started_; }
  [[nodiscard]] bool TooLong() const { return tooLong_; }
  // The first character, or '\0' when empty.
  [[nodiscard]] char Front() const { return started_ ? front_ : '\0'; }
  // Without its trailing slashes, but a root stays "/". Meaningless when TooLong.
  [[nodiscard]] std::string_view Trimmed() const {
    if (size_ == 0) return heldSlashes_ != 0 ? "/" : "";
    return {bytes_, size_};
  }
  // Without its trailing slashes, a lone run of them too: what follows the
  // folder it is joined under. Meaningless when TooLong.
  [[nodiscard]] std::string_view Written() const { return {bytes_, size_}; }

 private:
  // False once the path no longer fits.
  bool Write(char c, std::size_t count) {
    if (tooLong_) return false;
    if (count > kMaxPathLength - size_) {
      tooLong_ = true;
      return false;
    }
    std::memset(bytes_ + size_, c, count);
    size_ += count;
    heldSlashes_ = 0;
    return true;
  }

  char bytes_[kMaxPathLength];  // NOLINT(cppcoreguidelines-pro-type-member-init): only size_ bytes are read
  std::size_t size_ = 0;
  std::size_t heldSlashes_ = 0;
  bool started_ = false;
  bool tooLong_ = false;
  bool dropLeading_ = false;
  char front_ = '\0';
};

// A name as the text spells it: one run of its bytes, copied only when a
// line continuation splits it, and then as far as tells the few names that
// count.
class NameText {
 public:
  void Add(std::string_view part) {
    if (part.empty()) return;
    if (size_ == 0) {
      whole_ = part;
      size_ = part.size();
      return;
    }
    if (!split_) {
      split_ = true;
      whole_ = Keep(whole_, 0);
    }
    whole_ = Keep(part, size_);
    size_ += part.size();
  }
  [[nodiscard]] bool IsName() const { return size_ != 0 && Is(whole_[0], kNameStart); }
  [[nodiscard]] bool Equals(std::string_view name) const { return size_ == name.size() && whole_ == name; }

 private:
  static constexpr std::size_t kKept = 16;
  static_assert(kDesktopName.size() <= kKept && kExportName.size() <= kKept && kHomeName.size() <= kKept);

  // `part` at `at` in the copy, as far as it goes; the copy so far.
  std::string_view Keep(std::string_view part, std::size_t at) {
    if (at < kKept) std::memcpy(kept_ + at, part.data(), std::min(part.size(), kKept - at));
    return {kept_, std::min(at + part.size(), kKept)};
  }

  std::string_view whole_;  // the name, or its kept start once split
  std::size_t size_ = 0;
  bool split_ = false;
  char kept_[kKept];  // NOLINT(cppcoreguidelines-pro-type-member-init): read only once written
};

// A word's value after quote removal, as far as the shell's expansions in it
// can be told without running anything.
struct Value {
  PathText* text = nullptr;  // where its characters go; nowhere for a variable nothing reads
  bool exact = true;         // false once it holds an expansion other than a leading $HOME
  bool fromHome = false;     // begins with $HOME, which `text` follows
};

void Put(Value& value, char c) {
  if (value.text != nullptr) value.text->Append(c);
}

void Put(Value& value, std::string_view text) {
  if (value.text != nullptr) value.text->Append(text);
}

// Reads a user-dirs.dirs text as a POSIX shell sourcing it would, for the part
// of the shell language such a file needs: comments, blanks, line
// continuations, words made of plain, single-quoted and double-quoted parts
// and backslashes, `;`, and commands that only assign, `export` included.
// Anything else may run code, so the reading stops there. Assignments take
// effect as each is read: a command that goes wrong after one fails the
// whole text, so nothing it did is ever used. Only the values of HOME and
// XDG_DESKTOP_DIR are kept.
class UserDirsReader {
 public:
  UserDirsReader(std::string_view text, std::string_view home) : text_(text) { home_.Append(home); }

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
      if (c == '#') {
        pos_ = Find('\n');
        continue;
      }
      if (!ReadCommand()) return false;
    }
  }

  // The folder the last XDG_DESKTOP_DIR assignment names, into `folder`.
  [[nodiscard]] NamedDesktop CopyDesktop(std::span<char> folder) const {
    if (desktop_ != NamedDesktop::kNamed) return desktop_;
    return CopyOut({desktopBytes_, desktopSize_}, folder) ? NamedDesktop::kNamed : NamedDesktop::kTooLong;
  }

 private:
  static constexpr int kEnd = -1;

  enum class Target { kOther, kDesktop, kHome };

  // The next character, with line continuations removed as the shell does.
  int Peek() {
    if (pos_ < text_.size() && text_[pos_] != '\\') return static_cast<unsigned char>(text_[pos_]);
    while (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == '\n') pos_ += 2;
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : kEnd;
  }

  // The character after the one Peek gave, taken as it stands.
  [[nodiscard]] int RawAfter() const {
    return pos_ + 1 < text_.size() ? static_cast<unsigned char>(text_[pos_ + 1]) : kEnd;
  }

  // Where the next character of `what` is, from `pos_`; the end when none is.
  [[nodiscard]] std::size_t Find(char what) const {
    const void* found = std::memchr(text_.data() + pos_, what, text_.size() - pos_);
    return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data())
                            : text_.size();
  }

  // Characters of class `plain` from `pos_` on, taken as they stand.
  std::string_view TakePlain(CharClass plain) {
    // Locals, which the bytes read cannot alias.
    const char* const start = text_.data() + pos_;
    const char* const end = text_.data() + text_.size();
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

  // A name's characters from `pos_` on, line continuations removed.
  void ReadName(NameText& name) {
    for (;;) {
      name.Add(TakePlain(kNameChar));
      if (!Is(Peek(), kNameChar)) return;
    }
  }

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
    NameText name;
    ReadName(name);
    if (name.IsName() && Peek() == '=') {
      ++pos_;
      return ReadAssignment(name);
    }
    // A command after assignments would make them temporary, any other
    // runs code; `export NAME` changes no value.
    if (!Is(Peek(), kWordEnd) && Peek() != kEnd) return false;
    if (first) {
      exported = name.Equals(kExportName);
      return exported;
    }
    return exported && name.IsName();
  }

  static Target TargetOf(const NameText& name) {
    if (name.Equals(kDesktopName)) return Target::kDesktop;
    if (name.Equals(kHomeName)) return Target::kHome;
    return Target::kOther;
  }

  // A value to read for `target`, kept when it is one that counts.
  Value StartValue(Target target) {
    Value value;
    if (target != Target::kOther) {
      value_.Clear();
      value.text = &value_;
    }
    return value;
  }

  void Assign(Target target, const Value& value) {
    if (target == Target::kDesktop) SetDesktop(value);
    if (target == Target::kHome) SetHome(value);
  }

  bool ReadAssignment(const NameText& name) {
    const Target target = TargetOf(name);
    Value value = StartValue(target);
    if (!ReadRestOfWord(value, target)) return false;
    Assign(target, value);
    return true;
  }

  bool ReadRestOfWord(Value& value, Target target) {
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
      if (c == '~' && tildeExpands) value.exact = false;
      tildeExpands = c == ':';
      switch (c) {
        case '\'':
          if (!ReadSingleQuoted(value)) return false;
          break;
        case '"':
          if (!ReadDoubleQuoted(value, target)) return false;
          break;
        case '\\':
          if (RawAfter() == kEnd) return false;
          Put(value, text_[pos_ + 1]);
          pos_ += 2;
          break;
        case '$':
          if (!ReadDollar(value, target, false)) return false;
          break;
        default:
          Put(value, static_cast<char>(c));
          ++pos_;
      }
    }
  }

  bool ReadSingleQuoted(Value& value) {
    ++pos_;
    const std::size_t closing = Find('\'');
    if (closing == text_.size()) return false;
    Put(value, std::string_view(text_.data() + pos_, closing - pos_));
    pos_ = closing + 1;
    return true;
  }

  bool ReadDoubleQuoted(Value& value, Target target) {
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
          if (next == '"' || next == '$' || next == '`' || next == '\\') {
            Put(value, static_cast<char>(next));
            pos_ += 2;
          } else {
            Put(value, '\\');
            ++pos_;
          }
          break;
        }
        case '$':
          if (!ReadDollar(value, target, true)) return false;
          break;
        default:
          Put(value, static_cast<char>(c));
          ++pos_;
      }
    }
  }

  // At a `$`: a parameter, or a plain dollar sign where every shell keeps one.
  bool ReadDollar(Value& value, Target target, bool inDoubleQuotes) {
    ++pos_;
    int c = Peek();
    const bool braced = c == '{';
    if (braced) {
      ++pos_;
      c = Peek();
    }
    if (Is(c, kNameStart)) return ReadParameter(value, target, braced);
    if (braced || c == '(') return false;
    return ReadDollarBefore(c, value, inDoubleQuotes);
  }

  // $NAME or ${NAME}; only a leading $HOME keeps the value exact.
  bool ReadParameter(Value& value, Target target, bool braced) {
    NameText name;
    ReadName(name);
    if (braced) {
      // ${NAME:-word} and the like are not followed.
      if (Peek() != '}') return false;
      ++pos_;
    }
    if (value.text == nullptr) return true;
    if (name.Equals(kHomeName) && value.exact && !value.fromHome && value.text->Empty()) {
      value.fromHome = true;
      // Joined under the home folder, the slashes that follow it make one.
      if (target == Target::kDesktop) value.text->DropLeadingSlashes();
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
        Put(value, '$');
        return true;
      }
    }
    if (Is(c, kSpecialParameter)) {
      ++pos_;
      value.exact = false;
    } else if (c == kEnd || Is(c, kPlainAfterDollar)) {
      Put(value, '$');
    } else {
      value.exact = false;
    }
    return true;
  }

  // XDG_DESKTOP_DIR's value as a folder: absolute, without trailing slashes.
  void SetDesktop(const Value& value) {
    desktop_ = NamedDesktop::kNone;
    const PathText& text = *value.text;
    if (!value.exact) return;
    if (!value.fromHome) {
      if (text.Front() != '/') return;
      if (text.TooLong()) {
        desktop_ = NamedDesktop::kTooLong;
        return;
      }
      Store(text.Trimmed(), {});
      return;
    }
    if (!homeKnown_ || (!text.Empty() && text.Front() != '/')) return;
    // The home folder, and the rest under it when there is any.
    const std::string_view home = home_.TooLong() ? std::string_view() : home_.Trimmed();
    const bool under = text.TooLong() || !text.Written().empty();
    char front = home_.Front();
    if (!home_.TooLong() && under && (home.empty() || home == "/")) front = '/';
    if (front != '/') return;
    if (home_.TooLong() || text.TooLong()) {
      desktop_ = NamedDesktop::kTooLong;
      return;
    }
    if (!under) {
      Store(home, {});
    } else {
      Store(home == "/" ? std::string_view() : home, text.Written());
    }
  }

  // `folder` alone, or `folder`, a slash and `rest` when there is a rest.
  void Store(std::string_view folder, std::string_view rest) {
    const std::size_t size = folder.size() + (rest.empty() ? 0 : 1 + rest.size());
    if (size > kMaxPathLength) {
      desktop_ = NamedDesktop::kTooLong;
      return;
    }
    if (!folder.empty()) std::memcpy(desktopBytes_, folder.data(), folder.size());
    if (!rest.empty()) {
      desktopBytes_[folder.size()] = '/';
      std::memcpy(desktopBytes_ + folder.size() + 1, rest.data(), rest.size());
    }
    desktopSize_ = size;
    desktop_ = NamedDesktop::kNamed;
  }

  // HOME's value, as later values read it.
  void SetHome(const Value& value) {
    if (!value.exact) {
      homeKnown_ = false;
    } else if (!value.fromHome) {
      home_.Assign(*value.text);
      homeKnown_ = true;
    } else if (homeKnown_) {
      home_.AppendText(*value.text);
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool homeKnown_ = true;
  PathText home_;
  PathText value_;  // the value being read, when it is one that is kept
  NamedDesktop desktop_ = NamedDesktop::kNone;
  std::size_t desktopSize_ = 0;
  char desktopBytes_[kMaxPathLength];  // NOLINT(cppcoreguidelines-pro-type-member-init): as PathText's
};

// Errors that say no file of ours stands at the name: nothing there, no
// folder on the way, a name too long to be one, a socket or a device
// without a driver, a file too large to open.
bool MeansAbsent(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ENXIO || error == ENODEV ||
         error == EOVERFLOW;
}

// The file at `path`, open for reading, or -1: with `systemError` still 0
// when no file stands there. A FIFO or device planted at the name does not
// block the open.
int OpenUserDirs(const char* path, int& systemError) {
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && !MeansAbsent(errno)) systemError = errno;
  return fd;
}

enum class UserDirsFile {
  kNamed,       // it names the folder
  kPassedOver,  // not a regular file, larger than 64 KiB, or naming no folder
  kTooLong,     // the folder it names does not fit
  kFailed,      // reading it failed, with the errno in `systemError`
};

// What the open user-dirs.dirs `fd` names, when it is a regular file of at
// most kMaxUserDirsBytes. Apart, and never inlined, so that only a run that
// has such a file has the stack pages of its buffer touched.
[[gnu::noinline]] UserDirsFile ReadUserDirs(int fd, std::string_view home, std::span<char> folder,
                                            int& systemError) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    systemError = errno;
    return UserDirsFile::kFailed;
  }
  if (!S_ISREG(status.st_mode) || static_cast<std::uintmax_t>(status.st_size) > kMaxUserDirsBytes) {
    return UserDirsFile::kPassedOver;
  }
  char text[kMaxUserDirsBytes];
  std::size_t size = 0;
  for (;;) {
    // Once the buffer is full, one byte more tells the file is too large.
    char extra = '\0';
    const bool full = size == sizeof text;
    const ssize_t got = full ? ::read(fd, &extra, 1) : ::read(fd, text + size, sizeof text - size);
    if (got == 0) break;
    if (got > 0) {
      if (full) return UserDirsFile::kPassedOver;
      size += static_cast<std::size_t>(got);
    } else if (errno != EINTR) {
      systemError = errno;
      return UserDirsFile::kFailed;
    }
  }
  switch (ReadDesktopFromUserDirs({text, size}, home, folder)) {
    case NamedDesktop::kNamed:
      return UserDirsFile::kNamed;
    case NamedDesktop::kTooLong:
      return UserDirsFile::kTooLong;
    case NamedDesktop::kNone:
      break;
  }
  return UserDirsFile::kPassedOver;
}

// A variable's value when it is an absolute path; relative ones are invalid.
const char* AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

// Where user-dirs.dirs is looked for, into `path`; false when that path
// would not fit, so no file can stand there.
bool UserDirsPath(std::string_view home, std::span<char> path) {
  if (const char* configHome = AbsoluteVariable("XDG_CONFIG_HOME")) {
    return JoinUnderFolder(path, configHome, "user-dirs.dirs");
  }
  return JoinUnderFolder(path, home, ".config/user-dirs.dirs");
}

// LookUpDesktop once the home folder is known.
[[gnu::noinline]] DesktopLookup LookUpUnder(std::string_view home, std::span<char> folder,
                                            std::span<char> namedBy, int& systemError) {
  char userDirs[PATH_MAX];
  if (UserDirsPath(home, userDirs)) {
    const int fd = OpenUserDirs(userDirs, systemError);
    UserDirsFile file = systemError != 0 ? UserDirsFile::kFailed : UserDirsFile::kPassedOver;
    if (fd >= 0) {
      file = ReadUserDirs(fd, home, folder, systemError);
      ::close(fd);
    }
    switch (file) {
      case UserDirsFile::kNamed:
        return CopyOut(userDirs, namedBy) ? DesktopLookup::kFound : DesktopLookup::kTooLong;
      case UserDirsFile::kTooLong:
        return DesktopLookup::kTooLong;
      case UserDirsFile::kFailed:
        return CopyOut(userDirs, namedBy) ? DesktopLookup::kUnreadable : DesktopLookup::kTooLong;
      case UserDirsFile::kPassedOver:
        break;
    }
  }
  if (!JoinUnderFolder(folder, home, "Desktop") || !CopyOut({}, namedBy)) return DesktopLookup::kTooLong;
  return DesktopLookup::kFound;
}

// LookUpDesktop without HOME, in a frame of its own for the entry's room.
[[gnu::noinline]] DesktopLookup LookUpUnderUserDatabaseHome(std::span<char> folder, std::span<char> namedBy,
                                                            int& systemError) {
  char entry[kUserEntryBytes];
  const std::string_view home = FindHomeFolder(entry);
  if (home.empty()) return DesktopLookup::kNoHome;
  return LookUpUnder(home, folder, namedBy, systemError);
}

}  // namespace

std::string_view FindHomeFolder(std::span<char> entry) {
  if (const char* home = AbsoluteVariable("HOME")) return home;
  passwd record{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &record, entry.data(), entry.size(), &found) != 0 || found == nullptr ||
      record.pw_dir == nullptr || record.pw_dir[0] != '/') {
    return {};
  }
  return record.pw_dir;
}

NamedDesktop ReadDesktopFromUserDirs(std::string_view text, std::string_view home, std::span<char> folder) {
  // No path holds a NUL byte, and shells differ on what they do with one.
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) return NamedDesktop::kNone;
  UserDirsReader reader(text, home);
  if (!reader.Read()) return NamedDesktop::kNone;
  return reader.CopyDesktop(folder);
}

DesktopLookup LookUpDesktop(std::span<char> folder, std::span<char> namedBy, int& systemError) {
  systemError = 0;
  // HOME is FindHomeFolder's first answer: taken here, it spares the run
  // the room for the user database's entry.
  if (const char* home = AbsoluteVariable("HOME")) return LookUpUnder(home, folder, namedBy, systemError);
  return LookUpUnderUserDatabaseHome(folder, namedBy, systemError);
}
