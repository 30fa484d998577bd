/*
 * Finds resource files in one flat folder, and paths relative to the running program. The main
 * bundle starts at the current directory until setMainBundlePath replaces its contents in place.
 */
#include "platform/core/Bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

namespace platform {

Bundle::Bundle(std::string folder) : folder_(std::move(folder)) {}

Bundle& Bundle::mainBundle() {
    static Bundle bundle(".");
    return bundle;
}

void Bundle::setMainBundlePath(std::string folder) {
    mainBundle() = Bundle(std::move(folder));
}

bool Bundle::isSafeResourceName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // A slash would lead out of the flat folder; a NUL would end the name early for stat, which
    // would then check another file.
    for (char c : name)
        if (c == '/' || c == '\0') return false;
    return true;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name,
                                                   const std::string& type) const {
    const std::string file = type.empty() ? name : name + "." + type;
    if (!isSafeResourceName(file)) return std::nullopt;
    std::string path = folder_ + "/" + file;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return path;
}

std::string Bundle::pathFromProgram(const std::string& relative) {
    char path[PATH_MAX];
    // readlink adds no terminator, so one byte is kept back for it.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = '\0';
    // Dots are resolved in the text alone: "../share" from /opt/bin/game gives /opt/share.
    return (std::filesystem::path(path).parent_path() / relative).lexically_normal().string();
}

bool isAbsolutePath(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

}  // namespace platform
