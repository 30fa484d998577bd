/*
 * Turns the merged picture of a PSD or PSB file into one interleaved image, at 8 bits a channel
 * or, when the caller passes a DeepImage and the file has them, at 16. Both public decoders end in
 * decode, whose steps must run in order: readHeader fills a Header and finds the image data,
 * findRows checks that the rows to be read lie inside the file, and decodeChannels then writes
 * pixels without being told the file's size. A Failure carries the reason for a refusal back to
 * decode, which hands it to the DecoderReport.
 */
#include "formats/pictures/PsdDecoder.h"

#include <cstring>
#include <vector>

#include "core/ByteOrder.h"
#include "core/Log.h"
#include "formats/pictures/DecoderReport.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

// The fields end with the two bytes of the colour mode at offset 24, so the first section's length
// stands at 26.
constexpr size_t kHeaderBytes = 26;
constexpr unsigned kGreyscale = 1, kRgb = 3;

// The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
uint64_t be64(const uint8_t* p) {
    return uint64_t{be32(p)} << 32 | be32(p + 4);
}

// Null stands both for the modes that are read (1 and 3) and for numbers unknown here, so
// readHeader has to tell those two apart itself.
const char* modeName(unsigned mode) {
    switch (mode) {
        case 0:
            return "bitmap";
        case 2:
            return "indexed";
        case 4:
            return "CMYK";
        case 7:
            return "multichannel";
        case 8:
            return "duotone";
        case 9:
            return "Lab";
        default:
            return nullptr;
    }
}

struct Header {
    bool large = false;  // PSB
    uint32_t width = 0, height = 0;
    unsigned channels = 0, depth = 0, mode = 0;
    unsigned colours = 0;  // 1 or 3
    // Set by any channel past the colours. An RGB file of five channels has its fourth taken as
    // alpha and its fifth left unread.
    bool alpha = false;
    size_t data = 0;  // where the image data section starts
};

// The header, and the sections skipped on the way to the image data.
bool readHeader(const uint8_t* b, size_t size, Header* h, Failure* why) {
    // Keeps the fixed-offset reads below inside the buffer. The signature is not looked at here:
    // decode has compared it before the call.
    if (size < kHeaderBytes) return fail(why, "truncated header");
    const unsigned version = be16(b + 4);
    if (version != 1 && version != 2) return fail(why, format("version %u", version));
    h->large = version == 2;
    h->channels = be16(b + 12);
    h->height = be32(b + 14);
    h->width = be32(b + 18);
    h->depth = be16(b + 22);
    h->mode = be16(b + 24);
    // Named modes are tested before the general check on the mode, so that they are refused as
    // unsupported and by name, not by a bare number.
    if (const char* name = modeName(h->mode))
        return fail(why, format("%s colour is not read (greyscale and RGB are)", name),
                    FailureKind::Unsupported);
    if (h->mode != kGreyscale && h->mode != kRgb)
        return fail(why, format("colour mode %u", h->mode));
    if (h->depth != 8 && h->depth != 16)
        return fail(why, format("%u-bit channels are not read (8 and 16 are)", h->depth),
                    FailureKind::Unsupported);
    h->colours = h->mode == kRgb ? 3 : 1;
    if (h->channels < h->colours || h->channels > 56)
        return fail(why, format("%u channels for %s colour", h->channels,
                                h->mode == kRgb ? "RGB" : "greyscale"));
    h->alpha = h->channels > h->colours;
    if (h->width == 0 || h->height == 0) return fail(why, "no pixels");
    // Has to come before findRows and decode multiply width and height into byte counts.
    if (!Image::sizeAllowed(h->width, h->height))
        return fail(why, pixelrows::sizeRefusal(h->width, h->height), FailureKind::TooLarge);

    // Colour mode data, image resources, then layers and masks (a 64-bit length in a PSB).
    size_t at = kHeaderBytes;
    // `at` stays at or below `size` through the loop, since each step is checked first; that is
    // what keeps the unsigned `size - at` from wrapping round.
    for (int section = 0; section < 3; ++section) {
        const size_t lengthBytes = section == 2 && h->large ? 8 : 4;
        if (size - at < lengthBytes) return fail(why, "truncated sections");
        const uint64_t length = lengthBytes == 8 ? be64(b + at) : be32(b + at);
        at += lengthBytes;
        // Compared in 64 bits, before the cast to size_t below, so a huge PSB length is not cut
        // down to one that seems to fit.
        if (length > size - at) return fail(why, "truncated sections");
        at += size_t(length);
    }
    h->data = at;
    return true;
}

