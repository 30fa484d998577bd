#pragma once
// A picture of more than 8 bits a channel, kept beside Image (which is 8-bit) so that the 8-bit
// path never changes: four channels a pixel, red, green, blue and alpha, each a little-endian
// 16-bit unsigned normalised integer or a float; rows tightly packed, the top row
// first.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

enum class DeepSamples : uint8_t { Unorm16, Float };

struct DeepImage {
    DeepSamples samples = DeepSamples::Unorm16;
    uint32_t width = 0;
    uint32_t height = 0;
    bool premultiplied = false;  // colour premultiplied by alpha
    std::unique_ptr<uint8_t[]> pixels;

    size_t bytesPerPixel() const { return samples == DeepSamples::Float ? 16 : 8; }
    size_t bytes() const { return size_t(width) * height * bytesPerPixel(); }
    explicit operator bool() const { return pixels != nullptr; }
};

}  // namespace platform
