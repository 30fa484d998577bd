#include "platform/image/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/image/PixelRows.h"

namespace platform {
namespace {

// Compressed files are far smaller than their pictures; this only stops a runaway read.
constexpr off_t kMaxFileBytes = off_t{1} << 30;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool readFully(int fd, uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

FileBytes readFileBytes(const std::string& path, size_t headBytes,
                        bool (*recognise)(const uint8_t* bytes, size_t size),
                        const char* unrecognised, std::string* error) {
    auto refuse = [&](const std::string& reason) {
        if (error) *error = reason;
        return FileBytes{};
    };
    // Non-blocking so that a FIFO cannot hang the open; regular files ignore the flag.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return refuse(std::strerror(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return refuse(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return refuse("is a directory");
    if (!S_ISREG(info.st_mode)) return refuse("not a regular file");
    if (info.st_size == 0) return refuse("empty file");
    if (info.st_size > kMaxFileBytes) return refuse("file too large");

    FileBytes out;
    out.size = size_t(info.st_size);
    out.bytes = pixelrows::allocate(out.size);
    if (!out.bytes) return refuse("out of memory");
    // The signature first, so a large file of something else is not read in full.
    const size_t head = std::min(out.size, headBytes);
    if (!readFully(file.get(), out.bytes.get(), head)) return refuse("cannot read the file");
    if (!recognise(out.bytes.get(), head)) return refuse(unrecognised);
    if (!readFully(file.get(), out.bytes.get() + head, out.size - head))
        return refuse("cannot read the file");
    return out;
}

}  // namespace platform
