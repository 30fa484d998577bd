// Every image format reaches a texture: a picture written by each format's own encoder (or byte by
// byte for BMP and ICO) loads through initWithImagePath with the texels it was written with.

#include <gif_lib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <cstring>

#include "GLFixture.h"
#include "support/EncodedImages.h"

using namespace texturetest;

namespace {

using Bytes = std::vector<uint8_t>;
// Both sides are powers of two, so the texture has the picture's own size and the test can index
// texels by kW.
constexpr int kW = 8, kH = 4;

// Opaque, and exactly representable by a 16-entry colour table.
Rgba pattern(int x, int y) {
    // The index stays in 0..15, which keeps each channel within a byte: (7, 3) gives 16 % 16 = 0,
    // so {0, 255, 40}; index 15 gives {240, 30, 115}.
    const int i = (x + y * 3) % 16;
    return {uint8_t(i * 16), uint8_t(255 - i * 15), uint8_t(i * 5 + 40), 255};
}

// Low byte first, as BMP and ICO store their numbers: 0x1234 becomes 34 12. put32 builds on this,
// low half first.
void put16(Bytes& b, unsigned v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF), put16(b, v >> 16);
}

// 32-bit rows, bottom-up, after a 40-byte header: BMP pixels, or an icon's with alpha 255.
Bytes dib32(bool icon) {
    Bytes b;
    // An icon's header counts the colour rows and the mask rows together, so its height is 8 for a
    // picture of 4.
    put32(b, 40), put32(b, kW), put32(b, icon ? kH * 2 : kH), put16(b, 1), put16(b, 32);
    // The fields above take 16 bytes; six zero words bring the header to the 40 it declares.
    for (int i = 0; i < 6; ++i) put32(b, 0);
    for (int y = kH - 1; y >= 0; --y)
        for (int x = 0; x < kW; ++x) {
            const Rgba p = pattern(x, y);
            // Blue comes first in a 32-bit DIB pixel. The fourth byte is alpha for an icon and
            // zero for a BMP.
            b.insert(b.end(), {p[2], p[1], p[0], uint8_t(icon ? 255 : 0)});
        }
    // One bit a pixel makes a mask row one byte here, padded to four, hence 4 * kH.
    if (icon) b.insert(b.end(), size_t(4 * kH), 0);  // the mask: nothing transparent
    return b;
}

Bytes bmpFile() {
    const Bytes dib = dib32(false);
    Bytes b{'B', 'M'};
    // The total size is 14 + 40 + 128 = 182 bytes, and the pixels start at 54, after both headers.
    put32(b, uint32_t(14 + dib.size())), put32(b, 0), put32(b, 14 + 40);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

// An icon (type 1) or a cursor (type 2, whose two words after the size are its hot spot).
Bytes iconFile(uint16_t type) {
    const Bytes dib = dib32(true);
    Bytes b;
    put16(b, 0), put16(b, type), put16(b, 1);
    // The image data starts at 22: a 6-byte file header and one 16-byte directory entry come
    // before it.
    b.insert(b.end(), {kW, kH, 0, 0}), put16(b, type == 2 ? 3 : 1), put16(b, type == 2 ? 5 : 32),
        put32(b, uint32_t(dib.size())), put32(b, 22);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

int gifWrite(GifFileType* gif, const GifByteType* data, int count) {
    // UserData is the pointer given to EGifOpen, the output vector. Returning the full count tells
    // giflib that the write succeeded.
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

Bytes gifFile() {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    GifColorType colors[16];
    // On row 0 the pattern's index equals x, so entry i is colour i, and the lines below can write
    // the same index formula as pixel values.
    for (int i = 0; i < 16; ++i) {
        const Rgba p = pattern(i, 0);
        colors[i] = {p[0], p[1], p[2]};
    }
    ColorMapObject* map = GifMakeMapObject(16, colors);
    EGifPutScreenDesc(gif, kW, kH, 4, 0, map);
    EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr);
    for (int y = 0; y < kH; ++y) {
        GifPixelType line[kW];
        for (int x = 0; x < kW; ++x) line[x] = GifPixelType((x + y * 3) % 16);
        EGifPutLine(gif, line, kW);
    }
    // Closing writes the end of the file, so `out` is complete only after it. The colour map is
    // still the caller's to free.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

Bytes rgbPixels() {
    Bytes rgb;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgba p = pattern(x, y);
            rgb.insert(rgb.end(), p.begin(), p.begin() + 3);
        }
    return rgb;
}

Bytes webpFile() {
    const Bytes rgb = rgbPixels();
    uint8_t* out = nullptr;
    // Lossless, since the test compares texels exactly. The library allocates the output, which is
    // copied and then released with WebPFree.
    const size_t size = WebPEncodeLosslessRGB(rgb.data(), kW, kH, kW * 3, &out);
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

void writeTiff(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kW);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kH);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    Bytes rgb = rgbPixels();
    // Each scanline starts kW * 3 = 24 bytes after the last; the rows are packed without padding.
    for (int y = 0; y < kH; ++y) TIFFWriteScanline(tif, &rgb[size_t(y) * kW * 3], uint32_t(y), 0);
    TIFFClose(tif);
}

using ImageFormats = GLTest;

TEST_F(ImageFormats, EachFormatLoadsIntoATextureWithItsTexels) {
    imagetest::TempDir dir;
    // Names that say nothing of the format: the content decides.
    imagetest::writeFile(dir.file("gif.img"), gifFile());
    imagetest::writeFile(dir.file("bmp.img"), bmpFile());
    imagetest::writeFile(dir.file("ico.img"), iconFile(1));
    imagetest::writeFile(dir.file("cur.img"), iconFile(2));
    imagetest::writeFile(dir.file("webp.img"), webpFile());
    writeTiff(dir.file("tiff.img"));
    for (const char* name : {"gif.img", "bmp.img", "ico.img", "cur.img", "webp.img", "tiff.img"}) {
        SCOPED_TRACE(name);
        auto texture =
            Texture2D::initWithImagePath(dir.file(name), false, kTexture2DPixelFormat_RGBA8888);
        ASSERT_TRUE(texture);
        ASSERT_EQ(texture->pixelsWide(), UInteger(kW));
        ASSERT_EQ(texture->pixelsHigh(), UInteger(kH));
        const auto texels = readTexels(*texture);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(str(texels[size_t(y) * kW + size_t(x)]), str(pattern(x, y)))
                    << x << "," << y;
    }
}

}  // namespace
