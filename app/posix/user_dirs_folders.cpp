#include "user_dirs_folders.h"

#include <cstring>

namespace {

std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

// A folder's path as every use reads it: without trailing slashes, but a root stays "/".
std::string_view AsFolder(std::string_view path) {
  const std::string_view trimmed = WithoutTrailingSlashes(path);
  return trimmed.empty() && !path.empty() ? std::string_view(path.data(), 1) : trimmed;
}

// `part` written `size` bytes into `to`.
void Append(char* to, std::size_t& size, std::string_view part) {
  if (!part.empty()) std::memcpy(to + size, part.data(), part.size());
  size += part.size();
}

}  // namespace

char UserDirsFolders::Home::Front() const {
  if (!text.empty()) return text.front();
  return slashes != 0 ? '/' : '\0';
}

std::string_view UserDirsFolders::Home::AsFolder() const {
  const std::string_view folder = ::AsFolder(text);
  return folder.empty() && slashes != 0 ? "/" : folder;
}

void UserDirsFolders::SetDesktop(std::string_view value, bool underHome) {
  desktop_ = {};
  if (!underHome) {
    if (value.empty() || value.front() != '/') return;
    Name(AsFolder(value), {});
    return;
  }
  // What follows $HOME starts a folder under it, or is nothing.
  if (!home_.known || (!value.empty() && value.front() != '/')) return;
  std::string_view under = WithoutTrailingSlashes(value);
  while (!under.empty() && under.front() == '/') under.remove_prefix(1);
  const std::string_view home = home_.AsFolder();
  // An empty home or the root, with a folder under it, makes an absolute path too.
  const bool root = home.empty() || home == "/";
  if (home_.Front() != '/' && !(root && !under.empty())) return;
  if (home_.TooLong()) {
    desktop_.tooLong = true;
    return;
  }
  Name(under.empty() || !root ? home : std::string_view(), under);
  // A home in the room may change before the text ends; the folder may not.
  if (home_.inRoom && desktop_.Named()) {
    std::size_t size = 0;
    Append(room_.desktop, size, desktop_.head);
    if (!desktop_.tail.empty()) {
      room_.desktop[size++] = '/';
      Append(room_.desktop, size, desktop_.tail);
    }
    desktop_ = {{room_.desktop, size}, {}};
  }
}

void UserDirsFolders::Name(std::string_view head, std::string_view tail) {
  desktop_ = {head, tail};
  if (desktop_.Size() > kLongestFolder) desktop_ = {{}, {}, true};
}

void UserDirsFolders::SetHome(std::string_view value, bool underHome) {
  if (!underHome) {
    home_ = {value};
  } else if (home_.known && !home_.TooLong()) {
    GrowHome(value);
  }
}

// HOME becomes itself followed by `rest`, in the room.
void UserDirsFolders::GrowHome(std::string_view rest) {
  const std::string_view body = WithoutTrailingSlashes(home_.text);
  std::size_t slashes = home_.slashes + (home_.text.size() - body.size());
  const std::string_view restBody = WithoutTrailingSlashes(rest);
  if (!restBody.empty() && (restBody.size() > kLongestFolder - body.size() ||
                            slashes > kLongestFolder - body.size() - restBody.size())) {
    home_.tooLong = true;
    if (home_.text.empty() && home_.slashes == 0) home_.text = rest;
    return;
  }
  // The home may be in the room already, as the start of what it becomes.
  std::size_t size = body.size();
  if (size != 0 && body.data() != room_.home) std::memmove(room_.home, body.data(), size);
  if (!restBody.empty()) {
    std::memset(room_.home + size, '/', slashes);
    size += slashes;
    Append(room_.home, size, restBody);
    slashes = 0;
  }
  home_ = {{room_.home, size}, slashes + (rest.size() - restBody.size())};
  home_.inRoom = true;
}
