/*
 * Keeps rendered glyphs as 8-bit coverage, so that FreeType draws a glyph once until the store is
 * emptied. slotByGlyph_ leads from a glyph id to an entry of slots_, and that entry gives the
 * offset of the pixels in the shared byte array store_. The three have to be emptied together,
 * since indices and offsets left behind would point at other glyphs.
 */
#include "platform/text/GlyphCache.h"

#include <algorithm>

namespace platform::textengine {

// The returned pixels point into store_, which a later call may move or refill when it renders, so
// use the bitmap before asking for another.
GlyphBitmap GlyphCache::glyph(FT_Face face, uint32_t glyphId) {
    if (glyphId >= slotByGlyph_.size()) {
        const size_t wanted = std::max<size_t>(glyphId + 1, static_cast<size_t>(face->num_glyphs));
        slotByGlyph_.resize(wanted, 0);
    }
    uint32_t index = slotByGlyph_[glyphId];
    // Indices are kept one higher than the place in slots_, so 0 can mean not rendered yet. The
    // budget is tested before rendering: one glyph may take the store past it, and the next new
    // glyph empties everything.
    if (index == 0) {
        if (store_.size() > kByteBudget) {
            store_.clear();
            slots_.clear();
            std::fill(slotByGlyph_.begin(), slotByGlyph_.end(), 0);
        }
        slots_.push_back(render(face, glyphId));
        index = static_cast<uint32_t>(slots_.size());
        slotByGlyph_[glyphId] = index;
    }
    const Slot& slot = slots_[index - 1];
    return GlyphBitmap{store_.data() + slot.offset, slot.width, slot.height, slot.left, slot.top};
}

namespace {

// One row of a rendered glyph as 8-bit coverage, whatever FreeType's pixel mode.
void coverageRow(const FT_Bitmap& bitmap, const uint8_t* row, uint8_t* dst, int width) {
    switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_GRAY:
            if (bitmap.num_grays == 256 || bitmap.num_grays < 2) {
                std::copy(row, row + width, dst);
            } else {
                // Stretches the top level to 255: with 16 grays, 15 becomes 255 and 7 becomes 119.
                const int top = bitmap.num_grays - 1;
                for (int x = 0; x < width; ++x) dst[x] = static_cast<uint8_t>(row[x] * 255 / top);
            }
            break;
        case FT_PIXEL_MODE_MONO:
            for (int x = 0; x < width; ++x) dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            break;
        default:  // BGRA colour glyphs: their alpha is the coverage.
            for (int x = 0; x < width; ++x) dst[x] = row[x * 4 + 3];
            break;
    }
}

}  // namespace

// On failure, or for a glyph without pixels, returns a slot of zero width and leaves store_ as it
// was. glyph() files that slot too, so the attempt is not repeated before the next flush.
GlyphCache::Slot GlyphCache::render(FT_Face face, uint32_t glyphId) {
    Slot slot{store_.size(), 0, 0, 0, 0};
    if (FT_Load_Glyph(face, glyphId, FT_LOAD_DEFAULT) != 0) return slot;
    FT_GlyphSlot ft = face->glyph;
    // An embedded bitmap arrives already drawn; other formats still need rendering.
    if (ft->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(ft, FT_RENDER_MODE_NORMAL) != 0) {
        return slot;
    }
    const FT_Bitmap& bitmap = ft->bitmap;
    const int width = static_cast<int>(bitmap.width);
    const int height = static_cast<int>(bitmap.rows);
    const bool supported = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ||
                           bitmap.pixel_mode == FT_PIXEL_MODE_MONO ||
                           bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    if (width <= 0 || height <= 0 || !bitmap.buffer || !supported) return slot;

    store_.resize(slot.offset + static_cast<size_t>(width) * static_cast<size_t>(height));
    uint8_t* out = store_.data() + slot.offset;
    const int pitch = bitmap.pitch;
    for (int y = 0; y < height; ++y) {
        // A negative pitch means the buffer holds the bottom row first.
        const uint8_t* row = pitch >= 0
                                 ? bitmap.buffer + static_cast<ptrdiff_t>(y) * pitch
                                 : bitmap.buffer + static_cast<ptrdiff_t>(height - 1 - y) * -pitch;
        coverageRow(bitmap, row, out + static_cast<size_t>(y) * static_cast<size_t>(width), width);
    }
    slot.width = width;
    slot.height = height;
    slot.left = ft->bitmap_left;
    slot.top = ft->bitmap_top;
    return slot;
}

}  // namespace platform::textengine
