#pragma once
// The text files the application reads whole (event scripts, the interface file).

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// The file's bytes, or nothing and "PATH: reason". A file over `maxBytes` is refused with
// "file too large (at most LIMIT)", `limit` saying the cap for people ("16 MiB").
std::optional<std::string> readTextFile(const std::string& path, size_t maxBytes,
                                        const std::string& limit, std::string* error);

}  // namespace platform
