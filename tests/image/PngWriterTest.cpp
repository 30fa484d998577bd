// PNG writing: what is written reads back byte for byte (straight alpha kept), and failures are
// reported without leaving a file behind.

#include <gtest/gtest.h>
#include <png.h>

#include "formats/pictures/PngWriter.h"
#include "raster/Image.h"
#include "support/EncodedImages.h"

using namespace platform;

namespace {

TEST(PngWriter, RoundTripKeepsEveryByte) {
    imagetest::TempDir dir;
    const size_t width = 7, height = 5, stride = width * 4 + 6;  // padded rows are skipped
    std::vector<uint8_t> pixels(stride * height, 0xEE);
    for (size_t y = 0; y < height; ++y)
        for (size_t i = 0; i < width * 4; ++i) pixels[y * stride + i] = uint8_t(y * 50 + i * 9);
    const std::string path = dir.file("shot.png");
    std::string error;
    ASSERT_TRUE(writePng(path, pixels.data(), width, height, stride, &error)) << error;

    // Read back with libpng's own reader: straight RGBA, exactly as given.
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
    EXPECT_EQ(read.width, width);
    EXPECT_EQ(read.height, height);
    read.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, back.data(), 0, nullptr));
    for (size_t y = 0; y < height; ++y)
        EXPECT_TRUE(std::equal(back.begin() + std::ptrdiff_t(y * width * 4),
                               back.begin() + std::ptrdiff_t((y + 1) * width * 4),
                               pixels.begin() + std::ptrdiff_t(y * stride)))
            << "row " << y;

    // And our decoder takes it as premultiplied RGBA, top row first.
    const auto image = Image::decodeFile(path, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixelLayout(), RawPixelLayout::RGBA8888);
    EXPECT_EQ(image->pixels()[3], pixels[3]);
}

TEST(PngWriter, FailuresAreReportedAndLeaveNoFile) {
    imagetest::TempDir dir;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    const struct {
        const char* what;
        std::string path;
        const uint8_t* pixels;
        size_t width, height, bytesPerRow;
    } cases[] = {
        {"missing folder", dir.file("no/such/folder.png"), pixel, 1, 1, 4},
        {"folder as file", dir.path().string(), pixel, 1, 1, 4},
        {"no pixels", dir.file("a.png"), nullptr, 1, 1, 4},
        {"zero width", dir.file("b.png"), pixel, 0, 1, 4},
        {"short rows", dir.file("c.png"), pixel, 1, 1, 3},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(writePng(c.path, c.pixels, c.width, c.height, c.bytesPerRow, &error))
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
