#pragma once
// A headless GL context for the texture tests, and reading textures back as pixels.

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Texture2DSupport.h"
#include "gl/GLContext.h"
#include "support/FixedFunctionDraw.h"
#include "texture2d/Texture2D.h"

// The texture class and its types, as a program using the library names them.
using namespace texture2d;

namespace texturetest {

// A picture made pixel by pixel, as the library's image handle.
inline std::shared_ptr<const Image> handle(std::shared_ptr<platform::Image> image) {
    return image ? detail::makeImage(std::move(image), platform::ImageOrientation::Up) : nullptr;
}

using Rgba = std::array<uint8_t, 4>;

// One context for the whole program: textures from one test never meet another test's context.
// Why there is none, when there is none.
inline std::string& headlessContextError() {
    static std::string error;
    return error;
}

inline platform::GLContext* headlessContext() {
    static std::shared_ptr<platform::GLContext> context = [] {
        auto c = platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1,
                                                  &headlessContextError());
        if (c) platform::GLContext::setCurrentContext(c.get());
        return c;
    }();
    return context.get();
}

// An RGBA8 renderbuffer behind a framebuffer object, bound while the object lives.
class Framebuffer {
public:
    Framebuffer(int width, int height) : width_(width), height_(height) {
        glGenFramebuffersOES(1, &framebuffer_);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
        glGenRenderbuffersOES(1, &renderbuffer_);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer_);
        glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                     GL_RENDERBUFFER_OES, renderbuffer_);
        glViewport(0, 0, width, height);
    }
    ~Framebuffer() {
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        glDeleteRenderbuffersOES(1, &renderbuffer_);
        glDeleteFramebuffersOES(1, &framebuffer_);
    }
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    bool complete() const {
        return glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    }
    void clear(float r, float g, float b, float a) {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Row 0 is the bottom row, as GL numbers them.
    std::vector<Rgba> read() const {
        std::vector<Rgba> pixels(static_cast<size_t>(width_) * static_cast<size_t>(height_));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_;
    int height_;
    GLuint framebuffer_ = 0;
    GLuint renderbuffer_ = 0;
};

// Every texel of the texture as RGBA, texture row 0 first: the texture is drawn 1:1 into a
// framebuffer with nearest sampling and GL_REPLACE over black, so luminance reads (L, L, L, 255)
// and alpha (0, 0, 0, A). The texture's own filters are put back afterwards.
inline std::vector<Rgba> readTexels(GLuint name, int width, int height) {
    Framebuffer target(width, height);
    if (!target.complete()) {
        ADD_FAILURE() << "read-back framebuffer incomplete at " << width << "x" << height;
        return {};
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    GLint minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(0, 0, 0, 1);

    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const GLfloat vertices[] = {0, 0, w, 0, 0, h, w, h};
    const GLfloat coordinates[] = {0, 0, 1, 0, 0, 1, 1, 1};  // t = 0 on framebuffer row 0
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);

    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    return target.read();
}

inline std::vector<Rgba> readTexels(const Texture2D& texture) {
    return readTexels(texture.name(), static_cast<int>(texture.pixelsWide()),
                      static_cast<int>(texture.pixelsHigh()));
}

// The texture drawn by drawInRect over the whole of a width x height framebuffer cleared to
// black, fixed-function with GL_REPLACE: with mipmaps, a smaller rect shows a smaller level.
// Row 0 is the bottom row.
inline std::vector<Rgba> drawnInFramebuffer(const Texture2D& texture, int width, int height) {
    Framebuffer fb(width, height);
    EXPECT_TRUE(fb.complete());
    fb.clear(0, 0, 0, 1);
    testsupport::prepareFixedFunctionDraw(0, float(width), 0, float(height));
    texture.drawInRect(Rect{{0, 0}, {float(width), float(height)}});
    return fb.read();
}

// How many texture objects exist among the first names: a leaked name shows up here.
inline int liveTextureNames(GLuint upTo = 512) {
    int count = 0;
    for (GLuint n = 1; n <= upTo; ++n) count += glIsTexture(n) == GL_TRUE;
    return count;
}

inline GLint boundTexture() {
    GLint name = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

// Channels within `tolerance` of each other.
inline bool near(const Rgba& a, const Rgba& b, int tolerance) {
    for (int c = 0; c < 4; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > tolerance) return false;
    return true;
}

inline std::string str(const Rgba& p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) +
           ", " + std::to_string(p[3]) + ")";
}

// Tests that need a current context and no GL error left over from earlier tests.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(headlessContext(), nullptr) << headlessContextError();
        while (glGetError() != GL_NO_ERROR) {
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};

}  // namespace texturetest
