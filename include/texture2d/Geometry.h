/*
 * Plain float values, zero by default, with a rectangle held as an origin and a size. Comparisons
 * go field by field, and each != negates its ==.
 */
#pragma once
// Points, sizes and rectangles in 32-bit floats; counts of pixels in 32-bit unsigned integers.

#include <cstdint>

namespace texture2d {

using UInteger = uint32_t;

struct Point {
    float x = 0;
    float y = 0;
};

struct Size {
    float width = 0;
    float height = 0;
};

struct Rect {
    Point origin;
    Size size;

    // Left and top edges are inside, right and bottom outside: x = 10 with width 7 takes 10 but
    // not 17. A zero or negative side contains nothing.
    bool contains(Point p) const {
        return p.x >= origin.x && p.y >= origin.y && p.x < origin.x + size.width &&
               p.y < origin.y + size.height;
    }
};

// Exact, with no tolerance; a NaN coordinate makes a point unequal even to itself.
inline bool operator==(Point a, Point b) {
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(Point a, Point b) {
    return !(a == b);
}
inline bool operator==(Size a, Size b) {
    return a.width == b.width && a.height == b.height;
}
inline bool operator!=(Size a, Size b) {
    return !(a == b);
}
inline bool operator==(const Rect& a, const Rect& b) {
    return a.origin == b.origin && a.size == b.size;
}
inline bool operator!=(const Rect& a, const Rect& b) {
    return !(a == b);
}

inline Rect makeRect(float x, float y, float width, float height) {
    return Rect{{x, y}, {width, height}};
}

}  // namespace texture2d
