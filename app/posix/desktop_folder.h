// The user's desktop folder as the XDG user-dirs rules name it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The folder named by the last valid XDG_DESKTOP_DIR line of a user-dirs.dirs
// text, "$HOME" standing for `home`; nothing when no line names one.
std::optional<std::string> DesktopFromUserDirs(std::string_view text, std::string_view home);

// $HOME, or the passwd entry's home folder when HOME is unset or empty.
std::optional<std::string> HomeFolder();

// The desktop folder from $XDG_CONFIG_HOME/user-dirs.dirs (or
// $HOME/.config/user-dirs.dirs), else $HOME/Desktop; nothing when it cannot
// be told or is not absolute. The folder is neither checked nor created.
std::optional<std::string> DesktopFolder();
