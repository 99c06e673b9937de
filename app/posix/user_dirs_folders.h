// What the assignments of HOME and XDG_DESKTOP_DIR in a user-dirs.dirs text
// leave, value by value, once the shell's reading has unquoted each: the
// folders' slashes, a home grown from $HOME, and paths too long to use.
#pragma once

#include <cstddef>
#include <string_view>

#include "user_dirs.h"

class UserDirsFolders {
 public:
  UserDirsFolders(std::string_view home, UserDirsRoom& room) : room_(room) { home_.text = home; }

  // XDG_DESKTOP_DIR=`value`, after a leading $HOME when `underHome`; or a
  // value that needs an expansion that is not followed.
  void SetDesktop(std::string_view value, bool underHome);
  void UnknownDesktop() { desktop_ = {}; }
  // The same for HOME.
  void SetHome(std::string_view value, bool underHome);
  void UnknownHome() { home_.known = false; }

  [[nodiscard]] const NamedFolder& Desktop() const { return desktop_; }

 private:
  // HOME as later values read it: `text`, then `slashes` more slashes. A home
  // grown from $HOME is kept in the room without its trailing slashes, which
  // take room only once something follows them.
  struct Home {
    std::string_view text;
    std::size_t slashes = 0;
    bool known = true;     // false once HOME was given a value that is not followed
    bool tooLong = false;  // grown past the room; `text` still starts as the home does
    bool inRoom = false;

    [[nodiscard]] char Front() const;
    [[nodiscard]] std::string_view AsFolder() const;
    [[nodiscard]] bool TooLong() const { return tooLong || AsFolder().size() > kLongestFolder; }
  };

  void Name(std::string_view head, std::string_view tail);
  void GrowHome(std::string_view rest);

  UserDirsRoom& room_;
  Home home_;
  NamedFolder desktop_;
};
