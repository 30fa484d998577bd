// Radiance HDR pictures, written here byte for byte: flat and run-length scanlines, every order
// of the scanlines, and files that must be refused with their reason.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "formats/pictures/RadianceDecoder.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes header(const std::string& resolution) {
    return text("#?RADIANCE\n# made by hand\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n" +
                resolution + "\n");
}

// R * 2^(E - 136): with E = 136 the byte itself, with E = 129 the byte / 128.
std::vector<float> floats(const DeepImage& deep) {
    std::vector<float> out(size_t(deep.width) * deep.height * 4);
    std::memcpy(out.data(), deep.pixels.get(), out.size() * 4);
    return out;
}

DeepImage decoded(const Bytes& file) {
    DeepImage deep;
    std::string error;
    EXPECT_TRUE(decodeRadianceDeep(file.data(), file.size(), &deep, &error)) << error;
    return deep;
}

// Two by two, flat: each order of the scanlines puts the four pixels upright.
TEST(RadianceDecode, EveryScanlineOrderIsTurnedUpright) {
    // The pixels as stored, in file order: 1, 2, 3, 4 (red, E = 136).
    const Bytes pixels = {1, 0, 0, 136, 2, 0, 0, 136, 3, 0, 0, 136, 4, 0, 0, 136};
    static const struct {
        const char* resolution;
        float upright[4];  // red of the top-left, top-right, bottom-left, bottom-right pixels
    } kCases[] = {
        {"-Y 2 +X 2", {1, 2, 3, 4}},  // rows top first, left to right
        {"+Y 2 +X 2", {3, 4, 1, 2}},  // rows bottom first
        {"-Y 2 -X 2", {2, 1, 4, 3}},  // right to left
        {"+Y 2 -X 2", {4, 3, 2, 1}},
        {"+X 2 -Y 2", {1, 3, 2, 4}},  // columns left first, each top
                                      // to bottom
        {"+X 2 +Y 2", {2, 4, 1, 3}},
        {"-X 2 -Y 2", {3, 1, 4, 2}},
        {"-X 2 +Y 2", {4, 2, 3, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.resolution);
        const DeepImage deep = decoded(header(c.resolution) + pixels);
        ASSERT_TRUE(deep);
        EXPECT_EQ(deep.samples, DeepSamples::Float);
        ASSERT_EQ(deep.width, 2u);
        ASSERT_EQ(deep.height, 2u);
        const auto f = floats(deep);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(f[i * 4], c.upright[i]) << i;
            EXPECT_EQ(f[i * 4 + 1], 0.0f);
            EXPECT_EQ(f[i * 4 + 3], 1.0f);
        }
    }
}

// One row of ten pixels in each scanline form gives the same floats: flat, the old runs (1, 1, 1,
// n repeats the previous pixel n times) and the new run-length channels.
TEST(RadianceDecode, FlatAndRunLengthScanlinesAgree) {
    // Red 1 (128 at E = 129) then 0.5 (64), green alternating 0 and 0.25 (32), blue 255 / 128.
    std::vector<float> want;
    Bytes flat;
    for (int i = 0; i < 10; ++i) {
        want.insert(want.end(), {i < 6 ? 1.0f : 0.5f, 0.25f * float(i % 2), 255.0f / 128, 1.0f});
        flat = flat + Bytes{uint8_t(i < 6 ? 128 : 64), uint8_t(i % 2 ? 32 : 0), 255, 129};
    }
    // The old runs: the first nine pixels, then (1, 1, 1, 1), the ninth once more; the same as
    // the flat row with its ninth pixel in place of its tenth.
    Bytes withRun = Bytes(flat.begin(), flat.end() - 4) + Bytes{1, 1, 1, 1};
    Bytes flatTwin = flat;
    std::memcpy(flatTwin.data() + 36, flatTwin.data() + 32, 4);

    // The new form: 2, 2, the length, then each channel: runs (128 + n, value) and literals (n,
    // then n values).
    const Bytes rle = Bytes{2, 2, 0, 10} + Bytes{128 + 6, 128, 128 + 4, 64} +
                      Bytes{10, 0, 32, 0, 32, 0, 32, 0, 32, 0, 32} + Bytes{128 + 10, 255} +
                      Bytes{128 + 10, 129};

    const std::string res = "-Y 1 +X 10";
    EXPECT_EQ(floats(decoded(header(res) + flat)), want);
    EXPECT_EQ(floats(decoded(header(res) + rle)), want);
    EXPECT_EQ(floats(decoded(header(res) + withRun)), floats(decoded(header(res) + flatTwin)));
}

