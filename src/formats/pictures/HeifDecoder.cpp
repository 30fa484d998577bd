/*
 * Decodes the primary picture of a HEIF file through libheif, whose functions are reached by
 * pointers looked up at run time. The table of pointers is filled once, on first use, and shared
 * by every later decode. Both public decoders go through one internal routine, which checks the
 * signature, opens the bytes, checks the sides, decodes to interleaved RGB or RGBA and copies the
 * rows into memory of our own. A picture kept deep leaves through a separate output with a null
 * image, so a null answer alone does not mean failure.
 */
#include "formats/pictures/HeifDecoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>

#include "core/ByteOrder.h"
#include "formats/pictures/DecoderReport.h"
#include "formats/pictures/IsoMediaBrands.h"
#include "formats/pictures/LoadedLibrary.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

// Each pointer takes its type from the declaration in heif.h, so a call through the table is
// checked by the compiler like a direct one.
struct HeifCalls {
    decltype(&::heif_init) init = nullptr;
    decltype(&::heif_context_alloc) contextAlloc = nullptr;
    decltype(&::heif_context_free) contextFree = nullptr;
    decltype(&::heif_context_set_maximum_image_size_limit) setMaximumImageSizeLimit = nullptr;
    decltype(&::heif_context_read_from_memory_without_copy) readFromMemory = nullptr;
    decltype(&::heif_context_get_primary_image_handle) primaryImageHandle = nullptr;
    decltype(&::heif_image_handle_release) handleRelease = nullptr;
    decltype(&::heif_image_handle_get_ispe_width) ispeWidth = nullptr;
    decltype(&::heif_image_handle_get_ispe_height) ispeHeight = nullptr;
    decltype(&::heif_image_handle_has_alpha_channel) hasAlpha = nullptr;
    decltype(&::heif_image_handle_is_premultiplied_alpha) premultipliedAlpha = nullptr;
    decltype(&::heif_image_handle_get_luma_bits_per_pixel) lumaBits = nullptr;
    decltype(&::heif_decoding_options_alloc) optionsAlloc = nullptr;
    decltype(&::heif_decoding_options_free) optionsFree = nullptr;
    decltype(&::heif_decode_image) decodeImage = nullptr;
    decltype(&::heif_image_release) imageRelease = nullptr;
    decltype(&::heif_image_get_width) imageWidth = nullptr;
    decltype(&::heif_image_get_height) imageHeight = nullptr;
    decltype(&::heif_image_get_bits_per_pixel_range) bitsPerPixelRange = nullptr;
    decltype(&::heif_image_get_plane_readonly) planeReadonly = nullptr;
    decltype(&::heif_have_decoder_for_format) haveDecoder = nullptr;
    // True only when the lookups were complete and heif_init succeeded. It must be tested before
    // any pointer above is called.
    bool loaded = false;
    // The reason given to the caller when the library cannot be used.
    std::string missing;
};

HeifCalls loadHeifCalls() {
    LoadedLibrary library(ZINTRA_HEIF_SONAME);
    HeifCalls calls;
    library.fetch(calls.init, "heif_init");
    library.fetch(calls.contextAlloc, "heif_context_alloc");
    library.fetch(calls.contextFree, "heif_context_free");
    library.fetch(calls.setMaximumImageSizeLimit, "heif_context_set_maximum_image_size_limit");
    library.fetch(calls.readFromMemory, "heif_context_read_from_memory_without_copy");
    library.fetch(calls.primaryImageHandle, "heif_context_get_primary_image_handle");
    library.fetch(calls.handleRelease, "heif_image_handle_release");
    library.fetch(calls.ispeWidth, "heif_image_handle_get_ispe_width");
    library.fetch(calls.ispeHeight, "heif_image_handle_get_ispe_height");
    library.fetch(calls.hasAlpha, "heif_image_handle_has_alpha_channel");
    library.fetch(calls.premultipliedAlpha, "heif_image_handle_is_premultiplied_alpha");
    library.fetch(calls.lumaBits, "heif_image_handle_get_luma_bits_per_pixel");
    library.fetch(calls.optionsAlloc, "heif_decoding_options_alloc");
    library.fetch(calls.optionsFree, "heif_decoding_options_free");
    library.fetch(calls.decodeImage, "heif_decode_image");
    library.fetch(calls.imageRelease, "heif_image_release");
    library.fetch(calls.imageWidth, "heif_image_get_width");
    library.fetch(calls.imageHeight, "heif_image_get_height");
    library.fetch(calls.bitsPerPixelRange, "heif_image_get_bits_per_pixel_range");
    library.fetch(calls.planeReadonly, "heif_image_get_plane_readonly");
    library.fetch(calls.haveDecoder, "heif_have_decoder_for_format");
    calls.loaded = library.complete();
    calls.missing = library.missing("HEIF");
    // Once for the program: the codecs the library may keep as plugins are found here.
    if (calls.loaded && calls.init(nullptr).code != heif_error_Ok) calls.loaded = false;
    return calls;
}

