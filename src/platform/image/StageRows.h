#pragma once
// Row conversions between a bitmap context's buffer and the RGBA staging rows that pixman
// composites into when it has no fast path for the buffer's own layout.
//
// A stage pixel is one native 32-bit word holding bytes R, G, B, A in memory. Widening reproduces
// what pixman itself reads from such a buffer, and narrowing what it would write back, so drawing
// through the stage gives the same bytes as drawing into the buffer directly. Buffer rows need no
// alignment; stage rows are word-aligned.

#include <cstddef>
#include <cstdint>

namespace platform::stagerows {

// 16-bit little-endian RGB555: each 5-bit channel widened by repeating its top bits, alpha 255.
void widenRgb555(const uint8_t* in, uint32_t* out, size_t count);
// Gray g becomes (g, g, g, 255).
void widenGray(const uint8_t* in, uint32_t* out, size_t count);
// Alpha a becomes (0, 0, 0, a).
void widenAlpha(const uint8_t* in, uint32_t* out, size_t count);

// Each channel truncated to its top 5 bits, bit 15 clear.
void narrowRgb555(const uint32_t* in, uint8_t* out, size_t count);
// Rec.601 luminance, (299 R + 587 G + 114 B) / 1000 rounded half up.
void narrowLuminance(const uint32_t* in, uint8_t* out, size_t count);
// The alpha byte.
void narrowAlpha(const uint32_t* in, uint8_t* out, size_t count);
// Bytes R, G, B copied, the fourth byte written as 255.
void narrowOpaque(const uint32_t* in, uint8_t* out, size_t count);

// Writes 255 into the fourth byte of `count` 4-byte pixels in place.
void setFourthBytes(uint8_t* row, size_t count);

}  // namespace platform::stagerows
