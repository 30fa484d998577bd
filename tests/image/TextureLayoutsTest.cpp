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

// The deep layouts as GL, Vulkan and DXGI number them (GL: internal format, the format and type
// rows are handed over in; 0 where Vulkan or DXGI has no such format), and the values they take in
// the public enumeration, past the two left for the sRGB layouts.
TEST(TextureLayouts, DeepLayoutsAreNumberedAsGLVulkanAndDxgiNameThem) {
    static const struct {
        int32_t value;
        const char* name;
        uint32_t internalFormat, format, type, vulkan, dxgi, bytes;
    } kCases[] = {
        {64, "RGBA16F", 0x881A, 0x1908, 0x140B, 97, 10, 8},
        {65, "RGB16F", 0x881B, 0x1907, 0x140B, 90, 0, 6},
        {66, "RG16F", 0x822F, 0x8227, 0x140B, 83, 34, 4},
        {67, "R16F", 0x822D, 0x1903, 0x140B, 76, 54, 2},
        {68, "RGBA32F", 0x8814, 0x1908, 0x1406, 109, 2, 16},
        {69, "R11F_G11F_B10F", 0x8C3A, 0x1907, 0x8C3B, 122, 26, 4},
        {70, "RGB9_E5", 0x8C3D, 0x1907, 0x8C3E, 123, 67, 4},
        {71, "RGBA16", 0x805B, 0x1908, 0x1403, 91, 11, 8},
        {72, "RGB16", 0x8054, 0x1907, 0x1403, 84, 0, 6},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const TextureLayoutFacts* facts = textureLayoutFacts(c.value);
        ASSERT_NE(facts, nullptr);
        EXPECT_STREQ(facts->name, c.name);
        EXPECT_EQ(facts->glFormat, c.internalFormat);
        EXPECT_EQ(facts->glPixelFormat(), c.format);
        EXPECT_EQ(facts->glType, c.type);
        EXPECT_EQ(facts->vkFormat, c.vulkan);
        EXPECT_EQ(facts->dxgiFormat, c.dxgi);
        EXPECT_EQ(facts->bytesPerBlock, c.bytes);
        EXPECT_FALSE(facts->compressed());
        EXPECT_TRUE(facts->deep());
    }
    // The sRGB pixel layouts sit between the last block layout and the first deep one; past the
    // last deep one, no value names a layout.
    EXPECT_EQ(textureLayoutFacts(62)->layout, TextureLayout::SRGB8_ALPHA8);
    EXPECT_EQ(textureLayoutFacts(63)->layout, TextureLayout::SRGB8);
    EXPECT_EQ(textureLayoutFacts(73), nullptr);
    EXPECT_FALSE(textureLayoutFacts(int32_t(TextureLayout::RGBA8888))->deep());
    EXPECT_EQ(textureLayoutFacts(int32_t(TextureLayout::RGBA8888))->glPixelFormat(), 0x1908u);
}

}  // namespace
}  // namespace platform
