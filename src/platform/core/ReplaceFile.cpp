/*
 * Runs the caller's writer on a newly created temporary, or directly on the target when that is
 * something like a device or a pipe, and reports success only once the writer, flush, close and,
 * for a temporary, sync and rename have all worked. A failure before that removes the temporary
 * and leaves the old file in place. The reason travels back in one string, which gets the path put
 * in front of it.
 */
#include "platform/core/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace platform {
namespace {

// A new file beside `path`, or null.
std::FILE* openTemporaryBeside(const std::string& path, std::string* temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        // O_EXCL refuses a name that already exists, so a file left by an earlier process with the
        // same id is not overwritten.
        const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            std::FILE* file = ::fdopen(fd, "wb");
            if (!file) {
                ::close(fd);
                ::unlink(temporary->c_str());
            }
            return file;
        }
        // Only a taken name is worth another try; a missing folder or a denied permission would
        // fail the same way for the next suffix.
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

// Writes, then flushes, syncs (unless in place) and closes; the first failure's reason.
bool writeAndClose(std::FILE* file, bool inPlace,
                   const std::function<bool(std::FILE*, std::string*)>& write, std::string* why) {
    bool ok = write(file, why);
    // Buffered write errors (a full disk) only show up here.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        // The writer's own reason is kept, as it came first.
        if (ok) *why = std::strerror(errno);
        ok = false;
    }
    if (ok && !inPlace && ::fsync(::fileno(file)) != 0) {
        *why = std::strerror(errno);
        ok = false;
    }
    // Closes even after a failure, so the descriptor is released either way.
    if (std::fclose(file) != 0 && ok) {
        *why = std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace

bool replaceFile(const std::string& path,
                 const std::function<bool(std::FILE* file, std::string* error)>& write,
                 std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = path + ": " + (why.empty() ? "cannot write" : why);
        return false;
    };
    struct stat target {};
    // When nothing exists at the path, stat fails and the temporary route is taken.
    const bool inPlace = ::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode);
    std::string temporary;
    std::FILE* file =
        inPlace ? std::fopen(path.c_str(), "wb") : openTemporaryBeside(path, &temporary);
    if (!file) return refuse(std::strerror(errno));
    std::string why;
    bool ok = writeAndClose(file, inPlace, write, &why);
    if (ok && !inPlace && ::rename(temporary.c_str(), path.c_str()) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        if (!inPlace) ::unlink(temporary.c_str());
        return refuse(why);
    }
    return true;
}

void failWritesPastTheFileSizeLimit() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace platform
