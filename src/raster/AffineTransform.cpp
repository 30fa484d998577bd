#include "raster/AffineTransform.h"

#include <cmath>

#include "raster/AffineMath.h"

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
    return affine::concat(first, then);
}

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
    return affine::invert(*this);
}

}  // namespace platform
