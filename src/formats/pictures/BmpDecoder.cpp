#include "formats/pictures/BmpDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "core/ByteOrder.h"
#include "core/Log.h"
#include "formats/pictures/DecoderReport.h"
#include "formats/pictures/PngDecoder.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// One channel of a bit-field pixel, scaled to 8 bits. A zero mask reads as `absent`.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    static bool make(uint32_t mask, Channel* out) {
        *out = {};
        if (mask == 0) return true;
        const int shift = std::countr_zero(mask);
        const uint32_t bits = mask >> shift;
        if ((bits & (bits + 1)) != 0) return false;  // not one run of ones
        *out = {mask, shift, bits};
        return true;
    }
    uint8_t read(uint32_t pixel, uint8_t absent) const {
        if (!mask) return absent;
        const uint64_t v = (pixel & mask) >> shift;
        return uint8_t((v * 255 + max / 2) / max);
    }
};

struct Dib {
    int64_t width = 0;
    int64_t height = 0;  // rows of the picture (an icon's mask not counted)
    bool topDown = false;
    unsigned bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t masks[4] = {};  // R, G, B, A
    uint8_t palette[256][4] = {};
    size_t paletteSize = 0;
    size_t headerEnd = 0;  // where the palette, and then an icon's pixels, begin
};

bool isBitFields(uint32_t compression) {
    return compression == kBitFields || compression == kAlphaBitFields;
}
bool isRunLength(uint32_t compression) {
    return compression == kRle8 || compression == kRle4;
}

// The 12-byte core header or an info header of 40 to 124 bytes, and the bit fields a 40-byte
// header keeps right after it. *end is where the palette begins.
bool readHeader(const uint8_t* p, size_t size, Dib* d, size_t* end, Failure* why) {
    if (size < 12) return fail(why, "truncated header");
    const uint32_t headerSize = le32(p);
    if (headerSize == 12) {
        d->width = le16(p + 4);
        d->height = int16_t(le16(p + 6));
        d->bitCount = le16(p + 10);
    } else if (headerSize >= 40 && headerSize <= 124) {
        if (size < headerSize) return fail(why, "truncated header");
        d->width = int32_t(le32(p + 4));
        d->height = int32_t(le32(p + 8));
        d->bitCount = le16(p + 14);
        d->compression = le32(p + 16);
        // Writers fill in the mask fields of longer headers whatever the compression; they only
        // mean something with bit fields.
        if (headerSize >= 52 && isBitFields(d->compression))
            for (int i = 0; i < (headerSize >= 56 ? 4 : 3); ++i) d->masks[i] = le32(p + 40 + 4 * i);
    } else {
        return fail(why, format("unknown header size %u", headerSize));
    }
    *end = headerSize;
    if (headerSize == 40 && isBitFields(d->compression)) {
        const int count = d->compression == kAlphaBitFields ? 4 : 3;
        if (size < *end + 4 * size_t(count)) return fail(why, "truncated bit fields");
        for (int i = 0; i < count; ++i) d->masks[i] = le32(p + *end + 4 * i);
        *end += 4 * size_t(count);
    }
    return true;
}

// The picture's size within the caps, and a pixel depth and compression this reader knows.
bool checkPixels(Dib* d, bool icon, Failure* why) {
    if (icon) d->height /= 2;  // the colour rows and then the mask rows
    d->topDown = d->height < 0;
    if (d->topDown) d->height = -d->height;
    if (d->width <= 0 || d->height <= 0) return fail(why, "no pixels");
    if (!Image::sizeAllowed(size_t(d->width), size_t(d->height)))
        return fail(why, pixelrows::sizeRefusal(size_t(d->width), size_t(d->height)),
                    FailureKind::TooLarge);

    const unsigned bits = d->bitCount;
    const uint32_t c = d->compression;
    const bool known = (c == kRgb && (bits == 1 || bits == 4 || bits == 8 || bits == 16 ||
                                      bits == 24 || bits == 32)) ||
                       (c == kRle8 && bits == 8) || (c == kRle4 && bits == 4) ||
                       (isBitFields(c) && (bits == 16 || bits == 32));
    if (!known)
        return fail(why, format("unsupported %u-bit pixels, compression %u", bits, c),
                    FailureKind::Unsupported);
    if (isRunLength(c) && (d->topDown || icon)) return fail(why, "run-length data stored top-down");
    return true;
}

