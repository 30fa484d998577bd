// Telling the kinds of GL context apart: from what a context reports, and for a context of each
// kind made through EGL.

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "gl/ContextKind.h"
#include "support/AnyContext.h"

using platform::ContextKind;
using test_support::AnyContext;

namespace {

// Checks how GL contexts are classified, first without a context and then with live ones. A table
// feeds version strings, profile masks and the compatibility flag straight to contextKindFor. The
// parameterised suite makes one context per kind, compares what the current-context queries answer
// with the kind asked for, then releases it and expects the empty answers. The last test keeps
// several contexts alive and switches between them. A kind the machine cannot provide is skipped
// or left out, while any other refusal fails the test.
constexpr GLint kCore = 0x1, kCompatibility = 0x2;

TEST(ContextKindFor, DecidesFromVersionProfileAndCompatibilityExtension) {
    struct Case {
        const char* version;
        GLint profileMask;
        bool arbCompatibility;
        ContextKind expected;
    };
    // Some rows guard the parsing itself: "10.1 Vendor" read by its first digit alone would be 1.x
    // and so compatibility, and the "1.13" in "OpenGL ES 3.0 build 1.13" must not be taken for the
    // version. A 3.3 context reporting mask 0 counts as core.
    const Case cases[] = {
        {nullptr, 0, false, ContextKind::None},
        {"", 0, false, ContextKind::None},
        {"Mesa", 0, false, ContextKind::None},
        {"OpenGL ES-CM 1.1 Mesa 22.3.6", 0, false, ContextKind::GLES1},
        {"OpenGL ES-CL 1.1", 0, false, ContextKind::GLES1},
        {"OpenGL ES 2.0 Mesa 22.3.6", 0, false, ContextKind::GLES2},
        {"OpenGL ES 3.0 build 1.13", 0, false, ContextKind::GLES3},
        {"OpenGL ES 3.2 Mesa 22.3.6", 0, false, ContextKind::GLES3},
        {"4.5 (Core Profile) Mesa 22.3.6", kCore, false, ContextKind::DesktopCore},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", kCompatibility, true,
         ContextKind::DesktopCompatibility},
        // From 3.2 the profile decides, whatever the extension list says.
        {"3.2.0 Vendor 1.0", kCore, true, ContextKind::DesktopCore},
        {"4.6.0 Vendor 1.0", kCompatibility, false, ContextKind::DesktopCompatibility},
        {"10.1 Vendor", kCore, false, ContextKind::DesktopCore},
        // 3.1 has no profile: the compatibility extension keeps what was deprecated.
        {"3.1 Mesa 22.3.6", 0, false, ContextKind::DesktopCore},
        {"3.1 Mesa 22.3.6", 0, true, ContextKind::DesktopCompatibility},
        {"3.3 Vendor", 0, false, ContextKind::DesktopCore},
        {"3.0 Mesa 22.3.6", 0, false, ContextKind::DesktopCompatibility},
        {"2.1 Mesa 22.3.6", 0, false, ContextKind::DesktopCompatibility},
        {"1.4 Vendor", 0, false, ContextKind::DesktopCompatibility},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::contextKindFor(c.version, c.profileMask, c.arbCompatibility),
                  c.expected)
            << (c.version ? c.version : "(null)") << " mask " << c.profileMask
            << (c.arbCompatibility ? " with" : " without") << " GL_ARB_compatibility";
    }
}

// Empty, since it only carries the kind as the test parameter.
class EveryContext : public ::testing::TestWithParam<ContextKind> {};

TEST_P(EveryContext, IsTheKindItWasMadeAsAndNoneOnceReleased) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;

    EXPECT_EQ(platform::currentContextKind(), GetParam());
    EXPECT_EQ(platform::currentContextIdentity(), context->identity());
    // Without this, the comparison above would also pass if both identities were null.
    EXPECT_NE(context->identity(), nullptr);
    // OpenGL ES 1.1 has GL_GENERATE_MIPMAP instead; every other kind has glGenerateMipmap.
    EXPECT_EQ(platform::currentContextOffersGenerateMipmap(), GetParam() != ContextKind::GLES1);
    // The extension list is read the way the kind allows (the core profile refuses the string).
    EXPECT_TRUE(platform::currentContextHasExtension(
        GetParam() == ContextKind::GLES1 ? "GL_OES_framebuffer_object"
        : GetParam() == ContextKind::DesktopCompatibility || GetParam() == ContextKind::DesktopCore
            ? "GL_ARB_texture_non_power_of_two"
            : "GL_OES_texture_npot"));
    EXPECT_FALSE(platform::currentContextHasExtension("GL_ZINTRA_none"));
    EXPECT_FALSE(platform::currentContextHasExtension("GL_OES"));  // a prefix is not a name
    // Asked while the context is still current, so an error left by one of the queries above shows
    // up here.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Releases the context through EGL while the AnyContext object is still alive, so the answers
    // below depend on what is current and not on what exists. The display is fetched as an
    // argument, before the release takes effect.
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    EXPECT_EQ(platform::currentContextKind(), ContextKind::None);
    EXPECT_EQ(platform::currentContextIdentity(), nullptr);
    EXPECT_FALSE(platform::currentContextOffersGenerateMipmap());
    EXPECT_FALSE(platform::generateMipmap(GL_TEXTURE_2D));
}

TEST(EveryContextAtOnce, IdentityAndKindFollowTheCurrentContext) {
    std::vector<std::unique_ptr<AnyContext>> contexts;
    for (ContextKind kind : test_support::kAllContextKinds) {
        AnyContext::Refusal refusal;
        auto context = AnyContext::make(kind, 2, 2, &refusal);
        if (!context && !refusal.unsupported) FAIL() << refusal.reason;
        if (context) contexts.push_back(std::move(context));
    }
    // With fewer than two contexts there would be no switch to observe.
    ASSERT_GE(contexts.size(), 2u);
    // The second round returns to contexts that were current before, catching an answer that is
    // right only the first time.
    for (int round = 0; round < 2; ++round) {
        for (const auto& context : contexts) {
            ASSERT_TRUE(context->makeCurrent());
            EXPECT_EQ(platform::currentContextKind(), context->kind());
            EXPECT_EQ(platform::currentContextIdentity(), context->identity());
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// so contextKindName has to keep to that for each kind.
std::string kindName(const ::testing::TestParamInfo<ContextKind>& info) {
    return platform::contextKindName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryContext, ::testing::ValuesIn(test_support::kAllContextKinds),
                         kindName);

}  // namespace
