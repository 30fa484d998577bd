// Drawing into each layout is source-over in 8-bit RGBA: the destination pixel widened to RGBA,
// d * (255 - source alpha) / 255 rounded plus the source per channel, then narrowed back. Checked
// byte for byte against that arithmetic, written out plainly here, for translated, scaled,
// rotated and mirrored draws over buffers holding arbitrary pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "BitmapInfoNames.h"
#include "raster/BitmapContext.h"

using namespace platform;

namespace {

constexpr float kPi = 3.1415927f;

using Rgba = std::array<uint32_t, 4>;

uint32_t widen5(uint32_t c) {
    return c << 3 | c >> 2;
}

uint32_t rec601(const Rgba& c) {
    return (299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000;
}

struct Layout {
    const char* name;
    size_t bpc, pixelBytes;
    bool gray, rgb;
    uint32_t info;
    // The destination pixel as the drawing reads it, and the bytes it writes for a result.
    Rgba (*widen)(const uint8_t*);
    void (*narrow)(const Rgba&, uint8_t*);
    // Made a pixel that reads and writes back unchanged (bit 15 clear, RGBX's fourth byte 255):
    // where nothing is drawn, it needs no telling whether the draw passed over it.
    void (*settle)(uint8_t*);
};

const Layout kLayouts[] = {
    {"rgba", 8, 4, false, true, bitmapinfo::kPremultipliedLast32Big,
     [](const uint8_t* p) {
         return Rgba{p[0], p[1], p[2], p[3]};
     },
     [](const Rgba& c, uint8_t* p) { std::copy(c.begin(), c.end(), p); }, [](uint8_t*) {}},
    {"rgbx", 8, 4, false, true, bitmapinfo::kNoneSkipLast32Big,
     [](const uint8_t* p) {
         return Rgba{p[0], p[1], p[2], 255};
     },
     [](const Rgba& c, uint8_t* p) {
         std::copy(c.begin(), c.begin() + 3, p);
         p[3] = 255;
     },
     [](uint8_t* p) { p[3] = 255; }},
    {"rgb555", 5, 2, false, true, bitmapinfo::kNoneSkipFirst16Little,
     [](const uint8_t* p) {
         const uint32_t w = p[0] | p[1] << 8;
         return Rgba{widen5(w >> 10 & 31), widen5(w >> 5 & 31), widen5(w & 31), 255};
     },
     [](const Rgba& c, uint8_t* p) {
         const uint32_t w = (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3;
         p[0] = uint8_t(w), p[1] = uint8_t(w >> 8);
     },
     [](uint8_t* p) { p[1] &= 0x7F; }},
    {"gray", 8, 1, true, false, bitmapinfo::kNone,
     [](const uint8_t* p) {
         return Rgba{p[0], p[0], p[0], 255};
     },
     [](const Rgba& c, uint8_t* p) { p[0] = uint8_t(rec601(c)); }, [](uint8_t*) {}},
    {"alpha", 8, 1, false, false, bitmapinfo::kAlphaOnly,
     [](const uint8_t* p) {
         return Rgba{0, 0, 0, p[0]};
     },
     [](const Rgba& c, uint8_t* p) { p[0] = uint8_t(c[3]); }, [](uint8_t*) {}},
};

Rgba over(const uint8_t* s, const Rgba& d) {
    Rgba out;
    for (int c = 0; c < 4; ++c) {
        const uint32_t scaled = (2 * d[c] * (255 - s[3]) + 255) / 510;  // rounded
        out[c] = std::min(255u, scaled + s[c]);
    }
    return out;
}

// A source with opaque rows, clear rows and translucent rows (premultiplied by fromPixels), so
// every kind of run shows up in the drawing's rows.
std::shared_ptr<Image> mixedImage(size_t w, size_t h, std::mt19937& random) {
    std::vector<uint8_t> rgba(w * h * 4);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(y * w + x) * 4];
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(random());
            p[3] = y < 6 ? 255 : y < 9 ? 0 : uint8_t(random());
        }
    return Image::fromPixels(RawPixelLayout::RGBA8888, w, h, rgba.data(), w * 4);
}

std::shared_ptr<Image> grayImage(size_t w, size_t h, std::mt19937& random) {
    std::vector<uint8_t> gray(w * h);
    for (auto& g : gray) g = uint8_t(random());
    return Image::fromPixels(RawPixelLayout::Gray8, w, h, gray.data(), w);
}

struct Placement {
    const char* what;
    void (*apply)(BitmapContext&);
};

const Placement kPlacements[] = {
    {"translated", [](BitmapContext& c) { c.translateCTM(7, -3); }},
    {"scaled", [](BitmapContext& c) { c.scaleCTM(1.37f, 1.61f); }},
    {"shrunk", [](BitmapContext& c) { c.scaleCTM(0.45f, 0.7f); }},
    {"rotated",
     [](BitmapContext& c) {
         c.translateCTM(20, -4);
         c.rotateCTM(0.4f);
     }},
    {"turned and mirrored",
     [](BitmapContext& c) {
         c.translateCTM(30, 0);
         c.rotateCTM(kPi / 2);
         c.scaleCTM(1, -1);
         c.translateCTM(0, -35);
     }},
};

TEST(BitmapContextOver, EveryLayoutIsSourceOverInRgbaNarrowed) {
    constexpr size_t kWidth = 45, kHeight = 37;
    std::mt19937 random(2024);
    const auto rgb = ColorSpace::createDeviceRGB(), gray = ColorSpace::createDeviceGray();
    const auto picture = mixedImage(31, 25, random), grayPicture = grayImage(27, 21, random);
    const auto coverage = [&] {
        std::vector<uint8_t> a(23 * 19);
        for (auto& v : a) v = uint8_t(random());
        return Image::fromPixels(RawPixelLayout::Alpha8, 23, 19, a.data(), 23);
    }();
    const struct {
        const char* what;
        void (*draw)(BitmapContext&, const Image&);
        const Image* image;
    } draws[] = {
        {"picture",
         [](BitmapContext& c, const Image& i) { c.drawImage(makeRect(0, 0, 31, 25), i); },
         picture.get()},
        {"gray picture",
         [](BitmapContext& c, const Image& i) { c.drawImage(makeRect(2, 1, 27, 21), i); },
         grayPicture.get()},
        {"mask",
         [](BitmapContext& c, const Image& i) {
             c.setGrayFillColor(0.7f, 0.8f);
             c.fillMask(makeRect(1, 2, 23, 19), i);
         },
         coverage.get()},
    };

    for (const auto& placement : kPlacements) {
        for (const auto& draw : draws) {
            // What the draw puts down, read off a cleared RGBA buffer (source-over onto nothing).
            std::vector<uint8_t> source(kWidth * kHeight * 4, 0);
            auto sampler = BitmapContext::create(source.data(), kWidth, kHeight, 8, kWidth * 4,
                                                 rgb.get(), bitmapinfo::kPremultipliedLast32Big);
            ASSERT_TRUE(sampler);
            placement.apply(*sampler);
            draw.draw(*sampler, *draw.image);

            for (const auto& layout : kLayouts) {
                // Rows padded and the buffer one byte off alignment; some rows cleared.
                const size_t stride = kWidth * layout.pixelBytes + 3;
                std::vector<uint8_t> memory(1 + stride * kHeight);
                uint8_t* data = memory.data() + 1;
                for (auto& b : memory) b = uint8_t(random());
                for (size_t y = 0; y < kHeight; ++y) {
                    uint8_t* row = data + y * stride;
                    if (y % 5 == 0) std::memset(row, 0, kWidth * layout.pixelBytes);
                    for (size_t x = 0; x < kWidth; ++x) {
                        const uint8_t* s = &source[(y * kWidth + x) * 4];
                        if (!(s[0] | s[1] | s[2] | s[3]))
                            layout.settle(row + x * layout.pixelBytes);
                    }
                }
                std::vector<uint8_t> expected(memory);
                for (size_t y = 0; y < kHeight; ++y)
                    for (size_t x = 0; x < kWidth; ++x) {
                        uint8_t* p = expected.data() + 1 + y * stride + x * layout.pixelBytes;
                        layout.narrow(over(&source[(y * kWidth + x) * 4], layout.widen(p)), p);
                    }

                const auto space = layout.gray ? gray.get() : layout.rgb ? rgb.get() : nullptr;
                auto context = BitmapContext::create(data, kWidth, kHeight, layout.bpc, stride,
                                                     space, layout.info);
                ASSERT_TRUE(context) << layout.name;
                placement.apply(*context);
                draw.draw(*context, *draw.image);
                size_t wrong = 0, first = 0;
                for (size_t i = 0; i < memory.size(); ++i)
                    if (memory[i] != expected[i] && wrong++ == 0) first = i;
                EXPECT_EQ(wrong, 0u) << placement.what << ", " << draw.what << ", " << layout.name
                                     << ": first at byte " << first;
            }
        }
    }
}

// Luminance is (299 R + 587 G + 114 B) / 1000 rounded half up, for colours all over the cube:
// the division is done as a multiply and shift.
TEST(BitmapContextOver, GrayIsRoundedRec601Luminance) {
    constexpr size_t kSide = 256;
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    for (size_t y = 0; y < kSide; ++y)
        for (size_t x = 0; x < kSide; ++x) {
            uint8_t* p = &rgba[(y * kSide + x) * 4];
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x * 7 + y * 13), p[3] = 255;
        }
    const auto image =
        Image::fromPixels(RawPixelLayout::RGBA8888, kSide, kSide, rgba.data(), kSide * 4);
    std::vector<uint8_t> buffer(kSide * kSide, 0);
    auto context = BitmapContext::create(buffer.data(), kSide, kSide, 8, kSide,
                                         ColorSpace::createDeviceGray().get(), bitmapinfo::kNone);
    ASSERT_TRUE(context);
    context->drawImage(makeRect(0, 0, kSide, kSide), *image);
    size_t wrong = 0;
    for (size_t i = 0; i < buffer.size(); ++i) {
        const uint8_t* p = &rgba[i * 4];
        wrong += buffer[i] != rec601({p[0], p[1], p[2], 255});
    }
    EXPECT_EQ(wrong, 0u);
}

