#include "formats/pictures/TgaDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/ByteOrder.h"
#include "core/Log.h"
#include "formats/pictures/DecoderReport.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

constexpr size_t kHeaderBytes = 18;
constexpr size_t kFooterBytes = 26;
constexpr size_t kExtensionBytes = 495;

struct Header {
    uint8_t idLength, mapType, imageType;
    uint16_t mapFirst, mapLength;
    uint8_t mapEntryBits;
    uint16_t width, height;
    uint8_t depth, descriptor;

    explicit Header(const uint8_t* p)
        : idLength(p[0]),
          mapType(p[1]),
          imageType(p[2]),
          mapFirst(le16(p + 3)),
          mapLength(le16(p + 5)),
          mapEntryBits(p[7]),
          width(le16(p + 12)),
          height(le16(p + 14)),
          depth(p[16]),
          descriptor(p[17]) {}

    unsigned kind() const { return imageType & 7u; }  // 1 mapped, 2 true colour, 3 grey
    bool runLength() const { return imageType & 8u; }
    unsigned alphaBits() const { return descriptor & 15u; }
    bool rightToLeft() const { return descriptor & 0x10u; }
    bool topDown() const { return descriptor & 0x20u; }
};

bool colourDepth(unsigned bits) {
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// The alpha bits a descriptor may claim for pixels (or map entries) of `bits` bits.
bool alphaBitsFit(unsigned alpha, unsigned bits, bool grey) {
    if (alpha == 0) return true;
    if (grey) return bits == 16 && alpha == 8;
    return (bits == 16 && alpha == 1) || (bits == 32 && alpha == 8);
}

// What the 2.0 footer's extension area says the alpha bits hold: -1 without one, else its
// attributes type (0 none, 1 and 2 undefined, 3 alpha, 4 premultiplied alpha).
int attributesType(const uint8_t* bytes, size_t size) {
    if (size < kHeaderBytes + kFooterBytes) return -1;
    const uint8_t* footer = bytes + size - kFooterBytes;
    // The footer ends in its 18-byte signature, of which these are the last eight.
    if (std::memcmp(footer + 18, "-XFILE.", 8) != 0) return -1;
    const size_t at = le32(footer);
    if (at < kHeaderBytes || at > size - kFooterBytes ||
        size - kFooterBytes - at < kExtensionBytes || le16(bytes + at) != kExtensionBytes)
        return -1;
    return bytes[at + kExtensionBytes - 1];
}

using Rgba = std::array<uint8_t, 4>;

uint8_t five(unsigned c) {
    return uint8_t((c * 255 + 15) / 31);
}

// One stored colour of `bits` bits (little-endian, B G R [A]) as R, G, B, A.
Rgba colour(const uint8_t* p, unsigned bits, bool alpha) {
    if (bits == 15 || bits == 16) {
        const unsigned v = le16(p);
        return {five(v >> 10 & 31), five(v >> 5 & 31), five(v & 31),
                uint8_t(alpha && bits == 16 ? (v & 0x8000 ? 255 : 0) : 255)};
    }
    return {p[2], p[1], p[0], uint8_t(alpha && bits == 32 ? p[3] : 255)};
}

// The pixels of a run-length stream, expanded to `count` pixels of `pixelBytes` each. Packets
// may run on from one row into the next, as writers of the first version of the format let them.
bool expand(const uint8_t* in, size_t size, size_t count, size_t pixelBytes, uint8_t* out,
            Failure* why) {
    size_t at = 0, done = 0;
    while (done < count) {
        if (at >= size) return fail(why, "truncated run-length data");
        const uint8_t packet = in[at++];
        const size_t n = std::min<size_t>((packet & 0x7Fu) + 1, count - done);
        if (packet & 0x80u) {
            if (size - at < pixelBytes) return fail(why, "truncated run-length data");
            for (size_t i = 0; i < n; ++i)
                std::memcpy(out + (done + i) * pixelBytes, in + at, pixelBytes);
            at += pixelBytes;
        } else {
            const size_t bytes = ((packet & 0x7Fu) + 1) * pixelBytes;
            if (size - at < bytes) return fail(why, "truncated run-length data");
            std::memcpy(out + done * pixelBytes, in + at, n * pixelBytes);
            at += bytes;
        }
        done += n;
    }
    return true;
}

ImageOrientation orientationOf(const Header& h) {
    if (h.topDown()) return h.rightToLeft() ? ImageOrientation::UpMirrored : ImageOrientation::Up;
    return h.rightToLeft() ? ImageOrientation::Down : ImageOrientation::DownMirrored;
}

}  // namespace

