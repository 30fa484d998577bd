// Pictures at their own size in every kind of context: uploaded texel for texel as decoded, and
// reduced under a largest side with the scale reported.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Texture2DSupport.h"
#include "gl/ContextKind.h"
#include "support/AnyContext.h"
#include "texture2d/TexelReadBack.h"
#include "texture2d/Texture2D.h"

using namespace texture2d;
using platform::ContextKind;
using test_support::AnyContext;

namespace {

constexpr int kWidth = 3000, kHeight = 2000;

// Opaque, and no two neighbours alike: a texel out of place, or a row off by one, shows.
std::vector<uint8_t> pattern() {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(y * 3 + (x >> 8));
            p[2] = uint8_t(x ^ y);
            p[3] = 255;
        }
    return pixels;
}

class NativeSize : public testing::TestWithParam<ContextKind> {
protected:
    void SetUp() override {
        AnyContext::Refusal refusal;
        context_ = AnyContext::make(GetParam(), 8, 8, &refusal);
        if (!context_ && refusal.unsupported) GTEST_SKIP() << refusal.reason;
        ASSERT_TRUE(context_) << refusal.reason;
        pixels_ = pattern();
        image_ = detail::makeImage(
            platform::Image::fromPixels(platform::RawPixelLayout::RGBA8888, kWidth, kHeight,
                                        pixels_.data(), size_t(kWidth) * 4),
            platform::ImageOrientation::Up);
        ASSERT_TRUE(image_);
    }

    std::unique_ptr<AnyContext> context_;
    std::vector<uint8_t> pixels_;
    std::shared_ptr<const Image> image_;
};

TEST_P(NativeSize, APictureKeepsItsOwnSidesTexelForTexel) {
    TextureOptions options;
    options.imageSize = TextureOptions::ImageSize::Native;
    Error error;
    auto texture = Texture2D::initWithImageRef(image_.get(), ImageOrientation::Up, false,
                                               kTexture2DPixelFormat_RGBA8888, options, &error);
    ASSERT_TRUE(texture) << error.message;
    EXPECT_EQ(texture->pixelsWide(), UInteger(kWidth));
    EXPECT_EQ(texture->pixelsHigh(), UInteger(kHeight));
    EXPECT_EQ(texture->maxS(), 1.0f);
    EXPECT_EQ(texture->maxT(), 1.0f);
    EXPECT_EQ(texture->imageScale(), 1.0f);
    const auto texels = readTexelsRgba8(*texture, &error);
    ASSERT_EQ(texels.size(), pixels_.size()) << error.message;
    size_t wrong = 0, first = texels.size();
    for (size_t i = 0; i < texels.size(); ++i)
        if (texels[i] != pixels_[i] && wrong++ == 0) first = i / 4;
    EXPECT_EQ(wrong, 0u) << "first at x " << first % kWidth << ", y " << first / kWidth;
}

// Under maxSide the texture is the area average convertImage makes, and says how it was scaled.
TEST_P(NativeSize, OverTheLargestSideAPictureIsReducedAndSaysSo) {
    TextureOptions options;
    options.imageSize = TextureOptions::ImageSize::Native;
    options.maxSide = 1000;
    Error error;
    auto texture = Texture2D::initWithImageRef(image_.get(), ImageOrientation::Up, false,
                                               kTexture2DPixelFormat_RGBA8888, options, &error);
    ASSERT_TRUE(texture) << error.message;
    EXPECT_EQ(texture->pixelsWide(), 1000u);
    EXPECT_EQ(texture->pixelsHigh(), 667u);
    EXPECT_FLOAT_EQ(texture->imageScale(), 1.0f / 3);
    auto converted = Texture2D::convertImage(*image_, ImageOrientation::Up, false,
                                             kTexture2DPixelFormat_RGBA8888, options, &error);
    ASSERT_TRUE(converted) << error.message;
    EXPECT_FLOAT_EQ(converted->imageScale, 1.0f / 3);
    const auto texels = readTexelsRgba8(*texture, &error);
    ASSERT_EQ(texels.size(), size_t(1000) * 667 * 4) << error.message;
    EXPECT_EQ(0, std::memcmp(texels.data(), converted->pixels.get(), texels.size()));
    // Texel (0, 0) covers exactly 3 x 2000/667 source pixels; its first three columns of the top
    // two rows weigh in whole, the third row 2000/667 - 2 of it.
    const double rows[] = {1, 1, 2000.0 / 667 - 2};
    double red = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) red += rows[y] * pixels_[(size_t(y) * kWidth + x) * 4];
    EXPECT_EQ(texels[0], uint8_t(red / (3 * 2000.0 / 667) + 0.5));
}

// A 3 x 5 picture in its 4 x 8 texture: what the driver holds beyond the picture is its nearest
// edge texel, the picture itself as it was.
TEST_P(NativeSize, ExtendedEdgesReachTheDriver) {
    std::vector<uint8_t> small(3 * 5 * 4);
    for (size_t i = 0; i < small.size(); ++i) small[i] = i % 4 == 3 ? 255 : uint8_t(i * 13);
    auto picture = detail::makeImage(
        platform::Image::fromPixels(platform::RawPixelLayout::RGBA8888, 3, 5, small.data(), 12),
        platform::ImageOrientation::Up);
    ASSERT_TRUE(picture);
    TextureOptions options;
    options.padding = TextureOptions::Padding::ExtendEdges;
    Error error;
    auto texture = Texture2D::initWithImageRef(picture.get(), ImageOrientation::Up, false,
                                               kTexture2DPixelFormat_RGBA8888, options, &error);
    ASSERT_TRUE(texture) << error.message;
    const auto texels = readTexelsRgba8(*texture, &error);
    ASSERT_EQ(texels.size(), size_t(4 * 8 * 4)) << error.message;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) {
            const size_t at = size_t(y * 4 + x) * 4;
            const size_t edge = size_t(std::min(y, 4) * 3 + std::min(x, 2)) * 4;
            EXPECT_EQ(0, std::memcmp(&texels[at], &small[edge], 4)) << "texel " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NativeSize, testing::ValuesIn(test_support::kAllContextKinds),
                         [](const testing::TestParamInfo<ContextKind>& kind) {
                             return std::string(platform::contextKindName(kind.param));
                         });

}  // namespace
