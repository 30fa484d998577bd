// The GL context over EGL: current contexts, renderbuffer storage from a layer, presenting.

#include <gtest/gtest.h>

#include <cstdlib>

#include "gl/DrawableLayer.h"
#include "gl/GLContext.h"

using namespace platform;

namespace {

// Owns one framebuffer and one renderbuffer name for the length of a scope. A GL context must be
// current before one is constructed, as the names are generated in it. Both are left bound, so
// storage and present calls that take only a target act on this renderbuffer. The two are not
// joined here: a test attaches the renderbuffer itself once it has storage.
struct Framebuffer {
    GLuint framebuffer = 0, renderbuffer = 0;
    Framebuffer() {
        glGenFramebuffersOES(1, &framebuffer);
        glGenRenderbuffersOES(1, &renderbuffer);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
    }
    ~Framebuffer() {
        glDeleteFramebuffersOES(1, &framebuffer);
        glDeleteRenderbuffersOES(1, &renderbuffer);
    }
};

TEST(GLContext, PresentCopiesTheRenderbufferIntoItsLayerTopRowFirst) {
    std::string error;
    auto context = GLContext::initWithAPI(RenderingAPI::OpenGLES1, &error);
    ASSERT_TRUE(context) << error;
    ASSERT_TRUE(GLContext::setCurrentContext(context.get()));
    EXPECT_EQ(GLContext::currentContext(), context.get());

    DrawableLayer layer;
    layer.setOpaque(true);
    // Width and height differ so that swapping them would show in the size checks below.
    layer.setBoundsSize({4, 3});
    Framebuffer fb;
    // Acts on the renderbuffer bound to the target, the one `fb` has just bound, and takes its
    // size from the layer, which therefore needs its bounds first.
    ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER_OES, &layer));
    glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                 fb.renderbuffer);
    GLint w = 0, h = 0;
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &w);
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    ASSERT_EQ(glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));

    // Translucent red below, opaque green in GL's top row (y = 2).
    glViewport(0, 0, 4, 3);
    // A clear stores its colour without blending, so red stays 255 while alpha is asked for as
    // 0.5. The alpha of 255 expected below is thus not the value cleared to.
    glClearColor(1, 0, 0, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    // glClear ignores the viewport but obeys the scissor box, so the scissor is what keeps the
    // green out of the two lower rows.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 2, 4, 1);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    ASSERT_EQ(layer.contentsWidth(), 4);
    ASSERT_EQ(layer.contentsHeight(), 3);
    EXPECT_EQ(layer.presentCount(), 1u);
    const auto& px = layer.contents();
    // Row 0 of the contents is the picture's top; the opaque layer's alpha is forced to 255.
    EXPECT_EQ((std::vector<uint8_t>(px.begin(), px.begin() + 4)),
              (std::vector<uint8_t>{0, 255, 0, 255}));
    // The last four bytes are the bottom right pixel: 4 x 3 pixels of 4 bytes make 48, so it
    // starts at byte 44, in GL's row y = 0, which the green clear did not touch.
    EXPECT_EQ((std::vector<uint8_t>(px.end() - 4, px.end())),
              (std::vector<uint8_t>{255, 0, 0, 255}));

    // Presenting also works when another framebuffer is bound, and restores that binding.
    GLuint other = 0;
    glGenFramebuffersOES(1, &other);
    // Binding a framebuffer leaves the renderbuffer binding alone, so the present below still has
    // `fb`'s renderbuffer to work on.
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, other);
    EXPECT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), other);
    EXPECT_EQ(layer.presentCount(), 2u);
    glDeleteFramebuffersOES(1, &other);

    GLContext::setCurrentContext(nullptr);
    EXPECT_EQ(GLContext::currentContext(), nullptr);
}

