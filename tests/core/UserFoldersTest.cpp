// The pictures folder as user-dirs.dirs names it: only absolute paths or $HOME-relative ones.

#include <gtest/gtest.h>

#include "core/UserFolders.h"

namespace {

TEST(UserFolders, PicturesFolderFromUserDirs) {
    const struct {
        const char* text;
        const char* folder;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/u/Pictures"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"/data/pics\"\n",
         "/data/pics"},
        {"XDG_PICTURES_DIR=\"$HOME\"", "/home/u"},
        {"XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", "/home/u/B"},
        {"XDG_PICTURES_DIR=\"Pictures\"\n", ""},      // relative: not a folder we can name
        {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", ""},   // not $HOME
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\n", ""},  // no closing quote
        {"#XDG_PICTURES_DIR=\"/data/pics\"\n", ""},   // commented out
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::picturesFolderIn(c.text, "/home/u"), c.folder) << c.text;
}

}  // namespace
