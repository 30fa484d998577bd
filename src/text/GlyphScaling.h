#pragma once
// Resampling a glyph bitmap from a bitmap font's strike to the size asked for: a font that holds
// only fixed sizes (colour emoji, say) is drawn at any size by scaling its nearest strike.

#include <cstdint>
#include <vector>

namespace platform::textengine {

// A glyph bitmap: `channels` bytes a pixel (1: coverage; 4: premultiplied R, G, B, A), rows top
// first and tightly packed; (left, top) places its top-left corner relative to the pen on the
// baseline, top counting up.
struct GlyphPixels {
    std::vector<uint8_t> pixels;
    int channels = 1;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
};

// Scales past these leave a glyph of under a pixel, or blow one pixel up into a block.
inline constexpr double kSmallestScale = 1.0 / 256.0;
inline constexpr double kLargestScale = 256.0;

// `glyph` scaled by `scale` about the pen: the result covers every pixel the scaled glyph
// touches, each the area average of what falls in it when shrinking, bilinear when growing.
// An empty result for a scale outside [kSmallestScale, kLargestScale], an empty glyph, or when
// memory is short.
GlyphPixels scaleGlyph(const GlyphPixels& glyph, double scale);

}  // namespace platform::textengine
