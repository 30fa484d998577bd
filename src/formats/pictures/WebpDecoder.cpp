/*
 * Decodes WebP bytes through libwebp, either to one Image or to every frame of an animation laid
 * end to end in one block. Both entry points open the container with the demuxer, take the canvas
 * size from it and have that size allowed before pixels are allocated. The container's animation
 * flag then picks the path, still or animated. The decoding helpers expect a Canvas whose width,
 * height and stride are already set, and they fill its pixels with straight alpha. Premultiplying
 * is left to the entry points, so stills and animations round alike.
 */
#include "formats/pictures/WebpDecoder.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "formats/pictures/DecoderReport.h"
#include "formats/pictures/Exif.h"
#include "formats/pictures/PictureFrames.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

// Lets a unique_ptr own the demuxer, so every early return in the decoders releases it.
struct DemuxDelete {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct AnimDecoderDelete {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

const char* statusText(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_STATUS_INVALID_PARAM:
            return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "corrupt bitstream";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "unsupported feature";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "truncated data";
        default:
            return "cannot decode";
    }
}

// Only memory and unsupported features get kinds of their own; truncated data and an invalid
// parameter count as Corrupt with the rest.
FailureKind statusKind(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY:
            return FailureKind::OutOfMemory;
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return FailureKind::Unsupported;
        default:
            return FailureKind::Corrupt;
    }
}

// Looks at the fourth byte of each pixel and stops at the first that is not 255. Bytes between 4 *
// width and the stride are not read. With a stride of 16, pixel x = 2 of row y = 1 has its alpha
// at 16 + 8 + 3 = 27.
bool allOpaque(const uint8_t* pixels, size_t stride, size_t width, size_t height) {
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
            if (pixels[y * stride + 4 * x + 3] != 255) return false;
    return true;
}

// A canvas of premultiplied or straight RGBA rows, as decoded.
struct Canvas {
    // Set by the caller before a decoding helper runs; the stride is in bytes and sizes the
    // allocation.
    size_t width, height, stride;
    std::unique_ptr<uint8_t[]> pixels;
    // Chooses between RGBA8888 and RGBX8888 in decodeWebp; decodeWebpFrames does not consult it.
    bool alpha = false;
};

bool allocatePixels(Canvas* canvas, Failure* why) {
    canvas->pixels = pixelrows::allocate(canvas->stride * canvas->height);
    return canvas->pixels || fail(why, "out of memory", FailureKind::OutOfMemory);
}

// The first frame of an animation, composed onto the canvas by the library as a viewer shows it.
bool decodeFirstFrame(const WebPData& data, Canvas* canvas, Failure* why) {
    WebPAnimDecoderOptions options;
    // The init call fails when the headers compiled against and the library loaded disagree on
    // their ABI version.
    if (!WebPAnimDecoderOptionsInit(&options)) return fail(why, "library version mismatch");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> animation(
        WebPAnimDecoderNew(&data, &options));
    // The container was read whole already, so what fails here is the two canvases it needs.
    if (!animation) return fail(why, "out of memory", FailureKind::OutOfMemory);
    // Will point into memory the animation decoder owns, so it is not freed here and must be
    // copied while the decoder lives.
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(animation.get(), &frame, &timestamp))
        return fail(why, "cannot decode the first frame");
    if (!allocatePixels(canvas, why)) return false;
    // Copying in one piece relies on canvas->stride being 4 * width, the row length of the
    // library's buffer.
    std::memcpy(canvas->pixels.get(), frame, canvas->stride * canvas->height);
    // Judged from the composed pixels, not from the container's flags: a first frame that covers
    // the canvas opaquely needs no alpha, while a smaller one can leave transparent canvas around
    // it.
    canvas->alpha = !allOpaque(canvas->pixels.get(), canvas->stride, canvas->width, canvas->height);
    return true;
}

// A still picture, which must fill the canvas.
bool decodeStill(const uint8_t* bytes, size_t size, Canvas* canvas, Failure* why) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return fail(why, "library version mismatch");
    // Reads only the headers into config.input, so size and alpha are known before memory is
    // taken.
    const VP8StatusCode status = WebPGetFeatures(bytes, size, &config.input);
    if (status != VP8_STATUS_OK) return fail(why, statusText(status), statusKind(status));
    // The buffer is sized from the container's canvas, but the decoder writes the size given in
    // the bitstream, so the two have to agree before decoding starts.
    if (size_t(config.input.width) != canvas->width ||
        size_t(config.input.height) != canvas->height)
        return fail(why, "picture and canvas differ in size");
    canvas->alpha = config.input.has_alpha != 0;
    if (!allocatePixels(canvas, why)) return false;
    // Without alpha, the fourth byte comes out as 255: RGBX as it is.
    config.output.colorspace = MODE_RGBA;
    // Makes libwebp write straight into the canvas's own pixels. It also keeps WebPFreeDecBuffer
    // from freeing them, as they belong to the unique_ptr.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = canvas->pixels.get();
    config.output.u.RGBA.stride = int(canvas->stride);
    config.output.u.RGBA.size = canvas->stride * canvas->height;
    const VP8StatusCode decoded = WebPDecode(bytes, size, &config);
    // Called before the status is examined, so success and failure both pass through it.
    WebPFreeDecBuffer(&config.output);
    if (decoded != VP8_STATUS_OK) return fail(why, statusText(decoded), statusKind(decoded));
    return true;
}

