#pragma once
// 2D affine transforms in six floats: a point (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty).
// The building operations put the new operation in front: it acts on a point first, then the
// transform it was added to.

#include <optional>

#include "core/Geometry.h"

namespace platform {

struct AffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(float tx, float ty);
    static AffineTransform makeScale(float sx, float sy);
    // Radians, counter-clockwise in a y-up space: (x, y) -> (x cos - y sin, x sin + y cos).
    static AffineTransform makeRotation(float angle);

    // result.apply(p) == t.apply(op.apply(p)).
    static AffineTransform translate(const AffineTransform& t, float tx, float ty);
    static AffineTransform scale(const AffineTransform& t, float sx, float sy);
    static AffineTransform rotate(const AffineTransform& t, float angle);
    // `first` acts first, then `then`.
    static AffineTransform concat(const AffineTransform& first, const AffineTransform& then);

    bool isIdentity() const { return *this == AffineTransform{}; }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Nothing when the transform is singular (collapses the plane onto a line or a point).
    std::optional<AffineTransform> inverted() const;

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

}  // namespace platform
