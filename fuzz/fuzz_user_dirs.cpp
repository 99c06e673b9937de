// Fuzzes ReadDesktopFromUserDirs, the user-dirs.dirs language: the first
// byte picks the home folder, the rest is the text. The text is read in a
// buffer of exactly its size, so the sanitizers catch a read or a write past
// it; the answer must be a usable folder that lies where the function says;
// and a text of the plain lines xdg-user-dirs-update writes must name what
// a small reading of those lines alone finds.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "user_dirs.h"

namespace {

// Homes that matter to the answer: ordinary ones, the root, empty and
// relative ones, trailing and doubled slashes, and the longest that fit or
// just do not.
const std::string kHomes[] = {
    "/home/ann",
    "/home/ann/",
    "/",
    "",
    "rel",
    "//x//",
    "/" + std::string(kLongestFolder - 1, 'h'),
    "/" + std::string(kLongestFolder, 'h'),
    "/home/ann" + std::string(5000, '/'),
};

bool Within(std::string_view part, const char* begin, std::size_t size) {
  return part.data() >= begin && part.data() + part.size() <= begin + size;
}

std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

// What a shell leaves in XDG_DESKTOP_DIR, when every line of `text` is empty,
// a comment, or NAME="VALUE" or NAME=VALUE where VALUE is an optional
// leading $HOME (then ending or followed by a slash) and then characters
// that stand for themselves; nothing for any other text. The answer is
// that value, with $HOME put in, when it is absolute: the slashes where
// $HOME meets the rest made one, trailing ones dropped but for the root.
// A folder longer than kLongestFolder is "too long"; a text with a NUL
// names none.
std::optional<std::string> PlainLinesReading(std::string_view text, std::string home, bool& plain) {
  plain = true;
  std::optional<std::string> desktop;
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    const std::string_view name = line.substr(0, equals);
    const auto isNameChar = [](char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); };
    if (equals == std::string_view::npos || name.empty() ||
        std::isdigit(static_cast<unsigned char>(name[0])) ||
        !std::all_of(name.begin(), name.end(), isNameChar)) {
      plain = false;
      return std::nullopt;
    }
    std::string_view value = line.substr(equals + 1);
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (quoted) value = value.substr(1, value.size() - 2);
    const bool fromHome = value.starts_with("$HOME") && (value.size() == 5 || value[5] == '/');
    if (fromHome) value.remove_prefix(5);
    const std::string_view special = quoted ? "\"\\$`" : "\"\\$`'~:;&|<>()#\t ";
    if (value.find_first_of(special) != std::string_view::npos) {
      plain = false;
      return std::nullopt;
    }
    const std::string whole = (fromHome ? home : "") + std::string(value);
    if (name == "HOME") home = whole;
    if (name != "XDG_DESKTOP_DIR") continue;
    desktop.reset();
    std::string folder;
    if (!fromHome) {
      folder = whole;
    } else {
      std::string_view rest = WithoutTrailingSlashes(value);
      while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      folder = rest.empty() ? home : std::string(WithoutTrailingSlashes(home)) + "/" + std::string(rest);
    }
    if (!folder.starts_with('/')) continue;
    const std::string_view trimmed = WithoutTrailingSlashes(folder);
    folder = trimmed.empty() ? "/" : std::string(trimmed);
    desktop = folder.size() > kLongestFolder ? "too long" : folder;
  }
  return desktop;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& home = kHomes[data[0] % std::size(kHomes)];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto buffer = std::make_unique<char[]>(text.size());
  if (!text.empty()) std::memcpy(buffer.get(), text.data(), text.size());
  const auto room = std::make_unique<UserDirsRoom>();

  const NamedFolder named = ReadDesktopFromUserDirs({buffer.get(), text.size()}, home, *room);

  for (const std::string_view part : {named.head, named.tail}) {
    Expect(part.empty() || Within(part, buffer.get(), text.size()) ||
               Within(part, home.data(), home.size()) || Within(part, room->home, sizeof room->home) ||
               Within(part, room->desktop, sizeof room->desktop),
           "a part of the answer lies outside the text, the home and the room");
    Expect(part.find('\0') == std::string_view::npos, "the answer holds a NUL");
  }
  std::string folder(named.head);
  if (!named.tail.empty()) folder += "/" + std::string(named.tail);
  if (named.tooLong) Expect(folder.empty(), "a folder too long still names one");
  if (named.Named()) {
    Expect(folder.size() == named.Size() && folder.size() <= kLongestFolder, "the folder does not fit");
    Expect(folder.front() == '/', "the folder is not absolute");
    Expect(folder == "/" || folder.back() != '/', "the folder ends in a slash");
    Expect(!named.tail.starts_with('/'), "the slashes after $HOME make more than one");
  }

  bool plain = false;
  const std::optional<std::string> expected = PlainLinesReading(text, home, plain);
  if (plain) {
    const std::optional<std::string> got = named.tooLong   ? std::optional<std::string>("too long")
                                           : named.Named() ? std::optional(folder)
                                                           : std::nullopt;
    Expect(got == expected, "the folder is not the one the plain lines name");
  }
  return 0;
}
