#pragma once
// Rasterised glyphs of one face at one size, kept so that drawing text again neither reloads nor
// re-renders a glyph. All bitmaps live in one growing store: no allocation per glyph once warm.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/LibraryHandles.h"

namespace platform::textengine {

// 8-bit coverage, rows top first and tightly packed; (left, top) places the top-left pixel
// relative to the pen on the baseline, top counting up as FreeType does. A colour glyph (emoji)
// also has its premultiplied R, G, B, A bytes, rows packed likewise; its coverage is its alpha.
struct GlyphBitmap {
    const uint8_t* pixels = nullptr;
    const uint8_t* rgba = nullptr;  // colour glyphs only
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
};

class GlyphCache {
public:
    // Past this many bytes of bitmaps the store is emptied and refilled: only huge sizes get there.
    static constexpr size_t kByteBudget = size_t{8} << 20;

    // The glyph's coverage (and colour), rendered (hinted, 8-bit anti-aliased) on first use from
    // `face`, whose active size must be this cache's. The pixels stay valid until the next call.
    // A glyph FreeType cannot load answers an empty bitmap, and is not retried.
    GlyphBitmap glyph(FT_Face face, uint32_t glyphId);

    // For a face drawn from a fixed-size strike: how much its bitmaps are scaled (1: not at all).
    void setBitmapScale(double scale) { bitmapScale_ = scale; }

    size_t glyphCount() const { return slots_.size(); }

private:
    static constexpr size_t kNoColour = ~size_t{0};
    struct Slot {
        size_t offset;
        size_t colourOffset;  // into colour_, or kNoColour
        int width, height, left, top;
    };

    Slot render(FT_Face face, uint32_t glyphId);
    void keepResampled(const FT_Bitmap& bitmap, int left, int top, Slot& slot);

    std::vector<uint32_t> slotByGlyph_;  // glyph id -> slot index + 1; 0 = not rendered yet
    std::vector<Slot> slots_;
    std::vector<uint8_t> store_;
    std::vector<uint8_t> colour_;
    double bitmapScale_ = 1.0;
};

}  // namespace platform::textengine