// The static is filled by the first caller, and C++ makes other threads wait for it. A failed load
// is kept as well: it is not tried again while the program runs.
const HeifCalls& calls() {
    static const HeifCalls loaded = loadHeifCalls();
    return loaded;
}

// The deleters call through the table without testing it. That holds because decode makes its
// owning pointers only after the loaded check, and unique_ptr skips the deleter for null.
struct ContextDelete {
    void operator()(heif_context* context) const { calls().contextFree(context); }
};
struct HandleDelete {
    void operator()(heif_image_handle* handle) const { calls().handleRelease(handle); }
};
struct ImageDelete {
    void operator()(heif_image* image) const { calls().imageRelease(image); }
};
struct OptionsDelete {
    void operator()(heif_decoding_options* options) const { calls().optionsFree(options); }
};

// True when the library call failed, with the reason put in *why. fail() answers false, so its
// negation lets a caller write "if (failed(...)) return nullptr".
bool failed(const heif_error& error, Failure* why) {
    if (error.code == heif_error_Ok) return false;
    // Tested before the general mapping, so that a library built or installed without an HEVC
    // decoder is named as the cause instead of the file.
    if (error.subcode == heif_suberror_Unsupported_codec &&
        !calls().haveDecoder(heif_compression_HEVC))
        return !fail(why, "the HEIF library here has no HEVC decoder", FailureKind::Unsupported);
    std::string reason = error.message && *error.message ? error.message : "cannot decode";
    // Keeps the first line only; without a line break find gives npos and substr keeps the whole
    // text.
    reason = reason.substr(0, reason.find('\n'));
    if (reason.size() > 160) reason.resize(160);
    // The order matters: the size limit is told by the subcode, so it is tested before the broader
    // codes and gives TooLarge whichever code comes with it.
    const FailureKind kind =
        error.subcode == heif_suberror_Security_limit_exceeded ? FailureKind::TooLarge
        : error.code == heif_error_Memory_allocation_error     ? FailureKind::OutOfMemory
        : error.code == heif_error_Unsupported_feature         ? FailureKind::Unsupported
                                                               : FailureKind::Corrupt;
    return !fail(why, reason, kind);
}

// The library's samples of `bits` (9 to 16), little-endian words, as 16-bit ones: v x 65535 /
// (2^bits - 1), rounded.
uint16_t widened(const uint8_t* word, int bits) {
    // For 10 bits top is 1023, and a sample of 512 becomes (512 x 65535 + 511) / 1023 = 32800.
    // Samples above top are clamped to it, so the result stays within 65535. At 16 bits the
    // largest sum, 65535 x 65535 + 32767, still fits in 32 bits.
    const uint32_t top = (1u << bits) - 1;
    const uint32_t v = std::min<uint32_t>(uint32_t(le16(word)), top);
    return uint16_t((v * 65535u + top / 2) / top);
}

