#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "formats/layouts/DeepPixels.h"

namespace platform {
namespace {

// Half floats by their bits, both ways: normals, subnormals, the largest, infinity, rounding to
// the nearest even half.
TEST(DeepPixels, HalfFloatsConvertBothWays) {
    static const struct {
        float value;
        uint16_t half;
    } kExact[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.5f, 0x3800},
        {65504.0f, 0x7BFF},
        {0x1p-14f, 0x0400},
        {0x1p-24f, 0x0001},
        {0x3p-24f, 0x0003},
        {1.0009765625f, 0x3C01},
        {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const auto& c : kExact) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(floatToHalf(c.value), c.half);
        EXPECT_EQ(halfToFloat(c.half), c.value);
    }
    EXPECT_EQ(floatToHalf(1.00048828125f), 0x3C00);  // halfway: to the even mantissa
    EXPECT_EQ(floatToHalf(1.00146484375f), 0x3C02);  // halfway above an odd one: up
    EXPECT_EQ(floatToHalf(65520.0f), 0x7C00);        // rounds past the largest
    EXPECT_EQ(floatToHalf(0x1p-26f), 0x0000);
    EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(std::nanf("")))));
}

// Packed floats written from floats and read back: the bits each layout stores (stated from the
// layouts' own definitions) and the values they stand for.
TEST(DeepPixels, PackedFloatsHoldTheirValues) {
    static const struct {
        TextureLayout layout;
        float rgb[3];
        uint32_t word;
    } kCases[] = {
        {TextureLayout::R11F_G11F_B10F, {1, 0.5f, 0.25f}, 0x3C0u | (0x380u << 11) | (0x1A0u << 22)},
        {TextureLayout::R11F_G11F_B10F, {2, 0, 0.75f}, 0x400u | (0x1D0u << 22)},
        {TextureLayout::R11F_G11F_B10F, {-1, 0, 0}, 0},  // unsigned: negatives are 0
        {TextureLayout::RGB9_E5, {1, 0.5f, 0.25f}, 256u | (128u << 9) | (64u << 18) | (16u << 27)},
        {TextureLayout::RGB9_E5, {2, 0, 0.75f}, 256u | (96u << 18) | (17u << 27)},
        {TextureLayout::RGB9_E5, {0, 0, 0}, 0},
    };
    for (const auto& c : kCases) {
        const auto& facts = textureLayoutFacts(c.layout);
        SCOPED_TRACE(std::string(facts.name) + " " + std::to_string(c.rgb[0]));
        const float rgba[4] = {c.rgb[0], c.rgb[1], c.rgb[2], 1};
        uint8_t pixel[4] = {};
        writePixel(facts, rgba, pixel);
        const uint32_t word = pixel[0] | pixel[1] << 8 | pixel[2] << 16 | uint32_t(pixel[3]) << 24;
        EXPECT_EQ(word, c.word);
        float back[4];
        readPixel(facts, pixel, back);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(back[i], std::max(c.rgb[i], 0.0f)) << i;
        EXPECT_EQ(back[3], 1.0f);
    }
}

// A level converted to another layout: 16-bit normalised to half floats and to 8 bits, rounded
// to the nearest; a short level is refused.
TEST(DeepPixels, LevelsConvertBetweenLayouts) {
    const uint8_t rgba16[8] = {0xFF, 0xFF, 0x00, 0x80, 0x00, 0x00, 0x80, 0x00};  // 1, .5, 0, .002
    const auto& from = textureLayoutFacts(TextureLayout::RGBA16);
    const auto eight =
        convertLevel(from, rgba16, 8, 1, 1, textureLayoutFacts(TextureLayout::RGBA8888));
    EXPECT_EQ(eight, (std::vector<uint8_t>{255, 128, 0, 0}));
    const auto half =
        convertLevel(from, rgba16, 8, 1, 1, textureLayoutFacts(TextureLayout::RGBA16F));
    ASSERT_EQ(half.size(), 8u);
    EXPECT_EQ(half[0] | half[1] << 8, 0x3C00);
    EXPECT_EQ(half[2] | half[3] << 8, 0x3800);  // 32768 / 65535, to the nearest half
    EXPECT_TRUE(
        convertLevel(from, rgba16, 7, 1, 1, textureLayoutFacts(TextureLayout::RGBA8888)).empty());
}

}  // namespace
}  // namespace platform
