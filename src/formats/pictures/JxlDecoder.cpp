/*
 * Turns a JPEG XL file held in memory into an 8-bit Image or, when the caller wants depth kept and
 * the header declares more than 8 bits a sample, into a DeepImage. The libjxl functions are looked
 * up once at run time and reached through one shared table. Both public decoders go through the
 * same decode function: it checks the signature, then the table, sets up a decoder and answers its
 * events until a full frame lies in the pixel buffer. The colour is then premultiplied in place
 * and the buffer handed over without a copy.
 */
#include "formats/pictures/JxlDecoder.h"

#include <jxl/decode.h>

#include <bit>
#include <cstring>
#include <utility>

#include "formats/pictures/DecoderReport.h"
#include "formats/pictures/LoadedLibrary.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

// The library writes native words and floats; deep pictures are little-endian.
static_assert(std::endian::native == std::endian::little);

// The pointer types come from the library's own declarations through decltype, which does not
// evaluate the names, so the table follows the header's signatures without a link-time reference
// to libjxl.
struct JxlCalls {
    decltype(&::JxlDecoderCreate) create = nullptr;
    decltype(&::JxlDecoderDestroy) destroy = nullptr;
    decltype(&::JxlDecoderSubscribeEvents) subscribeEvents = nullptr;
    decltype(&::JxlDecoderSetUnpremultiplyAlpha) setUnpremultiplyAlpha = nullptr;
    decltype(&::JxlDecoderSetInput) setInput = nullptr;
    decltype(&::JxlDecoderProcessInput) processInput = nullptr;
    decltype(&::JxlDecoderGetBasicInfo) getBasicInfo = nullptr;
    decltype(&::JxlDecoderImageOutBufferSize) imageOutBufferSize = nullptr;
    decltype(&::JxlDecoderSetImageOutBuffer) setImageOutBuffer = nullptr;
    bool loaded = false;
    std::string missing;
};

JxlCalls loadJxlCalls() {
    // A local is enough: LoadedLibrary has no destructor that closes the handle, so the fetched
    // pointers stay valid after it goes out of scope.
    LoadedLibrary library(ZINTRA_JXL_SONAME);
    JxlCalls calls;
    library.fetch(calls.create, "JxlDecoderCreate");
    library.fetch(calls.destroy, "JxlDecoderDestroy");
    library.fetch(calls.subscribeEvents, "JxlDecoderSubscribeEvents");
    library.fetch(calls.setUnpremultiplyAlpha, "JxlDecoderSetUnpremultiplyAlpha");
    library.fetch(calls.setInput, "JxlDecoderSetInput");
    library.fetch(calls.processInput, "JxlDecoderProcessInput");
    library.fetch(calls.getBasicInfo, "JxlDecoderGetBasicInfo");
    library.fetch(calls.imageOutBufferSize, "JxlDecoderImageOutBufferSize");
    library.fetch(calls.setImageOutBuffer, "JxlDecoderSetImageOutBuffer");
    // Asked only after the last fetch, since complete() covers the calls fetched so far. One
    // absent symbol is enough to make it false, so a loaded table has no null entry.
    calls.loaded = library.complete();
    calls.missing = library.missing("JPEG XL");
    return calls;
}

const JxlCalls& calls() {
    // A function-local static is initialised once, even with several threads arriving together. A
    // failed load is kept as well: later files get the same refusal without another attempt.
    static const JxlCalls loaded = loadJxlCalls();
    return loaded;
}

struct DecoderDelete {
    // unique_ptr skips its deleter for a null pointer, and a decoder is created only after
    // `loaded` was checked, so `destroy` is set whenever this runs.
    void operator()(JxlDecoder* decoder) const { calls().destroy(decoder); }
};

enum class Samples { Byte, Unorm16, Float };

