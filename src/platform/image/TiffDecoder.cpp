/*
 * Decodes a TIFF held in memory into an Image through libtiff's RGBA reader. A MemoryFile carries
 * the bytes, the read position and the first error, and libtiff gets it back as the handle of each
 * callback. decodeTiff opens the file, checks the size, has libtiff write 32-bit pixels into a
 * buffer allocated here, then adopts that buffer as it is or packs gray down inside it. Rows stay
 * as stored and the orientation is reported apart, so applying it is left to the caller.
 */
#include "platform/image/TiffDecoder.h"

#include <tiffio.h>

#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/image/Exif.h"
#include "platform/image/Image.h"
#include "platform/image/PixelRows.h"

namespace platform {
namespace {

// libtiff's RGBA raster is packed 0xAABBGGRR words: bytes R, G, B, A only on little-endian hosts.
static_assert(std::endian::native == std::endian::little);

// Strip and tile buffers libtiff may allocate at once: a whole picture at the caps.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(kMaxImagePixels) * 4;

struct MemoryFile {
    const uint8_t* data;
    size_t size;
    size_t position;
    char message[192];
};

MemoryFile* file(thandle_t handle) {
    return static_cast<MemoryFile*>(handle);
}

// Copies what is left when less than count remains: at position 90 of 100 bytes, a request for 20
// gives 10. A seek may leave the position past the end, so that is tested first; the subtraction
// would wrap otherwise.
tmsize_t readProc(thandle_t handle, void* out, tmsize_t count) {
    MemoryFile* f = file(handle);
    if (count < 0 || f->position > f->size) return 0;
    const size_t n = std::min(size_t(count), f->size - f->position);
    std::memcpy(out, f->data + f->position, n);
    f->position += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return 0;
}

// SEEK_SET leaves base at zero. Going past the end is allowed, and later reads then give 0 bytes.
// A sum that wraps round 64 bits answers -1 and leaves the position alone.
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    MemoryFile* f = file(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = f->position;
    if (whence == SEEK_END) base = f->size;
    const uint64_t target = base + offset;
    if (target < base) return toff_t(-1);
    f->position = size_t(std::min<uint64_t>(target, SIZE_MAX));
    return target;
}

int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t handle) {
    return file(handle)->size;
}

// Strips and tiles are read in place from the bytes given.
int mapProc(thandle_t handle, void** base, toff_t* size) {
    *base = const_cast<uint8_t*>(file(handle)->data);
    *size = file(handle)->size;
    return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

// Keeps the first message and ignores later ones, cutting it to fit the array. Returning 1 tells
// libtiff the error is handled, so its global handler is not called.
int onError(TIFF*, void* user, const char*, const char* format, va_list args) {
    MemoryFile* f = file(user);
    if (!f->message[0]) std::vsnprintf(f->message, sizeof f->message, format, args);
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // ancillary trouble; the pixels are still good
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

bool hasTiffSignature(const uint8_t* bytes, size_t size) {
    if (size < 4) return false;
    return (bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) &&
            bytes[3] == 0) ||
           (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 &&
            (bytes[3] == 42 || bytes[3] == 43));
}

// Gives null on failure, with the reason in error if the caller passed one. The orientation is Up
// until the pixels have decoded, so a refusal leaves no stale value there.
std::shared_ptr<Image> decodeTiff(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation) {
    // Declared before tiff so that it is destroyed after it: libtiff holds its address until
    // TIFFClose.
    MemoryFile input{bytes, size, 0, {}};
    auto refuse = [&](const char* why) {
        if (error) *error = std::string("TIFF: ") + (input.message[0] ? input.message : why);
        return nullptr;
    };
    if (orientation) *orientation = ImageOrientation::Up;

    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return refuse("out of memory");
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibraryAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, &input);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, &input);
    std::unique_ptr<TIFF, TiffCloser> tiff(
        TIFFClientOpenExt("memory", "r", &input, readProc, writeProc, seekProc, closeProc, sizeProc,
                          mapProc, unmapProc, options.get()));
    if (!tiff) return refuse("cannot open");

    uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    if (!Image::sizeAllowed(width, height)) {
        // refuse prefers libtiff's message to the one given, so anything recorded while opening is
        // cleared to let the size reason through.
        input.message[0] = '\0';
        if (width == 0 || height == 0) return refuse("no pixels");
        const std::string why = pixelrows::sizeRefusal(width, height);
        return refuse(why.c_str());
    }

    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tiff.get(), reason)) return refuse(reason);
    uint16_t stored = ORIENTATION_TOPLEFT, photometric = 0, samples = 1, extras = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &stored);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_EXTRASAMPLES, &extras, &extraTypes);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);

    TIFFRGBAImage rgba{};
    // The 1 makes libtiff stop at a read error rather than go on with a partly filled picture.
    // Once this succeeds, each way out has to call TIFFRGBAImageEnd, as the failed allocation
    // below does.
    if (!TIFFRGBAImageBegin(&rgba, tiff.get(), 1, reason)) return refuse(reason);
    // Asking for the stored orientation keeps rows and columns as stored.
    if (stored >= ORIENTATION_TOPLEFT && stored <= ORIENTATION_LEFTBOT)
        rgba.req_orientation = stored;
    const bool alpha = rgba.alpha != 0;
    // libtiff premultiplies colour by unassociated alpha, but not gray.
    const bool straightGray = rgba.alpha == EXTRASAMPLE_UNASSALPHA;
    // Gray with alpha has samples 2 and extras 1, which leaves 1 and counts as gray. Palette and
    // colour pictures fail the photometric test and stay at four bytes a pixel.
    const bool gray =
        (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
        samples - extras == 1;

    const size_t stride = size_t(width) * 4;
    auto pixels = pixelrows::allocate(stride * height);
    if (!pixels) {
        TIFFRGBAImageEnd(&rgba);
        return refuse("out of memory");
    }
    const int ok =
        TIFFRGBAImageGet(&rgba, reinterpret_cast<uint32_t*>(pixels.get()), width, height);
    TIFFRGBAImageEnd(&rgba);
    if (!ok) return refuse("cannot decode");

    if (orientation) *orientation = orientationFromExif(stored);
    if (!gray)
        return Image::adopt(alpha ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888, width,
                            height, std::move(pixels), stride);

    // Gray came out as R = G = B: keep one (and alpha), packing the rows down in place.
    const RawPixelLayout layout = alpha ? RawPixelLayout::GrayAlpha88 : RawPixelLayout::Gray8;
    const size_t grayStride = Image::paddedBytesPerRow(layout, width);
    // Packing in place relies on grayStride being no larger than stride, so that writing stays
    // behind reading: in row 0 with alpha, pixel 2 is read from bytes 8 and 11 and written to
    // bytes 4 and 5.
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* in = pixels.get() + y * stride;
        uint8_t* out = pixels.get() + y * grayStride;
        for (size_t x = 0; x < width; ++x) {
            if (alpha) {
                const uint8_t a = in[4 * x + 3];
                out[2 * x] = straightGray ? pixelrows::premultiply(in[4 * x], a) : in[4 * x];
                out[2 * x + 1] = a;
            } else {
                out[x] = in[4 * x];
            }
        }
        // Clears the row's padding, which would otherwise still hold old RGBA bytes.
        std::memset(out + (alpha ? 2 : 1) * width, 0, grayStride - (alpha ? 2 : 1) * width);
    }
    return Image::adopt(layout, width, height, std::move(pixels), grayStride);
}

}  // namespace platform
