#pragma once
// Reads a whole file that is about to be decoded, treating it as hostile: a regular file, not
// empty, at most 1 GiB, and of a recognised kind before it is read in full.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct FileBytes {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

// `recognise` sees the first min(size, headBytes) bytes; answering false stops the read with
// `unrecognised` as the reason. Null bytes and a one-line reason in *error on failure.
FileBytes readFileBytes(const std::string& path, size_t headBytes,
                        bool (*recognise)(const uint8_t* bytes, size_t size),
                        const char* unrecognised, std::string* error);

}  // namespace platform