// The 8-bit picture clamps each channel to 0..1.
TEST(RadianceDecode, EightBitsClampTheValues) {
    const Bytes file = header("-Y 1 +X 2") + Bytes{128, 64, 255, 129, 0, 0, 0, 0};
    std::string error;
    auto image = decodeRadiance(file.data(), file.size(), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width(), 2u);
    EXPECT_EQ(image->pixelLayout(), RawPixelLayout::RGBX8888);
    const uint8_t* p = image->pixels();
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{255, 128, 255}));
    EXPECT_EQ(std::vector<uint8_t>(p + 4, p + 7), (std::vector<uint8_t>{0, 0, 0}));
}

// Hostile files: one line each, quickly, nothing allocated for pixels a file cannot hold.
TEST(RadianceDecode, BadFilesAreRefusedWithTheReason) {
    const Bytes pixel = {1, 1, 1, 136};
    const struct {
        const char* what;
        Bytes file;
        const char* reason;
    } kCases[] = {
        {"no header end", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"),
         "Radiance HDR: truncated header"},
        {"other pixels", text("#?RGBE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n") + Bytes{1, 2, 3, 4},
         "Radiance HDR: pixels of 32-bit_rle_xyze are not read"},
        {"no resolution", text("#?RADIANCE\n\n"), "Radiance HDR: no resolution line"},
        {"bad resolution", header("-Y 2 -Y 2"), "Radiance HDR: bad resolution line"},
        {"odd resolution", header("Y 2 X 2"), "Radiance HDR: bad resolution line"},
        {"no pixels", header("-Y 0 +X 5"), "Radiance HDR: no pixels"},
        {"huge", header("-Y 16385 +X 1") + pixel,
         "Radiance HDR: image too large: 1 x 16385 pixels (at most 16384 a side and 16777216 "
         "pixels of floats)"},
        {"too many pixels", header("-Y 8192 +X 4096") + pixel,
         "Radiance HDR: image too large: 4096 x 8192 pixels (at most 16384 a side and 16777216 "
         "pixels of floats)"},
        {"short", header("-Y 4000 +X 4000") + pixel, "Radiance HDR: truncated pixels"},
        {"truncated flat", header("-Y 1 +X 2") + Bytes{5, 5, 5, 136, 5, 5},
         "Radiance HDR: truncated scanline"},
        {"run first", header("-Y 1 +X 2") + Bytes{1, 1, 1, 2, 5, 5, 5, 5},
         "Radiance HDR: a run with no pixel to repeat"},
        {"old run past", header("-Y 1 +X 2") + Bytes{5, 5, 5, 136, 1, 1, 1, 9},
         "Radiance HDR: run past the scanline's end"},
        {"rle length", header("-Y 1 +X 10") + Bytes{2, 2, 0, 11, 1, 1, 1, 1},
         "Radiance HDR: run-length scanline of the wrong length"},
        {"rle run past", header("-Y 1 +X 10") + Bytes{2, 2, 0, 10, 128 + 11, 7},
         "Radiance HDR: run past the scanline's end"},
        {"rle zero count", header("-Y 1 +X 10") + Bytes{2, 2, 0, 10, 0, 7, 7, 7},
         "Radiance HDR: run past the scanline's end"},
        {"rle truncated", header("-Y 1 +X 10") + Bytes{2, 2, 0, 10, 128 + 10, 7, 5, 1},
         "Radiance HDR: truncated scanline"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        DeepImage deep;
        std::string error;
        EXPECT_FALSE(decodeRadianceDeep(c.file.data(), c.file.size(), &deep, &error));
        EXPECT_EQ(error, c.reason);
        EXPECT_FALSE(deep);
        error.clear();
        EXPECT_FALSE(decodeRadiance(c.file.data(), c.file.size(), &error));
        EXPECT_EQ(error, c.reason);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

}  // namespace
}  // namespace platform
