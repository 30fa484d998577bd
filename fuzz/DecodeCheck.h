#pragma once
// What every image fuzz target asks of a decode: a picture with pixels, or no picture and a reason;
// and an orientation among the eight.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "raster/Image.h"

namespace fuzzing {

// Decodes `prefix` followed by `data`; traps on any answer that breaks the decoders' contract.
inline void checkDecode(std::vector<uint8_t> prefix, const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes = std::move(prefix);
    bytes.insert(bytes.end(), data, data + size);
    std::string error;
    auto orientation = platform::ImageOrientation::Up;
    auto image = platform::Image::decodeMemory(bytes.data(), bytes.size(), &error, &orientation);
    if (image && (image->width() == 0 || image->height() == 0)) __builtin_trap();
    if (!image && error.empty()) __builtin_trap();
    if (static_cast<int>(orientation) < 0 || static_cast<int>(orientation) > 7) __builtin_trap();
}

}  // namespace fuzzing
