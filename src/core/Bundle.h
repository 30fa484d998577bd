#pragma once
// The application bundle: the program's folder of resources. A resource name never reaches outside
// it: names with a path separator, "." or ".." are not resources.

#include <optional>
#include <string>

namespace platform {

class Bundle {
public:
    explicit Bundle(std::string folder);

    // The process's main bundle; set once by the application at start-up.
    static Bundle& mainBundle();
    static void setMainBundlePath(std::string folder);

    const std::string& bundlePath() const { return folder_; }

    // The full path of the resource of exactly this name (extension included), `type` appended as
    // ".type" when given; nothing, with the reason in *error, when the name is unsafe or no regular
    // file of that name exists.
    std::optional<std::string> pathForResource(const std::string& name,
                                               const std::string& type = {},
                                               std::string* error = nullptr) const;

    // Why `name` cannot name a resource (a NUL byte, a path separator, "." or ".."), or nothing.
    static std::optional<std::string> unsafeResourceName(const std::string& name);
    static bool isSafeResourceName(const std::string& name) { return !unsafeResourceName(name); }

    // `relative` taken from the folder of the running program's own file (symlinks resolved), not
    // from the working directory: "../share/NAME" gives <prefix>/share/NAME for
    // <prefix>/bin/PROGRAM, installed or in the build tree. Empty when the program's file is
    // unknown (no /proc).
    static std::string pathFromProgram(const std::string& relative);

private:
    std::string folder_;
};

// Whether `path` is an absolute file path.
bool isAbsolutePath(const std::string& path);

}  // namespace platform
