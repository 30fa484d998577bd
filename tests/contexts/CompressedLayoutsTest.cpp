// The capstone of the texture files: every compressed layout of the table (PVRTC has tests of its
// own), written into every container that can hold it, loads through Texture2D in an OpenGL ES 1.1
// and an OpenGL ES 3 context and draws, texel for texel, what the driver itself samples from the
// same blocks uploaded natively in OpenGL ES 3. OpenGL ES 1.1 samples ETC1 alone natively: every
// other layout there goes through its software decoder, and one with no decoder yet is counted,
// not failed.

// It needs the block tests' driver sampler and block makers; until they are in the tree it builds
// to nothing.
#if __has_include("blocks/DriverSampler.h")

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "blocks/BlockData.h"
#include "blocks/DriverSampler.h"
#include "formats/layouts/TextureLayouts.h"
#include "gl/ContextKind.h"
#include "support/AnyContext.h"
#include "support/EncodedImages.h"
#include "support/TextureFiles.h"
#include "texture2d/Texture2D.h"
#include "texture2d/TextureFile.h"

using namespace texture2d;
using platform::ContextKind;
using platform::LayoutFamily;
using platform::TextureLayoutFacts;
using test_support::AnyContext;

namespace {

using texturefiles::Bytes;

// The sRGB rows follow the rows of the same blocks stored linear.
const TextureLayoutFacts& linearForm(const TextureLayoutFacts& facts) {
    return facts.srgb ? *platform::textureLayoutFacts(int32_t(facts.layout) - 1) : facts;
}

// Three blocks across and two down, the last of each partial: edges are sampled too.
uint32_t widthOf(const TextureLayoutFacts& f) {
    return 2u * f.blockWidth + 1;
}
uint32_t heightOf(const TextureLayoutFacts& f) {
    return f.blockHeight + 2;
}

// Noise for the fixed-size blocks (every bit pattern is a block; BC7's modes dealt in turn), and
// the codec library's blocks for ASTC.
Bytes blocksFor(const TextureLayoutFacts& facts) {
    const uint32_t w = widthOf(facts), h = heightOf(facts);
    if (facts.family == LayoutFamily::Astc)
        return blocks_test::compressAstc(blocks_test::picture(blocks_test::Picture::Gradient, w, h),
                                         w, h, facts.blockWidth, facts.blockHeight);
    const GLenum linear = linearForm(facts).glFormat;
    for (const auto& layout : blocks_test::fixedBlockLayouts())
        if (layout.format == linear)
            return blocks_test::noiseBlocks(layout, w, h, uint64_t(facts.layout));
    return texturefiles::pseudoRandom(size_t(platform::textureLevelBytes(facts, w, h)),
                                      uint32_t(facts.layout));
}

// x and y from 0 to width and height onto clip space.
std::vector<float> ortho(uint32_t width, uint32_t height) {
    const float sx = 2.0f / float(width), sy = 2.0f / float(height);
    return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
}

// The texture drawn 1:1 into the context's framebuffer, as RGBA8 rows with the texture's row 0
// first (Texture2D draws row 0 at the top).
Bytes drawn(AnyContext& context, const Texture2D& texture, uint32_t width, uint32_t height) {
    if (!context.resizeFramebuffer(int(width), int(height))) return {};
    context.clear(0, 0, 0, 0);
    if (context.kind() == ContextKind::GLES1) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    const auto transform = ortho(width, height);
    texture.drawInRect(makeRect(0, 0, float(width), float(height)), 0, transform.data());
    const auto pixels = context.read();  // bottom row first
    Bytes rows;
    for (uint32_t y = height; y-- > 0;)
        for (uint32_t x = 0; x < width; ++x) {
            const auto& p = pixels[size_t(y) * width + x];
            rows.insert(rows.end(), p.begin(), p.end());
        }
    return rows;
}

TEST(CompressedLayouts, EveryLayoutFromEveryContainerDrawsAsTheDriverSamplesIt) {
    std::string why;
    auto sampler = blocks_test::DriverSampler::make(&why);
    if (!sampler) GTEST_SKIP() << why;

    // OpenGL ES 1.1 has no sRGB textures: there the sRGB layouts sample their stored values, as
    // their linear twins do.
    struct Case {
        const TextureLayoutFacts* facts;
        Bytes blocks, expected, expectedWithoutSrgb;
    };
    std::vector<Case> cases;
    for (const auto& facts : platform::textureLayouts()) {
        if (!facts.compressed() || facts.family == LayoutFamily::Pvrtc) continue;
        Case c{&facts, blocksFor(facts), {}, {}};
        ASSERT_EQ(c.blocks.size(),
                  platform::textureLevelBytes(facts, widthOf(facts), heightOf(facts)))
            << facts.name;
        c.expected =
            sampler->sample(facts.glFormat, c.blocks, widthOf(facts), heightOf(facts), &why);
        ASSERT_FALSE(c.expected.empty()) << facts.name << ": " << why;
        c.expectedWithoutSrgb = sampler->sample(linearForm(facts).glFormat, c.blocks,
                                                widthOf(facts), heightOf(facts), &why);
        cases.push_back(std::move(c));
    }
    sampler.reset();

    imagetest::TempDir dir;
    TextureOptions nearest;
    nearest.minFilter = nearest.magFilter = Filter::Nearest;
    nearest.wrapS = nearest.wrapT = Wrap::ClampToEdge;
    int compared = 0;
    for (const ContextKind kind : {ContextKind::GLES1, ContextKind::GLES3}) {
        AnyContext::Refusal refusal;
        auto context = AnyContext::make(kind, 16, 16, &refusal);
        ASSERT_TRUE(context) << refusal.reason;
        for (const Case& c : cases) {
            const TextureLayoutFacts& facts = *c.facts;
            const uint32_t w = widthOf(facts), h = heightOf(facts);
            for (const auto file : texturefiles::kFileKinds) {
                const Bytes bytes = texturefiles::fileHolding(file, facts, w, h, {c.blocks});
                if (bytes.empty()) continue;
                SCOPED_TRACE(std::string(kind == ContextKind::GLES1 ? "ES 1.1 " : "ES 3 ") +
                             texturefiles::fileKindName(file) + " " + facts.name);
                const std::string path =
                    dir.file(std::string(facts.name) + "-" + std::to_string(int(file)));
                imagetest::writeFile(path, bytes);
                Error error;
                testing::internal::CaptureStdout();
                auto texture = Texture2D::initWithTextureFile(path, nearest, &error);
                testing::internal::GetCapturedStdout();
                ASSERT_TRUE(texture) << error.message;
                EXPECT_EQ(int32_t(texture->pixelFormat()), int32_t(facts.layout));
                EXPECT_TRUE(drawn(*context, *texture, w, h) ==
                            (kind == ContextKind::GLES1 ? c.expectedWithoutSrgb : c.expected));
                EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// sRGB-encoded 8-bit colour as the driver decodes it for sampling, from the transfer function's own
// definition (IEC 61966-2-1), rounded.
uint8_t linearFromSrgb(uint8_t encoded) {
    const double c = encoded / 255.0;
    const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    return uint8_t(std::lround(linear * 255.0));
}

// Every compressed layout, handed over as raw blocks and as a KTX file, in every kind of context
// (the capped run makes OpenGL ES 2.0 and desktop GL 2.1 too, where almost no layout is native):
// drawn, it is what the library's own decoder reads from the blocks, which the test above holds
// to the driver; sRGB colour reaches the shader in linear light where the driver takes the layout
// as it is or the context has sRGB textures (OpenGL ES 3 and desktop GL), and as stored elsewhere
// (a layout whose sRGB colour were dropped, or linearised twice, is far off in either).
class CompressedInEveryKind : public ::testing::TestWithParam<ContextKind> {};

TEST_P(CompressedInEveryKind, EachLayoutDrawsAsItsDecoderReadsIt) {
    const ContextKind kind = GetParam();
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(kind, 16, 16, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    // sRGB colour reaches the shader in linear light from a layout the driver takes as it is, and
    // from a decoded one where the context has sRGB textures.
    const bool srgbTextures = kind != ContextKind::GLES1 && kind != ContextKind::GLES2;
    GLint listed = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &listed);
    std::vector<GLint> native(size_t(std::max(listed, 0)));
    if (listed > 0) glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, native.data());
    imagetest::TempDir dir;
    TextureOptions nearest;
    nearest.minFilter = nearest.magFilter = Filter::Nearest;
    nearest.wrapS = nearest.wrapT = Wrap::ClampToEdge;
    int compared = 0;
    for (const auto& facts : platform::textureLayouts()) {
        if (!facts.compressed() || facts.family == LayoutFamily::Pvrtc) continue;
        const uint32_t w = widthOf(facts), h = heightOf(facts);
        const Bytes blocks = blocksFor(facts);
        const auto layout = static_cast<Texture2DPixelFormat>(facts.layout);
        Error error;
        const Bytes decoded = decodeTextureLevel(layout, {w, h, blocks}, &error);
        ASSERT_EQ(decoded.size(), size_t(w) * h * 4) << facts.name << ": " << error.message;
        const bool isNative =
            std::find(native.begin(), native.end(), GLint(facts.glFormat)) != native.end();
        // Each channel's lowest and highest allowed value. The driver decodes a native sRGB layout
        // from the blocks' own precision (ASTC's sRGB endpoints are widened otherwise than its
        // linear ones), which the 8-bit decode holds to within two steps, alpha one: in linear
        // light, whatever lies between those steps.
        // A native layout is sampled at its own precision (EAC's 11 bits) and only then rounded to
        // the framebuffer's 8: a step either way.
        const bool linearised = facts.srgb && (isNative || srgbTextures);
        const int steps = isNative ? 2 : 0;
        Bytes low(decoded), high(decoded);
        for (size_t i = 0; isNative && !linearised && i < decoded.size(); ++i) {
            low[i] = uint8_t(std::max(int(decoded[i]) - 1, 0));
            high[i] = uint8_t(std::min(int(decoded[i]) + 1, 255));
        }
        for (size_t i = 0; linearised && i < decoded.size(); ++i) {
            const int lowest = std::max(int(decoded[i]) - steps, 0);
            const int highest = std::min(int(decoded[i]) + steps, 255);
            if (i % 4 == 3) {
                low[i] = uint8_t(std::max(int(decoded[i]) - steps / 2, 0));
                high[i] = uint8_t(std::min(int(decoded[i]) + steps / 2, 255));
                continue;
            }
            // The driver's own sRGB table may round a step the other way.
            low[i] = uint8_t(std::max(int(linearFromSrgb(uint8_t(lowest))) - 1, 0));
            high[i] = uint8_t(std::min(int(linearFromSrgb(uint8_t(highest))) + 1, 255));
        }
        const std::string path = dir.file(std::string(facts.name) + ".ktx");
        imagetest::writeFile(
            path, texturefiles::fileHolding(texturefiles::FileKind::Ktx1, facts, w, h, {blocks}));
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(facts.name) + (fromFile ? " from a KTX file" : " as blocks"));
            testing::internal::CaptureStdout();
            auto texture = fromFile
                               ? Texture2D::initWithTextureFile(path, nearest, &error)
                               : Texture2D::initWithData(blocks.data(), layout, w, h,
                                                         {float(w), float(h)}, nearest, &error);
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(texture) << error.message;
            const Bytes got = drawn(*context, *texture, w, h);
            ASSERT_EQ(got.size(), decoded.size());
            int wrong = 0;
            for (size_t i = 0; i < got.size(); ++i)
                if ((got[i] < low[i] || got[i] > high[i]) && ++wrong <= 2)
                    ADD_FAILURE() << "channel " << i << ": " << int(got[i]) << ", not "
                                  << int(low[i]) << " to " << int(high[i]) << " (decoded "
                                  << int(decoded[i]) << ")";
            EXPECT_EQ(wrong, 0) << "of " << got.size() << " channels";
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CompressedInEveryKind,
                         ::testing::ValuesIn(platform::kAllContextKinds), [](const auto& param) {
                             return std::string(platform::contextKindName(param.param));
                         });

}  // namespace

#endif  // __has_include("blocks/DriverSampler.h")
