/*
 * Decodes an AVIF picture through libavif, whose functions are looked up at run time and kept in
 * one table shared by all decodes. Both public entry points go through one routine, which checks
 * the signature, loads the library, parses the header, checks the size, decodes the first image,
 * converts it to RGBA and premultiplies it. They differ in whether samples above 8 bits are kept
 * or reduced. Failures travel back as a reason and a kind, and the rotation or mirroring is
 * reported, not applied to the pixels.
 */
#include "formats/pictures/AvifDecoder.h"

#include <avif/avif.h>

#include <bit>
#include <cstring>

#include "core/ByteOrder.h"
#include "formats/pictures/DecoderReport.h"
#include "formats/pictures/Exif.h"
#include "formats/pictures/IsoMediaBrands.h"
#include "formats/pictures/LoadedLibrary.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

// libavif's 16-bit samples are native words; deep pictures are little-endian.
static_assert(std::endian::native == std::endian::little);

// The pointer types are taken from the library's header with decltype, which is not evaluated, so
// calls are type-checked without linking to libavif. The pointers may be used only when `loaded`
// is true.
struct AvifCalls {
    decltype(&::avifDecoderCreate) decoderCreate = nullptr;
    decltype(&::avifDecoderDestroy) decoderDestroy = nullptr;
    decltype(&::avifDecoderSetIOMemory) decoderSetIOMemory = nullptr;
    decltype(&::avifDecoderParse) decoderParse = nullptr;
    decltype(&::avifDecoderNextImage) decoderNextImage = nullptr;
    decltype(&::avifRGBImageSetDefaults) rgbImageSetDefaults = nullptr;
    decltype(&::avifImageYUVToRGB) imageYUVToRGB = nullptr;
    decltype(&::avifResultToString) resultToString = nullptr;
    bool loaded = false;
    std::string missing;
};

AvifCalls loadAvifCalls() {
    LoadedLibrary library(ZINTRA_AVIF_SONAME);
    AvifCalls calls;
    library.fetch(calls.decoderCreate, "avifDecoderCreate");
    library.fetch(calls.decoderDestroy, "avifDecoderDestroy");
    library.fetch(calls.decoderSetIOMemory, "avifDecoderSetIOMemory");
    library.fetch(calls.decoderParse, "avifDecoderParse");
    library.fetch(calls.decoderNextImage, "avifDecoderNextImage");
    library.fetch(calls.rgbImageSetDefaults, "avifRGBImageSetDefaults");
    library.fetch(calls.imageYUVToRGB, "avifImageYUVToRGB");
    library.fetch(calls.resultToString, "avifResultToString");
    // Asked after the last fetch, so that the answer covers every function above.
    calls.loaded = library.complete();
    calls.missing = library.missing("AVIF");
    return calls;
}

// The static is set up once, on first use, even with several threads calling. A failed load is
// remembered too, and not tried again.
const AvifCalls& calls() {
    static const AvifCalls loaded = loadAvifCalls();
    return loaded;
}

// Runs only for a decoder that decoderCreate returned, so the table is loaded by then. Destroying
// the decoder also frees the image it owns, so references to decoder->image must not outlive it.
struct DecoderDelete {
    void operator()(avifDecoder* decoder) const { calls().decoderDestroy(decoder); }
};

