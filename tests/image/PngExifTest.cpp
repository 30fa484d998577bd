// A PNG's eXIf chunk gives the orientation, as a JPEG's EXIF segment does.

#include <gtest/gtest.h>

#include "Texels.h"
#include "core/Log.h"
#include "raster/Image.h"
#include "support/EncodedImages.h"

using namespace platform;

namespace {

// A 3 x 2 RGB PNG with an eXIf chunk (the TIFF structure alone) right after IHDR.
std::vector<uint8_t> pngWithExif(const std::vector<uint8_t>& tiff) {
    imagetest::PngOptions o;
    o.width = 3;
    o.height = 2;
    o.colorType = 2;  // RGB
    std::vector<uint8_t> rows(3 * 2 * 3);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 20);
    auto png = imagetest::encodePng(o, rows);
    if (tiff.empty()) return png;
    return imagetest::withPngChunk(png, "eXIf", tiff);
}

TEST(PngExif, OrientationFromTheChunk) {
    auto tiffOf = [](uint16_t value, bool bigEndian) {
        const auto app1 = imagetest::exifPayload(value, bigEndian);
        return std::vector<uint8_t>(app1.begin() + 6, app1.end());  // without "Exif\0\0"
    };
    const struct {
        const char* what;
        std::vector<uint8_t> tiff;
        ImageOrientation want;
    } cases[] = {
        {"Motorola, 6", tiffOf(6, true), ImageOrientation::Right},
        {"Intel, 8", tiffOf(8, false), ImageOrientation::Left},
        {"Intel, 2", tiffOf(2, false), ImageOrientation::UpMirrored},
        {"no chunk", {}, ImageOrientation::Up},
    };
    for (const auto& c : cases) {
        const auto png = pngWithExif(c.tiff);
        std::string error;
        ImageOrientation orientation = ImageOrientation::DownMirrored;
        const auto image = Image::decodeMemory(png.data(), png.size(), &error, &orientation);
        ASSERT_TRUE(image) << c.what << ": " << error;
        EXPECT_EQ(orientation, c.want) << c.what;
        // The pixels stay as stored: the orientation is applied when drawing.
        EXPECT_EQ(imagetest::texel(*image, 1, 1), (std::array<uint8_t, 4>{240, 4, 24, 255}));
    }
}

// A real EXIF block is at most 64 KiB. An eXIf chunk is kept up to 256 KiB; past that it is read
// past unkept, and the picture is shown as stored with a log line, never silently turned.
TEST(PngExif, AChunkTooLargeToKeepIsReadPastAndSaysSo) {
    std::vector<std::string> logged;
    const platform::LogSink previous =
        platform::setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    const auto app1 = imagetest::exifPayload(6, true);
    const std::vector<uint8_t> tiff(app1.begin() + 6, app1.end());
    const struct {
        size_t bytes;
        ImageOrientation want;
        bool logs;
    } cases[] = {
        {200 * 1024, ImageOrientation::Right, false},
        {256 * 1024, ImageOrientation::Right, false},
        {256 * 1024 + 1, ImageOrientation::Up, true},
        {size_t{32} << 20, ImageOrientation::Up, true},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> padded = tiff;
        padded.resize(c.bytes, 0);
        const auto png = pngWithExif(padded);
        logged.clear();
        std::string error;
        ImageOrientation orientation = ImageOrientation::DownMirrored;
        EXPECT_TRUE(Image::decodeMemory(png.data(), png.size(), &error, &orientation))
            << c.bytes << ": " << error;
        EXPECT_EQ(orientation, c.want) << c.bytes;
        ASSERT_EQ(logged.size(), c.logs ? 1u : 0u) << c.bytes;
        if (c.logs) {
            EXPECT_NE(logged[0].find("PNG: orientation unknown"), std::string::npos);
        }
    }
    platform::setLogSink(previous);
}

}  // namespace