// A tiny image turned a little: mapped back to the source, the pixels around it lie beyond
// pixman's 16.16 coordinates, so pixman samples nothing. The drawing leaves the buffer as it was,
// also right after a draw that did put pixels down.
TEST(BitmapContextOver, UnsampledDrawsLeaveTheBufferAlone) {
    const auto image = Image::fromPixels(RawPixelLayout::RGBA8888, 1, 1,
                                         std::vector<uint8_t>{200, 100, 50, 255}.data(), 4);
    std::vector<uint8_t> buffer(8 * 8 * 4, 0);
    auto context =
        BitmapContext::create(buffer.data(), 8, 8, 8, 32, ColorSpace::createDeviceRGB().get(),
                              bitmapinfo::kPremultipliedLast32Big);
    ASSERT_TRUE(context);
    context->translateCTM(2, 2);
    context->rotateCTM(0.3f);
    context->drawImage(makeRect(0, 0, 1, 1), *image);
    const std::vector<uint8_t> before = buffer;
    ASSERT_NE(before, std::vector<uint8_t>(buffer.size(), 0));
    context->translateCTM(2.5f, 2.5f);
    context->scaleCTM(5e-5f, 5e-5f);
    context->drawImage(makeRect(0, 0, 1, 1), *image);
    EXPECT_EQ(buffer, before);
}

