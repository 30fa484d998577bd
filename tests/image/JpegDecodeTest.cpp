// JPEG decoding (gray, colour, CMYK) within the codec's tolerance, and the EXIF orientation.

#include <gtest/gtest.h>

#include <cstdlib>

#include "formats/pictures/Exif.h"
#include "raster/Image.h"
#include "support/EncodedImages.h"

using namespace platform;

namespace {

// Encodes smooth pictures as JPEG, decodes them and compares each colour channel with the formula
// that made it, since lossy coding rules out exact equality. channelAt supplies both the input and
// the expected values, and maxDifference counts the values outside a tolerance. The orientation
// tests change only the APP1 payload of a small picture, first through Image::decodeMemory and
// then by calling exifOrientationValue directly on hand-edited bytes.
constexpr int kSize = 16;

// Smooth content, so the codec's loss stays small at high quality.
uint8_t channelAt(int x, int y, int c) {
    // Runs from 40 to 40 + 90 + 45 + 60 = 235 over the 16 x 16 picture and three channels, so the
    // cast never wraps and makes no sharp edge.
    return uint8_t(40 + x * 6 + y * 3 + c * 30);
}

// Returns how many channel values differ by more than tolerance, not the difference itself; the
// largest difference goes to worst, for the failure message.
int maxDifference(const Image& image, int components, int tolerance, int* worst) {
    *worst = 0;
    // The step between pixels can exceed the channels compared: an RGBX pixel takes 4 bytes while
    // components is 3, so its last byte is skipped.
    const size_t pixelBytes = image.bitsPerPixel() / 8;
    int failures = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Rows are found through bytesPerRow, so the comparison does not rely on rows being
            // packed.
            const uint8_t* p = image.pixels() + y * image.bytesPerRow() + x * pixelBytes;
            for (int c = 0; c < components; ++c) {
                const int d = std::abs(int(p[c]) - channelAt(x, y, c));
                *worst = std::max(*worst, d);
                failures += d > tolerance;
            }
        }
    }
    return failures;
}

TEST(JpegDecode, GrayImage) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) pixels.push_back(channelAt(x, y, 0));
    const auto bytes = imagetest::encodeJpeg(kSize, kSize, 1, pixels, 95);
    std::string error;
    // Preset to a wrong value, so that Up must come from the decoder.
    ImageOrientation orientation = ImageOrientation::Down;
    const auto image = Image::decodeMemory(bytes.data(), bytes.size(), &error, &orientation);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(orientation, ImageOrientation::Up);
    EXPECT_EQ(image->pixelLayout(), RawPixelLayout::Gray8);
    ASSERT_TRUE(image->colorSpace());
    EXPECT_EQ(image->colorSpace()->model(), ColorSpaceModel::Monochrome);
    EXPECT_EQ(image->alphaInfo(), ImageAlphaInfo::None);
    EXPECT_EQ(image->bitsPerPixel(), 8u);
    int worst = 0;
    EXPECT_EQ(maxDifference(*image, 1, 3, &worst), 0) << "worst " << worst;
}

TEST(JpegDecode, ColourImageBecomesOpaqueRgbx) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            for (int c = 0; c < 3; ++c) pixels.push_back(channelAt(x, y, c));
    const auto bytes = imagetest::encodeJpeg(kSize, kSize, 3, pixels, 95);
    std::string error;
    const auto image = Image::decodeMemory(bytes.data(), bytes.size(), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width(), size_t(kSize));
    EXPECT_EQ(image->pixelLayout(), RawPixelLayout::RGBX8888);
    ASSERT_TRUE(image->colorSpace());
    EXPECT_EQ(image->colorSpace()->model(), ColorSpaceModel::RGB);
    EXPECT_EQ(image->alphaInfo(), ImageAlphaInfo::NoneSkipLast);
    EXPECT_EQ(image->bitsPerPixel(), 32u);
    int worst = 0;
    EXPECT_EQ(maxDifference(*image, 3, 8, &worst), 0) << "worst " << worst;
    // maxDifference never looks at the fourth byte, so the first pixel's filler is checked here.
    EXPECT_EQ(image->pixels()[3], 255);
}

TEST(JpegDecode, AdobeCmykIsConvertedToRgb) {
    // Adobe CMYK is stored inverted: with K stored as 255 (no black), the stored C, M, Y are R, G,
    // B.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // At (0, 0) this stores 40, 70, 100 and then 255, and the decoded pixel should be
            // close to RGB 40, 70, 100, so maxDifference can use the same formula as for a colour
            // picture.
            for (int c = 0; c < 3; ++c) pixels.push_back(channelAt(x, y, c));
            pixels.push_back(255);
        }
    const auto bytes = imagetest::encodeJpeg(kSize, kSize, 4, pixels, 95);
    std::string error;
    const auto image = Image::decodeMemory(bytes.data(), bytes.size(), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixelLayout(), RawPixelLayout::RGBX8888);
    int worst = 0;
    EXPECT_EQ(maxDifference(*image, 3, 4, &worst), 0) << "worst " << worst;
}

