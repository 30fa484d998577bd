/*
 * Decodes a QOI picture in two passes over the same bytes. coversEveryPixel first walks the chunks
 * without making pixels, and decodeQoi calls qoi_decode only if that walk ends exactly at the end
 * marker. The library's buffer is then copied row by row into one with the stride Image wants,
 * with alpha premultiplied, and freed by hand on both ways out.
 */
#include "formats/pictures/QoiDecoder.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Log.h"
#include "formats/pictures/DecoderReport.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

// The library's one copy of the implementation, without its file calls.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>
#pragma GCC diagnostic pop

namespace platform {
namespace {

// Signature, width and height of four bytes each, then a byte for channels and one for the colour
// space.
constexpr size_t kHeaderBytes = 14;
constexpr uint8_t kEndMarker[8] = {0, 0, 0, 0, 0, 0, 0, 1};

// Walks the chunks from the header on: true when they cover `pixels` pixels and the end marker
// follows them.
bool coversEveryPixel(const uint8_t* bytes, size_t size, uint64_t pixels, Failure* why) {
    if (size < kHeaderBytes + sizeof kEndMarker) return fail(why, "truncated pixel data");
    // Chunks must stop here. The marker cannot be recognised during the walk, because its zero
    // bytes are valid chunks too.
    const size_t end = size - sizeof kEndMarker;
    size_t at = kHeaderBytes;
    uint64_t done = 0;
    while (done < pixels) {
        if (at >= end) return fail(why, "truncated pixel data");
        const uint8_t op = bytes[at];
        // 0xFE carries three colour bytes and 0xFF four, a top pair of 10 one more byte, and the
        // rest stand alone. The two full-byte codes are tested first, as their top bits are those
        // of a run.
        const size_t length = op == 0xFE ? 4 : op == 0xFF ? 5 : (op & 0xC0) == 0x80 ? 2 : 1;
        if (end - at < length) return fail(why, "truncated pixel data");
        // A run holds its length less one in the low six bits: 0xC4 is five pixels. 0xFE and 0xFF
        // share the prefix but make one pixel each, so runs stop at 62.
        done += (op & 0xC0) == 0xC0 && op < 0xFE ? (op & 0x3Fu) + 1 : 1;
        at += length;
    }
    // `done` can jump over `pixels` only through a run, since other chunks add one.
    if (done != pixels) return fail(why, "a run past the last pixel");
    if (at != end || std::memcmp(bytes + end, kEndMarker, sizeof kEndMarker) != 0)
        return fail(why, "no end marker after the last pixel");
    return true;
}

}  // namespace

bool hasQoiSignature(const uint8_t* bytes, size_t size) {
    return size >= 4 && std::memcmp(bytes, "qoif", 4) == 0;
}

std::shared_ptr<Image> decodeQoi(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("QOI", error, orientation, kind);
    if (size < kHeaderBytes || !hasQoiSignature(bytes, size))
        return report.refuse("truncated header");
    const uint32_t width = be32(bytes + 4), height = be32(bytes + 8);
    const unsigned channels = bytes[12], colourSpace = bytes[13];
    if (width == 0 || height == 0) return report.refuse("no pixels");
    if (!Image::sizeAllowed(width, height))
        return report.refuse(pixelrows::sizeRefusal(width, height), FailureKind::TooLarge);
    if (channels != 3 && channels != 4)
        return report.refuse(format("%u channels (3 or 4 are read)", channels));
    if (colourSpace > 1) return report.refuse(format("colour space %u (0 or 1)", colourSpace));
    // qoi_decode takes the size as an int, so the cast below needs this limit.
    if (size > size_t{INT_MAX}) return report.refuse("file too large", FailureKind::TooLarge);
    Failure why;
    if (!coversEveryPixel(bytes, size, uint64_t{width} * height, &why)) return report.refuse(why);

    qoi_desc desc{};
    // The 4 asks for four bytes a pixel whatever the header says, so the copy below serves both
    // layouts.
    void* decoded = qoi_decode(bytes, int(size), &desc, 4);
    if (!decoded) return report.refuse("out of memory", FailureKind::OutOfMemory);
    const RawPixelLayout layout =
        channels == 4 ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888;
    const size_t stride = Image::paddedBytesPerRow(layout, width);
    auto pixels = pixelrows::allocate(stride * height);
    if (!pixels) {
        std::free(decoded);
        return report.refuse("out of memory", FailureKind::OutOfMemory);
    }
    // A size_t index makes the offsets below size_t products, not 32-bit ones.
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = pixels.get() + y * stride;
        std::memset(row, 0, stride);
        std::memcpy(row, static_cast<const uint8_t*>(decoded) + y * width * 4, size_t(width) * 4);
        // For three channels the fourth byte is copied as decoded and the colours stay as they
        // are.
        if (channels == 4) pixelrows::premultiplyRgba(row, width);
    }
    std::free(decoded);
    return Image::adopt(layout, width, height, std::move(pixels), stride);
}

}  // namespace platform
