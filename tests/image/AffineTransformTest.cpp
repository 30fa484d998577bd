// Affine transforms: the order in which built-up operations act, checked on the image
// orientation transforms the texture code builds.

#include <gtest/gtest.h>

#include "raster/AffineTransform.h"

using namespace platform;
using T = AffineTransform;

namespace {

// Checks how affine transforms compose, when one counts as the identity and when one can be
// inverted. Each orientation wraps a translation or scale in further operations, and the operation
// added last reaches the point first. Mapped points are compared with hand-written formulas within
// a tolerance, since the rounded angles leave sines and cosines slightly off.
constexpr float kPi = 3.1415927f, kHalfPi = 1.5707964f, kThreeHalvesPi = 4.712389f;

TEST(AffineTransform, OrientationBuildsMapPointsAsIntended) {
    // Unequal sides expose a transform that uses the wrong one.
    const float W = 40, H = 30;
    const struct {
        const char* what;
        T transform;
        Point (*expected)(Point, float, float);
    } cases[] = {
        {"up", T::identity(), [](Point p, float, float) { return p; }},
        {"down", T::rotate(T::makeTranslation(W, H), kPi),
         [](Point p, float w, float h) {
             return Point{w - p.x, h - p.y};
         }},
        {"left", T::rotate(T::makeTranslation(0, W), kThreeHalvesPi),
         [](Point p, float w, float) {
             return Point{p.y, w - p.x};
         }},
        {"right", T::rotate(T::makeTranslation(H, 0), kHalfPi),
         [](Point p, float, float h) {
             return Point{h - p.y, p.x};
         }},
        {"up mirrored", T::scale(T::makeTranslation(W, 0), -1, 1),
         [](Point p, float w, float) {
             return Point{w - p.x, p.y};
         }},
        {"down mirrored", T::scale(T::makeTranslation(0, H), 1, -1),
         [](Point p, float, float h) {
             return Point{p.x, h - p.y};
         }},
        {"left mirrored", T::rotate(T::scale(T::makeTranslation(H, W), -1, 1), kThreeHalvesPi),
         [](Point p, float w, float h) {
             // Traced for (7, 11): the rotation gives (11, -7), the flip (-11, -7) and the
             // translation (19, 33), which is (30 - 11, 40 - 7).
             return Point{h - p.y, w - p.x};
         }},
        {"right mirrored", T::rotate(T::makeScale(-1, 1), kHalfPi),
         [](Point p, float, float) {
             return Point{p.y, p.x};
         }},
    };
    for (const auto& c : cases) {
        // The origin shows the translation alone, the next two points exercise one axis each, and
        // (7, 11) mixes both with unequal values.
        for (Point p : {Point{0, 0}, Point{W, 0}, Point{0, H}, Point{7, 11}}) {
            const Point got = c.transform.apply(p), want = c.expected(p, W, H);
            EXPECT_NEAR(got.x, want.x, 1e-4) << c.what << " (" << p.x << "," << p.y << ")";
            EXPECT_NEAR(got.y, want.y, 1e-4) << c.what << " (" << p.x << "," << p.y << ")";
        }
    }
}

TEST(AffineTransform, ConcatActsFirstThenThen) {
    const T move = T::makeTranslation(1, 2), grow = T::makeScale(3, 5);
    // Moving first gives (1 + 1) * 3 = 6 and (1 + 2) * 5 = 15; growing first gives 1 * 3 + 1 = 4
    // and 1 * 5 + 2 = 7.
    EXPECT_EQ(T::concat(move, grow).apply({1, 1}), (Point{6, 15}));
    EXPECT_EQ(T::concat(grow, move).apply({1, 1}), (Point{4, 7}));
    EXPECT_EQ(T::translate(grow, 1, 2), T::concat(move, grow));
    EXPECT_EQ(T::scale(move, 3, 5), T::concat(grow, move));
}

TEST(AffineTransform, IdentityIsExact) {
    EXPECT_TRUE(T::identity().isIdentity());
    EXPECT_TRUE(T::makeRotation(0).isIdentity());
    // Powers of two multiply without rounding, so the product is exactly 1 on both axes.
    EXPECT_TRUE(T::scale(T::makeScale(2, 4), 0.5f, 0.25f).isIdentity());
    EXPECT_FALSE(T::makeTranslation(1e-7f, 0).isIdentity());
    EXPECT_FALSE(T::rotate(T::identity(), 2 * kPi).isIdentity());  // float angles leave dust
}

TEST(AffineTransform, InverseUndoesAndSingularHasNone) {
    const T t = T::rotate(T::scale(T::makeTranslation(5, -3), 2, 0.5f), 0.3f);
    const auto inverse = t.inverted();
    ASSERT_TRUE(inverse);
    const Point back = inverse->apply(t.apply({7, 9}));
    EXPECT_NEAR(back.x, 7, 1e-4);
    EXPECT_NEAR(back.y, 9, 1e-4);
    EXPECT_FALSE(T::makeScale(0, 1).inverted());
    // The determinant is 1 * 4 - 2 * 2 = 0: the plane collapses onto a line.
    EXPECT_FALSE((T{1, 2, 2, 4, 0, 0}).inverted());
}

}  // namespace
