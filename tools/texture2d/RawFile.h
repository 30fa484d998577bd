#pragma once
// Raw pixel files as --raw reads them: looked at before they are read, and read only as far as
// the layout takes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace texture2d_tool {

struct RawFileStart {
    uint64_t size = 0;           // the whole file's
    std::vector<uint8_t> bytes;  // its first `count` bytes, or all of it when shorter
};

// Only a regular file is read: a directory, a FIFO or a device is refused before anything is read
// ("is a directory", "not a regular file", or the system's words in *error), and opening a FIFO
// never blocks.
std::optional<RawFileStart> readFileStart(const std::string& path, uint64_t count,
                                          std::string* error);

}  // namespace texture2d_tool
