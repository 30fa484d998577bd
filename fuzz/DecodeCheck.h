#pragma once
// What every image fuzz target asks of a decode: a picture with pixels, or no picture and a reason;
// and an orientation among the eight.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/pictures/PictureFrames.h"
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
    // The frames of the same bytes (GIF and WebP; anything else refused): every frame whole.
    error.clear();
    auto frames = platform::decodePictureFrames(bytes.data(), bytes.size(), &error);
    if (!frames) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        return;
    }
    if (frames->count() == 0 ||
        frames->size != size_t(frames->width) * frames->height * 4 * frames->count())
        __builtin_trap();
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < frames->size; ++i) sum = uint8_t(sum + frames->pixels[i]);
}

}  // namespace fuzzing
