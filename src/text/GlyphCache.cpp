/*
 * Turns a glyph id into a bitmap, drawing it through FreeType the first time and answering from
 * memory after that. On a miss, glyph() has render() load the glyph and append its coverage to
 * store_; colour glyphs and scaled strikes go through keepResampled(), which may also append to
 * colour_. Slots hold offsets rather than pointers, since both buffers can move as they grow. The
 * bitmap scale has to be set before glyphs are asked for, because slots already kept are not
 * redone.
 */
#include "text/GlyphCache.h"

#include <algorithm>
#include <new>

#include "text/GlyphScaling.h"

namespace platform::textengine {

GlyphBitmap GlyphCache::glyph(FT_Face face, uint32_t glyphId) {
    // Sized to the whole face at once, so the ids the face has cause a single resize; a larger id
    // stretches the table just far enough to hold it.
    if (glyphId >= slotByGlyph_.size()) {
        const size_t wanted = std::max<size_t>(glyphId + 1, static_cast<size_t>(face->num_glyphs));
        slotByGlyph_.resize(wanted, 0);
    }
    uint32_t index = slotByGlyph_[glyphId];
    if (index == 0) {
        // Checked before rendering, so the buffers can pass the budget by one glyph, but the
        // bitmap about to be returned is not the one dropped. The buffers, slots and table are
        // reset together: a slot that outlived store_ would point at other glyphs' bytes.
        if (store_.size() + colour_.size() > kByteBudget) {
            store_.clear();
            colour_.clear();
            slots_.clear();
            std::fill(slotByGlyph_.begin(), slotByGlyph_.end(), 0);
        }
        slots_.push_back(render(face, glyphId));
        // Taken after the push, the size is the new slot's position plus one: the first glyph gets
        // 1 and is read from slots_[0]. A failed render is stored the same way, with zero width
        // and height.
        index = static_cast<uint32_t>(slots_.size());
        slotByGlyph_[glyphId] = index;
    }
    const Slot& slot = slots_[index - 1];
    return GlyphBitmap{
        store_.data() + slot.offset,
        slot.colourOffset == kNoColour ? nullptr : colour_.data() + slot.colourOffset,
        slot.width,
        slot.height,
        slot.left,
        slot.top};
}

namespace {

// One row of a rendered glyph as 8-bit coverage, whatever FreeType's pixel mode.
void coverageRow(const FT_Bitmap& bitmap, const uint8_t* row, uint8_t* dst, int width) {
    switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_GRAY:
            // Full coverage has to come out as 255. With 16 grays top is 15, and a value of 7
            // becomes 7 * 255 / 15 = 119. Counts below 2 are copied unscaled, since a count of 1
            // would make top the divisor zero.
            if (bitmap.num_grays == 256 || bitmap.num_grays < 2) {
                std::copy(row, row + width, dst);
            } else {
                const int top = bitmap.num_grays - 1;
                for (int x = 0; x < width; ++x) dst[x] = static_cast<uint8_t>(row[x] * 255 / top);
            }
            break;
        case FT_PIXEL_MODE_MONO:
            // Eight pixels a byte, leftmost in the high bit: x = 10 reads byte 1 with the mask
            // 0x80 >> 2 = 0x20.
            for (int x = 0; x < width; ++x) dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            break;
        default:  // BGRA colour glyphs: their alpha is the coverage.
            for (int x = 0; x < width; ++x) dst[x] = row[x * 4 + 3];
            break;
    }
}

// Row y of the bitmap, top first; a negative pitch means the buffer holds the bottom row first.
const uint8_t* bitmapRow(const FT_Bitmap& bitmap, int y) {
    const int pitch = bitmap.pitch;
    const int height = static_cast<int>(bitmap.rows);
    // With 3 rows and a pitch of -4, row 0 starts at byte 8 and row 2 at byte 0.
    return pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(y) * pitch
                      : bitmap.buffer + static_cast<ptrdiff_t>(height - 1 - y) * -pitch;
}

// The bitmap as coverage, or for a colour glyph as premultiplied RGBA (FreeType's BGRA is
// premultiplied already).
GlyphPixels readPixels(const FT_Bitmap& bitmap, int left, int top) {
    GlyphPixels glyph;
    glyph.channels = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA ? 4 : 1;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.left = left;
    glyph.top = top;
    const size_t rowBytes = static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.channels);
    glyph.pixels.resize(rowBytes * static_cast<size_t>(glyph.height));
    for (int y = 0; y < glyph.height; ++y) {
        const uint8_t* row = bitmapRow(bitmap, y);
        uint8_t* dst = glyph.pixels.data() + static_cast<size_t>(y) * rowBytes;
        if (glyph.channels == 1) {
            coverageRow(bitmap, row, dst, glyph.width);
            continue;
        }
        for (int x = 0; x < glyph.width; ++x, row += 4, dst += 4) {
            dst[0] = row[2];
            dst[1] = row[1];
            dst[2] = row[0];
            dst[3] = row[3];
        }
    }
    return glyph;
}

}  // namespace

