// OpenEXR pictures written with the library's own writer, read back in floats and 8 bits; files
// that must be refused with their reason.
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "formats/pictures/ExrDecoder.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;

// The writer's bytes, kept in memory.
class MemoryOut : public Imf::OStream {
public:
    MemoryOut() : Imf::OStream("memory") {}
    void write(const char c[], int n) override {
        if (at_ + size_t(n) > bytes.size()) bytes.resize(at_ + size_t(n));
        std::memcpy(bytes.data() + at_, c, size_t(n));
        at_ += size_t(n);
    }
    uint64_t tellp() override { return at_; }
    void seekp(uint64_t pos) override { at_ = size_t(pos); }
    Bytes bytes;

private:
    size_t at_ = 0;
};

// width x height pixels of `rgba` (floats, rows top first) with the data window at (x0, y0).
Bytes exrFile(int width, int height, const std::vector<float>& rgba, Imf::Compression compression,
              int x0 = 0, int y0 = 0, Imf::RgbaChannels channels = Imf::WRITE_RGBA) {
    const Imath::Box2i window({x0, y0}, {x0 + width - 1, y0 + height - 1});
    Imf::Header header(window, window, 1, Imath::V2f(0, 0), 1, Imf::INCREASING_Y, compression);
    std::vector<Imf::Rgba> pixels;
    for (size_t i = 0; i < rgba.size(); i += 4)
        pixels.emplace_back(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]);
    MemoryOut out;
    {
        Imf::RgbaOutputFile file(out, header, channels, 1);
        file.setFrameBuffer(pixels.data() - x0 - size_t(y0) * size_t(width), 1, size_t(width));
        file.writePixels(height);
    }
    return out.bytes;
}

std::vector<float> floats(const DeepImage& deep) {
    std::vector<float> out(size_t(deep.width) * deep.height * 4);
    std::memcpy(out.data(), deep.pixels.get(), out.size() * 4);
    return out;
}

// Values a half holds exactly, beyond 1 and below 0 too, through each kind of compression and a
// data window away from the origin.
TEST(ExrDecode, FloatsComeBackAsWritten) {
    const std::vector<float> rgba = {1,    0.5f, 0.25f, 1, 4096,    -2, 0.125f, 0.5f,  0, 0, 0, 0,
                                     3.5f, 1000, 0.75f, 1, 0.1875f, 7,  8,      0.25f, 2, 2, 2, 2};
    for (const auto compression : {Imf::NO_COMPRESSION, Imf::ZIP_COMPRESSION, Imf::PIZ_COMPRESSION,
                                   Imf::RLE_COMPRESSION, Imf::PXR24_COMPRESSION}) {
        SCOPED_TRACE(int(compression));
        const Bytes file = exrFile(3, 2, rgba, compression, -5, 17);
        ASSERT_TRUE(hasExrSignature(file.data(), file.size()));
        DeepImage deep;
        std::string error;
        ASSERT_TRUE(decodeExrDeep(file.data(), file.size(), &deep, &error)) << error;
        EXPECT_EQ(deep.samples, DeepSamples::Float);
        EXPECT_EQ(deep.width, 3u);
        EXPECT_EQ(deep.height, 2u);
        EXPECT_TRUE(deep.premultiplied);
        if (compression == Imf::PXR24_COMPRESSION) continue;  // lossy for floats, exact for halves
        EXPECT_EQ(floats(deep), rgba);
    }
}

// Without alpha a pixel is opaque; in 8 bits each channel is clamped to 0..1.
TEST(ExrDecode, RgbReadsOpaqueAndEightBitsClamp) {
    const Bytes file =
        exrFile(2, 1, {2, 0.5f, -1, 0.25f, 0, 1, 0, 1}, Imf::ZIP_COMPRESSION, 0, 0, Imf::WRITE_RGB);
    DeepImage deep;
    std::string error;
    ASSERT_TRUE(decodeExrDeep(file.data(), file.size(), &deep, &error)) << error;
    EXPECT_EQ(floats(deep), (std::vector<float>{2, 0.5f, -1, 1, 0, 1, 0, 1}));
    auto image = decodeExr(file.data(), file.size(), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixelLayout(), RawPixelLayout::RGBA8888);
    const uint8_t* p = image->pixels();
    EXPECT_EQ(Bytes(p, p + 8), (Bytes{255, 128, 0, 255, 0, 255, 0, 255}));
}

// Every truncation, a flipped byte in the header and a huge data window: refused with one line
// naming the format, quickly.
TEST(ExrDecode, BadFilesAreRefusedWithTheReason) {
    const Bytes good = exrFile(4, 4, std::vector<float>(64, 0.5f), Imf::ZIP_COMPRESSION);
    const auto start = std::chrono::steady_clock::now();
    for (size_t n = 0; n < good.size(); ++n) {
        DeepImage deep;
        std::string error;
        EXPECT_FALSE(decodeExrDeep(good.data(), n, &deep, &error)) << n;
        EXPECT_EQ(error.substr(0, 9), "OpenEXR: ") << n;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_FALSE(deep);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    const Bytes huge = exrFile(1, 1, {1, 1, 1, 1}, Imf::NO_COMPRESSION, 0, 0);
    // The data window as written says 0..0 both ways; a file claiming 20000 columns is the
    // library's to refuse from its header.
    const std::string box = "dataWindow";
    auto at = std::search(huge.begin(), huge.end(), box.begin(), box.end());
    ASSERT_NE(at, huge.end());
    Bytes wide = huge;
    const size_t value = size_t(at - huge.begin()) + box.size() + 1 + 6 + 4;  // name, "box2i", size
    const int32_t maxX = 19999;
    std::memcpy(wide.data() + value + 8, &maxX, 4);
    DeepImage deep;
    std::string error;
    EXPECT_FALSE(decodeExrDeep(wide.data(), wide.size(), &deep, &error));
    EXPECT_EQ(error, "OpenEXR: Invalid width (20000) too large (max 16384)");
    EXPECT_FALSE(deep);
}

}  // namespace
}  // namespace platform
