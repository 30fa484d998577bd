// QOI files written by the reference implementation's own encoder, decoded through the readers'
// table texel for texel as its own decoder has them; and files it would decode from too little.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "Texels.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

// The implementation is the library's (src/formats/pictures/QoiDecoder.cpp).
#include <qoi.h>

namespace platform {
namespace {

// 9 x 4: runs, repeats from the index, small and large steps, alpha from 0 to 255.
std::vector<uint8_t> pattern(unsigned channels) {
    std::vector<uint8_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) {
            // Five equal pixels in row 1 make the run; with four channels they are also the opaque
            // ones.
            const bool run = y == 1 && x < 5;
            px.insert(px.end(), {uint8_t(run ? 10 : x * 29), uint8_t(run ? 20 : y * 70 + x),
                                 uint8_t(run ? 30 : (x * y * 41) % 256)});
            // The product passes 255 and wraps in the cast: at (8, 3) it is 17 * 23 = 391, stored
            // as 135.
            if (channels == 4) px.push_back(uint8_t(run ? 255 : (x + 3 * y) * 23));
        }
    return px;
}

std::vector<uint8_t> encoded(const std::vector<uint8_t>& pixels, unsigned channels) {
    // The size must match the loops in pattern(), as the encoder takes its pixel count from here
    // and not from the vector.
    const qoi_desc desc = {9, 4, static_cast<unsigned char>(channels), QOI_SRGB};
    int size = 0;
    void* bytes = qoi_encode(pixels.data(), &desc, &size);
    std::vector<uint8_t> out(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
    // The encoder hands over a malloc'd buffer, so it is copied first and then released with free.
    std::free(bytes);
    return out;
}

TEST(QoiDecode, EveryTexelAsItsOwnDecoderHasIt) {
    for (unsigned channels : {3u, 4u}) {
        SCOPED_TRACE(channels);
        const std::vector<uint8_t> file = encoded(pattern(channels), channels);
        qoi_desc desc{};
        // Asks for 4 channels even when the file has 3; alpha is then filled in as 255, so one
        // comparison serves both rounds.
        void* reference = qoi_decode(file.data(), int(file.size()), &desc, 4);
        ASSERT_TRUE(reference);
        const auto* want = static_cast<const uint8_t*>(reference);
        std::string error;
        const auto image = Image::decodeMemory(file.data(), file.size(), &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->pixelLayout(),
                  channels == 4 ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888);
        ASSERT_EQ(image->width(), 9u);
        ASSERT_EQ(image->height(), 4u);
        for (size_t y = 0; y < 4; ++y)
            for (size_t x = 0; x < 9; ++x) {
                const uint8_t* w = want + (y * 9 + x) * 4;
                // The reference has straight alpha while the image holds premultiplied colour, so
                // the expected texel is converted first. Alpha itself must come through unchanged.
                const std::array<uint8_t, 4> premultiplied = {
                    pixelrows::premultiply(w[0], w[3]), pixelrows::premultiply(w[1], w[3]),
                    pixelrows::premultiply(w[2], w[3]), w[3]};
                EXPECT_EQ(imagetest::texel(*image, x, y), premultiplied) << x << ", " << y;
            }
        std::free(reference);
    }
}

TEST(QoiDecode, BadFilesAreRefusedWithTheReason) {
    const std::vector<uint8_t> good = encoded(pattern(4), 4);
    // Copies the good file and rewrites only its header: width in bytes 4 to 7, height in 8 to 11,
    // channels in 12. The chunks still describe 9 x 4 pixels.
    auto withHeader = [&](uint32_t width, uint32_t height, uint8_t channels) {
        std::vector<uint8_t> f = good;
        if (f.size() < 14) return f;
        for (int i = 0; i < 4; ++i) {
            // Most significant byte first: 100000 is stored as 00 01 86 A0.
            f[4 + i] = uint8_t(width >> (24 - 8 * i));
            f[8 + i] = uint8_t(height >> (24 - 8 * i));
        }
        f[12] = channels;
        return f;
    };
    // The stream cut inside its chunks, the end marker kept: the library would fill the rest.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 30);
    // The first 30 bytes are the 14-byte header and 16 bytes of chunks; the last 8 of the good
    // file are its end marker.
    cut.insert(cut.end(), good.end() - 8, good.end());
    std::vector<uint8_t> noMarker(good.begin(), good.end() - 1);
    // The marker is seven zero bytes and a 1. Ending in 2 spoils it while the length and all the
    // pixels stay intact.
    noMarker.push_back(2);
    // Each case has one defect and the full message it must give. The 90 x 40 header asks for 3600
    // pixels from chunks that hold 36. A bare 14-byte header counts as truncated pixel data, but
    // four bytes as a truncated header.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason;
    } kCases[] = {
        {"huge", withHeader(100000, 100000, 4),
         "QOI: image too large: 100000 x 100000 pixels (at most 16384 a side and 67108864 "
         "pixels)"},
        {"past the library's own limit", withHeader(4000000, 4000000, 4),
         "QOI: image too large: 4000000 x 4000000 pixels (at most 16384 a side and 67108864 "
         "pixels)"},
        {"channels", withHeader(9, 4, 5), "QOI: 5 channels (3 or 4 are read)"},
        {"no pixels", withHeader(0, 4, 4), "QOI: no pixels"},
        {"more pixels than chunks", withHeader(90, 40, 4), "QOI: truncated pixel data"},
        {"cut", cut, "QOI: truncated pixel data"},
        {"no end marker", noMarker, "QOI: no end marker after the last pixel"},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 14),
         "QOI: truncated pixel data"},
        {"signature only", {'q', 'o', 'i', 'f'}, "QOI: truncated header"},
    };
    for (const auto& c : kCases) {
        std::string error;
        EXPECT_FALSE(Image::decodeMemory(c.file.data(), c.file.size(), &error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
    }
}

}  // namespace
}  // namespace platform
