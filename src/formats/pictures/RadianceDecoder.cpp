/*
 * Reads a Radiance picture into upright RGBA floats, and from those makes an 8-bit image when one
 * is asked for. Both public decoders go through decodeFloats, which checks the signature, has
 * parseHeader work out the size and the scanline directions, then calls readScanline for one
 * scanline after another, each starting where the last one stopped. The helpers return false with
 * a Refusal filled in, and the public functions turn that into a report.
 */
#include "formats/pictures/RadianceDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "core/Log.h"
#include "formats/pictures/DecoderReport.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

constexpr size_t kMaxHeaderBytes = 64 * 1024;
// 16,777,216 pixels, which at 16 bytes each come to 256 MiB.
constexpr size_t kMaxDeepPixels = size_t{16} << 20;

struct Header {
    uint32_t width = 0, height = 0;
    // Scanlines run along X (rows) or Y (columns); each axis forwards (left to right, top to
    // bottom) or backwards.
    bool rows = true, xForwards = true, yForwards = true;
    // The size in file order: scanlines of scanlineLength pixels. It equals height and width for
    // rows, and the two swapped for columns.
    uint32_t scanlines = 0, scanlineLength = 0;
    size_t dataStart = 0;
};

struct Refusal {
    std::string why;
    FailureKind kind = FailureKind::Corrupt;
};

// Returns false so that a caller can record the reason and leave in one statement.
bool refuse(Refusal* r, std::string why, FailureKind kind = FailureKind::Corrupt) {
    r->why = std::move(why);
    r->kind = kind;
    return false;
}

// "-Y 480" or "+X 640": the axis, its direction and its length.
bool parseAxis(std::string_view& line, char* axis, bool* forwards, uint32_t* length) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    // Four characters are the least that can hold a sign, a letter, a space and one digit.
    if (line.size() < 4 || (line[0] != '-' && line[0] != '+') ||
        (line[1] != 'X' && line[1] != 'Y') || line[2] != ' ')
        return false;
    *axis = line[1];
    // Y runs top to bottom when negative, X left to right when positive.
    *forwards = line[1] == 'Y' ? line[0] == '-' : line[0] == '+';
    line.remove_prefix(3);
    uint64_t v = 0;
    size_t digits = 0;
    // Nine digits at most, so the value fits 32 bits. A tenth digit is then met where a space or
    // the end must be, and the line is refused.
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9' && digits < 9)
        v = v * 10 + uint64_t(line[digits++] - '0');
    if (digits == 0 || (digits < line.size() && line[digits] != ' ')) return false;
    // Takes its own part off the line and leaves the rest, which lets parseHeader call it twice in
    // a row.
    line.remove_prefix(digits);
    *length = static_cast<uint32_t>(v);
    return true;
}

// Expects the signature to have been checked, as the first line is skipped unread. On success
// dataStart is at most `size`.
bool parseHeader(const uint8_t* bytes, size_t size, Header* h, Refusal* why) {
    size_t at = 0;
    bool format = false, first = true;
    for (;;) {
        // `at` never exceeds the smaller of the two limits, because each newline is found below
        // it, so the subtraction cannot wrap.
        const void* end = std::memchr(bytes + at, '\n', std::min(size, kMaxHeaderBytes) - at);
        if (!end)
            return refuse(why, size > kMaxHeaderBytes ? "header over 64 KiB" : "truncated header");
        const size_t lineEnd = size_t(static_cast<const uint8_t*>(end) - bytes);
        std::string_view line(reinterpret_cast<const char*>(bytes + at), lineEnd - at);
        at = lineEnd + 1;
        if (first) {
            first = false;
            continue;  // the signature, checked already
        }
        // An empty line ends the variables; the resolution line comes next.
        if (line.empty()) break;
        if (line.substr(0, 7) == "FORMAT=") {
            // Any other pixel format is refused, with at most 40 characters of its name put in the
            // message.
            if (line != "FORMAT=32-bit_rle_rgbe")
                return refuse(why, "pixels of " + std::string(line.substr(7, 40)) + " are not read",
                              FailureKind::Unsupported);
            format = true;
        }
    }
    (void)format;  // a header without FORMAT holds RGBE, as Radiance's own readers take it
    // The search is held to 64 bytes so that pixel data is not searched for a newline when the
    // line is missing.
    const void* end = std::memchr(bytes + at, '\n', std::min(size - at, size_t{64}));
    if (!end) return refuse(why, "no resolution line");
    const size_t lineEnd = size_t(static_cast<const uint8_t*>(end) - bytes);
    std::string_view line(reinterpret_cast<const char*>(bytes + at), lineEnd - at);
    char slow = 0, fast = 0;
    bool slowForwards = true, fastForwards = true;
    uint32_t scanlines = 0, length = 0;
    // The first axis is the one that steps from scanline to scanline. Both must parse, differ, and
    // leave nothing behind them.
    if (!parseAxis(line, &slow, &slowForwards, &scanlines) ||
        !parseAxis(line, &fast, &fastForwards, &length) || slow == fast || !line.empty())
        return refuse(why, "bad resolution line");
    // "-Y 480 +X 640" gives 480 rows of 640 pixels; "+X 640 -Y 480" gives 640 columns of 480.
    // Width and height come out the same for both.
    h->rows = slow == 'Y';
    h->yForwards = h->rows ? slowForwards : fastForwards;
    h->xForwards = h->rows ? fastForwards : slowForwards;
    h->scanlines = scanlines;
    h->scanlineLength = length;
    h->width = h->rows ? length : scanlines;
    h->height = h->rows ? scanlines : length;
    h->dataStart = lineEnd + 1;
    if (h->width == 0 || h->height == 0) return refuse(why, "no pixels");
    return true;
}