// The decoded picture of more than 8 bits as premultiplied RGBA of 16-bit channels.
bool deepPixels(const uint8_t* plane, int rowBytes, int width, int height, int bits, bool alpha,
                bool straight, DeepImage* deep, Failure* why) {
    const size_t channels = alpha ? 4 : 3;
    // The depth is the one of the decoded picture, not of the file. A row must hold two bytes per
    // channel: 100 pixels without alpha need at least 600 bytes, or the loop below would read past
    // it.
    if (bits <= 8 || bits > 16 || size_t(rowBytes) < size_t(width) * channels * 2)
        return fail(why, "the library hands back no picture of more than 8 bits");
    // Four channels of two bytes, with no padding between rows.
    const size_t stride = size_t(width) * 8;
    auto pixels = pixelrows::allocate(stride * size_t(height));
    if (!pixels) return fail(why, "out of memory", FailureKind::OutOfMemory);
    for (size_t y = 0; y < size_t(height); ++y) {
        const uint8_t* from = plane + y * size_t(rowBytes);
        uint8_t* row = pixels.get() + y * stride;
        for (size_t x = 0; x < size_t(width); ++x)
            for (size_t c = 0; c < 4; ++c) {
                // A picture without alpha has no fourth sample to read, so alpha is filled in as
                // fully opaque.
                const uint16_t v =
                    c < channels ? widened(from + (x * channels + c) * 2, bits) : 65535;
                // Stored low byte first, whatever the byte order of the machine.
                row[x * 8 + c * 2] = uint8_t(v);
                row[x * 8 + c * 2 + 1] = uint8_t(v >> 8);
            }
        // Done on the whole row after widening, so the product is rounded at 16 bits and not at
        // the stored depth.
        if (straight) pixelrows::premultiplyRgba16(row, size_t(width));
    }
    *deep =
        DeepImage{DeepSamples::Unorm16, uint32_t(width), uint32_t(height), true, std::move(pixels)};
    return true;
}

