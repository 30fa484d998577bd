/*
 * Resolves resource names to regular files in one folder, rejecting names that could lead
 * elsewhere before the disk is touched. The main bundle is a single process-wide object that
 * starts at the working directory and is later replaced by assignment.
 */
#include "core/Bundle.h"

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
    // Assigns into the existing object, so references from mainBundle() stay valid and see the new
    // folder. There is no lock: set it before other threads read it.
    mainBundle() = Bundle(std::move(folder));
}

std::optional<std::string> Bundle::unsafeResourceName(const std::string& name) {
    // Checked first: every C call would read the name only up to the NUL, a different name.
    if (name.find('\0') != std::string::npos) return "a resource name cannot hold a NUL byte";
    if (name.empty()) return "a resource name cannot be empty";
    if (name == "." || name == ".." || name.find('/') != std::string::npos)
        return "a resource name cannot be \".\", \"..\" or hold a \"/\"";
    return std::nullopt;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   std::string* error) const {
    const std::string file = type.empty() ? name : name + "." + type;
    // The joined name is checked, so a slash in the type is caught too: "a" with type "b/c"
    // becomes "a.b/c" and is refused.
    if (auto why = unsafeResourceName(file)) {
        if (error) *error = *why;
        return std::nullopt;
    }
    std::string path = folder_ + "/" + file;
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (error) *error = "no such resource";
        return std::nullopt;
    }
    return path;
}

std::string Bundle::pathFromProgram(const std::string& relative) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    // readlink adds no terminator, hence the byte held back from its size.
    path[n] = '\0';
    return (std::filesystem::path(path).parent_path() / relative).lexically_normal().string();
}

bool isAbsolutePath(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

}  // namespace platform
