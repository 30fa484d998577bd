#pragma once
// The arithmetic of affine maps held as six numbers a, b, c, d, tx, ty, where (x, y) maps to
// (a*x + c*y + tx, b*x + d*y + ty): AffineTransform's floats, and the double-precision chain a
// bitmap context builds for each draw.

#include <cmath>
#include <optional>

namespace platform::affine {

// `first` acts first, then `then`.
template <class M>
constexpr M concat(const M& first, const M& then) {
    return {first.a * then.a + first.b * then.c,
            first.a * then.b + first.b * then.d,
            first.c * then.a + first.d * then.c,
            first.c * then.b + first.d * then.d,
            first.tx * then.a + first.ty * then.c + then.tx,
            first.tx * then.b + first.ty * then.d + then.ty};
}

// Worked out in double whatever M holds. Nothing when the determinant is 0, not finite or
// smaller in size than `smallest`.
template <class M>
std::optional<M> invert(const M& m, double smallest = 0) {
    using T = decltype(m.a);
    const double det = double(m.a) * m.d - double(m.b) * m.c;
    if (det == 0 || !std::isfinite(det) || std::abs(det) < smallest) return std::nullopt;
    const double a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
    return M{T(a), T(b), T(c), T(d), T(-(m.tx * a + m.ty * c)), T(-(m.tx * b + m.ty * d))};
}

}  // namespace platform::affine
