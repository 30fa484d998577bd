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

}  // namespace

#endif  // __has_include("blocks/DriverSampler.h")
