#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formats/layouts/TextureLayouts.h"

namespace platform {
namespace {

TEST(TextureLayouts, LevelBytesCountWholeBlocks) {
    static const struct {
        TextureLayout layout;
        uint32_t width, height;
        uint64_t bytes;
    } kCases[] = {
        {TextureLayout::RGB888, 3, 5, 45},  // rows tightly packed
        {TextureLayout::LA88, 7, 1, 14},
        {TextureLayout::RGBA_PVRTC4, 4, 4, 32},  // at least 2 x 2 blocks of 4 x 4
        {TextureLayout::RGB_PVRTC2, 8, 8, 32},   // at least 2 x 2 blocks of 8 x 4
        {TextureLayout::RGBA_PVRTC2, 64, 32, 512},
        {TextureLayout::ETC1_RGB8, 1, 1, 8},  // a partial block is a whole one
        {TextureLayout::ETC2_RGBA8, 13, 7, 4 * 2 * 16},
        {TextureLayout::BC1_RGB, 5, 4, 16},
        {TextureLayout::EAC_RG11, 4, 4, 16},
        {TextureLayout::ASTC_10x6, 13, 7, 2 * 2 * 16},  // blocks need not be square
        {TextureLayout::ASTC_12x10_SRGB, 24, 21, 2 * 3 * 16},
        {TextureLayout::RGBA8888, 65536, 65536, uint64_t{1} << 34},  // no 32-bit overflow
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(textureLayoutFacts(c.layout).name);
        EXPECT_EQ(textureLevelBytes(c.layout, c.width, c.height), c.bytes);
    }
}

// Every number a file or GL gives a layout by picks out one layout, and every compressed layout
// is found again by its GL number.
TEST(TextureLayouts, NumbersNameOneLayoutEach) {
    std::set<uint32_t> gl, vk, dxgi;
    std::set<std::string> names;
    for (const auto& facts : textureLayouts()) {
        SCOPED_TRACE(facts.name);
        EXPECT_TRUE(names.insert(facts.name).second);
        if (facts.compressed()) {
            EXPECT_TRUE(gl.insert(facts.glFormat).second);
            EXPECT_EQ(compressedLayoutForGLFormat(facts.glFormat), &facts);
            EXPECT_EQ(facts.glType, 0u);
            EXPECT_GE(facts.blockWidth, 4);
        }
        EXPECT_TRUE(!facts.vkFormat || vk.insert(facts.vkFormat).second);
        EXPECT_TRUE(!facts.dxgiFormat || dxgi.insert(facts.dxgiFormat).second);
        EXPECT_EQ(&textureLayoutFacts(facts.layout), &facts);
        EXPECT_EQ(std::string(facts.name).find("SRGB") != std::string::npos, facts.srgb);
    }
    EXPECT_EQ(textureLayoutFacts(0), nullptr);
    EXPECT_EQ(textureLayoutFacts(kLastTextureLayout + 1), nullptr);
    EXPECT_EQ(compressedLayoutForGLFormat(0x1908), nullptr);  // GL_RGBA is not compressed
}

}  // namespace
}  // namespace platform