bool hasTgaSignature(const uint8_t* bytes, size_t size) {
    if (size < kHeaderBytes) return false;
    const Header h(bytes);
    if (h.mapType > 1 || (h.descriptor & 0xC0u) || h.width == 0 || h.height == 0) return false;
    const unsigned type = h.imageType;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
    // A colour map is described whenever the file has one, and left all zero when it has none.
    if (h.mapType == 1 ? h.mapLength == 0 || !colourDepth(h.mapEntryBits)
                       : h.mapFirst != 0 || h.mapLength != 0 ||
                             (h.mapEntryBits != 0 && !colourDepth(h.mapEntryBits)))
        return false;
    switch (h.kind()) {
        case 1:
            return h.mapType == 1 && (h.depth == 8 || h.depth == 16) &&
                   alphaBitsFit(h.alphaBits(), h.mapEntryBits, false);
        case 2:
            return colourDepth(h.depth) && alphaBitsFit(h.alphaBits(), h.depth, false);
        default:
            return (h.depth == 8 || h.depth == 16) && alphaBitsFit(h.alphaBits(), h.depth, true);
    }
}

std::shared_ptr<Image> decodeTga(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("TGA", error, orientation, kind);
    if (!hasTgaSignature(bytes, size)) return report.refuse("not a TGA picture");
    const Header h(bytes);
    const size_t width = h.width, height = h.height;
    if (!Image::sizeAllowed(width, height))
        return report.refuse(pixelrows::sizeRefusal(width, height), FailureKind::TooLarge);
    size_t at = kHeaderBytes + h.idLength;
    if (at > size) return report.refuse("truncated identifier");

    // The colour map: read for a colour-mapped picture, skipped by the others.
    const bool mapped = h.kind() == 1;
    const size_t entryBytes = (h.mapEntryBits + 7u) / 8u;
    const size_t mapBytes = h.mapType ? size_t{h.mapLength} * entryBytes : 0;
    if (size - at < mapBytes) return report.refuse("truncated colour map");
    const unsigned colourBits = mapped ? h.mapEntryBits : h.depth;

    const int attributes = attributesType(bytes, size);
    const bool grey = h.kind() == 3;
    // 32-bit colour keeps alpha in its fourth byte even where the descriptor forgets to count
    // it; a 2.0 file's extension area has the last word.
    bool alpha = h.alphaBits() > 0 || (!grey && colourBits == 32);
    if (attributes >= 0 && attributes <= 2) alpha = false;
    if (grey && h.depth != 16) alpha = false;
    const bool premultiplied = alpha && attributes == 4;

    std::vector<Rgba> map;
    if (mapped) {
        map.resize(h.mapLength);
        for (size_t i = 0; i < map.size(); ++i)
            map[i] = colour(bytes + at + i * entryBytes, h.mapEntryBits, alpha);
    }
    at += mapBytes;

    const size_t pixelBytes = (h.depth + 7u) / 8u;
    const size_t count = width * height;
    const uint8_t* stored = bytes + at;
    std::unique_ptr<uint8_t[]> expanded;
    Failure why;
    if (h.runLength()) {
        // Every packet takes a byte and a pixel, and covers at most 128 pixels: a file far too
        // short is refused before the pixels take memory.
        if (size - at < (count + 127) / 128 * (1 + pixelBytes))
            return report.refuse("truncated run-length data");
        expanded = pixelrows::allocate(count * pixelBytes);
        if (!expanded) return report.refuse("out of memory", FailureKind::OutOfMemory);
        if (!expand(bytes + at, size - at, count, pixelBytes, expanded.get(), &why))
            return report.refuse(why);
        stored = expanded.get();
    } else if ((size - at) / pixelBytes < count) {
        return report.refuse("truncated pixel data");
    }

    const RawPixelLayout layout =
        grey ? (alpha ? RawPixelLayout::GrayAlpha88 : RawPixelLayout::Gray8)
             : (alpha ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888);
    const size_t stride = Image::paddedBytesPerRow(layout, width);
    auto pixels = pixelrows::allocate(stride * height);
    if (!pixels) return report.refuse("out of memory", FailureKind::OutOfMemory);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = pixels.get() + y * stride;
        std::memset(row, 0, stride);
        const uint8_t* src = stored + y * width * pixelBytes;
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* p = src + x * pixelBytes;
            if (grey) {
                row[x * (alpha ? 2 : 1)] = p[0];
                if (alpha) row[x * 2 + 1] = p[1];
                continue;
            }
            Rgba c;
            if (mapped) {
                const unsigned index = pixelBytes == 1 ? p[0] : le16(p);
                if (index < h.mapFirst || index - h.mapFirst >= map.size())
                    return report.refuse(format("colour index %u outside the map (%u to %u)", index,
                                                unsigned{h.mapFirst},
                                                unsigned(h.mapFirst + map.size() - 1)));
                c = map[index - h.mapFirst];
            } else {
                c = colour(p, h.depth, alpha);
            }
            // Premultiplied colour is kept, never brighter than its alpha.
            if (premultiplied)
                for (int i = 0; i < 3; ++i) c[i] = std::min(c[i], c[3]);
            std::memcpy(row + 4 * x, c.data(), 4);
        }
        if (alpha && !premultiplied) {
            if (grey)
                pixelrows::premultiplyGrayAlpha(row, width);
            else
                pixelrows::premultiplyRgba(row, width);
        }
    }
    report.setOrientation(orientationOf(h));
    return Image::adopt(layout, width, height, std::move(pixels), stride);
}

}  // namespace platform
