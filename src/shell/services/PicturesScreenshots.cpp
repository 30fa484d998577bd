#include "shell/services/PicturesScreenshots.h"

#include <ctime>
#include <filesystem>

#include "core/UserFolders.h"

namespace platform {

std::optional<std::string> PicturesScreenshots::nextPath(std::string* error) const {
    const std::string folder = picturesFolder();
    if (folder.empty()) {
        if (error) *error = "no pictures or home folder";
        return std::nullopt;
    }
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    const std::string base = folder + "/" + name_ + "-" + stamp;
    std::string path = base + ".png";
    for (int n = 2; n < 100; ++n) {
        // A name is taken by anything there, a link to nothing too. A name that cannot be looked
        // up (too long, a folder we may not search) is no screenshot, and the game goes on.
        std::error_code failure;
        const auto status = std::filesystem::symlink_status(path, failure);
        if (failure && status.type() != std::filesystem::file_type::not_found) {
            if (error) *error = path + ": " + failure.message();
            return std::nullopt;
        }
        if (!std::filesystem::exists(status)) break;
        path = base + "-" + std::to_string(n) + ".png";
    }
    return path;
}

}  // namespace platform
