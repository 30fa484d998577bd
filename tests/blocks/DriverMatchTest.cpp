// Every software decoder against what the GL driver samples from the same blocks, texel for
// texel.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "blocks/BlockData.h"
#include "blocks/DriverSampler.h"
#include "blocks/Layouts.h"

namespace blocks_test {
namespace {

DriverSampler* sampler() {
    static std::string why;
    static std::unique_ptr<DriverSampler> made = DriverSampler::make(&why);
    if (!made) ADD_FAILURE() << "no OpenGL ES 3 context: " << why;
    return made.get();
}

std::string texel(const std::vector<uint8_t>& rgba, size_t at) {
    std::ostringstream out;
    out << int(rgba[at]) << "," << int(rgba[at + 1]) << "," << int(rgba[at + 2]) << ","
        << int(rgba[at + 3]);
    return out.str();
}

// Our decode of `blocks` against the driver's: no texel may differ.
void expectDriverMatch(const Layout& layout, const std::vector<uint8_t>& blocks, uint32_t width,
                       uint32_t height) {
    SCOPED_TRACE(layout.name + " " + std::to_string(width) + "x" + std::to_string(height));
    DriverSampler* driver = sampler();
    ASSERT_NE(driver, nullptr);
    std::string why;
    const auto expected = driver->sample(layout.format, blocks, width, height, &why);
    ASSERT_FALSE(expected.empty()) << why;
    std::vector<uint8_t> decoded(size_t{width} * height * 4, 0xA5);
    ASSERT_TRUE(layout.decode(blocks.data(), blocks.size(), width, height, decoded.data()));
    size_t wrong = 0, first = 0;
    for (size_t at = 0; at < decoded.size(); at += 4) {
        if (std::equal(&decoded[at], &decoded[at] + 4, &expected[at])) continue;
        if (wrong++ == 0) first = at;
    }
    EXPECT_EQ(wrong, 0u) << "first at x " << (first / 4) % width << " y " << (first / 4) / width
                         << ": decoded " << texel(decoded, first) << ", driver "
                         << texel(expected, first);
}

TEST(BlocksDriver, OffersEveryLayout) {
    DriverSampler* driver = sampler();
    ASSERT_NE(driver, nullptr);
    std::printf("driver: %s\n", driver->version().c_str());
    std::string listed;
    for (GLenum format : driver->formats()) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " 0x%04X", format);
        listed += hex;
    }
    std::printf("compressed formats:%s\n", listed.c_str());
    for (const auto* layouts : {&fixedBlockLayouts(), &astcLayouts()})
        for (const Layout& layout : *layouts)
            EXPECT_TRUE(driver->offers(layout.format)) << layout.name;
}

class FixedBlocks : public ::testing::TestWithParam<Layout> {};

// Noise blocks at sizes that cut blocks at either edge, a single texel and a larger level.
TEST_P(FixedBlocks, NoiseMatchesTheDriver) {
    const Layout& layout = GetParam();
    struct Size {
        uint32_t width, height;
    };
    uint64_t seed = 1;
    for (const Size size : {Size{13, 7}, Size{1, 1}, Size{6, 17}, Size{64, 48}})
        expectDriverMatch(layout, noiseBlocks(layout, size.width, size.height, seed++), size.width,
                          size.height);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FixedBlocks, ::testing::ValuesIn(fixedBlockLayouts()),
                         [](const auto& param) { return param.param.name; });

