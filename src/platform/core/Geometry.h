#pragma once
// Points, sizes and rectangles in 32-bit floats, as views and bitmaps use them; counts of pixels
// in 32-bit unsigned integers.

#include <cstdint>

namespace platform {

using UInteger = uint32_t;

struct Point {
    float x = 0;
    float y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    float width = 0;
    float height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;

    bool contains(Point p) const {
        return p.x >= origin.x && p.y >= origin.y && p.x < origin.x + size.width &&
               p.y < origin.y + size.height;
    }
};

inline Rect makeRect(float x, float y, float width, float height) {
    return Rect{{x, y}, {width, height}};
}

}  // namespace platform