// The flat grey content does not matter here; app1 is the raw payload placed in the picture, Exif
// or not.
std::vector<uint8_t> smallJpegWith(const std::vector<uint8_t>& app1) {
    std::vector<uint8_t> pixels(8 * 8 * 3, 128);
    return imagetest::encodeJpeg(8, 8, 3, pixels, 90, app1);
}

TEST(JpegDecode, ExifOrientationMapsAllEightValues) {
    // Indexed directly by the EXIF value. Entry 0 only fills the gap, as the loop starts at 1.
    const ImageOrientation expected[9] = {
        ImageOrientation::Up,           ImageOrientation::Up,
        ImageOrientation::UpMirrored,   ImageOrientation::Down,
        ImageOrientation::DownMirrored, ImageOrientation::LeftMirrored,
        ImageOrientation::Right,        ImageOrientation::RightMirrored,
        ImageOrientation::Left};
    for (bool bigEndian : {false, true}) {
        for (uint16_t value = 1; value <= 8; ++value) {
            const auto bytes = smallJpegWith(imagetest::exifPayload(value, bigEndian));
            // 99 is none of the expected values, so an orientation left unwritten fails for every
            // EXIF value, including 1.
            ImageOrientation orientation = ImageOrientation(99);
            std::string error;
            ASSERT_TRUE(Image::decodeMemory(bytes.data(), bytes.size(), &error, &orientation))
                << error;
            EXPECT_EQ(orientation, expected[value])
                << "EXIF " << value << (bigEndian ? " MM" : " II");
        }
    }
}

TEST(JpegDecode, OrientationOutsideOneToEightOrWithoutExifIsUp) {
    // The values just below and just above the valid range, then an APP1 payload that is not Exif,
    // then an empty one.
    for (const auto& app1 :
         {imagetest::exifPayload(0, false), imagetest::exifPayload(9, true),
          std::vector<uint8_t>{'h', 't', 't', 'p', ':', '/', '/'}, std::vector<uint8_t>{}}) {
        const auto bytes = smallJpegWith(app1);
        // Up is also the answer when nothing is found, so the variable starts as something else.
        ImageOrientation orientation = ImageOrientation::Left;
        ASSERT_TRUE(Image::decodeMemory(bytes.data(), bytes.size(), nullptr, &orientation));
        EXPECT_EQ(orientation, ImageOrientation::Up);
    }
}

// Writers may store the orientation as a LONG instead of a SHORT; both byte orders must read it.
TEST(Exif, OrientationStoredAsLongIsRead) {
    auto littleEndian = imagetest::exifPayload(6, false);
    littleEndian[30] = 4;  // type LONG; the value bytes 06 00 00 00 still read 6
    // A big-endian SHORT sits in the first two value bytes, so 00 06 00 00 read as a LONG would be
    // 393216. The value is therefore rewritten with the 8 in the last byte; reading it as a SHORT
    // would give 0.
    auto bigEndian = imagetest::exifPayload(0, true);
    bigEndian[31] = 4;  // type LONG, value 00 00 00 08
    bigEndian[36] = 0;
    bigEndian[37] = 0;
    bigEndian[38] = 0;
    bigEndian[39] = 8;
    EXPECT_EQ(exifOrientationValue(littleEndian.data(), littleEndian.size()), 6);
    EXPECT_EQ(exifOrientationValue(bigEndian.data(), bigEndian.size()), 8);
}

// Every offset in the payload is checked: damaged payloads answer 0, never read outside.
TEST(Exif, MalformedPayloadsAnswerNothing) {
    const auto good = imagetest::exifPayload(6, false);
    // The undamaged payload must read 6, otherwise the zeros below would prove nothing about the
    // damage.
    ASSERT_EQ(exifOrientationValue(good.data(), good.size()), 6);

    // Little-endian layout: TIFF header at 6, IFD0 count at 14, entries at 16 and 28 (the
    // orientation: tag 28, type 30, count 32, value 36).
    auto withByte = [&](size_t at, uint8_t value, std::vector<uint8_t> v = {}) {
        // An empty v means starting from the good payload; passing the result of another call
        // stacks two changes.
        if (v.empty()) v = good;
        v[at] = value;
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
    };
    // Each case breaks one check. In the entry count case the orientation tag is changed as well,
    // so the search finds no match and keeps going: 50 entries of 12 bytes from offset 16 would
    // end at 616, far past the data.
    const Case cases[] = {
        {"not exif", withByte(0, 'e')},
        {"bad byte order mark", withByte(6, 'X')},
        {"bad magic", withByte(8, 43)},
        {"IFD offset past the end", withByte(10, 200)},
        {"no orientation, entry count past the end", withByte(14, 50, withByte(28, 0x13))},
        {"orientation of type ASCII", withByte(30, 2)},
        {"zero count", withByte(32, 0)},
        {"cut inside the orientation entry", {good.begin(), good.end() - 10}},
        {"cut inside the header", {good.begin(), good.begin() + 9}},
    };
    for (const auto& c : cases) {
        // A copy of exactly that size, so a read past it is caught by the sanitizer.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.payload.size()]);
        std::copy(c.payload.begin(), c.payload.end(), exact.get());
        EXPECT_EQ(exifOrientationValue(exact.get(), c.payload.size()), 0) << c.what;
    }
}

}  // namespace
