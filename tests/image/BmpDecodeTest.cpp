// BMP, ICO and CUR decoding against files the tests write byte by byte from a known pattern: every
// depth and header, bit fields, both row orders, run-length data, and icons' transparency.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Texels.h"
#include "raster/Image.h"
#include "support/EncodedImages.h"

using namespace platform;

namespace {

using Bytes = std::vector<uint8_t>;
using Rgba = std::array<uint8_t, 4>;

constexpr int kWidth = 13;  // rows of 1 and 4-bit pixels end mid-byte and need padding
constexpr int kHeight = 5;

void put16(Bytes& b, unsigned v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF), put16(b, v >> 16);
}

Rgba paletteColor(unsigned i) {
    return {uint8_t(i * 37 + 5), uint8_t(i * 71 + 100), uint8_t(250 - i * 11), 255};
}
unsigned paletteIndex(int x, int y, unsigned bits) {
    return unsigned(x * 3 + y * 7) % (1u << bits);
}
// A true-colour pattern; 5 and 6-bit cases use its high bits.
Rgba trueColor(int x, int y) {
    return {uint8_t(x * 19 + y * 3), uint8_t(255 - x * 7 - y * 31), uint8_t(x * y * 9 + 40),
            uint8_t(x * 20 + y * 40)};
}
// An 8-bit value stored in a field of `bits` bits: its high bits, or shifted up for wide fields.
unsigned fieldValue(uint8_t v, unsigned bits) {
    return bits <= 8 ? unsigned(v) >> (8 - bits) : unsigned(v) << (bits - 8);
}
uint8_t widen(unsigned v, unsigned bits) {
    return uint8_t((v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
}

struct BmpCase {
    const char* name;
    unsigned headerSize;  // 12, 40, 108
    unsigned bits;
    uint32_t compression;  // 0 plain, 3 bit fields
    std::array<uint32_t, 4> masks;
    bool topDown;
    RawPixelLayout layout;
};

// What the case's pixel (x, y) must decode to, straight (not premultiplied).
Rgba expected(const BmpCase& c, int x, int y) {
    if (c.bits <= 8) return paletteColor(paletteIndex(x, y, c.bits));
    const Rgba t = trueColor(x, y);
    if (c.bits == 24 || (c.bits == 32 && c.compression == 0)) return {t[0], t[1], t[2], 255};
    const std::array<uint32_t, 4> rgb555{0x7C00, 0x03E0, 0x001F, 0};
    const auto& masks = c.compression == 3 ? c.masks : rgb555;
    Rgba out{};
    for (int i = 0; i < 4; ++i) {
        const uint32_t m = masks[size_t(i)];
        if (!m) {
            out[size_t(i)] = i == 3 ? 255 : 0;
            continue;
        }
        const unsigned bits = unsigned(std::popcount(m));
        out[size_t(i)] = widen(fieldValue(t[size_t(i)], bits), bits);
    }
    return out;
}

// The pixel rows of a DIB, bottom-up unless the case says otherwise, then its palette.
Bytes dibRows(const BmpCase& c, Bytes* palette) {
    if (c.bits <= 8) {
        for (unsigned i = 0; i < (1u << c.bits); ++i) {
            const Rgba p = paletteColor(i);
            palette->insert(palette->end(), {p[2], p[1], p[0]});
            if (c.headerSize != 12) palette->push_back(0);
        }
    }
    const bool fields = c.compression == 3;
    const uint32_t masks[4] = {fields ? c.masks[0] : (c.bits == 16 ? 0x7C00u : 0xFF0000u),
                               fields ? c.masks[1] : (c.bits == 16 ? 0x3E0u : 0xFF00u),
                               fields ? c.masks[2] : (c.bits == 16 ? 0x1Fu : 0xFFu),
                               fields ? c.masks[3] : 0};
    const size_t stride = (size_t(kWidth) * c.bits + 31) / 32 * 4;
    Bytes rows;
    for (int i = 0; i < kHeight; ++i) {
        const int y = c.topDown ? i : kHeight - 1 - i;
        Bytes row(stride, 0);
        for (int x = 0; x < kWidth; ++x) {
            if (c.bits <= 8) {
                const size_t bit = size_t(x) * c.bits;
                row[bit / 8] |= uint8_t(paletteIndex(x, y, c.bits) << (8 - c.bits - bit % 8));
                continue;
            }
            const Rgba t = trueColor(x, y);
            if (c.bits == 24) {
                row[3 * size_t(x)] = t[2], row[3 * size_t(x) + 1] = t[1],
                        row[3 * size_t(x) + 2] = t[0];
                continue;
            }
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k) {
                if (!masks[k]) continue;
                const int bits = std::popcount(masks[k]);
                v |= uint32_t(fieldValue(t[size_t(k)], unsigned(bits)))
                     << std::countr_zero(masks[k]);
            }
            if (c.bits == 32 && !fields) v |= 0xAB000000u;  // padding byte, ignored
            for (unsigned k = 0; k < c.bits / 8; ++k)
                row[x * c.bits / 8 + k] = uint8_t(v >> (8 * k));
        }
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

Bytes dibHeader(unsigned headerSize, int width, int height, unsigned bits, uint32_t compression,
                const std::array<uint32_t, 4>& masks) {
    Bytes h;
    put32(h, headerSize);
    if (headerSize == 12) {
        put16(h, unsigned(width)), put16(h, unsigned(height)), put16(h, 1), put16(h, bits);
        return h;
    }
    put32(h, uint32_t(width)), put32(h, uint32_t(height)), put16(h, 1), put16(h, bits);
    put32(h, compression);
    for (int i = 0; i < 5; ++i) put32(h, 0);  // image size, resolution, colours used, important
    if (headerSize >= 108) {
        for (uint32_t m : masks) put32(h, m);
        h.resize(headerSize, 0);
    } else if (compression == 3) {
        for (int i = 0; i < 3; ++i) put32(h, masks[size_t(i)]);  // after the 40-byte header
    }
    return h;
}

Bytes bmpFile(const Bytes& dib, const Bytes& palette, const Bytes& pixels) {
    Bytes b{'B', 'M'};
    put32(b, uint32_t(14 + dib.size() + palette.size() + pixels.size()));
    put32(b, 0);
    put32(b, uint32_t(14 + dib.size() + palette.size()));
    b.insert(b.end(), dib.begin(), dib.end());
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

Bytes encodeBmp(const BmpCase& c) {
    Bytes palette;
    const Bytes rows = dibRows(c, &palette);
    return bmpFile(dibHeader(c.headerSize, kWidth, c.topDown ? -kHeight : kHeight, c.bits,
                             c.compression, c.masks),
                   palette, rows);
}

using L = RawPixelLayout;
const BmpCase kCases[] = {
    {"core_1bit", 12, 1, 0, {}, false, L::RGBX8888},
    {"core_24bit", 12, 24, 0, {}, false, L::RGBX8888},
    {"pal_1bit", 40, 1, 0, {}, false, L::RGBX8888},
    {"pal_4bit", 40, 4, 0, {}, false, L::RGBX8888},
    {"pal_8bit_top_down", 40, 8, 0, {}, true, L::RGBX8888},
    {"rgb555", 40, 16, 0, {}, false, L::RGB555},
    {"rgb565_fields", 40, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, false, L::RGBX8888},
    {"argb4444_fields_v4", 108, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, true, L::RGBA8888},
    {"rgb24", 40, 24, 0, {}, false, L::RGBX8888},
    {"rgb24_top_down", 40, 24, 0, {}, true, L::RGBX8888},
    {"rgbx32", 40, 32, 0, {}, false, L::RGBX8888},
    {"bgra32_fields_v5", 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false, L::RGBA8888},
    {"rgb_10_10_10_fields", 40, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0}, false, L::RGBX8888},
    // Writers fill in the masks of long headers for plain pixels too: they do not count.
    {"pal_8bit_v4_stray_masks",
     108,
     8,
     0,
     {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
     false,
     L::RGBX8888},
    {"rgb24_v5_stray_masks",
     124,
     24,
     0,
     {0xF0F0F0F0, 0x0F0F, 0x1001, 0xFF00FF00},
     false,
     L::RGBX8888},
    {"rgbx32_v5_stray_masks", 124, 32, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false, L::RGBX8888},
};

void PrintTo(const BmpCase& c, std::ostream* out) {
    *out << c.name;
}

Rgba premultiplied(Rgba c) {
    for (int i = 0; i < 3; ++i) c[size_t(i)] = uint8_t((c[size_t(i)] * c[3] + 127) / 255);
    return c;
}

void expectPixels(const Image& image, int width, int height, auto want) {
    ASSERT_EQ(image.width(), size_t(width));
    ASSERT_EQ(image.height(), size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(imagetest::texel(image, size_t(x), size_t(y)), premultiplied(want(x, y)))
                << "pixel " << x << "," << y;
}

class BmpDecode : public testing::TestWithParam<BmpCase> {};

TEST_P(BmpDecode, EveryPixel) {
    const BmpCase& c = GetParam();
    const Bytes bytes = encodeBmp(c);
    std::string error;
    const auto image = Image::decodeMemory(bytes.data(), bytes.size(), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixelLayout(), c.layout);
    expectPixels(*image, kWidth, kHeight, [&](int x, int y) { return expected(c, x, y); });
}

INSTANTIATE_TEST_SUITE_P(Variants, BmpDecode, testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A palette holds what fits between the header and the pixels, whatever the depth allows or the
// header counts (colours used, or 0 for all).
TEST(BmpDecode, ShortPalettesEndWhereThePixelsBegin) {
    const struct {
        const char* name;
        unsigned headerSize, bits, entries, colorsUsed;
    } cases[] = {
        {"core_8bit_10_entries", 12, 8, 10, 0},
        {"core_4bit_3_entries", 12, 4, 3, 0},
        {"info_8bit_none_counted_5_entries", 40, 8, 5, 0},
        {"info_4bit_16_counted_7_entries", 40, 4, 7, 16},
    };
    for (const auto& c : cases) {
        Bytes palette;
        for (unsigned i = 0; i < c.entries; ++i) {
            const Rgba p = paletteColor(i);
            palette.insert(palette.end(), {p[2], p[1], p[0]});
            if (c.headerSize != 12) palette.push_back(0);
        }
        auto index = [&](int x, int y) { return unsigned(x * 3 + y * 7) % c.entries; };
        const size_t stride = (size_t(kWidth) * c.bits + 31) / 32 * 4;
        Bytes rows;
        for (int y = kHeight - 1; y >= 0; --y) {
            Bytes row(stride, 0);
            for (int x = 0; x < kWidth; ++x) {
                const size_t bit = size_t(x) * c.bits;
                row[bit / 8] |= uint8_t(index(x, y) << (8 - c.bits - bit % 8));
            }
            rows.insert(rows.end(), row.begin(), row.end());
        }
        Bytes dib = dibHeader(c.headerSize, kWidth, kHeight, c.bits, 0, {});
        if (c.headerSize == 40) dib[32] = uint8_t(c.colorsUsed);
        const Bytes bytes = bmpFile(dib, palette, rows);
        std::string error;
        const auto image = Image::decodeMemory(bytes.data(), bytes.size(), &error);
        ASSERT_TRUE(image) << c.name << ": " << error;
        expectPixels(*image, kWidth, kHeight,
                     [&](int x, int y) { return paletteColor(index(x, y)); });
    }
}

// Run-length data: runs, literal stretches (odd lengths padded), a delta that skips pixels
// (left at palette entry 0), ends of line, and the end of the picture before the last row.
TEST(BmpDecodeRunLength, Rle8AndRle4) {
    const struct {
        const char* name;
        unsigned bits;
        Bytes stream;
        std::vector<std::string> rows;  // top row first, one palette index per character
    } cases[] = {
        {"rle8",
         8,
         {3, 5, 0, 3, 1, 2, 3, 0, 0, 0,  // bottom row: 555 123, end of line
          0, 2, 2, 0, 4, 7, 0, 0,        // 2 right, 7777, end of line
          2, 9, 0, 1},                   // 99, end of picture
         {"99......", "..7777..", "555123.."}},
        {"rle4",
         4,
         {5, 0x12, 0, 3, 0x34, 0x50, 0, 0,  // bottom row: 12121 345, end of line
          0, 2, 1, 1, 3, 0xAB, 0, 1},       // 1 right and 1 up, ABA, end of picture
         {".ABA....", "........", "12121345"}},
        {"rle8_clipped_to_the_row",
         8,
         {6, 3, 5, 4, 0, 0,                                       // 333333 44 and 3 more 4s dropped
          0, 2, 2, 0, 0, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 0,  // 2 right, 123456 and 5 more
          0, 1},
         {"..123456", "33333344"}},
        {"rle4_clipped_to_the_row", 4, {0, 2, 5, 0, 11, 0x12, 0, 1}, {".....121"}},
        // A full top row ends the picture: what follows is not read, not even its end marker.
        {"rle8_ends_with_the_top_row",
         8,
         {8, 4, 0, 0, 7, 5, 1, 6, 0xFF, 0xFF, 0},
         {"55555556", "44444444"}},
        {"rle4_ends_with_the_top_row", 4, {9, 0xCD, 0, 3}, {"CDCDCDCD"}},
    };
    for (const auto& c : cases) {
        const int width = 8, height = int(c.rows.size());
        Bytes palette;
        for (unsigned i = 0; i < (1u << c.bits); ++i) {
            const Rgba p = paletteColor(i);
            palette.insert(palette.end(), {p[2], p[1], p[0], 0});
        }
        const Bytes bytes = bmpFile(dibHeader(40, width, height, c.bits, c.bits == 8 ? 1 : 2, {}),
                                    palette, c.stream);
        std::string error;
        const auto image = Image::decodeMemory(bytes.data(), bytes.size(), &error);
        ASSERT_TRUE(image) << c.name << ": " << error;
        EXPECT_EQ(image->pixelLayout(), L::RGBX8888);
        expectPixels(*image, width, height, [&](int x, int y) {
            const char ch = c.rows[size_t(y)][size_t(x)];
            return paletteColor(ch == '.' ? 0 : unsigned(ch >= 'A' ? ch - 'A' + 10 : ch - '0'));
        });
    }
}

// A run claims up to 255 pixels in two bytes: those past the row are dropped without a step
// each, and the picture ends with its top row. A 64 MiB stream of runs claiming 8 Gi pixels
// past a one-pixel row decodes at once; each of them written one by one took seconds.
TEST(BmpDecodeRunLength, RunsPastTheRowAreDroppedWhole) {
    Bytes palette;
    for (unsigned i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), 0, 0, 0});
    constexpr size_t kRuns = size_t{32} << 20;
    const struct {
        const char* name;
        int height;
        Bytes head, run, tail;
        std::vector<uint8_t> want;  // blue channel of each row, bottom first
    } cases[] = {
        {"runs_then_the_next_row", 2, {1, 7}, {0xFF, 2}, {0, 0, 1, 9, 0, 1}, {7, 9}},
        {"runs_without_an_end", 1, {}, {0xFF, 1}, {}, {1}},
    };
    for (const auto& c : cases) {
        Bytes stream(c.head.size() + 2 * kRuns + c.tail.size());
        std::copy(c.head.begin(), c.head.end(), stream.begin());
        for (size_t i = c.head.size(); i < c.head.size() + 2 * kRuns; i += 2)
            stream[i] = c.run[0], stream[i + 1] = c.run[1];
        std::copy(c.tail.begin(), c.tail.end(), stream.end() - std::ptrdiff_t(c.tail.size()));
        const Bytes bytes = bmpFile(dibHeader(40, 1, c.height, 8, 1, {}), palette, stream);
        stream = {};
        std::string error;
        const auto image = Image::decodeMemory(bytes.data(), bytes.size(), &error);
        ASSERT_TRUE(image) << c.name << ": " << error;
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(imagetest::texel(*image, 0, size_t(c.height - 1 - y))[2], c.want[size_t(y)])
                << c.name << " row " << y;
    }
}

// An icon or cursor directory around the given images (PNG or headerless BMP).
Bytes iconFile(unsigned type, const std::vector<std::pair<int, Bytes>>& images) {
    Bytes b;
    put16(b, 0), put16(b, type), put16(b, unsigned(images.size()));
    size_t offset = 6 + 16 * images.size();
    for (const auto& [side, data] : images) {
        b.push_back(uint8_t(side == 256 ? 0 : side)), b.push_back(uint8_t(side == 256 ? 0 : side));
        b.push_back(0), b.push_back(0), put16(b, 1), put16(b, 32);
        put32(b, uint32_t(data.size())), put32(b, uint32_t(offset));
        offset += data.size();
    }
    for (const auto& image : images) b.insert(b.end(), image.second.begin(), image.second.end());
    return b;
}

// A headerless icon bitmap, side x side: 16-bit (5-5-5) or 24-bit colour and a mask, or 32-bit
// with alpha and a mask.
Bytes iconBitmap(int side, unsigned bits) {
    Bytes b = dibHeader(40, side, side * 2, bits, 0, {});
    const size_t stride = (size_t(side) * bits + 31) / 32 * 4;
    for (int i = 0; i < side; ++i) {
        const int y = side - 1 - i;
        Bytes row(stride, 0);
        for (int x = 0; x < side; ++x) {
            const Rgba t = trueColor(x, y);
            uint8_t* px = &row[size_t(x) * bits / 8];
            if (bits == 16) {
                const unsigned v = (t[0] >> 3) << 10 | (t[1] >> 3) << 5 | t[2] >> 3;
                px[0] = uint8_t(v), px[1] = uint8_t(v >> 8);
                continue;
            }
            px[0] = t[2], px[1] = t[1], px[2] = t[0];
            if (bits == 32) px[3] = t[3];
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    const size_t maskStride = (size_t(side) + 31) / 32 * 4;
    for (int i = 0; i < side; ++i) {
        const int y = side - 1 - i;
        Bytes row(maskStride, 0);
        for (int x = 0; x < side; ++x)
            if ((x + y) % 3 == 0) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

TEST(IcoDecode, TheLargestImageWithItsTransparency) {
    imagetest::PngOptions png;
    png.width = png.height = 20;
    Bytes rgba;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const Rgba t = trueColor(x, y);
            rgba.insert(rgba.end(), t.begin(), t.end());
        }
    const Bytes pngBytes = imagetest::encodePng(png, rgba);

    auto masked = [](int x, int y) {
        Rgba t = trueColor(x, y);
        t[3] = (x + y) % 3 == 0 ? 0 : 255;
        return t;
    };
    // 5-5-5 pixels have no alpha of their own: the mask gives it.
    auto masked555 = [&](int x, int y) {
        Rgba t = masked(x, y);
        for (int i = 0; i < 3; ++i) t[size_t(i)] = widen(unsigned(t[size_t(i)]) >> 3, 5);
        return t;
    };
    const struct {
        const char* name;
        Bytes file;
        int side;
        std::function<Rgba(int, int)> want;
    } cases[] = {
        {"ico_mask", iconFile(1, {{8, iconBitmap(8, 32)}, {17, iconBitmap(17, 24)}}), 17, masked},
        {"ico_16bit_mask", iconFile(1, {{4, iconBitmap(4, 16)}}), 4, masked555},
        {"cur_alpha", iconFile(2, {{17, iconBitmap(17, 32)}, {9, iconBitmap(9, 24)}}), 17,
         trueColor},
        {"ico_png", iconFile(1, {{16, iconBitmap(16, 24)}, {20, pngBytes}}), 20, trueColor},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto image = Image::decodeMemory(c.file.data(), c.file.size(), &error);
        ASSERT_TRUE(image) << c.name << ": " << error;
        EXPECT_EQ(image->pixelLayout(), L::RGBA8888) << c.name;
        expectPixels(*image, c.side, c.side, c.want);
    }
}

TEST(BmpDecodeRefusals, OneLineReasons) {
    const Bytes bmp = encodeBmp(kCases[3]);
    const Bytes ico = iconFile(1, {{17, iconBitmap(17, 24)}});
    std::string error;
    for (const Bytes* file : {&bmp, &ico}) {
        for (size_t n = 1; n < file->size(); ++n) {
            EXPECT_FALSE(Image::decodeMemory(file->data(), n, &error)) << n << " bytes";
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
    Bytes palette;
    const Bytes hugeFile = bmpFile(dibHeader(40, 100000, 100000, 24, 0, {}), palette, Bytes(64));
    EXPECT_FALSE(Image::decodeMemory(hugeFile.data(), hugeFile.size(), &error));
    EXPECT_EQ(error.rfind("BMP: image too large", 0), 0u) << error;
    const Bytes rle = bmpFile(dibHeader(40, 4, -4, 8, 1, {}), Bytes(1024), {0, 1});
    EXPECT_FALSE(Image::decodeMemory(rle.data(), rle.size(), &error));
    EXPECT_EQ(error, "BMP: run-length data stored top-down");
}

}  // namespace