// A 4x4 layer with storage in `fb`'s renderbuffer, cleared to `rgba`.
void giveStorageAndClear(GLContext& context, DrawableLayer& layer, const Framebuffer& fb,
                         const GLfloat (&rgba)[4]) {
    // The size has to be set before storage is requested, since a layer without one is refused.
    // The caller must have made `context` current and left `fb`'s two objects bound.
    layer.setBoundsSize({4, 4});
    // ASSERT_TRUE returns only from this helper: a failure is recorded, but the calling test
    // carries on.
    ASSERT_TRUE(context.renderbufferStorage(GL_RENDERBUFFER_OES, &layer));
    glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                 fb.renderbuffer);
    glViewport(0, 0, 4, 4);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The top left pixel as RGBA bytes. Contents too short to hold a pixel give an empty vector, so a
// comparison fails instead of reading past the end.
std::vector<uint8_t> firstPixel(const DrawableLayer& layer) {
    const auto& px = layer.contents();
    return px.size() < 4 ? std::vector<uint8_t>{}
                         : std::vector<uint8_t>(px.begin(), px.begin() + 4);
}

// The renderbuffer holds red and a texture of the same number holds green, so a present that read
// whatever is attached to the bound framebuffer would show the wrong colour or nothing.
TEST(GLContext, PresentReadsTheRenderbufferWhateverTheBoundFramebufferHoldsAndLeavesNoError) {
    auto context = GLContext::initWithAPI(RenderingAPI::OpenGLES1);
    ASSERT_TRUE(context);
    GLContext::setCurrentContext(context.get());
    DrawableLayer layer;
    layer.setOpaque(true);
    Framebuffer fb;
    giveStorageAndClear(*context, layer, fb, {1, 0, 0, 1});
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A texture that shares the renderbuffer's name, attached to another framebuffer: presenting
    // must still read the renderbuffer.
    std::vector<GLuint> textures(1);
    glGenTextures(1, textures.data());
    // Textures and renderbuffers are numbered separately, so the same number can exist in both. If
    // the renderbuffer is 3 and textures come as 1, 2, 3, the loop runs twice and stops with three
    // names, all kept for deletion. The limit of 64 ends the search if the number is never
    // reached.
    while (textures.back() < fb.renderbuffer && textures.size() < 64) {
        textures.push_back(0);
        glGenTextures(1, &textures.back());
    }
    ASSERT_EQ(textures.back(), fb.renderbuffer);
    glBindTexture(GL_TEXTURE_2D, textures.back());
    // The null pointer reserves the texels without filling them; the green arrives through the
    // framebuffer clear below.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint withTexture = 0, empty = 0;
    glGenFramebuffersOES(1, &withTexture);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, withTexture);
    glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D,
                              textures.back(), 0);
    ASSERT_EQ(glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // And a framebuffer with no colour attachment at all.
    glGenFramebuffersOES(1, &empty);

    struct Case {
        const char* bound;
        GLuint framebuffer;
    } cases[] = {{"the renderbuffer's own", fb.framebuffer},
                 {"one with a texture of the same name", withTexture},
                 {"one with nothing attached", empty},
                 {"none", 0}};
    for (const Case& c : cases) {
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, c.framebuffer);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, fb.renderbuffer);
        EXPECT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES)) << c.bound;
        EXPECT_EQ(firstPixel(layer), (std::vector<uint8_t>{255, 0, 0, 255})) << c.bound;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.bound;
        // Cast to GLuint, -1 is the largest value, so a query that wrote nothing could not pass
        // for framebuffer 0 in the last case.
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), c.framebuffer) << c.bound;
    }
    glDeleteFramebuffersOES(1, &withTexture);
    glDeleteFramebuffersOES(1, &empty);
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    GLContext::setCurrentContext(nullptr);
}

TEST(GLContext, AContextThatOutlivesItsLayerNoLongerPresentsIntoIt) {
    auto context = GLContext::initWithAPI(RenderingAPI::OpenGLES1);
    ASSERT_TRUE(context);
    GLContext::setCurrentContext(context.get());
    Framebuffer fb;
    // Held by pointer so that the layer can be destroyed while the context and the renderbuffer
    // live on.
    auto layer = std::make_unique<DrawableLayer>();
    giveStorageAndClear(*context, *layer, fb, {0, 0, 1, 1});
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    layer.reset();  // the sanitizer build reports any write into it from here on
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));

    // The renderbuffer can be given to a new layer, which then shows it.
    DrawableLayer next;
    // Same renderbuffer, new layer: the fresh storage call is what ties them together. Green
    // instead of the earlier blue tells the new picture from the old one.
    giveStorageAndClear(*context, next, fb, {0, 1, 0, 1});
    EXPECT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    EXPECT_EQ(firstPixel(next), (std::vector<uint8_t>{0, 255, 0, 255}));
    GLContext::setCurrentContext(nullptr);
}