// Bit 15 is written as 0 wherever the context draws: also when the source's unused bit 15 is
// set and the drawing is a plain copy of whole pixels, and under a clear source.
TEST(BitmapContextOver, Rgb555WritesBit15AsZero) {
    const uint16_t words[4] = {0xFC00, 0x83E0, 0x801F, 0xFFFF};
    const auto opaque = Image::fromPixels(RawPixelLayout::RGB555, 2, 2, words, 4);
    const std::vector<uint8_t> nothing(9 * 4, 0);
    const auto clear = Image::fromPixels(RawPixelLayout::RGBA8888, 9, 1, nothing.data(), 36);
    const struct {
        const char* what;
        const Image* image;
        float scale;
    } cases[] = {
        {"copied", opaque.get(), 1}, {"scaled", opaque.get(), 5}, {"clear", clear.get(), 1}};
    constexpr size_t kSide = 10;
    constexpr uint16_t kSet = 0x8000;
    for (const auto& c : cases) {
        std::vector<uint16_t> buffer(kSide * kSide, kSet);
        auto context = BitmapContext::create(buffer.data(), kSide, kSide, 5, kSide * 2,
                                             ColorSpace::createDeviceRGB().get(),
                                             bitmapinfo::kNoneSkipFirst16Little);
        ASSERT_TRUE(context);
        context->scaleCTM(c.scale, c.scale);
        const size_t w = c.image->width(), h = c.image->height();
        context->drawImage(makeRect(0, 0, float(w), float(h)), *c.image);
        for (size_t y = 0; y < kSide; ++y)
            for (size_t x = 0; x < kSide; ++x) {
                const bool drawn = x < w * size_t(c.scale) && y >= kSide - h * size_t(c.scale);
                const uint16_t p = buffer[y * kSide + x];
                EXPECT_TRUE(drawn ? !(p & kSet) : p == kSet)
                    << c.what << " at " << x << ", " << y << ": " << std::hex << p;
            }
        if (c.image == opaque.get()) {  // the corners keep their colours
            const size_t right = 2 * size_t(c.scale) - 1, top = kSide - 2 * size_t(c.scale);
            EXPECT_EQ(buffer[top * kSide], 0x7C00) << c.what;
            EXPECT_EQ(buffer[top * kSide + right], 0x03E0) << c.what;
            EXPECT_EQ(buffer[(kSide - 1) * kSide], 0x001F) << c.what;
            EXPECT_EQ(buffer[(kSide - 1) * kSide + right], 0x7FFF) << c.what;
        }
    }
}

}  // namespace
