#pragma once
// Where a desktop user keeps things, as the desktop's own settings say.

#include <string>

namespace platform {

// The user's pictures folder: $XDG_PICTURES_DIR, else XDG_PICTURES_DIR in the user-dirs.dirs file
// of $XDG_CONFIG_HOME (or ~/.config), else the home folder; only a folder that exists counts.
// Empty when not even the home folder is known.
std::string picturesFolder();

// The pictures folder as a user-dirs.dirs text names it, $HOME expanded; empty if it names none.
std::string picturesFolderIn(const std::string& userDirsText, const std::string& home);

}  // namespace platform
