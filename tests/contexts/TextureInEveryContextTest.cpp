// The texture class in every kind of context: options, mipmaps and drawing with pixels read back,
// textures that belong to their context, and no context at all.

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gl/ContextKind.h"
#include "gl/GLContext.h"
#include "support/AnyContext.h"
#include "support/FixedFunctionDraw.h"
#include "texture2d/Texture2D.h"

using namespace texture2d;
using platform::ContextKind;
using test_support::AnyContext;
using test_support::Rgba;

namespace {

constexpr Rgba kRed{{255, 0, 0, 255}}, kBlue{{0, 0, 255, 255}};

// x and y from 0 to `side` onto clip space.
std::vector<float> ortho(float side) {
    const float s = 2.0f / side;
    return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
}

std::unique_ptr<AnyContext> contextOr(ContextKind kind, int side, std::string* skip) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(kind, side, side, &refusal);
    if (!context && refusal.unsupported) *skip = refusal.reason;
    if (!context && !refusal.unsupported) ADD_FAILURE() << refusal.reason;
    return context;
}

// What the fixed-function pipeline needs of its caller to draw a texture; nothing elsewhere.
void prepareToDraw(ContextKind kind) {
    // Clip space for x and y, as the programmable contexts draw (z, all 0, is flipped).
    if (kind == ContextKind::GLES1) testsupport::prepareFixedFunctionDraw(-1, 1, -1, 1);
}

// Red texels on the left, blue on the right, in a texture of `side` x `side`.
std::vector<uint8_t> halves(int side) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const Rgba& c = x < side / 2 ? kRed : kBlue;
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    return pixels;
}

class EveryKind : public testing::TestWithParam<ContextKind> {};