// A colour glyph, or one from a strike drawn at another size: read whole, scaled, then kept.
void GlyphCache::keepResampled(const FT_Bitmap& bitmap, int left, int top, Slot& slot) {
    GlyphPixels glyph = readPixels(bitmap, left, top);
    if (bitmapScale_ != 1.0) glyph = scaleGlyph(glyph, bitmapScale_);
    // scaleGlyph answers a zero-sized glyph when it cannot scale; the slot then stays empty.
    if (glyph.width <= 0 || glyph.height <= 0) return;
    const size_t count = static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height);
    // The pointer below is taken after this resize, which may move the buffer.
    store_.resize(slot.offset + count);
    uint8_t* coverage = store_.data() + slot.offset;
    if (glyph.channels == 4) {
        // Colour has an offset of its own because only colour glyphs add to colour_, at four bytes
        // a pixel against one in store_.
        slot.colourOffset = colour_.size();
        colour_.insert(colour_.end(), glyph.pixels.begin(), glyph.pixels.end());
        for (size_t i = 0; i < count; ++i) coverage[i] = glyph.pixels[i * 4 + 3];
    } else {
        std::copy(glyph.pixels.begin(), glyph.pixels.end(), coverage);
    }
    slot.width = glyph.width;
    slot.height = glyph.height;
    slot.left = glyph.left;
    slot.top = glyph.top;
}

GlyphCache::Slot GlyphCache::render(FT_Face face, uint32_t glyphId) {
    // Starts out empty at the end of store_, so each early return below gives a valid zero-sized
    // slot for glyph() to remember.
    Slot slot{store_.size(), kNoColour, 0, 0, 0, 0};
    // Colour: emoji fonts' colour bitmaps and layered colour glyphs come as BGRA.
    if (FT_Load_Glyph(face, glyphId, FT_LOAD_DEFAULT | FT_LOAD_COLOR) != 0) return slot;
    FT_GlyphSlot ft = face->glyph;
    // A strike's glyph is a bitmap as soon as it is loaded; other formats have to be rendered
    // first.
    if (ft->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(ft, FT_RENDER_MODE_NORMAL) != 0) {
        return slot;
    }
    const FT_Bitmap& bitmap = ft->bitmap;
    const int width = static_cast<int>(bitmap.width);
    const int height = static_cast<int>(bitmap.rows);
    // coverageRow takes any mode it does not name for four bytes a pixel and would misread, say,
    // an LCD bitmap, so other modes become empty glyphs.
    const bool supported = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ||
                           bitmap.pixel_mode == FT_PIXEL_MODE_MONO ||
                           bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    if (width <= 0 || height <= 0 || !bitmap.buffer || !supported) return slot;

    try {
        if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA || bitmapScale_ != 1.0) {
            keepResampled(bitmap, ft->bitmap_left, ft->bitmap_top, slot);
            return slot;
        }
        store_.resize(slot.offset + static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        // keepResampled may have grown store_ before memory ran out, so the empty slot is built
        // afresh from the present end of store_, without a colour offset.
        return Slot{store_.size(), kNoColour, 0, 0, 0, 0};
    }
    uint8_t* out = store_.data() + slot.offset;
    for (int y = 0; y < height; ++y)
        coverageRow(bitmap, bitmapRow(bitmap, y),
                    out + static_cast<size_t>(y) * static_cast<size_t>(width), width);
    slot.width = width;
    slot.height = height;
    slot.left = ft->bitmap_left;
    slot.top = ft->bitmap_top;
    return slot;
}

}  // namespace platform::textengine