// One scanline of `length` RGBE pixels from `bytes` at *at, into `out` (4 bytes a pixel).
bool readScanline(const uint8_t* bytes, size_t size, size_t* at, uint32_t length, uint8_t* out,
                  Refusal* why) {
    const uint8_t* b = bytes + *at;
    const size_t left = size - *at;
    // Bytes 2, 2 and a length below 0x8000 mark a run-length scanline; other starts are read as
    // flat pixels. A length of 640 is stored as 2, 128.
    if (length >= 8 && length < 0x8000 && left >= 4 && b[0] == 2 && b[1] == 2 && !(b[2] & 0x80)) {
        if ((uint32_t(b[2]) << 8 | b[3]) != length)
            return refuse(why, "run-length scanline of the wrong length");
        size_t p = 4;
        // The four components follow one another, each for the whole scanline, and are woven into
        // pixels here. Runs cannot cross from one component to the next, as `x` has to reach
        // `length` exactly.
        for (int c = 0; c < 4; ++c) {
            uint32_t x = 0;
            while (x < length) {
                if (p >= left) return refuse(why, "truncated scanline");
                uint32_t count = b[p++];
                // Above 128 the next byte is repeated count - 128 times, so 131 means three
                // copies. From 1 to 128, that many literal bytes follow. Zero is refused.
                if (count > 128) {
                    count -= 128;
                    if (count > length - x) return refuse(why, "run past the scanline's end");
                    if (p >= left) return refuse(why, "truncated scanline");
                    const uint8_t v = b[p++];
                    for (uint32_t i = 0; i < count; ++i) out[(x++) * 4 + c] = v;
                } else {
                    if (count == 0 || count > length - x)
                        return refuse(why, "run past the scanline's end");
                    if (count > left - p) return refuse(why, "truncated scanline");
                    for (uint32_t i = 0; i < count; ++i) out[(x++) * 4 + c] = b[p++];
                }
            }
        }
        *at += p;
        return true;
    }
    // Flat pixels, with the old runs: (1, 1, 1, n) repeats the previous pixel n times, each
    // such pixel in a row shifting n 8 bits further.
    uint32_t x = 0, shift = 0;
    size_t p = 0;
    while (x < length) {
        if (left - p < 4) return refuse(why, "truncated scanline");
        const uint8_t* px = b + p;
        p += 4;
        if (px[0] == 1 && px[1] == 1 && px[2] == 1) {
            // A run cannot reach back into the scanline before, whose pixels may still be in
            // `out`. The shift stops at 16, so three run pixels in a row are the most taken.
            if (x == 0 || shift > 16) return refuse(why, "a run with no pixel to repeat");
            // (1, 1, 1, 5) and then (1, 1, 1, 1) repeat the pixel 5 + 256 = 261 times.
            const uint64_t count = uint64_t{px[3]} << shift;
            if (count > length - x) return refuse(why, "run past the scanline's end");
            // Each copy is taken from the pixel just written, which carries the same value along
            // the run.
            for (uint64_t i = 0; i < count; ++i, ++x)
                std::memcpy(out + x * 4, out + (x - 1) * 4, 4);
            shift += 8;
            continue;
        }
        // An ordinary pixel ends the chain, and the next run counts from its lowest byte again.
        shift = 0;
        std::memcpy(out + (x++) * 4, px, 4);
    }
    *at += p;
    return true;
}

// The exponent is shared by a pixel's three colours, and 136 is its bias of 128 plus 8 for the
// byte's own scale. With v = 128 and e = 129 the result is 128 / 128 = 1. An exponent of 0 means
// black.
float channel(uint8_t v, uint8_t e) {
    return e == 0 ? 0.0f : std::ldexp(static_cast<float>(v), int{e} - 136);
}