// Returns the orientation number from the first EXIF chunk (the library counts chunks from 1), or
// 0 when the flag is unset or no chunk is found. The iterator is released only after a successful
// get, and after its bytes have been parsed.
int exifOrientationOf(WebPDemuxer* demux, uint32_t flags) {
    int exifOrientation = 0;
    WebPChunkIterator chunk;
    if ((flags & EXIF_FLAG) && WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        exifOrientation = exifOrientationFromTiff(chunk.chunk.bytes, chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return exifOrientation;
}

}  // namespace

// Bytes 4 to 7 hold the RIFF size and are not compared. The length test comes first, so shorter
// input is never read.
bool hasWebpSignature(const uint8_t* bytes, size_t size) {
    return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 &&
           std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

std::shared_ptr<Image> decodeWebp(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("WebP", error, orientation, kind);
    // Borrows the caller's bytes without copying; they must stay in place while the demuxer or an
    // animation decoder uses them.
    const WebPData data{bytes, size};
    std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
    if (!demux) return report.refuse("truncated or damaged container");
    Canvas canvas;
    canvas.width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    canvas.height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    if (!Image::sizeAllowed(canvas.width, canvas.height))
        return report.refuse(pixelrows::sizeRefusal(canvas.width, canvas.height),
                             FailureKind::TooLarge);
    canvas.stride = Image::paddedBytesPerRow(RawPixelLayout::RGBA8888, canvas.width);
    const uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
    const int exifOrientation = exifOrientationOf(demux.get(), flags);

    Failure why;
    const bool decoded = (flags & ANIMATION_FLAG) ? decodeFirstFrame(data, &canvas, &why)
                                                  : decodeStill(bytes, size, &canvas, &why);
    if (!decoded) return report.refuse(why);
    // libwebp's own premultiplied output rounds differently from every other reader here.
    if (canvas.alpha)
        for (size_t y = 0; y < canvas.height; ++y)
            pixelrows::premultiplyRgba(canvas.pixels.get() + y * canvas.stride, canvas.width);
    // Reached only once the pixels have decoded, though the EXIF chunk was read earlier.
    report.setOrientation(orientationFromExif(exifOrientation));
    // The Image takes over the pixel buffer here, without a copy.
    return Image::adopt(canvas.alpha ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888,
                        canvas.width, canvas.height, std::move(canvas.pixels), canvas.stride);
}

// Fills out with premultiplied RGBA frames, frame i starting at i * width * height * 4. On failure
// out may already hold the size, pixels or some delays, so its contents count only when the answer
// is true. Animation delays are appended, so delaysMs must arrive empty.
bool decodeWebpFrames(const uint8_t* bytes, size_t size, PictureFrames* out, Failure* why) {
    const WebPData data{bytes, size};
    std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
    if (!demux) return fail(why, "truncated or damaged container");
    Canvas canvas;
    canvas.width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    canvas.height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    if (!Image::sizeAllowed(canvas.width, canvas.height))
        return fail(why, pixelrows::sizeRefusal(canvas.width, canvas.height),
                    FailureKind::TooLarge);
    // Rows are packed without padding, so a whole frame can be copied and premultiplied as a
    // single run of pixels.
    canvas.stride = canvas.width * 4;
    const size_t frameBytes = canvas.stride * canvas.height;
    out->width = uint32_t(canvas.width);
    out->height = uint32_t(canvas.height);
    // A still becomes an animation of one frame with a delay of 0.
    if (!(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG)) {
        if (!decodeStill(bytes, size, &canvas, why)) return false;
        pixelrows::premultiplyRgba(canvas.pixels.get(), canvas.width * canvas.height);
        out->pixels = std::move(canvas.pixels);
        out->size = frameBytes;
        out->delaysMs = {0};
        return true;
    }
    const uint32_t count = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
    if (count == 0) return fail(why, "an animation of no frames");
    if (count > kMostFrames)
        return fail(why,
                    format("%u frames, more than the %u an animation may have", count, kMostFrames),
                    FailureKind::TooLarge);
    // Multiplied in 64 bits so that a large count cannot wrap a 32-bit size_t and slip under the
    // limit. For example, 100 frames of 500 x 400 take 100 * 800,000 = 80,000,000 bytes.
    if (uint64_t(count) * frameBytes > kMostFrameBytes)
        return fail(
            why,
            format("%u frames of %zu x %zu take more than the %llu MiB an animation may "
                   "hold",
                   count, canvas.width, canvas.height, (unsigned long long)(kMostFrameBytes >> 20)),
            FailureKind::TooLarge);
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return fail(why, "library version mismatch");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> animation(
        WebPAnimDecoderNew(&data, &options));
    if (!animation) return fail(why, "out of memory", FailureKind::OutOfMemory);
    out->size = size_t(count) * frameBytes;
    out->pixels = pixelrows::allocate(out->size);
    if (!out->pixels) return fail(why, "out of memory", FailureKind::OutOfMemory);
    // End time of the frame before, in milliseconds; the first frame is measured from 0.
    int previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* frame = nullptr;
        int timestamp = 0;
        // One frame that fails ends the whole call; the frames before it are not offered as a
        // shorter animation.
        if (!WebPAnimDecoderGetNext(animation.get(), &frame, &timestamp))
            return fail(why, format("cannot decode frame %u", i));
        // The decoder reuses its frame buffer on the next call, so each frame is copied to its own
        // place and premultiplied there.
        uint8_t* shown = out->pixels.get() + size_t(i) * frameBytes;
        std::memcpy(shown, frame, frameBytes);
        // As decodeWebp rounds it: libwebp's own premultiplied output rounds differently.
        pixelrows::premultiplyRgba(shown, canvas.width * canvas.height);
        // The library reports when each frame ends, counted from the start, so a delay is the
        // difference of neighbours: 100, 250, 300 give 100, 150, 50. A timestamp that runs
        // backwards gives 0 instead of wrapping to a huge unsigned delay.
        out->delaysMs.push_back(uint32_t(std::max(timestamp - previous, 0)));
        previous = timestamp;
    }
    return true;
}

}  // namespace platform
