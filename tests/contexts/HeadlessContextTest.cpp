// The library's headless contexts and its read-back of textures, in every kind of context, through
// the public calls only.

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl/ContextKind.h"
#include "texture2d/HeadlessContext.h"
#include "texture2d/TexelReadBack.h"
#include "texture2d/Texture2D.h"

using namespace texture2d;

namespace {

// Runs each test below once per context kind. The fixture holds one context for the length of one
// test, so no test sees GL state another has left.
class Headless : public ::testing::TestWithParam<ContextKind> {
protected:
    // A skip or a fatal failure here keeps the test body from running, so the bodies use context_
    // without checking it for null.
    void SetUp() override {
        Error error;
        context_ = HeadlessContext::make(GetParam(), &error);
        // OpenGL ES 2.0 exists only where the driver is capped to it (a run of its own).
        if (!context_ && GetParam() == ContextKind::GLES2) GTEST_SKIP() << error.message;
        ASSERT_TRUE(context_) << error.message;
        EXPECT_EQ(error.kind, ErrorKind::None);
    }
    std::unique_ptr<HeadlessContext> context_;
};

// The bytes go in as a bare pointer with no length, so the vector must hold width x height texels
// of the format. A context must be current, and the content size is the full pixel size.
std::shared_ptr<Texture2D> textureOf(const std::vector<uint8_t>& bytes, Texture2DPixelFormat format,
                                     uint32_t width, uint32_t height) {
    return Texture2D::initWithData(bytes.data(), format, width, height,
                                   {float(width), float(height)});
}

TEST_P(Headless, IsCurrentAsTheKindAskedForUntilItGoes) {
    EXPECT_EQ(context_->kind(), GetParam());
    // The two enumerations are compared as integers, so they must number the kinds alike. The cast
    // in the suite's name generator leans on the same agreement.
    EXPECT_EQ(static_cast<int>(platform::currentContextKind()), static_cast<int>(GetParam()));
    // Destroying the context must also leave none current. The fixture is then left with a null
    // pointer, which its own teardown accepts.
    context_.reset();
    EXPECT_EQ(platform::currentContextKind(), platform::ContextKind::None);
}

// Every texel in its place (rows top first, columns left to right), partly transparent ones as
// stored, and the one- and two-channel layouts as GL expands them.
TEST_P(Headless, ReadsBackEveryTexelAsTheDriverHoldsIt) {
    const struct {
        Texture2DPixelFormat format;
        std::vector<uint8_t> bytes;  // 2 x 2 (RGBA: 4 x 2)
        uint32_t width;
        // Four bytes per texel whatever the stored format: L8 85 becomes 85, 85, 85, 255, A8 85
        // becomes 0, 0, 0, 85, and LA88 10, 20 becomes 10, 10, 10, 20.
        std::vector<uint8_t> expected;
    } cases[] = {
        {kTexture2DPixelFormat_RGBA8888,
         {255, 0, 0, 255, 0,   255, 0,   255, 0, 0, 255, 255, 10, 20, 30,  128,
          1,   2, 3, 4,   250, 240, 230, 0,   9, 8, 7,   255, 40, 80, 120, 200},
         4,
         {255, 0, 0, 255, 0,   255, 0,   255, 0, 0, 255, 255, 10, 20, 30,  128,
          1,   2, 3, 4,   250, 240, 230, 0,   9, 8, 7,   255, 40, 80, 120, 200}},
        {kTexture2DPixelFormat_L8,
         {0, 85, 170, 255},
         2,
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
        {kTexture2DPixelFormat_A8,
         {0, 85, 170, 255},
         2,
         {0, 0, 0, 0, 0, 0, 0, 85, 0, 0, 0, 170, 0, 0, 0, 255}},
        {kTexture2DPixelFormat_LA88,
         {10, 20, 30, 40, 50, 60, 70, 80},
         2,
         {10, 10, 10, 20, 30, 30, 30, 40, 50, 50, 50, 60, 70, 70, 70, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(texture2DPixelFormatName(c.format));
        // Rows of the 2-wide L8 and A8 cases are 2 bytes, less than GL's default unpack alignment
        // of 4, so their second row is right only if the upload allows for that.
        const auto texture = textureOf(c.bytes, c.format, c.width, 2);
        ASSERT_TRUE(texture);
        Error error;
        EXPECT_EQ(readTexelsRgba8(*texture, &error), c.expected) << error.message;
        EXPECT_EQ(error.kind, ErrorKind::None);
    }
}

// The program's own state is as it left it: a read-back in the middle of drawing changes nothing.
TEST_P(Headless, PutsBackTheStateItChanges) {
    const std::vector<uint8_t> texel = {1, 2, 3, 4};
    const auto read = textureOf(texel, kTexture2DPixelFormat_RGBA8888, 1, 1);
    // A second texture stays bound during the read-back, so a binding left on the texture that was
    // read shows.
    const auto other = textureOf(texel, kTexture2DPixelFormat_RGBA8888, 1, 1);
    ASSERT_TRUE(read && other);
    glBindTexture(GL_TEXTURE_2D, read->name());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, other->name());
    // Four different numbers, so a viewport reset to the 1 x 1 texture or put back in the wrong
    // order shows.
    glViewport(1, 2, 3, 4);
    // These fractions are exact in binary floating point, so the check below can ask for equality.
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glEnable(GL_BLEND);

    Error error;
    ASSERT_EQ(readTexelsRgba8(*read, &error), texel) << error.message;

    GLint binding = 0, viewport[4] = {}, filter = 0;
    GLfloat clear[4] = {};
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    EXPECT_EQ(GLuint(binding), other->name());
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4),
              (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Filters belong to the texture object, so it has to be bound to ask for them. This comes
    // after the binding check, which it would otherwise spoil.
    glBindTexture(GL_TEXTURE_2D, read->name());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Headless,
                         ::testing::Values(ContextKind::GLES1, ContextKind::GLES2,
                                           ContextKind::GLES3, ContextKind::DesktopCompatibility,
                                           ContextKind::DesktopCore),
                         [](const auto& param) {
                             return std::string(platform::contextKindName(
                                 static_cast<platform::ContextKind>(param.param)));
                         });

// The texture is declared outside the inner block and so outlives its context. The read-back must
// then answer with an empty vector and NoContext.
TEST(HeadlessContext, ReadingBackWithoutAContextIsRefused) {
    std::shared_ptr<Texture2D> texture;
    {
        auto context = HeadlessContext::make(ContextKind::GLES1);
        ASSERT_TRUE(context);
        const std::vector<uint8_t> texel = {1, 2, 3, 4};
        texture = textureOf(texel, kTexture2DPixelFormat_RGBA8888, 1, 1);
        ASSERT_TRUE(texture);
    }
    Error error;
    EXPECT_TRUE(readTexelsRgba8(*texture, &error).empty());
    EXPECT_EQ(error.kind, ErrorKind::NoContext);
    EXPECT_EQ(error.message, "no GL context is current");
}

}  // namespace
