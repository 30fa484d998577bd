/*
 * Reads a whole file through RegularFile and puts the path before any failure reason.
 */
#include "shell/services/TextFile.h"

#include "core/RegularFile.h"

namespace platform {

std::optional<std::string> readTextFile(const std::string& path, size_t maxBytes,
                                        const std::string& limit, std::string* error) {
    std::string reason;
    auto text = RegularFile::readAll(path, maxBytes, &reason);
    if (!text) {
        // Compares RegularFile's exact wording: if that text changes, the cap drops out of the
        // message.
        if (reason == "file too large") reason += " (at most " + limit + ")";
        if (error) *error = path + ": " + reason;
    }
    return text;
}

}  // namespace platform