// The palette of a picture of 8 bits or fewer a pixel, from `at`; moves `at` past it. It holds the
// entries the header counts (all the depth allows when it counts none), but no more than fit in
// `room` bytes: writers leave entries out when the pixel data starts sooner.
bool readPalette(const uint8_t* p, size_t size, uint32_t headerSize, size_t room, Dib* d,
                 size_t* at, Failure* why) {
    const unsigned bits = d->bitCount;
    const size_t colorsUsed = headerSize >= 40 ? le32(p + 32) : 0;
    const size_t entryBytes = headerSize == 12 ? 3 : 4;
    if (colorsUsed > 256) return fail(why, "palette too large", FailureKind::TooLarge);
    const size_t entries =
        std::min(colorsUsed == 0 ? size_t{1} << bits : colorsUsed, room / entryBytes);
    if (size < *at || (size - *at) / entryBytes < entries) return fail(why, "truncated palette");
    for (size_t i = 0; i < entries; ++i, *at += entryBytes) {
        d->palette[i][0] = p[*at + 2];
        d->palette[i][1] = p[*at + 1];
        d->palette[i][2] = p[*at];
        d->palette[i][3] = 255;
    }
    for (size_t i = entries; i < 256; ++i) d->palette[i][3] = 255;  // stray indices: black
    d->paletteSize = entries;
    return true;
}

// The header, bit fields and palette of a DIB that starts at `p`. The pixels start `pixelsAt`
// bytes in, or right after the palette (SIZE_MAX).
bool readDib(const uint8_t* p, size_t size, bool icon, size_t pixelsAt, Dib* d, Failure* why) {
    size_t at = 0;
    if (!readHeader(p, size, d, &at, why) || !checkPixels(d, icon, why)) return false;
    const size_t room = pixelsAt >= at ? pixelsAt - at : 0;
    if (d->bitCount <= 8 && !readPalette(p, size, le32(p), room, d, &at, why)) return false;
    d->headerEnd = at;
    return true;
}

size_t rowBytes(int64_t width, unsigned bits) {
    return (size_t(width) * bits + 31) / 32 * 4;
}

// Expands run-length data into one palette index per pixel, row 0 at the bottom. Pixels the
// stream skips keep index 0. Pixels past the end of a row are dropped without being visited, so a
// run costs the same whatever it claims; the stream ends at an end-of-picture marker or once the
// top row is full, whatever follows.
bool expandRunLengthInto(const uint8_t* in, size_t size, const Dib& d, uint8_t* indices,
                         Failure* why) {
    const size_t width = size_t(d.width), height = size_t(d.height);
    const bool four = d.compression == kRle4;
    size_t x = 0, y = 0, i = 0;
    // The pixels of `count` that land inside row y, from x; `pixel(k)` is the k-th one's index.
    auto put = [&](size_t count, auto pixel) {
        if (x < width) {
            uint8_t* row = indices + y * width;
            const size_t inside = std::min(count, width - x);
            for (size_t k = 0; k < inside; ++k) row[x + k] = pixel(k);
        }
        x = std::min(x + count, width);
    };
    while (y < height && !(y == height - 1 && x >= width)) {
        if (size - i < 2) return fail(why, "truncated run-length data");
        const uint8_t count = in[i], value = in[i + 1];
        i += 2;
        if (count > 0) {
            put(count,
                [&](size_t k) { return four ? uint8_t(k % 2 ? value & 15 : value >> 4) : value; });
        } else if (value == 0) {
            x = 0, ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (size - i < 2) return fail(why, "truncated run-length data");
            x = std::min(x + in[i], width), y += in[i + 1];
            i += 2;
        } else {
            const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            const size_t padded = (bytes + 1) & ~size_t{1};
            if (size - i < padded) return fail(why, "truncated run-length data");
            const uint8_t* literal = in + i;
            put(value, [&](size_t k) {
                return four ? uint8_t(k % 2 ? literal[k / 2] & 15 : literal[k / 2] >> 4)
                            : literal[k];
            });
            i += padded;
        }
    }
    return true;
}

std::unique_ptr<uint8_t[]> expandRunLength(const uint8_t* in, size_t size, const Dib& d,
                                           Failure* why) {
    const size_t count = size_t(d.width) * size_t(d.height);
    auto indices = pixelrows::allocate(count);
    if (!indices) {
        fail(why, "out of memory", FailureKind::OutOfMemory);
        return nullptr;
    }
    std::memset(indices.get(), 0, count);
    if (!expandRunLengthInto(in, size, d, indices.get(), why)) return nullptr;
    return indices;
}

// The bit fields 16- and 32-bit pixels are read through: the header's, or the fixed ones of
// plain pixels.
struct BitFields {
    uint32_t masks[4] = {};  // R, G, B, A
    Channel channels[4];