// The noise above reaches every mode: each ETC2 colour coding, each BC7 mode and the reserved one.
TEST(BlocksDriver, NoiseReachesEveryMode) {
    for (const Layout& layout : fixedBlockLayouts()) {
        const bool etc2 = layout.name.rfind("ETC2", 0) == 0;
        if (!etc2 && layout.family != Family::Bc7) continue;
        SCOPED_TRACE(layout.name);
        const auto blocks = noiseBlocks(layout, 64, 48, 4);
        std::map<int, int> seen;
        const uint32_t colourAt = layout.name == "ETC2_RGBA8" ? 8 : 0;
        for (size_t at = 0; at < blocks.size(); at += layout.bytesPerBlock) {
            if (layout.family == Family::Bc7)
                ++seen[bc7Mode(&blocks[at])];
            else
                ++seen[int(etcMode(&blocks[at + colourAt], true, layout.name == "ETC2_RGB8A1"))];
        }
        if (layout.family == Family::Bc7) {
            for (int mode = 0; mode <= 8; ++mode) {
                EXPECT_GT(seen[mode], 0) << "BC7 mode " << mode;
            }
        } else {
            for (EtcMode mode : {EtcMode::Differential, EtcMode::T, EtcMode::H, EtcMode::Planar}) {
                EXPECT_GT(seen[int(mode)], 0) << "ETC mode " << int(mode);
            }
            if (layout.name != "ETC2_RGB8A1") {
                EXPECT_GT(seen[int(EtcMode::Individual)], 0);
            }
        }
    }
}

class AstcBlocks : public ::testing::TestWithParam<Layout> {};

// A picture of 2 x 2 blocks and a bit more (cutting blocks at both edges), compressed once for the
// tests that want it.
struct AstcPicture {
    uint32_t width, height;
    std::vector<uint8_t> blocks;
};
const AstcPicture& astcPicture(const Layout& layout, Picture which) {
    static std::map<std::pair<GLenum, Picture>, AstcPicture> made;
    auto [it, added] = made.try_emplace({layout.format, which});
    if (added) {
        AstcPicture& p = it->second;
        p.width = 2 * layout.blockWidth + 3;
        p.height = 2 * layout.blockHeight + 1;
        p.blocks = compressAstc(picture(which, p.width, p.height), p.width, p.height,
                                layout.blockWidth, layout.blockHeight);
    }
    return it->second;
}

// The compressor's blocks for pictures of each kind, at a size that cuts blocks at both edges.
TEST_P(AstcBlocks, CompressedPicturesMatchTheDriver) {
    const Layout& layout = GetParam();
    for (Picture which : {Picture::Gradient, Picture::HalfFlat, Picture::LooseAlpha}) {
        SCOPED_TRACE("picture " + std::to_string(int(which)));
        const AstcPicture& p = astcPicture(layout, which);
        ASSERT_FALSE(p.blocks.empty());
        expectDriverMatch(layout, p.blocks, p.width, p.height);
    }
}

// Noise blocks are mostly error blocks: the error colour must match too.
TEST_P(AstcBlocks, NoiseMatchesTheDriver) {
    const Layout& layout = GetParam();
    const uint32_t width = 3 * layout.blockWidth - 1, height = 2 * layout.blockHeight;
    const auto blocks = noiseBlocks(layout, width, height, layout.format);
    expectDriverMatch(layout, blocks, width, height);
    EXPECT_GT(astcKinds(blocks, layout.blockWidth, layout.blockHeight).error, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AstcBlocks, ::testing::ValuesIn(astcLayouts()),
                         [](const auto& param) { return param.param.name; });

// The compressed pictures hold constant-colour (void-extent) and dual-plane blocks for every block
// size, so the comparisons above cover them.
TEST(BlocksDriver, CompressedPicturesHoldConstantAndDualPlaneBlocks) {
    for (const Layout& layout : astcLayouts()) {
        SCOPED_TRACE(layout.name);
        AstcKinds kinds;
        for (Picture which : {Picture::Gradient, Picture::HalfFlat, Picture::LooseAlpha}) {
            const AstcKinds some =
                astcKinds(astcPicture(layout, which).blocks, layout.blockWidth, layout.blockHeight);
            kinds.constant += some.constant;
            kinds.dualPlane += some.dualPlane;
        }
        EXPECT_GT(kinds.constant, 0);
        EXPECT_GT(kinds.dualPlane, 0);
    }
}

}  // namespace
}  // namespace blocks_test