// One row of PackBits into exactly `bytes` bytes.
bool unpackRow(const uint8_t* in, size_t length, uint8_t* out, size_t bytes, Failure* why) {
    // A control byte below 128 is followed by n + 1 literal bytes, one above 128 by a single byte
    // to repeat 257 - n times, and 128 itself does nothing. So 2 copies the next three bytes, and
    // 254 repeats the next byte three times. Both limits are tested before each write: the room
    // left in the row and the input left in `length`.
    size_t at = 0, done = 0;
    while (done < bytes) {
        if (at >= length) return fail(why, "run-length row shorter than the picture");
        const uint8_t n = in[at++];
        if (n < 128) {
            const size_t count = size_t{n} + 1;
            if (count > bytes - done) return fail(why, "run past the row's end");
            if (length - at < count) return fail(why, "truncated run-length row");
            std::memcpy(out + done, in + at, count);
            at += count, done += count;
        } else if (n > 128) {
            const size_t count = 257 - size_t{n};
            if (count > bytes - done) return fail(why, "run past the row's end");
            if (at >= length) return fail(why, "truncated run-length row");
            std::memset(out + done, in[at++], count);
            done += count;
        }
    }
    // Input left over once the row is full is ignored. The caller moves on by the stored length,
    // not by what was used here, so the next row still starts in the right place.
    return true;
}

// Where the image data's rows are: flat from `at`, or PackBits from `at` with a byte count for
// every row of every channel in `counts`.
struct Rows {
    size_t at = 0;
    // Points into the file's bytes, which must outlive this struct. Null means flat rows, and
    // decodeChannels chooses its path by it.
    const uint8_t* counts = nullptr;
    size_t countBytes = 2;

    // `row` counts through the channels one after another: row y of channel c is c * height + y.
    // In a picture 100 rows high, row 5 of the second channel is 105.
    size_t count(size_t row) const {
        return countBytes == 4 ? be32(counts + row * 4) : be16(counts + row * 2);
    }
};

// The image data checked against the file before any pixel memory is taken: the rows of the
// channels used all there, and no PackBits row shorter than its row can take.
bool findRows(const uint8_t* b, size_t size, const Header& h, Rows* r, Failure* why) {
    // The first two bytes of the section are its compression: 0 for flat rows, 1 for PackBits. One
    // compression holds for the whole picture.
    if (size - h.data < 2) return fail(why, "truncated image data");
    const unsigned compression = be16(b + h.data);
    if (compression == 2 || compression == 3)
        return fail(why, "zip-compressed image data is not read", FailureKind::Unsupported);
    if (compression > 1) return fail(why, format("compression %u", compression));
    // Channels past the alpha are never decoded. They come last in the file, so leaving them out
    // needs no skipping.
    const unsigned used = h.colours + (h.alpha ? 1 : 0);
    const size_t rowBytes = size_t(h.width) * (h.depth / 8);
    r->at = h.data + 2;
    if (compression == 0) {
        // Dividing what is left by the row size avoids an overflowing product. rowBytes is not
        // zero, as readHeader refuses a zero width and depths other than 8 and 16.
        if ((size - r->at) / rowBytes < size_t(h.height) * used)
            return fail(why, "truncated image data");
        return true;
    }
    r->countBytes = h.large ? 4 : 2;
    // The table has a count for the rows of all channels, the unused ones too. Using `used` here
    // would put the start of the packed data inside the table.
    const size_t rows = size_t(h.height) * h.channels;
    if ((size - r->at) / r->countBytes < rows) return fail(why, "truncated run-length counts");
    r->counts = b + r->at;
    r->at += rows * r->countBytes;
    // Each 128 bytes of a row take at least two.
    const size_t least = (rowBytes + 127) / 128 * 2;
    // Summed in 64 bits. With this total held to the bytes left, decodeChannels can step from row
    // to row by the counts alone.
    uint64_t total = 0;
    // A row of 300 bytes needs three runs, so at least 6 bytes. This bounds the picture's size by
    // the file's before memory is taken for it.
    for (size_t row = 0; row < size_t(h.height) * used; ++row) {
        if (r->count(row) < least) return fail(why, "run-length row shorter than the picture");
        total += r->count(row);
    }
    if (total > size - r->at) return fail(why, "truncated image data");
    return true;
}