// The whole picture upright, four floats a pixel.
bool decodeFloats(const uint8_t* bytes, size_t size, DeepImage* out, Refusal* why) {
    if (!hasRadianceSignature(bytes, size)) return refuse(why, "not a Radiance picture");
    Header h;
    if (!parseHeader(bytes, size, &h, why)) return false;
    // The product is taken in 64 bits, as two 32-bit sides could overflow it.
    if (h.width > kMaxImageSide || h.height > kMaxImageSide ||
        uint64_t{h.width} * h.height > kMaxDeepPixels)
        return refuse(why,
                      format("image too large: %u x %u pixels (at most %zu a side and %zu pixels "
                             "of floats)",
                             h.width, h.height, kMaxImageSide, kMaxDeepPixels),
                      FailureKind::TooLarge);
    // Every scanline takes at least a byte a pixel's channel run or 4 flat: refuse a file far too
    // short before its pixels take memory.
    if (size - h.dataStart < uint64_t{h.scanlines} * 4) return refuse(why, "truncated pixels");
    auto pixels = pixelrows::allocate(size_t(h.width) * h.height * 16);
    std::vector<uint8_t> line;
    // The vector throws when memory runs out while the pixel buffer answers null, so the two are
    // caught in different ways.
    try {
        line.resize(size_t(h.scanlineLength) * 4);
    } catch (const std::bad_alloc&) {
        return refuse(why, "out of memory", FailureKind::OutOfMemory);
    }
    if (!pixels) return refuse(why, "out of memory", FailureKind::OutOfMemory);
    // Scanlines have no index: where one starts is known only once the one before has been
    // decoded, so they must be read in file order.
    size_t at = h.dataStart;
    uint8_t* f = pixels.get();
    for (uint32_t s = 0; s < h.scanlines; ++s) {
        if (!readScanline(bytes, size, &at, h.scanlineLength, line.data(), why)) return false;
        for (uint32_t i = 0; i < h.scanlineLength; ++i) {
            // Turns file order into a place in the picture. With "+Y" the first scanline belongs
            // at the bottom: in a picture 480 high, y = 0 becomes 479.
            uint32_t x = h.rows ? i : s, y = h.rows ? s : i;
            if (!h.xForwards) x = h.width - 1 - x;
            if (!h.yForwards) y = h.height - 1 - y;
            const uint8_t* px = &line[size_t(i) * 4];
            const float rgba[4] = {channel(px[0], px[3]), channel(px[1], px[3]),
                                   channel(px[2], px[3]), 1.0f};
            std::memcpy(f + (size_t(y) * h.width + x) * 16, rgba, 16);
        }
    }
    *out = DeepImage{DeepSamples::Float, h.width, h.height, true, std::move(pixels)};
    return true;
}

}  // namespace

// Only the start of the line is compared; whatever follows it is skipped with the line by
// parseHeader.
bool hasRadianceSignature(const uint8_t* bytes, size_t size) {
    return (size >= 10 && std::memcmp(bytes, "#?RADIANCE", 10) == 0) ||
           (size >= 6 && std::memcmp(bytes, "#?RGBE", 6) == 0);
}

bool decodeRadianceDeep(const uint8_t* bytes, size_t size, DeepImage* deep, std::string* error,
                        FailureKind* kind) {
    *deep = DeepImage{};
    Refusal why;
    if (decodeFloats(bytes, size, deep, &why)) return true;
    // Made only on this path, so success writes nothing to *error or *kind.
    const DecoderReport report("Radiance HDR", error, nullptr, kind);
    report.refuse(why.why, why.kind);
    return false;
}

std::shared_ptr<Image> decodeRadiance(const uint8_t* bytes, size_t size, std::string* error,
                                      ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("Radiance HDR", error, orientation, kind);
    DeepImage deep;
    Refusal why;
    if (!decodeFloats(bytes, size, &deep, &why)) return report.refuse(why.why, why.kind);
    const size_t stride = Image::paddedBytesPerRow(RawPixelLayout::RGBX8888, deep.width);
    auto rgbx = pixelrows::allocate(stride * deep.height);
    if (!rgbx) return report.refuse("out of memory", FailureKind::OutOfMemory);
    for (uint32_t y = 0; y < deep.height; ++y) {
        uint8_t* row = rgbx.get() + y * stride;
        std::memset(row, 0, stride);
        // Runs over all four floats of a pixel, so the alpha of 1 puts 255 in the fourth byte.
        for (size_t i = 0; i < size_t(deep.width) * 4; ++i) {
            float v = 0;
            // The floats lie in a byte buffer without row padding, so the offset uses the width
            // and not `stride`.
            std::memcpy(&v, deep.pixels.get() + (size_t(y) * deep.width * 4 + i) * 4, 4);
            // Clamped before scaling: 0.5 gives 128, and 1 or more gives 255. A NaN fails both
            // comparisons and becomes 0.
            row[i] = static_cast<uint8_t>(std::lround((v > 1 ? 1 : v > 0 ? v : 0) * 255));
        }
    }
    return Image::adopt(RawPixelLayout::RGBX8888, deep.width, deep.height, std::move(rgbx), stride);
}

}  // namespace platform
