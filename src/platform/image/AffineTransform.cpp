/*
 * Builds and combines 2D affine transforms, taking a point to x' = a * x + c * y + tx and y' = b *
 * x + d * y + ty. The other operations rest on concat: translate, scale and rotate each make a
 * simple transform and put it in front of the given one, so it acts on points first.
 */
#include "platform/image/AffineTransform.h"

#include <cmath>

namespace platform {

AffineTransform AffineTransform::makeTranslation(float tx, float ty) {
    return {1, 0, 0, 1, tx, ty};
}

AffineTransform AffineTransform::makeScale(float sx, float sy) {
    return {sx, 0, 0, sy, 0, 0};
}

AffineTransform AffineTransform::makeRotation(float angle) {
    const float cosine = std::cos(angle);
    const float sine = std::sin(angle);
    return {cosine, sine, -sine, cosine, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& first, const AffineTransform& then) {
    return {first.a * then.a + first.b * then.c,
            first.a * then.b + first.b * then.d,
            first.c * then.a + first.d * then.c,
            first.c * then.b + first.d * then.d,
            first.tx * then.a + first.ty * then.c + then.tx,
            first.tx * then.b + first.ty * then.d + then.ty};
}

// The offset itself passes through t: when t scales by 2, translating by (10, 0) moves the result
// by 20.
AffineTransform AffineTransform::translate(const AffineTransform& t, float tx, float ty) {
    return concat(makeTranslation(tx, ty), t);
}

AffineTransform AffineTransform::scale(const AffineTransform& t, float sx, float sy) {
    return concat(makeScale(sx, sy), t);
}

AffineTransform AffineTransform::rotate(const AffineTransform& t, float angle) {
    return concat(makeRotation(angle), t);
}

std::optional<AffineTransform> AffineTransform::inverted() const {
    const double det = double(a) * d - double(b) * c;
    // A zero determinant means that the plane is flattened to a line or a point, which cannot be
    // undone.
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return AffineTransform{float(ia),
                           float(ib),
                           float(ic),
                           float(id),
                           float(-(tx * ia + ty * ic)),
                           float(-(tx * ib + ty * id))};
}

}  // namespace platform