// Stretched over 8 x 8 with linear magnification, a 2 x 2 texture's outer columns blend with the
// opposite edge unless the wrap clamps: the last column is then pure blue.
TEST_P(EveryKind, ClampToEdgeKeepsTheOppositeEdgeOutOfTheBorderTexels) {
    std::string skip;
    auto context = contextOr(GetParam(), 8, &skip);
    if (!context) GTEST_SKIP() << skip;
    const auto pixels = halves(2);
    const auto transform = ortho(8);
    for (const Wrap wrap : {Wrap::ClampToEdge, Wrap::Repeat}) {
        SCOPED_TRACE(wrap == Wrap::ClampToEdge ? "clamp" : "repeat");
        TextureOptions options;
        options.wrapS = options.wrapT = wrap;
        Error error;
        auto texture = Texture2D::initWithData(pixels.data(), kTexture2DPixelFormat_RGBA8888, 2, 2,
                                               {2, 2}, options, &error);
        ASSERT_TRUE(texture) << error.message;
        context->clear(0, 0, 0, 1);
        prepareToDraw(GetParam());
        texture->drawInRect(makeRect(0, 0, 8, 8), 0, transform.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const Rgba last = context->pixel(7, 4), first = context->pixel(0, 4);
        if (wrap == Wrap::ClampToEdge) {
            EXPECT_EQ(last, kBlue);
            EXPECT_EQ(first, kRed);
        } else {
            EXPECT_GT(last[0], 40) << "repeat blends the left edge into the right";
        }
    }
}

// A 4 x 4 texture of red and blue halves drawn into 1 x 1 with mipmaps samples its last level:
// the average of all its texels. Without mipmaps a nearest sample is pure red or blue.
TEST_P(EveryKind, MipmapsAreMadeAndSampled) {
    std::string skip;
    auto context = contextOr(GetParam(), 1, &skip);
    if (!context) GTEST_SKIP() << skip;
    const auto pixels = halves(4);
    const auto transform = ortho(1);
    TextureOptions options;
    options.mipmaps = true;
    options.minFilter = Filter::NearestMipmapNearest;
    options.wrapS = options.wrapT = Wrap::ClampToEdge;
    Error error;
    auto texture = Texture2D::initWithData(pixels.data(), kTexture2DPixelFormat_RGBA8888, 4, 4,
                                           {4, 4}, options, &error);
    ASSERT_TRUE(texture) << error.message;
    EXPECT_EQ(texture->mipmapLevels(), 3u);
    context->clear(0, 0, 0, 1);
    prepareToDraw(GetParam());
    texture->drawInRect(makeRect(0, 0, 1, 1), 0, transform.data());
    const Rgba mixed = context->pixel(0, 0);
    EXPECT_NEAR(mixed[0], 128, 2);
    EXPECT_NEAR(mixed[2], 128, 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Options that cannot make a complete texture are refused before anything is made.
TEST_P(EveryKind, OptionsThatCannotWorkAreRefused) {
    std::string skip;
    auto context = contextOr(GetParam(), 1, &skip);
    if (!context) GTEST_SKIP() << skip;
    const uint8_t pixel[32] = {};
    TextureOptions mipFilterWithoutMipmaps;
    mipFilterWithoutMipmaps.minFilter = Filter::LinearMipmapLinear;
    TextureOptions mipmappedPvrtc;
    mipmappedPvrtc.mipmaps = true;
    const struct {
        const char* what;
        TextureOptions options;
        Texture2DPixelFormat format;
    } cases[] = {
        {"mipmap filter without mipmaps", mipFilterWithoutMipmaps, kTexture2DPixelFormat_RGBA8888},
        {"generated mipmaps of compressed pixels", mipmappedPvrtc,
         kTexture2DPixelFormat_RGB_PVRTC4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        Error error;
        EXPECT_FALSE(Texture2D::initWithData(pixel, c.format, 8, 8, {8, 8}, c.options, &error));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
    }
}

// Whether the driver samples PVRTC is read from its extensions, which a desktop core profile lists
// one at a time only: asking for the whole list there leaves an error that fails the upload.
TEST_P(EveryKind, CompressedPixelsUploadWithoutAnError) {
    std::string skip;
    auto context = contextOr(GetParam(), 8, &skip);
    if (!context) GTEST_SKIP() << skip;
    const std::vector<uint8_t> blocks(32, 0);  // 8 x 8 at 4 bits a pixel
    Error error;
    testing::internal::CaptureStdout();
    auto texture = Texture2D::initWithData(blocks.data(), kTexture2DPixelFormat_RGB_PVRTC4, 8, 8,
                                           {8, 8}, TextureOptions{}, &error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(texture) << error.message;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Text is a luminance texture, which a desktop core profile does not have: it must still read
// white on black there.
TEST_P(EveryKind, TextIsWhiteOnBlack) {
    std::string skip;
    auto context = contextOr(GetParam(), 32, &skip);
    if (!context) GTEST_SKIP() << skip;
    const std::string block = "\u2588\u2588\u2588";  // full blocks: ink everywhere they stand
    Error error;
    auto texture = Texture2D::initWithString(&block, {32, 32}, TextAlignment::Left, "sans-serif",
                                             16, TextureOptions{}, &error);
    ASSERT_TRUE(texture) << error.message;
    const auto transform = ortho(32);
    context->clear(1, 0, 0, 1);
    prepareToDraw(GetParam());
    texture->drawInRect(makeRect(0, 0, 32, 32), 0, transform.data());
    EXPECT_EQ(context->pixel(4, 24), (Rgba{{255, 255, 255, 255}})) << "ink near the top left";
    EXPECT_EQ(context->pixel(30, 2), (Rgba{{0, 0, 0, 255}})) << "no ink at the bottom right";
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, testing::ValuesIn(test_support::kAllContextKinds),
                         [](const testing::TestParamInfo<ContextKind>& kind) {
                             return std::string(platform::contextKindName(kind.param));
                         });

// Without a current context every loader answers null, with its line and NoContext, rather than
// a texture whose name is 0.
TEST(NoContext, EveryLoaderAnswersNullWithALine) {
    ASSERT_EQ(platform::currentContextKind(), ContextKind::None);
    const uint8_t pixel[4] = {};
    const std::string words = "x";
    const struct {
        const char* method;
        std::function<std::shared_ptr<Texture2D>(Error*)> load;
    } cases[] = {
        {"-[Texture2D initWithData:pixelFormat:pixelsWide:pixelsHigh:contentSize:]",
         [&](Error* e) {
             return Texture2D::initWithData(pixel, kTexture2DPixelFormat_RGBA8888, 1, 1, {1, 1}, {},
                                            e);
         }},
        {"-[Texture2D(Image) initWithImagePath:sizeToFit:pixelFormat:]",
         [&](Error* e) {
             return Texture2D::initWithImagePath("/no/such.png", false,
                                                 kTexture2DPixelFormat_Automatic, {}, e);
         }},
        {"-[Texture2D(Text) initWithString:dimensions:alignment:font:]",
         [&](Error* e) {
             return Texture2D::initWithString(&words, {8, 8}, TextAlignment::Left, "sans-serif", 8,
                                              {}, e);
         }},
        {"-[Texture2D(TextureFile) initWithTextureFile:]",
         [&](Error* e) { return Texture2D::initWithTextureFile("/no/such.ktx", {}, e); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        testing::internal::CaptureStdout();
        Error error;
        EXPECT_FALSE(c.load(&error));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string(c.method) + ": no GL context is current on this thread\n");
        EXPECT_EQ(error.kind, ErrorKind::NoContext);
    }
}

// A load hands its context check to the calls it makes; once it is over, the next load on the
// thread checks again, whether the load succeeded or failed.
TEST(NoContext, EachLoadChecksAfreshOnceTheLastIsOver) {
    std::string skip;
    auto context = contextOr(ContextKind::GLES1, 1, &skip);
    if (!context) GTEST_SKIP() << skip;
    const std::string words = "x";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Texture2D::initWithString(&words, {8, 8}, TextAlignment::Left, "sans-serif", 8));
    EXPECT_FALSE(Texture2D::initWithImagePath("/no/such.png"));
    testing::internal::GetCapturedStdout();
    context.reset();
    ASSERT_EQ(platform::currentContextKind(), ContextKind::None);
    const uint8_t pixel[4] = {};
    testing::internal::CaptureStdout();
    Error error;
    EXPECT_FALSE(
        Texture2D::initWithData(pixel, kTexture2DPixelFormat_RGBA8888, 1, 1, {1, 1}, {}, &error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-[Texture2D initWithData:pixelFormat:pixelsWide:pixelsHigh:contentSize:]: no GL "
              "context is current on this thread\n");
    EXPECT_EQ(error.kind, ErrorKind::NoContext);
}

// The failure lines go wherever the program says, from any thread.
TEST(NoContext, TheFailureSinkTakesTheLines) {
    std::vector<std::string> lines;
    auto previous = setFailureSink([&](const std::string& line) { lines.push_back(line); });
    std::thread other([] { Texture2D::initWithTextureFile("/no/such.ktx"); });
    other.join();
    setFailureSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "-[Texture2D(TextureFile) initWithTextureFile:]: no GL context is current on this "
              "thread\n");
}

int liveTextures(GLuint upTo) {
    int live = 0;
    for (GLuint name = 1; name <= upTo; ++name) live += glIsTexture(name) ? 1 : 0;
    return live;
}

// Released while another context is current, a texture never deletes that context's texture of
// the same name: its own name waits until its context is current and the library is used there.
TEST(TwoContexts, AReleasedTextureDeletesItsOwnNameInItsOwnContext) {
    std::string why;
    auto first = platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1, &why);
    auto second = platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1, &why);
    ASSERT_TRUE(first && second) << why;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    auto make = [&] {
        return Texture2D::initWithData(pixel, kTexture2DPixelFormat_RGBA8888, 1, 1, {1, 1});
    };

    ASSERT_TRUE(platform::GLContext::setCurrentContext(first.get()));
    auto mine = make();
    ASSERT_TRUE(mine);
    const GLuint name = mine->name();
    ASSERT_TRUE(platform::GLContext::setCurrentContext(second.get()));
    std::vector<std::shared_ptr<Texture2D>> theirs;
    while (theirs.empty() || theirs.back()->name() < name) theirs.push_back(make());
    ASSERT_EQ(theirs.back()->name(), name) << "the second context gives out the same numbers";

    mine.reset();  // with the second context current
    EXPECT_TRUE(glIsTexture(name)) << "the second context's texture was deleted";

    ASSERT_TRUE(platform::GLContext::setCurrentContext(first.get()));
    EXPECT_TRUE(glIsTexture(name)) << "not yet: the library has not been used here since";
    auto next = make();  // any call of the library in its own context
    ASSERT_TRUE(next);
    EXPECT_EQ(liveTextures(name + 1), 1) << "only the new texture lives here";

    ASSERT_TRUE(platform::GLContext::setCurrentContext(second.get()));
    EXPECT_EQ(liveTextures(name), static_cast<int>(name));
    theirs.clear();
    next.reset();  // another context's again: queued, then dropped with its context
    platform::GLContext::setCurrentContext(nullptr);
}

// Text drawn on several threads at once, each with its own context: the font and glyph caches are
// shared and must hold.
TEST(Threads, TextOnSeveralThreadsAtOnce) {
    constexpr int kThreads = 4, kRounds = 20;
    std::vector<std::thread> threads;
    std::vector<int> made(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &made] {
            std::string why;
            auto context =
                platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1, &why);
            if (!context || !platform::GLContext::setCurrentContext(context.get())) return;
            for (int i = 0; i < kRounds; ++i) {
                // A new size each round, so faces, sizes and glyphs are made and let go meanwhile.
                const std::string words = "Thread " + std::to_string(t) + " round " +
                                          std::to_string(i) + " \u00e9\u00df\u4e00";
                auto font = Font::fontWithName(i % 2 ? "serif" : "sans-serif",
                                               10.0f + float((t * kRounds + i) % 17));
                auto texture =
                    Texture2D::initWithString(&words, {128, 32}, TextAlignment::Center, font.get());
                made[size_t(t)] += texture ? 1 : 0;
            }
            platform::GLContext::setCurrentContext(nullptr);
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(made[size_t(t)], kRounds) << "thread " << t;
}

// Styled text in every kind on several threads at once: right-to-left runs, fallback fonts and an
// ellipsis go through the shared fallback cache and the per-thread bidi scratch. Each thread's
// measurements and fits must be the ones one thread alone gets.
TEST(Threads, StyledTextOnSeveralThreadsAtOnce) {
    constexpr int kThreads = 4, kRounds = 12;
    auto words = [](int t, int i) {
        return "Thread " + std::to_string(t) + " שלום " + std::to_string(i) +
               " مرحبا 中文 ∑ and more words to cut";
    };
    auto sizeOf = [](int t, int i) { return 10.0f + float((t * kRounds + i) % 9); };
    auto styleOf = [](int t, int i) {
        TextStyle style;
        style.kind = static_cast<TextKind>((t + i) % 3);
        style.color = {200, 100, 50, 200};
        style.direction = static_cast<TextDirection>(i % 3);
        style.ellipsis = i % 2 == 0;
        return style;
    };
    struct Result {
        std::optional<TextMeasurement> measured;
        TextFit fit;
        bool made = false;
    };
    auto run = [&](int t, int i) {
        Result r;
        const std::string text = words(t, i);
        auto font = Font::fontWithName(i % 2 ? "serif" : "sans-serif", sizeOf(t, i));
        r.measured = measureString(text, font.get(), 90, TextAlignment::Natural, styleOf(t, i));
        r.made = Texture2D::initWithString(&text, {90, 40}, TextAlignment::Natural, font.get(),
                                           styleOf(t, i), {}, &r.fit) != nullptr;
        return r;
    };
    auto same = [](const Result& a, const Result& b) {
        if (!a.measured || !b.measured || a.measured->lines.size() != b.measured->lines.size())
            return false;
        for (size_t l = 0; l < a.measured->lines.size(); ++l) {
            const TextLine &x = a.measured->lines[l], &y = b.measured->lines[l];
            if (x.byteStart != y.byteStart || x.byteEnd != y.byteEnd || x.x != y.x ||
                x.width != y.width || x.left != y.left || x.right != y.right)
                return false;
        }
        return a.fit.bytes == b.fit.bytes && a.fit.lines == b.fit.lines &&
               a.fit.truncated == b.fit.truncated;
    };

    std::string why;
    auto context = platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1, &why);
    ASSERT_TRUE(context && platform::GLContext::setCurrentContext(context.get())) << why;
    std::vector<std::vector<Result>> alone(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kRounds; ++i) alone[size_t(t)].push_back(run(t, i));
    platform::GLContext::setCurrentContext(nullptr);

    std::vector<int> agreed(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::string error;
            auto own = platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1, &error);
            if (!own || !platform::GLContext::setCurrentContext(own.get())) return;
            for (int i = 0; i < kRounds; ++i) {
                const Result r = run(t, i);
                agreed[size_t(t)] += r.made && same(r, alone[size_t(t)][size_t(i)]) ? 1 : 0;
            }
            platform::GLContext::setCurrentContext(nullptr);
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(agreed[size_t(t)], kRounds) << "thread " << t;
}

}  // namespace