    bool rgb555() const {
        return masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F && masks[3] == 0;
    }
};

bool readBitFields(const Dib& d, bool icon, BitFields* f, Failure* why) {
    const unsigned bits = d.bitCount;
    const bool bitFields = isBitFields(d.compression);
    uint32_t* masks = f->masks;
    std::copy(d.masks, d.masks + 4, masks);
    if (!bitFields && bits == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (!bitFields && bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (!bitFields) masks[3] = 0;  // the fourth byte of plain 32-bit pixels is padding
    if (icon && bits == 32 && !bitFields) masks[3] = 0xFF000000;  // icons keep alpha there
    for (int i = 0; i < 4; ++i)
        if (bits >= 16 && !Channel::make(masks[i], &f->channels[i]))
            return fail(why, "bit fields that are not runs of ones");
    return true;
}

// One stored row of `bits`-bit pixels as bytes R, G, B, A: palette indices, BGR, or pixels read
// through bit fields. True when bit fields with an alpha channel give a pixel alpha other than 0.
bool convertRow(const uint8_t* src, unsigned bits, const Dib& d, const BitFields& f, size_t width,
                uint8_t* row) {
    bool anyAlpha = false;
    for (size_t x = 0; x < width; ++x) {
        uint8_t* px = row + 4 * x;
        if (bits <= 8) {
            const uint8_t index =
                bits == 8
                    ? src[x]
                    : uint8_t(src[x * bits / 8] >> (8 - bits - x * bits % 8) & ((1u << bits) - 1));
            std::memcpy(px, d.palette[index], 4);
        } else if (bits == 24) {
            px[0] = src[3 * x + 2], px[1] = src[3 * x + 1], px[2] = src[3 * x], px[3] = 255;
        } else {
            const uint32_t v = bits == 16 ? le16(src + 2 * x) : le32(src + 4 * x);
            px[0] = f.channels[0].read(v, 0);
            px[1] = f.channels[1].read(v, 0);
            px[2] = f.channels[2].read(v, 0);
            px[3] = f.channels[3].read(v, 255);
            anyAlpha |= f.channels[3].mask && px[3] != 0;  // opaque by format is not alpha
        }
    }
    return anyAlpha;
}

// 5-5-5 pixels kept as they are, the unused top bit cleared and the row's padding zeroed.
void copyRgb555Row(const uint8_t* src, size_t width, uint8_t* row, size_t stride) {
    for (size_t x = 0; x < width; ++x) {
        const uint16_t v = uint16_t(le16(src + 2 * x) & 0x7FFF);
        std::memcpy(row + 2 * x, &v, 2);
    }
    std::memset(row + 2 * width, 0, stride - 2 * width);
}

struct Decoded {
    RawPixelLayout layout;
    size_t stride;
    std::unique_ptr<uint8_t[]> pixels;
};

// An icon without alpha in its pixels takes it from the mask, stored bottom-up: a set bit is
// transparent. A 32-bit icon may leave the mask out; then every pixel is opaque.
void applyIconMask(const uint8_t* mask, size_t maskStride, bool maskPresent, size_t width,
                   size_t height, Decoded* out) {
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* m = mask + (height - 1 - y) * maskStride;
        uint8_t* row = out->pixels.get() + y * out->stride;
        for (size_t x = 0; x < width; ++x)
            row[4 * x + 3] = maskPresent && (m[x / 8] >> (7 - x % 8) & 1) ? 0 : 255;
    }
}

bool allocatePixels(RawPixelLayout layout, size_t width, size_t height, Decoded* out,
                    Failure* why) {
    out->layout = layout;
    out->stride = Image::paddedBytesPerRow(layout, width);
    out->pixels = pixelrows::allocate(out->stride * height);
    return out->pixels || fail(why, "out of memory", FailureKind::OutOfMemory);
}

// The pixels of a DIB whose rows start at `in`. For an icon the 1-bit mask follows them.
bool decodePixels(const uint8_t* in, size_t size, const Dib& d, bool icon, Decoded* out,
                  Failure* why) {
    const size_t width = size_t(d.width), height = size_t(d.height);
    BitFields fields;
    if (!readBitFields(d, icon, &fields, why)) return false;
    const bool runLength = isRunLength(d.compression);
    const size_t stored = runLength ? width : rowBytes(d.width, d.bitCount);
    if (!runLength && size / stored < height) return fail(why, "truncated pixel data");
    const size_t maskStride = rowBytes(d.width, 1);
    const uint8_t* mask = in + (runLength ? 0 : stored * height);
    const bool maskPresent = icon && (size - size_t(mask - in)) / maskStride >= height;
    if (icon && !maskPresent && d.bitCount != 32) return fail(why, "truncated mask");

    const bool rgb555 = !icon && d.bitCount == 16 && fields.rgb555();
    const bool alpha = icon || fields.masks[3] != 0;
    const RawPixelLayout layout = rgb555  ? RawPixelLayout::RGB555
                                  : alpha ? RawPixelLayout::RGBA8888
                                          : RawPixelLayout::RGBX8888;
    if (!allocatePixels(layout, width, height, out, why)) return false;

    // Run-length data is expanded first, to one palette index a byte.
    std::unique_ptr<uint8_t[]> indices;
    if (runLength && !(indices = expandRunLength(in, size, d, why))) return false;
    const uint8_t* rows = runLength ? indices.get() : in;
    const unsigned bits = runLength ? 8 : d.bitCount;

    bool anyAlpha = false;
    for (size_t y = 0; y < height; ++y) {
        const size_t source = d.topDown ? y : height - 1 - y;
        uint8_t* row = out->pixels.get() + y * out->stride;
        if (rgb555)
            copyRgb555Row(rows + source * stored, width, row, out->stride);
        else
            anyAlpha |= convertRow(rows + source * stored, bits, d, fields, width, row);
    }
    if (icon && !anyAlpha) applyIconMask(mask, maskStride, maskPresent, width, height, out);
    if (alpha)
        for (size_t y = 0; y < height; ++y)
            pixelrows::premultiplyRgba(out->pixels.get() + y * out->stride, width);
    return true;
}

std::shared_ptr<Image> finish(const Dib& d, Decoded decoded) {
    return Image::adopt(decoded.layout, size_t(d.width), size_t(d.height),
                        std::move(decoded.pixels), decoded.stride);
}

// The directory entry of the largest picture, then the deepest. A side of 0 means 256.
const uint8_t* largestEntry(const uint8_t* bytes, size_t count) {
    size_t best = count;
    uint64_t bestArea = 0;
    unsigned bestDepth = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes + 6 + 16 * i;
        const uint64_t area = uint64_t(e[0] ? e[0] : 256) * (e[1] ? e[1] : 256);
        const unsigned depth = le16(e + 6);
        if (best == count || area > bestArea || (area == bestArea && depth > bestDepth))
            best = i, bestArea = area, bestDepth = depth;
    }
    return bytes + 6 + 16 * best;
}

}  // namespace

