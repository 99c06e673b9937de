#include "desktop_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::string_view kDesktopKey = "XDG_DESKTOP_DIR";
constexpr std::string_view kHomeVariable = "$HOME";

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Drops trailing slashes but keeps the root itself.
std::string_view TrimTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// `home` and `rest` joined by exactly one slash; `home` alone when `rest` is empty.
std::string JoinUnderHome(std::string_view home, std::string_view rest) {
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  home = TrimTrailingSlashes(home);
  if (rest.empty()) return std::string(home);
  std::string joined(home == "/" ? std::string_view() : home);
  joined += '/';
  joined += TrimTrailingSlashes(rest);
  return joined;
}

// The folder one line names, or nothing when the line is not a valid
// XDG_DESKTOP_DIR assignment.
std::optional<std::string> DesktopFromLine(std::string_view line, std::string_view home) {
  line = SkipBlanks(line);
  if (!line.starts_with(kDesktopKey)) return std::nullopt;
  line = SkipBlanks(line.substr(kDesktopKey.size()));
  if (!line.starts_with('=')) return std::nullopt;
  line = SkipBlanks(line.substr(1));
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  // The value ends at the line's last quote.
  const std::size_t closing = line.rfind('"');
  if (closing == std::string_view::npos) return std::nullopt;
  const std::string_view value = line.substr(0, closing);
  if (value.find('\0') != std::string_view::npos) return std::nullopt;

  if (value.starts_with(kHomeVariable)) {
    const std::string_view rest = value.substr(kHomeVariable.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    return JoinUnderHome(home, rest);
  }
  if (!value.starts_with('/')) return std::nullopt;
  return std::string(TrimTrailingSlashes(value));
}

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    content.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

std::optional<std::string> PasswdHomeFolder() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] == '\0') {
      return std::nullopt;
    }
    return std::string(entry.pw_dir);
  }
}

}  // namespace

std::optional<std::string> DesktopFromUserDirs(std::string_view text, std::string_view home) {
  std::optional<std::string> desktop;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (std::optional<std::string> named = DesktopFromLine(line, home)) desktop = std::move(named);
  }
  return desktop;
}

std::optional<std::string> HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home);
  return PasswdHomeFolder();
}

std::optional<std::string> DesktopFolder() {
  const std::optional<std::string> home = HomeFolder();
  if (!home) return std::nullopt;

  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string configFolder = configHome != nullptr && configHome[0] != '\0'
                                       ? std::string(configHome)
                                       : JoinUnderHome(*home, ".config");
  // Empty until a line names the folder; a named one never is.
  std::string desktop;
  if (const std::optional<std::string> text = ReadWholeFile(JoinUnderHome(configFolder, "user-dirs.dirs"))) {
    if (std::optional<std::string> named = DesktopFromUserDirs(*text, *home)) desktop = std::move(*named);
  }
  if (desktop.empty()) desktop = JoinUnderHome(*home, "Desktop");
  if (!desktop.starts_with('/')) return std::nullopt;
  return desktop;
}
