/*
 * Holds a grey image of one byte per pixel, lends it out as a view to draw into, then measures the
 * result by comparing pixels with a background value.
 */
#pragma once
// Bitmaps and ink measurement shared by the text tests.

#include <cstdint>
#include <vector>

#include "text/TextRenderer.h"

namespace texttest {

struct Canvas {
    int width;
    int height;
    std::vector<uint8_t> pixels;

    Canvas(int w, int h, uint8_t fill = 0)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    // Points into pixels, so the view must not outlive the canvas.
    platform::GrayBitmapView view() { return {pixels.data(), width, height, width}; }
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Half-open bounds of the pixels that differ from `background` in rows [rowFrom, rowTo).
struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
};

// The first inked pixel sets the box and later ones widen it: a lone pixel at (3, 5) gives 3, 5,
// 4, 6. Without ink, empty stays true. Rows are not clamped to the canvas.
inline InkBox inkBounds(const Canvas& canvas, uint8_t background, int rowFrom, int rowTo) {
    InkBox box;
    for (int y = rowFrom; y < rowTo; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            if (canvas.at(x, y) == background) continue;
            if (box.empty) box = {x, y, x + 1, y + 1, false};
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x + 1);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

inline InkBox inkBounds(const Canvas& canvas, uint8_t background = 0) {
    return inkBounds(canvas, background, 0, canvas.height);
}

// The background is fixed at 0, so untouched pixels of a canvas filled otherwise count as ink.
inline int inkedPixels(const Canvas& canvas) {
    int count = 0;
    for (uint8_t p : canvas.pixels) count += p != 0;
    return count;
}

}  // namespace texttest
