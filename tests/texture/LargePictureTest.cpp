// Pictures past the decode caps, loaded at their own size under a largest side: a JPEG is decoded
// at a reduced scale, the smallest that still holds the texture, and the rest is averaged.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "GLFixture.h"
#include "ImageFixtures.h"

using namespace texturetest;

namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kLeft{200, 40, 60}, kRight{30, 90, 220};

// A JPEG of width x height, the left half one colour and the right the other, made a row at a
// time so that even a picture past the caps costs one row.
std::vector<uint8_t> halvesJpeg(int width, int height, bool progressive = false) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int x = 0; x < width; ++x)
        std::copy_n((x < width / 2 ? kLeft : kRight).begin(), 3, row.begin() + x * 3);
    JSAMPROW rows[] = {row.data()};
    while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return bytes;
}

// The same stream declaring other sides in its frame header: for refusals made from the header.
std::vector<uint8_t> declaring(std::vector<uint8_t> jpeg, int width, int height) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

void expectNear(const Rgba& texel, const Rgb& colour, const std::string& where) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(texel[k], colour[k], 4) << where << ", channel " << k;
    EXPECT_EQ(texel[3], 255) << where;
}

class LargePicture : public GLTest {};

// 8200 x 8200 is past the 64 Mi-pixel cap: refused by the classic load, and under maxSide 1024
// decoded at an eighth (1025 x 1025) and averaged to 1024 x 1024.
TEST_F(LargePicture, PastTheDecodeCapsAJpegLoadsReducedWhileDecoding) {
    TempDir dir;
    const std::string path = dir.file("wide.jpg");
    writeFile(path, halvesJpeg(8200, 8200));
    std::vector<std::string> lines;
    const FailureSink previous =
        setFailureSink([&](const std::string& line) { lines.push_back(line); });
    Error classic;
    EXPECT_FALSE(
        Texture2D::initWithImagePath(path, false, kTexture2DPixelFormat_RGBA8888, {}, &classic));
    setFailureSink(previous);
    EXPECT_EQ(classic.message,
              path +
                  ": JPEG: image too large: 8200 x 8200 pixels (at most 16384 a side and "
                  "67108864 pixels)");

    TextureOptions options;
    options.imageSize = TextureOptions::ImageSize::Native;
    options.maxSide = 1024;
    Error error;
    auto texture =
        Texture2D::initWithImagePath(path, false, kTexture2DPixelFormat_RGBA8888, options, &error);
    ASSERT_TRUE(texture) << error.message;
    EXPECT_EQ(texture->pixelsWide(), 1024u);
    EXPECT_EQ(texture->pixelsHigh(), 1024u);
    EXPECT_FLOAT_EQ(texture->imageScale(), 1024.0f / 8200);
    const auto texels = readTexels(*texture);
    ASSERT_EQ(texels.size(), size_t(1024) * 1024);
    for (const int y : {0, 500, 1023}) {
        expectNear(texels[size_t(y) * 1024 + 5], kLeft, "left, row " + std::to_string(y));
        expectNear(texels[size_t(y) * 1024 + 1018], kRight, "right, row " + std::to_string(y));
    }
}

struct ScaleCase {
    uint32_t fitSide;
    size_t width, height;  // as decoded
};

// The smallest of 1/8, 1/4, 1/2 and 1 whose picture still holds the sides fitted under fitSide.
TEST(LargePictureDecode, TheSmallestScaleThatStillHoldsTheTexture) {
    TempDir dir;
    const std::string path = dir.file("photo.jpg");
    writeFile(path, halvesJpeg(4000, 3000));
    const ScaleCase cases[] = {
        {1024, 2000, 1500},  // 1/4 would be 1000 x 750, short of 1024 x 768
        {1000, 1000, 750},   // exactly a quarter
        {400, 500, 375},    {4000, 4000, 3000}, {3999, 4000, 3000},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE("under " + std::to_string(c.fitSide));
        platform::StoredSides stored;
        std::string error;
        auto image =
            platform::Image::decodeFileToFit(path, c.fitSide, &stored, &error, nullptr, nullptr);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        EXPECT_EQ(stored.width, 4000u);
        EXPECT_EQ(stored.height, 3000u);
    }
}

struct RefusalCase {
    const char* what;
    std::vector<uint8_t> jpeg;
    uint32_t fitSide;
    std::string reason;
};

TEST(LargePictureDecode, RefusedOnlyWhenEvenTheReducedPictureIsPastTheCaps) {
    const RefusalCase cases[] = {
        {"40000 x 20000 under 16384: still 20000 x 10000 at a half",
         declaring(halvesJpeg(16, 16), 40000, 20000), 16384,
         "JPEG: image too large: 40000 x 20000 pixels (at most 16384 a side and 67108864 "
         "pixels), and 20000 x 10000 decoded reduced"},
        {"progressive 9000 x 9000: its coefficients are kept whole",
         declaring(halvesJpeg(16, 16, true), 9000, 9000), 1024,
         "JPEG: a progressive picture past the decode caps cannot be reduced while decoding"},
    };
    TempDir dir;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("refused.jpg"), c.jpeg);
        std::string error;
        platform::FailureKind kind = platform::FailureKind::Corrupt;
        EXPECT_FALSE(platform::Image::decodeFileToFit(dir.file("refused.jpg"), c.fitSide, nullptr,
                                                      &error, nullptr, &kind));
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(kind, platform::FailureKind::TooLarge);
    }
}

}  // namespace