// The picture's used channels (colours, then alpha), row after row, into *out: 8-bit pixels of
// `layout`, or 16-bit RGBA (`deep`). Alpha is premultiplied.
bool decodeChannels(const uint8_t* b, const Header& h, const Rows& rows, bool deep,
                    RawPixelLayout layout, uint8_t* out, size_t stride, Failure* why) {
    // Planes become pixels here: the file holds the whole of one channel before the next, so each
    // pass of the outer loop fills one slot in every pixel.
    const unsigned used = h.colours + (h.alpha ? 1 : 0);
    const size_t sampleBytes = h.depth / 8, rowBytes = size_t(h.width) * sampleBytes;
    size_t at = rows.at;
    const uint8_t* counts = rows.counts;
    // Holds one unpacked row and is used again for each. Flat rows are read straight from the
    // file.
    std::vector<uint8_t> row(rowBytes);
    const size_t pixelBytes = deep ? 8 : Image::bytesPerPixel(layout);
    for (unsigned c = 0; c < used; ++c) {
        // Grey and its alpha are at 0 and 1 of an 8-bit grey pixel, at 0 and 3 of the others.
        const bool isAlpha = c == h.colours;
        // Colour c goes to slot c. Alpha goes to slot 3, except in the 8-bit GrayAlpha88 layout,
        // where it is the second byte.
        const size_t slot = isAlpha ? (!deep && h.colours == 1 ? 1 : 3) : c;
        for (uint32_t y = 0; y < h.height; ++y) {
            const uint8_t* src = b + at;
            if (counts) {
                const size_t length = rows.count(size_t(c) * h.height + y);
                if (!unpackRow(b + at, length, row.data(), rowBytes, why)) return false;
                at += length;
                src = row.data();
            } else {
                at += rowBytes;
            }
            uint8_t* dst = out + y * stride;
            for (uint32_t x = 0; x < h.width; ++x) {
                const uint32_t v = sampleBytes == 2 ? be16(src + 2 * x) : src[x];
                uint8_t* px = dst + x * pixelBytes;
                if (deep) {
                    const uint32_t v16 = sampleBytes == 2 ? v : v * 257;
                    // Deep grey is spread over slots 0 to 2 to make RGBA, while other channels
                    // fill their own slot only. Samples are written low byte first, though the
                    // file has them high byte first.
                    for (size_t s = slot; s <= (h.colours == 1 && !isAlpha ? 2 : slot); ++s)
                        px[2 * s] = uint8_t(v16), px[2 * s + 1] = uint8_t(v16 >> 8);
                } else {
                    // Rounds to nearest: 128 gives 0, 129 gives 1 and 65535 gives 255. The largest
                    // product is far below the 32-bit limit.
                    px[slot] = uint8_t(sampleBytes == 2 ? (v * 255 + 32767) / 65535 : v);
                }
            }
        }
    }
    // A second pass, because alpha is the last channel read: colours can be multiplied by it only
    // when all the planes are in place.
    for (uint32_t y = 0; y < h.height; ++y) {
        uint8_t* dst = out + y * stride;
        // Bytes 6 and 7 are the alpha of a deep pixel; a picture without one becomes opaque.
        if (deep && !h.alpha)
            for (uint32_t x = 0; x < h.width; ++x) dst[x * 8 + 6] = dst[x * 8 + 7] = 0xFF;
        if (!h.alpha) continue;
        if (deep)
            pixelrows::premultiplyRgba16(dst, h.width);
        else if (layout == RawPixelLayout::GrayAlpha88)
            pixelrows::premultiplyGrayAlpha(dst, h.width);
        else
            pixelrows::premultiplyRgba(dst, h.width);
    }
    return true;
}