// irot (a quarter turn anticlockwise each) then imir (0: top and bottom swapped, 1: left and
// right) as the EXIF orientation that shows the stored picture the same way.
int exifOrientationOf(const avifImage& image) {
    const bool rotated = image.transformFlags & AVIF_TRANSFORM_IROT;
    const bool mirrored = image.transformFlags & AVIF_TRANSFORM_IMIR;
    // The file's own transforms win: EXIF is consulted only when neither is present. An irot of 0
    // turns still counts as present and gives orientation 1.
    if (!rotated && !mirrored) {
        if (image.exif.size == 0) return 0;
        // The library hands over the Exif item as stored: the TIFF header may follow an offset.
        if (int value = exifOrientationFromTiff(image.exif.data, image.exif.size)) return value;
        if (image.exif.size < 4) return 0;
        // The offset counts from the end of its own four bytes. In an item of 100 bytes with an
        // offset of 6, the TIFF header is at byte 10 and 90 bytes remain. The check below keeps
        // that remainder from wrapping.
        const size_t offset = be32(image.exif.data);
        if (offset > image.exif.size - 4) return 0;
        return exifOrientationFromTiff(image.exif.data + 4 + offset, image.exif.size - 4 - offset);
    }
    // The mask keeps the turns within the table's four columns. One turn without a mirror reads
    // row 0, column 1, which is 8; with a left-right mirror it reads row 2, which is 7.
    const unsigned turns = rotated ? image.irot.angle & 3 : 0;
    // Indexed by the turns; a row each for no mirror, top-bottom and left-right.
    constexpr int kExif[3][4] = {{1, 8, 3, 6}, {4, 5, 2, 7}, {2, 7, 4, 5}};
    return kExif[mirrored ? 1 + (image.imir.mode & 1) : 0][turns];
}

// The library's reason for a result: its diagnostic line, else the result's name.
std::string reasonOf(const avifDecoder& decoder, avifResult result) {
    std::string reason = decoder.diag.error[0] ? decoder.diag.error : "";
    if (reason.empty()) reason = calls().resultToString(result);
    // Only the first line is kept; without a newline, find gives npos and substr keeps everything.
    // The cap of 160 characters then bounds what the caller is handed.
    reason = reason.substr(0, reason.find('\n'));
    if (reason.size() > 160) reason.resize(160);
    return reason;
}

// For results other than OK. Whatever is neither a lack of memory nor a missing ability of the
// library counts as a corrupt file.
FailureKind kindOf(avifResult result) {
    switch (result) {
        case AVIF_RESULT_OUT_OF_MEMORY:
            return FailureKind::OutOfMemory;
        case AVIF_RESULT_NO_CODEC_AVAILABLE:
        case AVIF_RESULT_NOT_IMPLEMENTED:
            return FailureKind::Unsupported;
        default:
            return FailureKind::Corrupt;
    }
}

