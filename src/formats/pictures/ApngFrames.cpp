// Animated PNG frames: the frame control and frame data chunks read here, each frame handed to
// libpng as a PNG of its own (the file's header at the frame's size, its palette and transparency,
// the frame's data), then composed onto the canvas as a viewer shows it.

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Log.h"
#include "formats/pictures/PictureFrames.h"
#include "raster/Image.h"
#include "raster/OverRows.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

// Each byte is widened to 32 bits before its shift, so a first byte of 0x80 or more never lands in
// the sign bit of an int.
uint32_t be32(const uint8_t* b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}
uint16_t be16(const uint8_t* b) {
    return uint16_t(b[0] << 8 | b[1]);
}

// Takes and returns the running CRC without the final inversion, so one call can carry on from
// another. putChunk feeds it the type and then the data, and inverts once at the end.
uint32_t crc32Of(const uint8_t* bytes, size_t size, uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// Appends a whole chunk: big-endian length, type, data, CRC. The length counts the data alone,
// while the CRC covers the type and the data but not the length. Null data is fine with a size of
// 0, as for IEND.
void putChunk(std::vector<uint8_t>& png, const char* type, const uint8_t* data, size_t size) {
    const uint32_t length = uint32_t(size);
    const uint8_t head[8] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                             uint8_t(length),       uint8_t(type[0]),      uint8_t(type[1]),
                             uint8_t(type[2]),      uint8_t(type[3])};
    png.insert(png.end(), head, head + 8);
    png.insert(png.end(), data, data + size);
    const uint32_t crc = ~crc32Of(data, size, crc32Of(head + 4, 4));
    const uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8),
                             uint8_t(crc)};
    png.insert(png.end(), tail, tail + 4);
}

// A view into the caller's file bytes; it owns nothing and is valid only while they are.
struct Span {
    const uint8_t* data;
    size_t size;
};

// One frame: where it sits, how long it shows, how it is drawn and disposed of, its data.
struct ApngFrame {
    // The size and position are in canvas pixels, as the file states them. They are unchecked
    // until decodeApngFrames has compared them all with the canvas.
    uint32_t width = 0, height = 0, left = 0, top = 0;
    uint32_t delayMs = 0;
    uint8_t dispose = 0, blend = 0;  // 0 none, 1 background, 2 previous; 0 source, 1 over
    // One entry per IDAT or fdAT chunk, in file order. The pieces are parts of a single zlib
    // stream, and mean nothing until joined.
    std::vector<Span> data;
};

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A frame's pixels through libpng, as straight RGBA, then premultiplied.
bool decodeFrame(const uint8_t* ihdr, const std::vector<Span>& extras, const ApngFrame& frame,
                 std::vector<uint32_t>* pixels, uint32_t index, Failure* why) {
    std::vector<uint8_t> png(kSignature, kSignature + 8);
    uint8_t header[13];
    // Bytes 0 to 7 of the header are the width and height, replaced here by the frame's. The last
    // five (bit depth, colour type, compression, filter, interlace) stay, since every frame shares
    // them. A width of 300 is written as 0, 0, 1, 44.
    std::memcpy(header, ihdr, 13);
    for (int i = 0; i < 4; ++i) {
        header[i] = uint8_t(frame.width >> (24 - 8 * i));
        header[4 + i] = uint8_t(frame.height >> (24 - 8 * i));
    }
    putChunk(png, "IHDR", header, 13);
    // These spans are complete chunks, with their own length and CRC, so they are copied as they
    // stand. They must come before IDAT, where libpng expects the palette and transparency.
    for (const Span& extra : extras) png.insert(png.end(), extra.data, extra.data + extra.size);
    std::vector<uint8_t> data;
    for (const Span& span : frame.data) data.insert(data.end(), span.data, span.data + span.size);
    putChunk(png, "IDAT", data.data(), data.size());
    putChunk(png, "IEND", nullptr, 0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return fail(why, format("frame %u: %s", index, image.message));
    image.format = PNG_FORMAT_RGBA;
    // The vector is reused from frame to frame. The row stride of 0 passed below means tightly
    // packed rows, so it needs exactly width * height pixels.
    pixels->assign(size_t(frame.width) * frame.height, 0);
    if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) {
        png_image_free(&image);
        return fail(why, format("frame %u: %s", index, image.message));
    }
    // With no padding between rows, the whole frame can be premultiplied as one long row.
    pixelrows::premultiplyRgba(reinterpret_cast<uint8_t*>(pixels->data()), pixels->size());
    return true;
}

}  // namespace