std::shared_ptr<Image> decode(const uint8_t* bytes, size_t size, DeepImage* deep,
                              std::string* error, ImageOrientation* orientation,
                              FailureKind* kind) {
    // Cleared before any check, so that a refusal or an 8-bit picture leaves it empty.
    if (deep) *deep = DeepImage{};
    // Read ahead of the real checks only to label the report; files too short for a version are
    // reported as PSD.
    const bool large = size >= 6 && be16(bytes + 4) == 2;
    const DecoderReport report(large ? "PSB" : "PSD", error, orientation, kind);
    if (!hasPsdSignature(bytes, size)) return report.refuse("not a PSD picture");
    Header h;
    Failure why;
    Rows rows;
    if (!readHeader(bytes, size, &h, &why) || !findRows(bytes, size, h, &rows, &why))
        return report.refuse(why);
    if (deep && h.depth == 16) {
        const size_t stride = size_t(h.width) * 8;
        // Not cleared, unlike the 8-bit buffer below: rows have no padding, and decodeChannels
        // writes all eight bytes of each pixel.
        auto pixels = pixelrows::allocate(stride * h.height);
        if (!pixels) return report.refuse("out of memory", FailureKind::OutOfMemory);
        if (!decodeChannels(bytes, h, rows, true, RawPixelLayout::RGBA8888, pixels.get(), stride,
                            &why))
            return report.refuse(why);
        *deep = DeepImage{DeepSamples::Unorm16, h.width, h.height, true, std::move(pixels)};
        // Null is also the answer on failure, so callers tell success by the filled *deep.
        return nullptr;
    }
    const RawPixelLayout layout =
        h.colours == 1 ? (h.alpha ? RawPixelLayout::GrayAlpha88 : RawPixelLayout::Gray8)
                       : (h.alpha ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888);
    const size_t stride = Image::paddedBytesPerRow(layout, h.width);
    auto pixels = pixelrows::allocate(stride * h.height);
    if (!pixels) return report.refuse("out of memory", FailureKind::OutOfMemory);
    // Row padding and the fourth byte of RGBX8888 are never written by decodeChannels, so they
    // keep this zero.
    std::memset(pixels.get(), 0, stride * h.height);
    if (!decodeChannels(bytes, h, rows, false, layout, pixels.get(), stride, &why))
        return report.refuse(why);
    return Image::adopt(layout, h.width, h.height, std::move(pixels), stride);
}

}  // namespace

bool hasPsdSignature(const uint8_t* bytes, size_t size) {
    return size >= 4 && std::memcmp(bytes, "8BPS", 4) == 0;
}

std::shared_ptr<Image> decodePsd(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind) {
    // With no DeepImage to fill, 16-bit samples are rounded to 8.
    return decode(bytes, size, nullptr, error, orientation, kind);
}

std::shared_ptr<Image> decodePsdKeepingDepth(const uint8_t* bytes, size_t size, DeepImage* deep,
                                             std::string* error, ImageOrientation* orientation,
                                             FailureKind* kind) {
    return decode(bytes, size, deep, error, orientation, kind);
}

}  // namespace platform
