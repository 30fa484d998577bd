/*
 * Opens a file, checks its kind on the open descriptor, then reads at most the asked number of
 * bytes while reporting the full size.
 */
#include "RawFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace texture2d_tool {
namespace {

// Closes the descriptor however the read ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<RawFileStart> readFileStart(const std::string& path, uint64_t count,
                                          std::string* error) {
    // O_NONBLOCK lets the open of a FIFO return without a writer, so the kind check below can
    // refuse it.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file";
        return std::nullopt;
    }
    RawFileStart start;
    start.size = uint64_t(info.st_size);
    // The smaller value is taken in 64 bits, before narrowing to size_t.
    start.bytes.resize(size_t(std::min(start.size, count)));
    // read may return less than asked, so the loop continues from done; an empty file skips it.
    for (size_t done = 0; done < start.bytes.size();) {
        const ssize_t n = ::read(file.fd, start.bytes.data() + done, start.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? std::strerror(errno) : "the file shrank while it was read";
            return std::nullopt;
        }
        done += size_t(n);
    }
    return start;
}

}  // namespace texture2d_tool