// Works in three passes: walk the chunks and collect frames without decoding, check the counts,
// sizes and places, then decode and compose. Memory for the canvas and the output is taken only
// once the checks have passed.
bool decodeApngFrames(const uint8_t* bytes, size_t size, PictureFrames* out, Failure* why) {
    if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0) return fail(why, "not a PNG file");
    const uint8_t* ihdr = nullptr;
    std::vector<Span> extras;  // PLTE and tRNS, whole chunks, for every frame's PNG
    std::vector<ApngFrame> frames;
    uint32_t stated = 0;
    bool animated = false, seenData = false, defaultIsFrame = false, ended = false;
    size_t at = 8;
    while (!ended) {
        // A chunk takes at least 12 bytes: length, type and CRC. `at` never passes `size`, so the
        // subtraction cannot wrap, and a file that runs out before IEND is refused here.
        if (size - at < 12) return fail(why, "truncated chunk");
        const uint32_t length = be32(bytes + at);
        if (length > size - at - 12) return fail(why, "truncated chunk");
        const uint8_t* type = bytes + at + 4;
        const uint8_t* data = bytes + at + 8;
        const auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (is("IHDR") && length == 13) {
            ihdr = data;
        } else if ((is("PLTE") || is("tRNS")) && !seenData) {
            // The span starts at the length field and takes in the CRC, hence the 12 extra bytes.
            extras.push_back({bytes + at, size_t(length) + 12});
        } else if (is("acTL") && length == 8 && !seenData) {
            animated = true;
            // Only the frame count is used; the play count in the next four bytes is not read.
            stated = be32(data);
        } else if (is("fcTL") && length == 26 && animated) {
            ApngFrame frame;
            // The first four bytes are the chunk's sequence number, which is passed over: frames
            // are kept in file order.
            frame.width = be32(data + 4), frame.height = be32(data + 8);
            frame.left = be32(data + 12), frame.top = be32(data + 16);
            const uint32_t numerator = be16(data + 20), denominator = be16(data + 22);
            // The delay is a fraction of a second, and a denominator of 0 counts as 100: 1/30
            // gives 33 ms, 5/0 gives 50 ms. The largest numerator, 65535, times 1000 still fits 32
            // bits.
            frame.delayMs = numerator * 1000u / (denominator ? denominator : 100u);
            frame.dispose = data[24], frame.blend = data[25];
            frames.push_back(frame);
        } else if (is("IDAT")) {
            // The picture itself: frame 0 when its frame control came before it (or the only
            // frame of a still picture), else a picture outside the animation.
            if (!seenData) defaultIsFrame = !animated || frames.size() == 1;
            seenData = true;
            // A still picture gets one default frame, at 0, 0 with no disposal and no blending;
            // its size is filled in after the walk.
            if (!animated && frames.empty()) frames.resize(1);
            if (defaultIsFrame && frames.size() == 1) frames[0].data.push_back({data, length});
        } else if (is("fdAT") && length >= 4 && !frames.empty()) {
            // The sequence number ahead of the data is dropped, since it is not part of the zlib
            // stream. The data belongs to the latest frame control.
            frames.back().data.push_back({data + 4, size_t(length) - 4});
        } else if (is("IEND")) {
            ended = true;
        }
        at += size_t(length) + 12;
    }
    if (!ihdr) return fail(why, "no header");
    const uint32_t width = be32(ihdr), height = be32(ihdr + 4);
    if (!Image::sizeAllowed(width, height)) {
        if (width == 0 || height == 0) return fail(why, "no pixels");
        return fail(why, pixelrows::sizeRefusal(width, height), FailureKind::TooLarge);
    }
    if (!animated) {
        if (frames.empty()) return fail(why, "no image data");
        frames[0].width = width, frames[0].height = height;
    }
    const size_t frameBytes = size_t(width) * height * 4;
    // The counts must match exactly: an animation that states 3 frames and holds 2 is refused, not
    // shortened.
    if (animated && frames.size() != stated)
        return fail(why,
                    format("the animation says %u frames, and holds %zu", stated, frames.size()));
    if (frames.empty()) return fail(why, "an animation of no frames");
    if (frames.size() > kMostFrames)
        return fail(why,
                    format("%zu frames, more than the %u an animation may have", frames.size(),
                           kMostFrames),
                    FailureKind::TooLarge);
    // Every frame is stored as a full canvas however small its own rectangle, so the total is
    // frames times canvas bytes.
    if (uint64_t(frames.size()) * frameBytes > kMostFrameBytes)
        return fail(
            why,
            format("%zu frames of %u x %u take more than the %llu MiB an animation may "
                   "hold",
                   frames.size(), width, height, (unsigned long long)(kMostFrameBytes >> 20)),
            FailureKind::TooLarge);
    for (size_t i = 0; i < frames.size(); ++i) {
        const ApngFrame& f = frames[i];
        // Written as subtractions because a sum could wrap: a left of 0xFFFFFFF0 plus a width of
        // 32 would come to 16. On a canvas 100 wide, a left of 60 allows a width of at most 40.
        // The row writes below rely on this check.
        if (f.width == 0 || f.height == 0 || f.left > width || f.width > width - f.left ||
            f.top > height || f.height > height - f.top)
            return fail(why, format("frame %zu lies outside the canvas", i));
        if (f.data.empty()) return fail(why, format("frame %zu has no data", i));
    }
    out->width = width, out->height = height;
    out->size = frames.size() * frameBytes;
    out->pixels = pixelrows::allocate(out->size);
    auto canvas = pixelrows::allocate(frameBytes);
    auto saved = pixelrows::allocate(frameBytes);
    if (!out->pixels || !canvas || !saved)
        return fail(why, "out of memory", FailureKind::OutOfMemory);
    // The animation starts on a transparent canvas. `saved` needs no clearing, as it is written
    // before it is read.
    std::memset(canvas.get(), 0, frameBytes);
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < frames.size(); ++i) {
        const ApngFrame& f = frames[i];
        // A frame that fails ends the whole decode, leaving in *out the frames and delays composed
        // before it.
        if (!decodeFrame(ihdr, extras, f, &pixels, uint32_t(i), why)) return false;
        // Disposing of the first frame to the previous canvas clears it, as to the background.
        const uint8_t dispose = i == 0 && f.dispose == 2 ? 1 : f.dispose;
        // The copy has to be taken before this frame is drawn, so that its disposal can bring back
        // what was there.
        if (dispose == 2) std::memcpy(saved.get(), canvas.get(), frameBytes);
        for (uint32_t y = 0; y < f.height; ++y) {
            // On a canvas 100 wide, row 1 of a frame at left 10, top 2 starts at byte (3 * 100 +
            // 10) * 4 = 1240. The source rows are packed at the frame's own width.
            uint8_t* row = canvas.get() + ((size_t(f.top) + y) * width + f.left) * 4;
            const uint32_t* source = pixels.data() + size_t(y) * f.width;
            // Over blends premultiplied pixels onto premultiplied ones. Any other value replaces
            // the canvas pixels, alpha included, so a transparent source pixel makes a hole.
            if (f.blend == 1)
                overrows::overRgba(source, row, f.width);
            else
                std::memcpy(row, source, size_t(f.width) * 4);
        }
        // The frame is recorded after drawing and before disposal, so disposal shows only in the
        // frames that follow.
        std::memcpy(out->pixels.get() + i * frameBytes, canvas.get(), frameBytes);
        out->delaysMs.push_back(f.delayMs);
        // Disposing to the background clears the frame's own rectangle to transparent and leaves
        // the rest of the canvas alone.
        if (dispose == 1)
            for (uint32_t y = 0; y < f.height; ++y)
                std::memset(canvas.get() + ((size_t(f.top) + y) * width + f.left) * 4, 0,
                            size_t(f.width) * 4);
        else if (dispose == 2)
            std::memcpy(canvas.get(), saved.get(), frameBytes);
    }
    return true;
}

}  // namespace platform