bool hasBmpSignature(const uint8_t* bytes, size_t size) {
    return size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

std::shared_ptr<Image> decodeBmp(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("BMP", error, orientation, kind);
    if (size < 14) return report.refuse("truncated header");
    const size_t pixelsAt = le32(bytes + 10);
    Dib d;
    Failure why;
    if (!readDib(bytes + 14, size - 14, false, pixelsAt >= 14 ? pixelsAt - 14 : 0, &d, &why))
        return report.refuse(why);
    if (pixelsAt < 14 + d.headerEnd || pixelsAt > size)
        return report.refuse("pixel data outside the file");
    Decoded decoded;
    if (!decodePixels(bytes + pixelsAt, size - pixelsAt, d, false, &decoded, &why))
        return report.refuse(why);
    return finish(d, std::move(decoded));
}

bool hasIcoSignature(const uint8_t* bytes, size_t size) {
    if (size < 6 || le16(bytes) != 0) return false;
    const uint16_t type = le16(bytes + 2);
    return (type == 1 || type == 2) && le16(bytes + 4) != 0;
}

std::shared_ptr<Image> decodeIco(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report(le16(bytes + 2) == 2 ? "CUR" : "ICO", error, orientation, kind);
    const size_t count = le16(bytes + 4);
    if ((size - 6) / 16 < count) return report.refuse("truncated directory");
    const uint8_t* e = largestEntry(bytes, count);
    const size_t length = le32(e + 8), offset = le32(e + 12);
    if (offset > size || length > size - offset) return report.refuse("image outside the file");
    const uint8_t* data = bytes + offset;

    Failure why;
    if (hasPngSignature(data, length)) {
        auto image = decodePng(data, length, &why.reason, nullptr, &why.kind);
        if (!image) return report.refuse(why);
        return image;
    }
    Dib d;
    if (!readDib(data, length, true, SIZE_MAX, &d, &why)) return report.refuse(why);
    Decoded decoded;
    if (!decodePixels(data + d.headerEnd, length - d.headerEnd, d, true, &decoded, &why))
        return report.refuse(why);
    return finish(d, std::move(decoded));
}

}  // namespace platform
