#pragma once
// Source-over of a row of premultiplied RGBA pixels onto a row of a bitmap context's buffer, in
// each buffer layout, computed exactly as pixman composites onto that layout.
//
// Source pixels are native 32-bit words holding bytes R, G, B, A in memory (pixman's view of an
// RGBA byte image). Each destination pixel is widened to RGBA the way pixman reads it, combined
// per channel as d * (255 - source alpha) / 255 rounded, plus the source, saturated; then
// narrowed to the layout the way pixman writes it. Destination rows need no alignment.

#include <cstddef>
#include <cstdint>

namespace platform::overrows {

// Bytes R, G, B, A.
void overRgba(const uint32_t* src, uint8_t* dst, size_t count);
// Bytes R, G, B, then the fourth byte written as 255.
void overRgbx(const uint32_t* src, uint8_t* dst, size_t count);
// Little-endian 16-bit words, 5 bits a channel: read widened by repeating each channel's top bits,
// written truncated to the top 5 bits with bit 15 clear.
void overRgb555(const uint32_t* src, uint8_t* dst, size_t count);
// Gray g read as (g, g, g, 255), written as the Rec.601 luminance
// (299 R + 587 G + 114 B) / 1000 rounded half up.
void overGray(const uint32_t* src, uint8_t* dst, size_t count);
// Alpha a read as (0, 0, 0, a), written as the alpha.
void overAlpha(const uint32_t* src, uint8_t* dst, size_t count);

}  // namespace platform::overrows
