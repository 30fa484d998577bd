#pragma once
// Opening files named by users: only regular files, only up to a size, and never blocking on a
// FIFO.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/Failure.h"

namespace platform {

class RegularFile {
public:
    // Null and a short reason ("is a directory", "not a regular file", "file too large", or the
    // system's words) unless `path` names a regular file of at most `maxBytes` bytes; its kind
    // in *kind.
    static std::optional<RegularFile> open(const std::string& path, uint64_t maxBytes,
                                           std::string* error, FailureKind* kind = nullptr);
    // The whole file (at most `maxBytes`), or nothing and the reason.
    static std::optional<std::string> readAll(const std::string& path, uint64_t maxBytes,
                                              std::string* error, FailureKind* kind = nullptr);

    RegularFile(RegularFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
        other.fd_ = -1;
    }
    RegularFile& operator=(RegularFile&&) = delete;
    RegularFile(const RegularFile&) = delete;
    ~RegularFile();

    size_t size() const { return size_; }
    // Reads exactly `count` bytes from where the last read ended; false on error or early end.
    bool read(void* out, size_t count);

private:
    RegularFile(int fd, size_t size) : fd_(fd), size_(size) {}
    int fd_;
    size_t size_;
};

}  // namespace platform