TEST(GLContext, PresentRefusesWhileAnotherContextIsCurrent) {
    auto a = GLContext::initWithAPI(RenderingAPI::OpenGLES1);
    auto b = GLContext::initWithAPI(RenderingAPI::OpenGLES1);
    ASSERT_TRUE(a && b);
    GLContext::setCurrentContext(a.get());
    Framebuffer inA;
    DrawableLayer layer;
    giveStorageAndClear(*a, layer, inA, {1, 0, 0, 1});
    ASSERT_TRUE(a->presentRenderbuffer(GL_RENDERBUFFER_OES));
    // The other context binds a renderbuffer of the same name, with other contents.
    GLContext::setCurrentContext(b.get());
    Framebuffer inB;
    // Names are numbered per context, so the first one in each is expected to match. Without equal
    // names the refusal below would not show that the context matters, not just the number.
    ASSERT_EQ(inB.renderbuffer, inA.renderbuffer);
    // Plain GL storage, with no layer behind it.
    glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, 4, 4);
    glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                 inB.renderbuffer);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The bound renderbuffer has the right number but belongs to `b`. Going by the number alone
    // would copy blue into the layer, so the count must stay at 1 and the pixel red.
    EXPECT_FALSE(a->presentRenderbuffer(GL_RENDERBUFFER_OES));
    EXPECT_EQ(layer.presentCount(), 1u);
    EXPECT_EQ(firstPixel(layer), (std::vector<uint8_t>{255, 0, 0, 255}));
    GLContext::setCurrentContext(nullptr);
}

TEST(GLContext, StorageAndPresentRefuseWhatTheyCannotServe) {
    auto context = GLContext::initWithAPI(RenderingAPI::OpenGLES1);
    ASSERT_TRUE(context);
    GLContext::setCurrentContext(context.get());
    DrawableLayer empty;  // no size
    Framebuffer fb;
    EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER_OES, &empty));
    EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER_OES, nullptr));
    EXPECT_FALSE(context->renderbufferStorage(GL_TEXTURE_2D, &empty));
    // Coming after three refused requests, this also checks that a refusal leaves nothing behind
    // to present.
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));  // no storage given
    GLContext::setCurrentContext(nullptr);
}

TEST(GLContext, EachContextKeepsItsOwnObjects) {
    auto a = GLContext::initWithAPI(RenderingAPI::OpenGLES1);
    auto b = GLContext::initWithAPI(RenderingAPI::OpenGLES1);
    ASSERT_TRUE(a && b);
    GLContext::setCurrentContext(a.get());
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // A generated name counts as a texture for glIsTexture only once it has been bound.
    glBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_TRUE(glIsTexture(texture));
    GLContext::setCurrentContext(b.get());
    EXPECT_FALSE(glIsTexture(texture));
    b.reset();  // the current context goes away: none is current, the other keeps its objects
    GLContext::setCurrentContext(a.get());
    EXPECT_TRUE(glIsTexture(texture));
    GLContext::setCurrentContext(nullptr);
}

TEST(GLContext, UnavailableGLAnswersNullWithAReason) {
    std::string error;
    // The switch is static and outlasts the test, so it must be turned back before the end or
    // later tests would get no context. The checks in between are EXPECTs, which do not return
    // early and skip that.
    platform::GLContext::setSwitchedOff(true);  // as ZINTRA_DISABLE_GL=1 does for the program
    EXPECT_EQ(GLContext::initWithAPI(RenderingAPI::OpenGLES1, &error), nullptr);
    EXPECT_FALSE(error.empty());
    platform::GLContext::setSwitchedOff(false);
    EXPECT_NE(GLContext::initWithAPI(RenderingAPI::OpenGLES1), nullptr);
}

}  // namespace
