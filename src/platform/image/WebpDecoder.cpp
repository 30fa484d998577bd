/*
 * Decodes a WebP held in memory into an Image, taking only the first frame of an animation. The
 * demuxer gives the canvas size, the feature flags and the EXIF orientation; the flags then choose
 * between the animation decoder and a direct decode into the final buffer. Both paths leave RGBA
 * rows that are not premultiplied and set alpha. The shared end premultiplies if alpha is set and
 * hands the buffer to the Image.
 */
#include "platform/image/WebpDecoder.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "platform/image/Exif.h"
#include "platform/image/Image.h"
#include "platform/image/PixelRows.h"

namespace platform {
namespace {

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

// Stops at the first alpha below 255. Only width pixels of a row are looked at, so padding cannot
// affect the answer.
bool allOpaque(const uint8_t* pixels, size_t stride, size_t width, size_t height) {
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
            if (pixels[y * stride + 4 * x + 3] != 255) return false;
    return true;
}

}  // namespace

// Bytes 4 to 7 hold the RIFF length and are not compared. The size test comes first because the
// second tag ends at byte 12.
bool hasWebpSignature(const uint8_t* bytes, size_t size) {
    return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 &&
           std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

std::shared_ptr<Image> decodeWebp(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = "WebP: " + why;
        return nullptr;
    };
    if (orientation) *orientation = ImageOrientation::Up;

    // Only points at the caller's bytes, which have to stay valid while the demuxer and the
    // animation decoder use them.
    const WebPData data{bytes, size};
    std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
    if (!demux) return refuse("truncated or damaged container");
    const size_t width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const size_t height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    if (!Image::sizeAllowed(width, height)) return refuse(pixelrows::sizeRefusal(width, height));
    const uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);

    int exifOrientation = 0;
    WebPChunkIterator chunk;
    // Chunk numbers start at 1, so this is the first EXIF chunk. The iterator is released only
    // when the lookup succeeded, after the orientation has been read from it. Without EXIF the
    // value stays 0.
    if ((flags & EXIF_FLAG) && WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
        exifOrientation = exifOrientationFromTiff(chunk.chunk.bytes, chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }

    std::unique_ptr<uint8_t[]> pixels;
    size_t stride = Image::paddedBytesPerRow(RawPixelLayout::RGBA8888, width);
    bool alpha = false;
    if (flags & ANIMATION_FLAG) {
        // The decoder composes the first frame onto the canvas, as a viewer shows it.
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) return refuse("library version mismatch");
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> animation(
            WebPAnimDecoderNew(&data, &options));
        if (!animation) return refuse("damaged animation");
        uint8_t* canvas = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(animation.get(), &canvas, &timestamp))
            return refuse("cannot decode the first frame");
        pixels = pixelrows::allocate(stride * height);
        if (!pixels) return refuse("out of memory");
        // The canvas belongs to the animation decoder, which is destroyed at the end of this
        // block, so the pixels have to be copied out.
        std::memcpy(pixels.get(), canvas, stride * height);
        // The canvas has an alpha byte even when the frame is opaque. Looking at the pixels lets
        // an opaque one go out as RGBX and skip the premultiply.
        alpha = !allOpaque(pixels.get(), stride, width, height);
    } else {
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config)) return refuse("library version mismatch");
        const VP8StatusCode status = WebPGetFeatures(bytes, size, &config.input);
        if (status != VP8_STATUS_OK) return refuse(statusText(status));
        // The buffer is sized from the canvas while WebPDecode writes the picture's own size, so
        // the two must agree.
        if (size_t(config.input.width) != width || size_t(config.input.height) != height)
            return refuse("picture and canvas differ in size");
        alpha = config.input.has_alpha != 0;
        pixels = pixelrows::allocate(stride * height);
        if (!pixels) return refuse("out of memory");
        // Without alpha, the fourth byte comes out as 255: RGBX as it is.
        config.output.colorspace = MODE_RGBA;
        // libwebp writes straight into pixels without owning it, so WebPFreeDecBuffer leaves that
        // memory alone, whether the decode worked or not.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = pixels.get();
        config.output.u.RGBA.stride = int(stride);
        config.output.u.RGBA.size = stride * height;
        const VP8StatusCode decoded = WebPDecode(bytes, size, &config);
        WebPFreeDecBuffer(&config.output);
        if (decoded != VP8_STATUS_OK) return refuse(statusText(decoded));
    }
    // libwebp's own premultiplied output rounds differently from every other reader here.
    if (alpha)
        for (size_t y = 0; y < height; ++y)
            pixelrows::premultiplyRgba(pixels.get() + y * stride, width);
    if (orientation) *orientation = orientationFromExif(exifOrientation);
    return Image::adopt(alpha ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888, width, height,
                        std::move(pixels), stride);
}

}  // namespace platform