// The picture in 8 bits into *image, or (`keepDeep` and more than 8 bits) in 16 into *deep.
bool decode(const uint8_t* bytes, size_t size, bool keepDeep, std::shared_ptr<Image>* image,
            DeepImage* deep, int* exifOrientation, Failure* why) {
    // The signature is checked first, so bytes that are not AVIF never cause the library to be
    // loaded.
    if (!hasAvifSignature(bytes, size)) return fail(why, "not an AVIF file");
    if (!calls().loaded) return fail(why, calls().missing, FailureKind::Unsupported);
    std::unique_ptr<avifDecoder, DecoderDelete> decoder(calls().decoderCreate());
    if (!decoder) return fail(why, "out of memory", FailureKind::OutOfMemory);
    decoder->maxThreads = 1;
    // The decoder reads from `bytes` in place, without a copy, so they must stay valid until it is
    // destroyed.
    avifResult result = calls().decoderSetIOMemory(decoder.get(), bytes, size);
    if (result == AVIF_RESULT_OK) result = calls().decoderParse(decoder.get());
    if (result != AVIF_RESULT_OK) return fail(why, reasonOf(*decoder, result), kindOf(result));
    const avifImage& header = *decoder->image;
    // Parsing fills in the size without decoding any pixels, so an oversized picture is refused
    // before the costly step.
    if (!Image::sizeAllowed(header.width, header.height))
        return fail(why, pixelrows::sizeRefusal(header.width, header.height),
                    FailureKind::TooLarge);
    // The header was read under the library's own caps, so that a size over ours gets our line;
    // ours from here on, for whatever the library still checks while it decodes (a coded frame
    // whose size is not the header's).
    decoder->imageSizeLimit = uint32_t(kMaxImagePixels);
    decoder->imageDimensionLimit = uint32_t(kMaxImageSide);
    // The first call yields the first image, which is the only one asked for.
    result = calls().decoderNextImage(decoder.get());
    if (result != AVIF_RESULT_OK) return fail(why, reasonOf(*decoder, result), kindOf(result));
    const avifImage& picture = *decoder->image;
    // Checked again after decoding, because the buffer below is sized from these values.
    if (!Image::sizeAllowed(picture.width, picture.height))
        return fail(why, pixelrows::sizeRefusal(picture.width, picture.height),
                    FailureKind::TooLarge);
    const bool alpha = picture.alphaPlane != nullptr;
    // An 8-bit picture takes the ordinary path even when depth is to be kept, so *deep is filled
    // only for deeper ones.
    const bool deepOut = keepDeep && picture.depth > 8;

    avifRGBImage rgb;
    // The defaults bring in the picture's size, so they must be set before the fields changed
    // below. Asking for straight alpha is what makes the premultiplying further down right.
    calls().rgbImageSetDefaults(&rgb, &picture);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = deepOut ? 16 : 8;
    rgb.alphaPremultiplied = AVIF_FALSE;
    const size_t width = picture.width, height = picture.height;
    // Four channels of two bytes make 8 bytes a pixel, so a deep row of 100 pixels takes 800
    // bytes, unpadded. An 8-bit row is padded as Image lays it out, and the same stride goes to
    // adopt.
    const size_t stride =
        deepOut ? width * 8 : Image::paddedBytesPerRow(RawPixelLayout::RGBA8888, width);
    auto pixels = pixelrows::allocate(stride * height);
    if (!pixels) return fail(why, "out of memory", FailureKind::OutOfMemory);
    // The library only writes into this buffer; `pixels` keeps ownership and frees it on failure.
    rgb.pixels = pixels.get();
    rgb.rowBytes = uint32_t(stride);
    result = calls().imageYUVToRGB(&picture, &rgb);
    if (result != AVIF_RESULT_OK) return fail(why, reasonOf(*decoder, result), kindOf(result));
    *exifOrientation = exifOrientationOf(picture);
    // Premultiplied here, rounded as every other reader rounds.
    if (deepOut) {
        // Done without looking at `alpha`: a picture with no alpha plane comes out opaque, and
        // full alpha leaves colours unchanged.
        for (size_t y = 0; y < height; ++y)
            pixelrows::premultiplyRgba16(pixels.get() + y * stride, width);
        *deep = DeepImage{DeepSamples::Unorm16, uint32_t(width), uint32_t(height), true,
                          std::move(pixels)};
        // Success with *image still null; this is how a deep picture reaches the caller as a null
        // answer without an error.
        return true;
    }
    // Without an alpha plane there is nothing to multiply by, and the pixels are labelled RGBX.
    if (alpha)
        for (size_t y = 0; y < height; ++y)
            pixelrows::premultiplyRgba(pixels.get() + y * stride, width);
    *image = Image::adopt(alpha ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888, width,
                          height, std::move(pixels), stride);
    return *image || fail(why, "out of memory", FailureKind::OutOfMemory);
}

}  // namespace

// The two brands are those of still pictures and of image sequences.
bool hasAvifSignature(const uint8_t* bytes, size_t size) {
    return hasIsoMediaBrand(bytes, size, {"avif", "avis"});
}

std::shared_ptr<Image> decodeAvif(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("AVIF", error, orientation, kind);
    std::shared_ptr<Image> image;
    int exifOrientation = 0;
    Failure why;
    // Passing null for the deep picture is allowed because keepDeep is false, and decode then
    // never touches it.
    if (!decode(bytes, size, false, &image, nullptr, &exifOrientation, &why))
        return report.refuse(why);
    // Reached only on success; a refused file returns before any orientation is set.
    report.setOrientation(orientationFromExif(exifOrientation));
    return image;
}

std::shared_ptr<Image> decodeAvifKeepingDepth(const uint8_t* bytes, size_t size, DeepImage* deep,
                                              std::string* error, ImageOrientation* orientation,
                                              FailureKind* kind) {
    *deep = DeepImage{};
    const DecoderReport report("AVIF", error, orientation, kind);
    std::shared_ptr<Image> image;
    int exifOrientation = 0;
    Failure why;
    // decode fills *deep only as its last step before succeeding, so after a refusal it is still
    // empty.
    if (!decode(bytes, size, true, &image, deep, &exifOrientation, &why)) return report.refuse(why);
    report.setOrientation(orientationFromExif(exifOrientation));
    return image;
}

}  // namespace platform