// The picture in 8 bits, or (`deep` given and more than 8 bits stored) into *deep in 16, with a
// null answer.
std::shared_ptr<Image> decode(const uint8_t* bytes, size_t size, DeepImage* deep, Failure* why) {
    // Comes before the first use of calls(), so bytes that are not HEIF never cause the library to
    // be loaded.
    if (!hasHeifSignature(bytes, size)) return fail(why, "not a HEIF file"), nullptr;
    if (!calls().loaded) return fail(why, calls().missing, FailureKind::Unsupported), nullptr;
    // The owners below are released in reverse order: picture, options, handle and last the
    // context they came from.
    std::unique_ptr<heif_context, ContextDelete> context(calls().contextAlloc());
    if (!context) return fail(why, "out of memory", FailureKind::OutOfMemory), nullptr;
    // Set before reading, so that the limit already holds while the file is parsed.
    calls().setMaximumImageSizeLimit(context.get(), int(kMaxImageSide));
    // The context refers to the caller's bytes instead of copying them, so they must stay in place
    // until it is freed at the end of this function.
    if (failed(calls().readFromMemory(context.get(), bytes, size, nullptr), why)) return nullptr;
    heif_image_handle* primary = nullptr;
    if (failed(calls().primaryImageHandle(context.get(), &primary), why)) return nullptr;
    std::unique_ptr<heif_image_handle, HandleDelete> handle(primary);
    // The stored sides, before any pixel memory: a crop or a turn makes nothing larger.
    const int storedWidth = calls().ispeWidth(primary), storedHeight = calls().ispeHeight(primary);
    if (storedWidth <= 0 || storedHeight <= 0) return fail(why, "no image size"), nullptr;
    if (!Image::sizeAllowed(size_t(storedWidth), size_t(storedHeight)))
        return fail(why, pixelrows::sizeRefusal(size_t(storedWidth), size_t(storedHeight)),
                    FailureKind::TooLarge),
               nullptr;
    const bool alpha = calls().hasAlpha(primary) != 0;
    // Needs both a place to put the result and more than 8 stored bits; otherwise the 8-bit path
    // is taken.
    const bool deepOut = deep && calls().lumaBits(primary) > 8;
    std::unique_ptr<heif_decoding_options, OptionsDelete> options(calls().optionsAlloc());
    if (!options) return fail(why, "out of memory", FailureKind::OutOfMemory), nullptr;
    options->convert_hdr_to_8bit = deepOut ? 0 : 1;
    // One interleaved plane with 3 or 4 channels. The deep forms are the little-endian ones, which
    // is what widened reads.
    const heif_chroma chroma =
        deepOut ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* out = nullptr;
    if (failed(calls().decodeImage(primary, &out, heif_colorspace_RGB, chroma, options.get()), why))
        return nullptr;
    std::unique_ptr<heif_image, ImageDelete> picture(out);
    // Sides are asked again because crop and rotation have been applied: a 4000 x 3000 picture
    // turned by 90 degrees comes out as 3000 x 4000. These sides, not the stored ones, size the
    // memory and the loops.
    const int width = calls().imageWidth(out, heif_channel_interleaved);
    const int height = calls().imageHeight(out, heif_channel_interleaved);
    int rowBytes = 0;
    const uint8_t* plane = calls().planeReadonly(out, heif_channel_interleaved, &rowBytes);
    const size_t channels = alpha ? 4 : 3;
    if (width <= 0 || height <= 0 || !plane)
        return fail(why, "the library hands back no picture"), nullptr;
    if (!Image::sizeAllowed(size_t(width), size_t(height)))
        return fail(why, pixelrows::sizeRefusal(size_t(width), size_t(height)),
                    FailureKind::TooLarge),
               nullptr;
    // Colour that the file already stores multiplied by alpha must not be multiplied again, or
    // translucent parts would turn too dark.
    const bool straight = alpha && !calls().premultipliedAlpha(primary);
    if (deepOut) {
        // The result is not looked at: on failure *deep stays empty and *why holds the reason,
        // which is how decodeHeifKeepingDepth tells the two apart.
        deepPixels(plane, rowBytes, width, height,
                   calls().bitsPerPixelRange(out, heif_channel_interleaved), alpha, straight, deep,
                   why);
        return nullptr;
    }
    if (calls().bitsPerPixelRange(out, heif_channel_interleaved) != 8 ||
        size_t(rowBytes) < size_t(width) * channels)
        return fail(why, "the library hands back no 8-bit picture"), nullptr;
    // The stride may be wider than four bytes per pixel, so rows are copied one by one; library
    // rows have a stride of their own.
    const size_t stride = Image::paddedBytesPerRow(RawPixelLayout::RGBA8888, size_t(width));
    auto pixels = pixelrows::allocate(stride * size_t(height));
    if (!pixels) return fail(why, "out of memory", FailureKind::OutOfMemory), nullptr;
    for (size_t y = 0; y < size_t(height); ++y) {
        const uint8_t* from = plane + y * size_t(rowBytes);
        uint8_t* row = pixels.get() + y * stride;
        // Gives any padding after the last pixel a fixed value, as the copies below write only
        // width x 4 bytes.
        std::memset(row, 0, stride);
        if (alpha) {
            std::memcpy(row, from, size_t(width) * 4);
            if (straight) pixelrows::premultiplyRgba(row, size_t(width));
            continue;
        }
        // Spreads three bytes to four: pixel 2 is read from offset 6 and written at offset 8, with
        // 255 in the unused byte.
        for (size_t x = 0; x < size_t(width); ++x) {
            std::memcpy(row + x * 4, from + x * 3, 3);
            row[x * 4 + 3] = 255;
        }
    }
    auto image = Image::adopt(alpha ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888,
                              size_t(width), size_t(height), std::move(pixels), stride);
    if (!image) fail(why, "out of memory", FailureKind::OutOfMemory);
    return image;
}

}  // namespace

// The brands mif1 and msf1 stand for the general image format and not for a codec, so an AVIF file
// may match here too.
bool hasHeifSignature(const uint8_t* bytes, size_t size) {
    return hasIsoMediaBrand(bytes, size,
                            {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"});
}

// Passing no deep output keeps decode on its 8-bit path, so here a null image always means
// failure.
std::shared_ptr<Image> decodeHeif(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("HEIF", error, orientation, kind);
    Failure why;
    auto image = decode(bytes, size, nullptr, &why);
    if (!image) return report.refuse(why);
    return image;
}

// deep must not be null. It is emptied first, so that a picture left from an earlier call cannot
// pass for the result of this one.
std::shared_ptr<Image> decodeHeifKeepingDepth(const uint8_t* bytes, size_t size, DeepImage* deep,
                                              std::string* error, ImageOrientation* orientation,
                                              FailureKind* kind) {
    *deep = DeepImage{};
    const DecoderReport report("HEIF", error, orientation, kind);
    Failure why;
    auto image = decode(bytes, size, deep, &why);
    // Only both outputs being empty is a failure; a null image with *deep filled is the deep
    // result.
    if (!image && !*deep) return report.refuse(why);
    return image;
}

}  // namespace platform
