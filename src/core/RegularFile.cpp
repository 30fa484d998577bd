/*
 * Opens a path read-only and hands back an owning descriptor only once the opened file has proved
 * to be regular and within the size cap. Reading the whole file builds on that open, then fills a
 * buffer of the size recorded there.
 */
#include "core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::optional<RegularFile> RegularFile::open(const std::string& path, uint64_t maxBytes,
                                             std::string* error, FailureKind* kind) {
    auto refuse = [&](const char* reason,
                      FailureKind why = FailureKind::Unreadable) -> std::optional<RegularFile> {
        if (error) *error = reason;
        setFailureKind(kind, why);
        return std::nullopt;
    };
    auto refuseErrno = [&](int number) {
        if (number == ENOENT || number == ENOTDIR)
            return refuse(std::strerror(number), FailureKind::NotFound);
        if (number == ENOMEM) return refuse(std::strerror(number), FailureKind::OutOfMemory);
        return refuse(std::strerror(number));
    };
    // Non-blocking so that a FIFO cannot hang the open; regular files ignore the flag.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return refuseErrno(errno);
    // Owns the descriptor from here on, so each refusal below closes it through the destructor.
    // The checks use fstat on the descriptor, not the path, so they describe the very file that
    // was opened.
    RegularFile file(fd, 0);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return refuseErrno(errno);
    if (S_ISDIR(info.st_mode)) return refuse("is a directory");
    if (!S_ISREG(info.st_mode)) return refuse("not a regular file");
    // A file of exactly `maxBytes` passes.
    if (uint64_t(info.st_size) > maxBytes) return refuse("file too large");
    file.size_ = size_t(info.st_size);
    return file;
}

std::optional<std::string> RegularFile::readAll(const std::string& path, uint64_t maxBytes,
                                                std::string* error, FailureKind* kind) {
    // On failure `open` has already set the reason and the kind.
    auto file = open(path, maxBytes, error, kind);
    if (!file) return std::nullopt;
    // The size is the one seen at open: a file that has shrunk since then fails the read, and
    // bytes appended later are left out.
    std::string bytes(file->size(), '\0');
    if (!file->read(bytes.data(), bytes.size())) {
        if (error) *error = "cannot read the file";
        setFailureKind(kind, FailureKind::Unreadable);
        return std::nullopt;
    }
    return bytes;
}

RegularFile::~RegularFile() {
    // A moved-from object holds -1 and closes nothing.
    if (fd_ >= 0) ::close(fd_);
}

bool RegularFile::read(void* out, size_t count) {
    auto* bytes = static_cast<uint8_t*>(out);
    size_t done = 0;
    // One read may deliver less than asked: for 10 bytes, 4 and then 6. A signal's interruption is
    // retried; 0 means the file ended early.
    while (done < count) {
        const ssize_t n = ::read(fd_, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace platform
