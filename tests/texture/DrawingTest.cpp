// Drawing textures as quads, seen in the pixels of a framebuffer under an orthographic projection.

#include <gtest/gtest.h>

#include "GLFixture.h"
#include "texture2d/Texture2D.h"

using namespace texturetest;

namespace {

constexpr Rgba kTop{{250, 40, 40, 255}}, kBottom{{40, 220, 60, 255}}, kBeyond{{30, 30, 240, 255}};
// The right halves: a mirrored draw swaps them with the left ones.
constexpr Rgba kTopRight{{250, 200, 40, 255}}, kBottomRight{{40, 220, 220, 255}};
constexpr Rgba kClear{{0, 0, 0, 0}};

// 512 x 256 with a 300 x 200 content area: its upper half (texture rows 0-99) kTop on the left and
// kTopRight on the right, its lower half kBottom and kBottomRight; everything past the content
// kBeyond, which a draw must never show.
std::shared_ptr<Texture2D> contentTexture() {
    std::vector<Rgba> pixels(512 * 256, kBeyond);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            pixels[size_t(y) * 512 + size_t(x)] =
                y < 100 ? (x < 150 ? kTop : kTopRight) : (x < 150 ? kBottom : kBottomRight);
    auto texture = Texture2D::initWithData(pixels.data(), kTexture2DPixelFormat_RGBA8888, 512, 256,
                                           {300, 200});
    if (texture) {
        // Nearest sampling: the quad's edge pixels show texels, not blends with their neighbours.
        glBindTexture(GL_TEXTURE_2D, texture->name());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return texture;
}

// What the caller prepares before drawing: texturing, both arrays, the projection.
void prepare(float left, float right, float bottom, float top) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(left, right, bottom, top, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void finish() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Expects the framebuffer to hold the quad [x0, x1) x [y0, y1) (GL rows, bottom up), upright and
// unmirrored: its upper half kTop then kTopRight, its lower half kBottom then kBottomRight, and
// nothing else.
void expectQuad(const Framebuffer& fb, int x0, int x1, int y0, int y1) {
    const auto pixels = fb.read();
    const int middle = (y0 + y1) / 2, centre = (x0 + x1) / 2;
    int wrong = 0;
    std::string first;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x) {
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            const bool right = x >= centre;
            const Rgba want = !inside       ? kClear
                              : y >= middle ? (right ? kTopRight : kTop)
                                            : (right ? kBottomRight : kBottom);
            const Rgba& got = pixels[size_t(y) * size_t(fb.width()) + size_t(x)];
            if (got != want && !wrong++)
                first = std::to_string(x) + "," + std::to_string(y) + ": " + str(got) + ", want " +
                        str(want);
        }
    EXPECT_EQ(wrong, 0) << first;
}

using Drawing = GLTest;

TEST_F(Drawing, DrawAtPointCentresTheContentAtItsOwnSize) {
    auto texture = contentTexture();
    ASSERT_TRUE(texture);
    Framebuffer fb(320, 220);
    ASSERT_TRUE(fb.complete());
    // One unit per pixel, the origin in the middle: the quad spans -150..150 by -100..100.
    // clang-format off
    const struct {
        Point point;
        GLfloat depth;
        bool visible;
    } cases[] = {{{0, 0}, 0, true}, {{5, -7}, 0.5f, true}, {{0, 0}, -0.9f, true},
                 {{0, 0}, 2.0f, false}, {{0, 0}, -2.0f, false}};
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.point.x) + "," + std::to_string(c.point.y) +
                     " depth " + std::to_string(c.depth));
        fb.clear(0, 0, 0, 0);
        prepare(-160, 160, -110, 110);
        texture->drawAtPoint(c.point, c.depth);
        EXPECT_EQ(boundTexture(), GLint(texture->name()));
        finish();
        const int x0 = 160 - 150 + int(c.point.x), y0 = 110 - 100 + int(c.point.y);
        if (c.visible)
            expectQuad(fb, x0, x0 + 300, y0, y0 + 200);
        else
            expectQuad(fb, 0, 0, 0, 0);  // outside the depth range: nothing
    }
    // The short form draws at depth 0.
    fb.clear(0, 0, 0, 0);
    prepare(-160, 160, -110, 110);
    texture->drawAtPoint({0, 0});
    finish();
    expectQuad(fb, 10, 310, 10, 210);
}

TEST_F(Drawing, DrawInRectStretchesTheContentOverTheRectangle) {
    auto texture = contentTexture();
    ASSERT_TRUE(texture);
    Framebuffer fb(64, 64);
    ASSERT_TRUE(fb.complete());
    fb.clear(0, 0, 0, 0);
    prepare(0, 64, 0, 64);
    texture->drawInRect(makeRect(10, 20, 30, 40));
    EXPECT_EQ(boundTexture(), GLint(texture->name()));
    finish();
    expectQuad(fb, 10, 40, 20, 60);

    // The depth reaches every vertex: inside the depth range drawn, beyond it clipped away.
    const struct {
        GLfloat depth;
        bool visible;
    } depths[] = {{0.25f, true}, {-0.5f, true}, {1.5f, false}, {-3.0f, false}};
    for (const auto& d : depths) {
        SCOPED_TRACE("depth " + std::to_string(d.depth));
        fb.clear(0, 0, 0, 0);
        prepare(0, 64, 0, 64);
        texture->drawInRect(makeRect(2, 4, 50, 20), d.depth);
        finish();
        if (d.visible)
            expectQuad(fb, 2, 52, 4, 24);
        else
            expectQuad(fb, 0, 0, 0, 0);
    }
}

TEST_F(Drawing, PreloadKeepsMatricesAndPixels) {
    auto texture = contentTexture();
    ASSERT_TRUE(texture);
    Framebuffer fb(16, 16);
    ASSERT_TRUE(fb.complete());
    const std::vector<Rgba> untouched(16 * 16, kClear);
    // A projection and a model-view under either of which preload's rectangle at (-2, -2) would
    // be in plain view: preload must use neither, and keep both.
    auto caller = [&](bool projection, bool modelview) {
        fb.clear(0, 0, 0, 0);
        prepare(-1, 1, -1, 1);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (projection) glOrthof(-2.5f, -1.5f, -2.5f, -1.5f, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        if (modelview) {
            glScalef(5, 5, 1);
            glTranslatef(2.1f, 2.1f, 0);
        }
    };
    for (bool projection : {true, false}) {
        caller(projection, !projection);
        texture->drawInRect(makeRect(-2, -2, 0.1f, 0.1f));
        finish();
        ASSERT_NE(fb.read(), untouched) << "the check below could not fail";
    }

    caller(true, true);
    GLfloat projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    texture->preload();

    GLint mode = 0, projectionDepth = 0, modelviewDepth = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_EQ(projectionDepth, 1);
    EXPECT_EQ(modelviewDepth, 1);
    GLfloat after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    EXPECT_TRUE(std::equal(after, after + 16, projection));
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_TRUE(std::equal(after, after + 16, modelview));
    EXPECT_EQ(boundTexture(), GLint(texture->name()));
    finish();
    EXPECT_EQ(fb.read(), untouched);
}

}  // namespace
