#pragma once
// Fitting the screen (in points) into a window (in pixels): scaled as large as it fits, keeping its
// shape, centred, with bars on the sides that are left over. Sharp at whole-number scales.

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Geometry.h"

namespace platform {

struct Letterbox {
    float scale = 1;  // window pixels per point
    float x = 0;      // where the screen's top-left corner lies in the window, in pixels
    float y = 0;
    float width = 0;  // the screen's size in the window, in pixels
    float height = 0;

    static Letterbox fit(Size screenPoints, float windowWidth, float windowHeight) {
        Letterbox box;
        if (screenPoints.width <= 0 || screenPoints.height <= 0 || windowWidth <= 0 ||
            windowHeight <= 0)
            return box;
        box.scale = std::fmin(windowWidth / screenPoints.width, windowHeight / screenPoints.height);
        box.width = screenPoints.width * box.scale;
        box.height = screenPoints.height * box.scale;
        // Whole pixels for the corner, so whole-number scales map pixels onto pixels.
        box.x = std::floor((windowWidth - box.width) / 2);
        box.y = std::floor((windowHeight - box.height) / 2);
        return box;
    }

    bool isWholeNumberScale() const { return scale == std::floor(scale) && scale >= 1; }

    // Window pixels to screen points, and back: exact inverses of each other.
    Point toPoints(float px, float py) const { return {(px - x) / scale, (py - y) / scale}; }
    Point toPixels(Point p) const { return {p.x * scale + x, p.y * scale + y}; }
    bool contains(float px, float py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

struct RgbaImage;

// How a window's pixels are laid out in memory (native-endian 32- or 16-bit words).
enum class WindowPixelFormat { XRGB8888, XBGR8888, RGB565 };

// A rectangle of pixels: of the picture or of the window, as each use says.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A window's pixels, where drawLetterboxed draws: `pitch` bytes from one row to the next.
struct WindowSurface {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    WindowPixelFormat format = WindowPixelFormat::XRGB8888;

    int bytesPerPixel() const { return format == WindowPixelFormat::RGB565 ? 2 : 4; }
};

// Fills a window's pixels with the picture letterboxed into them (Letterbox::fit): black bars, the
// picture scaled by nearest neighbour at whole-number scales and smoothly between them. The bars
// stay as they are when `drawBars` is false (they were drawn before into the same window).
// `parts` (in picture pixels) limits the work to the window pixels those parts reach. `scratch`
// holds the picture in the window's word order on the way; the screen keeps it from frame to
// frame. Answers the rectangles of window pixels drawn, for the screen to send.
std::vector<PixelRect> drawLetterboxed(const RgbaImage& picture, const WindowSurface& window,
                                       std::vector<uint32_t>& scratch, bool drawBars = true,
                                       const std::vector<PixelRect>* parts = nullptr);

}  // namespace platform
