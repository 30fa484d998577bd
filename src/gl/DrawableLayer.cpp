#include "gl/DrawableLayer.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// Whether a held row shows the same as a row read back; an opaque layer's alpha is ours (255), so
// what was read there does not count.
bool sameRow(const uint8_t* held, const uint8_t* read, size_t pixels, bool opaque) {
    if (!opaque) return std::memcmp(held, read, pixels * 4) == 0;
    const uint8_t colourBytes[4] = {255, 255, 255, 0};
    uint32_t colour, a, b, diff = 0;
    std::memcpy(&colour, colourBytes, 4);
    size_t i = 0;
#if defined(__SSE2__)
    // Every frame compares the whole picture, so four pixels a step; the lanes' differences fold
    // into one word, masked below like the plain loop's.
    __m128i lanes = _mm_setzero_si128();
    for (; i + 4 <= pixels; i += 4)
        lanes = _mm_or_si128(
            lanes, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(held + i * 4)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(read + i * 4))));
    lanes = _mm_or_si128(lanes, _mm_srli_si128(lanes, 8));
    lanes = _mm_or_si128(lanes, _mm_srli_si128(lanes, 4));
    diff = static_cast<uint32_t>(_mm_cvtsi128_si32(lanes));
#endif
    for (; i < pixels; ++i) {
        std::memcpy(&a, held + i * 4, 4);
        std::memcpy(&b, read + i * 4, 4);
        diff |= a ^ b;
    }
    return (diff & colour) == 0;
}

}  // namespace

int DrawableLayer::pixelWidth() const {
    return static_cast<int>(std::lround(boundsSize().width * contentsScale()));
}

int DrawableLayer::pixelHeight() const {
    return static_cast<int>(std::lround(boundsSize().height * contentsScale()));
}

void DrawableLayer::takePresentedPixels(const uint8_t* bottomUp, int width, int height) {
    const size_t row = static_cast<size_t>(width) * 4;
    // A layer that turned opaque must have its alpha forced on rows that did not change.
    const bool resized =
        width != contentsWidth_ || height != contentsHeight_ || isOpaque() != contentsOpaque_;
    bool changed = resized;
    contents_.resize(row * static_cast<size_t>(height));
    // Rows that equal what is held are left alone: a repeated picture costs a compare, no copy.
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = contents_.data() + row * static_cast<size_t>(y);
        const uint8_t* src = bottomUp + row * static_cast<size_t>(height - 1 - y);
        if (!resized && sameRow(dst, src, static_cast<size_t>(width), isOpaque())) continue;
        std::memcpy(dst, src, row);
        if (isOpaque())
            for (size_t i = 3; i < row; i += 4) dst[i] = 255;
        changed = true;
    }
    contentsWidth_ = width;
    contentsHeight_ = height;
    contentsOpaque_ = isOpaque();
    if (changed) ++contentsVersion_;
    ++presents_;
    if (observer_) observer_();
}

}  // namespace platform
