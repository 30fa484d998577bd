/*
 * Finds the user's pictures folder by trying sources in order: the environment, the desktop's
 * settings file, then the home folder. Text parsing is kept apart from disk checks:
 * picturesFolderIn only works out a path, and picturesFolder accepts a path once isFolder confirms
 * it, moving on to the next source otherwise.
 */
#include "core/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "core/RegularFile.h"

namespace platform {
namespace {

constexpr uint64_t kMaxUserDirsBytes = 64 * 1024;  // a few lines; anything larger is not the file

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A relative path is refused because its meaning would depend on the working directory.
bool isFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

std::string homeFolder() {
    // An unset, empty or relative HOME falls through to the password database.
    if (std::string home = environment("HOME"); home.starts_with('/')) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "";
}

}  // namespace

std::string picturesFolderIn(const std::string& text, const std::string& home) {
    // Lines of the form XDG_PICTURES_DIR="$HOME/Pictures" or ="/absolute/path"; the last one
    // counts.
    std::string found;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        // The last line may lack a newline; taking all of the rest then ends the loop.
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        constexpr std::string_view key = "XDG_PICTURES_DIR=\"";
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        const size_t quote = line.find('"');
        if (quote == std::string_view::npos) continue;
        std::string_view value = line.substr(0, quote);
        std::string path;
        // The slash in the test keeps a name such as $HOMEX from matching. With home /home/u,
        // "$HOME/Pictures" loses its first 5 characters and becomes /home/u/Pictures.
        if (value == "$HOME" || value.starts_with("$HOME/")) {
            if (home.empty()) continue;
            path = home + std::string(value.substr(5));
        } else if (value.starts_with('/')) {
            path = std::string(value);
        } else {
            continue;
        }
        // Skipped lines never reach this, so a malformed later line leaves an earlier good one
        // standing.
        found = path;
    }
    return found;
}

std::string picturesFolder() {
    if (std::string named = environment("XDG_PICTURES_DIR"); isFolder(named)) return named;
    const std::string home = homeFolder();
    std::string config = environment("XDG_CONFIG_HOME");
    // With no home either, config stays empty and the file is not looked for.
    if (!config.starts_with('/')) config = home.empty() ? "" : home + "/.config";
    if (!config.empty()) {
        if (auto text =
                RegularFile::readAll(config + "/user-dirs.dirs", kMaxUserDirsBytes, nullptr))
            if (std::string named = picturesFolderIn(*text, home); isFolder(named)) return named;
    }
    return isFolder(home) ? home : "";
}

}  // namespace platform
