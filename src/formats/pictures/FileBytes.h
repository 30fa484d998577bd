#pragma once
// Reads a whole file that is about to be decoded, treating it as hostile: a regular file, not
// empty, at most 1 GiB, and of a recognised kind before it is read in full.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/RegularFile.h"

namespace platform {

struct FileBytes {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

// A file opened for decoding and recognised by its first bytes; reading goes on after them.
struct RecognisedFile {
    std::optional<RegularFile> file;  // empty on failure
    std::vector<uint8_t> head;        // the first min(size, headBytes) bytes
};

// The checks of readFileBytes, without reading past the head.
RecognisedFile openRecognisedFile(const std::string& path, size_t headBytes,
                                  bool (*recognise)(const uint8_t* bytes, size_t size),
                                  const char* unrecognised, std::string* error,
                                  FailureKind* kind = nullptr);
// The whole of an opened file: its head and the rest.
FileBytes readRest(RecognisedFile opened, std::string* error, FailureKind* kind = nullptr);

// `recognise` sees the first min(size, headBytes) bytes; answering false stops the read with
// `unrecognised` as the reason (an Unsupported failure). Null bytes, a one-line reason in *error
// and its kind in *kind on failure.
FileBytes readFileBytes(const std::string& path, size_t headBytes,
                        bool (*recognise)(const uint8_t* bytes, size_t size),
                        const char* unrecognised, std::string* error, FailureKind* kind = nullptr);

}  // namespace platform
