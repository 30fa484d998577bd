#pragma once
// What the fuzz targets of the pictures read through a loaded library (AVIF, JPEG XL) ask of a
// decode that may keep depth: an 8-bit picture, or a deep one with pixels and colour
// premultiplied, or a reason of one line; never two answers. Then the same bytes as any picture.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "DecodeCheck.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"

namespace fuzzing {

using KeepingDepth = std::shared_ptr<platform::Image> (*)(const uint8_t*, size_t,
                                                          platform::DeepImage*, std::string*,
                                                          platform::ImageOrientation*,
                                                          platform::FailureKind*);

inline void checkKeepingDepth(KeepingDepth decode, const uint8_t* data, size_t size) {
    std::string error;
    platform::DeepImage deep;
    auto orientation = platform::ImageOrientation::Up;
    auto image = decode(data, size, &deep, &error, &orientation, nullptr);
    if (image && deep) __builtin_trap();
    if (!image && !deep && (error.empty() || error.find('\n') != std::string::npos))
        __builtin_trap();
    if (static_cast<int>(orientation) < 0 || static_cast<int>(orientation) > 7) __builtin_trap();
    if (deep && (deep.width == 0 || deep.height == 0 || !deep.premultiplied)) __builtin_trap();
    if (deep && deep.samples == platform::DeepSamples::Unorm16)
        for (size_t i = 0; i < size_t(deep.width) * deep.height; ++i) {
            uint16_t rgba[4];
            std::memcpy(rgba, deep.pixels.get() + i * 8, 8);
            if (rgba[0] > rgba[3] || rgba[1] > rgba[3] || rgba[2] > rgba[3]) __builtin_trap();
        }
    checkDecode({}, data, size);
}

}  // namespace fuzzing
