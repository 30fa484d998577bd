#pragma once
// Drawing text into 8-bit gray bitmaps: the platform's string drawing.
//
// Layout, in the target's pixel coordinates (origin top-left, y down):
// - Lines break at Unicode line-breaking opportunities (UAX #14) so that each fits the rect's
//   width; spaces at the end of a line hang past it. Line breaks (\n, \r\n, \r, U+2028...) always
//   break; text ending in one adds no empty line after it. A word wider than the rect is cut
//   between grapheme clusters, at least one cluster per line (a lone cluster wider than the rect
//   is clipped).
// - Each line is shaped with HarfBuzz as a run of its own, in the direction HarfBuzz guesses for
//   it (no bidirectional reordering within a line), and aligned left, centre or right.
// - The first baseline is at rect.y + ascender, the next ones one line height apart. The first
//   line is always set (clipped when the rect is shorter than it, so a tight label still shows);
//   a later line is set only when its whole box fits above the rect's bottom, and the rest of
//   the text is dropped.
// - Pen positions are whole pixels (advances are hinted), so drawing is deterministic.
// - Malformed UTF-8 shows as U+FFFD; a tab as a space. A rect that is not finite or has a
//   negative size sets nothing.
//
// Drawing: coverage is hinted 8-bit anti-aliasing, composited src-over in the fill gray:
//   dst = dst + (fillGray - dst) * coverage / 255, rounded
// (white on black gives the coverage itself). Nothing is written outside the pixels that lie
// wholly inside the rect and the bitmap.
//
// Safe from any thread: calls take the text engine's lock, and each thread keeps its own scratch
// buffers from call to call.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Geometry.h"
#include "text/Font.h"
#include "text/TextAlignment.h"

namespace platform {

// One byte per pixel, row 0 at the top; bytesPerRow >= width.
struct GrayBitmapView {
    uint8_t* pixels;
    int width;
    int height;
    int bytesPerRow;
};

// Premultiplied R, G, B, A bytes per pixel, row 0 at the top; bytesPerRow >= 4 * width.
struct RgbaBitmapView {
    uint8_t* pixels;
    int width;
    int height;
    int bytesPerRow;
};

// Draws `utf8` in `rect` and answers the size used: the widest line and the height of the
// lines set. An invalid target draws nothing but still answers the size.
Size drawText(GrayBitmapView target, Rect rect, std::string_view utf8, const Font& font,
              TextAlignment alignment, uint8_t fillGray = 255);

// One line as set: [byteStart, byteEnd) is its visible text in the input (without trailing spaces
// and line break), x the pen's start and baselineY its baseline (whole pixels), width its advance.
struct TextLine {
    size_t byteStart, byteEnd;
    float x, baselineY, width;
};

// The lines drawText would draw, for measuring and tests.
std::vector<TextLine> layoutText(Rect rect, std::string_view utf8, const Font& font,
                                 TextAlignment alignment);

}  // namespace platform