// The picture upright, in `samples`: 8-bit into *image, deeper into *deep.
bool decode(const uint8_t* bytes, size_t size, bool keepDeep, std::shared_ptr<Image>* image,
            DeepImage* deep, Failure* why) {
    // Tested before calls() is touched, so bytes that are not JPEG XL never cause the library to
    // be loaded.
    if (!hasJxlSignature(bytes, size)) return fail(why, "not a JPEG XL file");
    if (!calls().loaded) return fail(why, calls().missing, FailureKind::Unsupported);
    std::unique_ptr<JxlDecoder, DecoderDelete> decoder(calls().create(nullptr));
    if (!decoder) return fail(why, "out of memory", FailureKind::OutOfMemory);
    JxlDecoder* d = decoder.get();
    // Straight colour out, premultiplied here as every other reader rounds it.
    if (calls().subscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        calls().setUnpremultiplyAlpha(d, JXL_TRUE) != JXL_DEC_SUCCESS ||
        calls().setInput(d, bytes, size) != JXL_DEC_SUCCESS)
        return fail(why, "the library refuses its settings");
    // The input is left open: a file that ends early then asks for more, which tells a
    // truncation from damage.

    JxlBasicInfo info{};
    Samples samples = Samples::Byte;
    // Zero until the header event fills them in; the buffer event below relies on a zero width to
    // notice that no header came first.
    size_t width = 0, height = 0, stride = 0;
    bool alpha = false;
    std::unique_ptr<uint8_t[]> pixels;
    // Four channels are asked for whatever the file holds: libjxl fills the fourth with opaque
    // when there is no alpha. The sample type and row alignment are set once the header is known.
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    // Each processInput call runs up to the next event that needs an answer. The loop ends when a
    // frame is complete or through one of the returns.
    for (bool decoded = false; !decoded;) {
        const JxlDecoderStatus status = calls().processInput(d);
        switch (status) {
            case JXL_DEC_BASIC_INFO: {
                if (calls().getBasicInfo(d, &info) != JXL_DEC_SUCCESS)
                    return fail(why, "a header the library cannot read");
                // Already the upright sides, as the library hands the picture over.
                width = info.xsize;
                height = info.ysize;
                // Checked before the strides and the buffer size are multiplied out of these
                // sides.
                if (!Image::sizeAllowed(width, height))
                    return fail(why, pixelrows::sizeRefusal(width, height), FailureKind::TooLarge);
                alpha = info.alpha_bits > 0;
                // With keepDeep, 10-bit integers become Unorm16 and 16-bit floats, which have
                // exponent bits, become Float; 8-bit samples stay Byte. Without it everything
                // stays Byte, and the library reduces deeper samples itself.
                if (keepDeep && info.bits_per_sample > 8)
                    samples = info.exponent_bits_per_sample > 0 ? Samples::Float : Samples::Unorm16;
                format.data_type = samples == Samples::Float     ? JXL_TYPE_FLOAT
                                   : samples == Samples::Unorm16 ? JXL_TYPE_UINT16
                                                                 : JXL_TYPE_UINT8;
                // Deep rows are tightly packed: at a width of 100, 1600 bytes as floats and 800 as
                // 16-bit samples. Byte rows take the padded length that Image uses.
                stride = samples == Samples::Float ? width * 16
                         : samples == Samples::Unorm16
                             ? width * 8
                             : Image::paddedBytesPerRow(RawPixelLayout::RGBA8888, width);
                // libjxl rounds each row up to a multiple of `align`. As a row's samples never
                // exceed the stride, this makes the row step exactly the stride.
                format.align = stride;
                break;
            }
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                size_t needed = 0;
                // The library may need less than stride * height, because the last row needs no
                // padding after it; only a larger need is refused.
                if (width == 0 ||
                    calls().imageOutBufferSize(d, &format, &needed) != JXL_DEC_SUCCESS ||
                    needed > stride * height)
                    return fail(why, "a frame that does not fit the picture");
                pixels = pixelrows::allocate(stride * height);
                if (!pixels) return fail(why, "out of memory", FailureKind::OutOfMemory);
                if (calls().setImageOutBuffer(d, &format, pixels.get(), stride * height) !=
                    JXL_DEC_SUCCESS)
                    return fail(why, "a frame that does not fit the picture");
                break;
            }
            case JXL_DEC_FULL_IMAGE:
            case JXL_DEC_SUCCESS:
                // Leaving at the first full image means that later frames of an animation are not
                // decoded. Reaching the end of the stream with no buffer set means that no frame
                // was offered.
                if (!pixels) return fail(why, "no frame");
                decoded = true;
                break;
            case JXL_DEC_NEED_MORE_INPUT:
                return fail(why, "truncated data");
            default:  // JXL_DEC_ERROR
                return fail(why, "corrupt data");
        }
    }
    if (samples == Samples::Byte) {
        if (alpha)
            for (size_t y = 0; y < height; ++y)
                pixelrows::premultiplyRgba(pixels.get() + y * stride, width);
        *image = Image::adopt(alpha ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888, width,
                              height, std::move(pixels), stride);
        return *image || fail(why, "out of memory", FailureKind::OutOfMemory);
    }
    // No test for alpha is needed in the deep formats: an opaque fourth channel leaves the colour
    // as it was.
    if (samples == Samples::Unorm16) {
        for (size_t y = 0; y < height; ++y)
            pixelrows::premultiplyRgba16(pixels.get() + y * stride, width);
    } else {
        // Float rows have no padding, so pixel i starts at byte i * 16. Straight (0.5, 1.5, 0,
        // 0.5) becomes (0.25, 0.75, 0, 0.5); nothing is clamped, so values above 1 survive.
        for (size_t i = 0; i < width * height; ++i) {
            float rgba[4];
            std::memcpy(rgba, pixels.get() + i * 16, 16);
            for (int c = 0; c < 3; ++c) rgba[c] *= rgba[3];
            std::memcpy(pixels.get() + i * 16, rgba, 16);
        }
    }
    *deep = DeepImage{samples == Samples::Float ? DeepSamples::Float : DeepSamples::Unorm16,
                      uint32_t(width), uint32_t(height), true, std::move(pixels)};
    // *image is still null here; success with a null image is how a deep result is told from an
    // 8-bit one.
    return true;
}

}  // namespace

bool hasJxlSignature(const uint8_t* bytes, size_t size) {
    static const uint8_t kContainer[] = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 13, 10, 0x87, 10};
    // The size is compared before the bytes are read, so empty or short input is simply not
    // recognised. A bare codestream needs two bytes, the container all twelve.
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0x0A) return true;
    return size >= sizeof kContainer && std::memcmp(bytes, kContainer, sizeof kContainer) == 0;
}

std::shared_ptr<Image> decodeJxl(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("JPEG XL", error, orientation, kind);
    std::shared_ptr<Image> image;
    Failure why;
    // With keepDeep false the samples stay Byte, so the null `deep` is never dereferenced.
    if (!decode(bytes, size, false, &image, nullptr, &why)) return report.refuse(why);
    return image;
}

std::shared_ptr<Image> decodeJxlKeepingDepth(const uint8_t* bytes, size_t size, DeepImage* deep,
                                             std::string* error, ImageOrientation* orientation,
                                             FailureKind* kind) {
    *deep = DeepImage{};
    const DecoderReport report("JPEG XL", error, orientation, kind);
    std::shared_ptr<Image> image;
    Failure why;
    if (!decode(bytes, size, true, &image, deep, &why)) return report.refuse(why);
    return image;
}

}  // namespace platform
