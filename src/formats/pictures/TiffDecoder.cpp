/*
 * Reads a TIFF held in memory through libtiff, as 8-bit pixels or, for plain 16-bit strips, as a
 * DeepImage. libtiff works on a MemoryFile through the callbacks below, and its first error
 * message is kept in that same struct, where it takes precedence over our own reason. decodeTiff
 * goes through libtiff's RGBA reader and packs gray pictures down afterwards.
 * decodeTiffKeepingDepth tries readDeep first and, when that declines without a reason, starts
 * over with decodeTiff. The orientation tag is reported beside the pixels.
 */
#include "formats/pictures/TiffDecoder.h"

#include <tiffio.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/pictures/DecoderReport.h"
#include "formats/pictures/Exif.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

// libtiff's RGBA raster is packed 0xAABBGGRR words: bytes R, G, B, A only on little-endian hosts.
static_assert(std::endian::native == std::endian::little);

// Strip and tile buffers libtiff may allocate at once: a whole picture at the caps.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(kMaxImagePixels) * 4;

// The handle libtiff passes to each callback. It borrows the bytes and owns nothing, and libtiff
// keeps its address, so it must outlive the TIFF. An empty message means no error has been
// reported yet.
struct MemoryFile {
    const uint8_t* data;
    size_t size;
    size_t position;
    char message[192];
};

MemoryFile* file(thandle_t handle) {
    return static_cast<MemoryFile*>(handle);
}

// A read at or past the end gives 0 bytes. The position is compared first because a seek may have
// left it beyond the size, where the subtraction below would wrap.
tmsize_t readProc(thandle_t handle, void* out, tmsize_t count) {
    MemoryFile* f = file(handle);
    if (count < 0 || f->position > f->size) return 0;
    // With 100 bytes, position 90 and a count of 20, this gives 10, and libtiff sees the short
    // read.
    const size_t n = std::min(size_t(count), f->size - f->position);
    std::memcpy(out, f->data + f->position, n);
    f->position += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    MemoryFile* f = file(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = f->position;
    if (whence == SEEK_END) base = f->size;
    // The offset is unsigned, so a sum that wraps ends below base and is refused. From base 100,
    // an offset of -10 arrives as 2^64 - 10, gives 90, and fails. A target past the end is
    // accepted.
    const uint64_t target = base + offset;
    if (target < base) return toff_t(-1);
    f->position = size_t(std::min<uint64_t>(target, SIZE_MAX));
    return target;
}

// The bytes belong to the caller, so there is nothing to close.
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
    // Tells libtiff that the mapping succeeded, so it can use the bytes directly instead of going
    // through readProc.
    return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

// Only the first message is kept, since later ones tend to follow from it. It is cut to fit with
// its terminator. Returning 1 marks the error as handled, which keeps libtiff's global handler
// from being called too.
int onError(TIFF*, void* user, const char*, const char* format, va_list args) {
    MemoryFile* f = file(user);
    if (!f->message[0]) std::vsnprintf(f->message, sizeof f->message, format, args);
    return 1;
}

// Returning 1 here keeps warnings from reaching the global handler.
int onWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // ancillary trouble; the pixels are still good
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// A reader over `input` whose errors land in input->message. The options are copied at open.
std::unique_ptr<TIFF, TiffCloser> openTiff(MemoryFile* input, Failure* why) {
    // The options are needed only during the open and are freed when this function returns.
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        fail(why, "out of memory", FailureKind::OutOfMemory);
        return nullptr;
    }
    // A strip or tile size claimed by the file cannot make libtiff take more than this in one
    // allocation.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibraryAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, input);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, input);
    std::unique_ptr<TIFF, TiffCloser> tiff(
        TIFFClientOpenExt("memory", "r", input, readProc, writeProc, seekProc, closeProc, sizeProc,
                          mapProc, unmapProc, options.get()));
    // The plain reason matters only when libtiff left no message of its own, as the callers prefer
    // that one.
    if (!tiff) fail(why, "cannot open");
    return tiff;
}

// The picture as libtiff's RGBA reader gives it: bytes R, G, B, A, rows of width * 4 bytes.
struct Raster {
    uint32_t width = 0, height = 0;
    std::unique_ptr<uint8_t[]> pixels;
    uint16_t stored = ORIENTATION_TOPLEFT;  // the orientation tag
    bool alpha = false;
    bool gray = false;          // R = G = B, from one gray sample
    // Set for any unassociated alpha, coloured pictures included, but read only by packGray.
    bool straightGray = false;  // gray left unpremultiplied by the reader
};

// The caller must already have set width and height and checked them against the caps, because the
// buffer is sized from them.
bool readRaster(TIFF* tiff, Raster* r, Failure* why) {
    // libtiff writes its reason into a buffer that it expects to hold 1024 characters.
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tiff, reason)) return fail(why, reason);
    uint16_t photometric = 0, samples = 1, extras = 0;
    uint16_t* extraTypes = nullptr;
    // The defaulted getters fill in the standard's value for an absent tag, here top left.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &r->stored);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extras, &extraTypes);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    // Extra samples are taken off first: gray with alpha has 2 - 1 = 1 and counts as gray. A
    // palette picture has one sample too, but another photometric value.
    r->gray = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
              samples - extras == 1;

    TIFFRGBAImage rgba{};
    // The 1 asks libtiff to stop at the first read error, so a damaged file is refused instead of
    // coming back partly filled.
    if (!TIFFRGBAImageBegin(&rgba, tiff, 1, reason)) return fail(why, reason);
    // Asking for the stored orientation keeps rows and columns as stored.
    const uint16_t stored = r->stored;
    // A tag outside 1 to 8 is not passed on, and libtiff's own choice stands.
    if (stored >= ORIENTATION_TOPLEFT && stored <= ORIENTATION_LEFTBOT)
        rgba.req_orientation = stored;
    r->alpha = rgba.alpha != 0;
    // libtiff premultiplies colour by unassociated alpha, but not gray.
    const bool straightGray = rgba.alpha == EXTRASAMPLE_UNASSALPHA;
    r->straightGray = straightGray;

    // Widened before multiplying, as width * 4 * height can exceed 32 bits.
    r->pixels = pixelrows::allocate(size_t(r->width) * 4 * r->height);
    // When the allocation failed, the read is skipped but TIFFRGBAImageEnd still has to run. That
    // is why both outcomes are examined only after it.
    const bool ok =
        r->pixels &&
        TIFFRGBAImageGet(&rgba, reinterpret_cast<uint32_t*>(r->pixels.get()), r->width, r->height);
    TIFFRGBAImageEnd(&rgba);
    if (!r->pixels) return fail(why, "out of memory", FailureKind::OutOfMemory);
    return ok || fail(why, "cannot decode");
}

// Gray came out as R = G = B: keep one (and alpha), packing the rows down in place.
std::shared_ptr<Image> packGray(Raster r) {
    const size_t width = r.width, height = r.height, stride = width * 4;
    const RawPixelLayout layout = r.alpha ? RawPixelLayout::GrayAlpha88 : RawPixelLayout::Gray8;
    const size_t grayStride = Image::paddedBytesPerRow(layout, width);
    const size_t grayBytes = r.alpha ? 2 : 1;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* in = r.pixels.get() + y * stride;
        // Output starts where input does and advances more slowly, so a pixel is read before it is
        // overwritten. This holds only while grayStride is no more than width * 4.
        uint8_t* out = r.pixels.get() + y * grayStride;
        for (size_t x = 0; x < width; ++x) {
            if (r.alpha) {
                const uint8_t a = in[4 * x + 3];
                // Straight gray 200 under alpha 128 becomes about 100. Gray stored with associated
                // alpha is already multiplied and is copied.
                out[2 * x] = r.straightGray ? pixelrows::premultiply(in[4 * x], a) : in[4 * x];
                out[2 * x + 1] = a;
            } else {
                out[x] = in[4 * x];
            }
        }
        // The row's padding still holds bytes of the RGBA raster and is cleared.
        std::memset(out + grayBytes * width, 0, grayStride - grayBytes * width);
    }
    return Image::adopt(layout, width, height, std::move(r.pixels), grayStride);
}

}  // namespace

// The number after the byte order mark is 42, or 43 for BigTIFF, stored in the file's own order:
// first after "II", last after "MM".
bool hasTiffSignature(const uint8_t* bytes, size_t size) {
    if (size < 4) return false;
    return (bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) &&
            bytes[3] == 0) ||
           (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 &&
            (bytes[3] == 42 || bytes[3] == 43));
}

std::shared_ptr<Image> decodeTiff(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("TIFF", error, orientation, kind);
    // Declared before the TIFF so that it is destroyed after it, since closing still calls back
    // with this handle.
    MemoryFile input{bytes, size, 0, {}};
    // libtiff's first error says more than the step that failed; the step says what kind it is.
    auto refuse = [&](const Failure& why) {
        return report.refuse(input.message[0] ? input.message : why.reason, why.kind);
    };
    Failure why;
    const auto tiff = openTiff(&input, &why);
    if (!tiff) return refuse(why);

    Raster r;
    // An absent tag leaves the side at 0, which ends as "no pixels" below.
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &r.width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &r.height);
    if (!Image::sizeAllowed(r.width, r.height)) {
        if (r.width == 0 || r.height == 0) return report.refuse("no pixels");
        return report.refuse(pixelrows::sizeRefusal(r.width, r.height), FailureKind::TooLarge);
    }
    if (!readRaster(tiff.get(), &r, &why)) return refuse(why);

    // The TIFF tag and the Exif orientation share the same values 1 to 8.
    report.setOrientation(orientationFromExif(r.stored));
    if (r.gray) return packGray(std::move(r));
    // Colour is already premultiplied by libtiff, and its rows of width * 4 bytes are adopted
    // without a copy.
    return Image::adopt(r.alpha ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888, r.width,
                        r.height, std::move(r.pixels), size_t(r.width) * 4);
}

namespace {

// 16-bit unsigned samples, contiguous in strips: gray, gray and alpha, RGB, RGBA. False, leaving
// *deep empty and no reason, for anything else; false with a reason when such a TIFF is bad.
bool readDeep(TIFF* tiff, uint32_t width, uint32_t height, DeepImage* deep, Failure* why) {
    uint16_t bits = 0, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, samples = 1,
             photometric = 0, extras = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extras, &extraTypes);
    // Without this tag the layout is unknown, so the picture is left to decodeTiff.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    // White-is-zero gray is not accepted here, as its samples would have to be inverted. It goes
    // the 8-bit way.
    const bool gray = photometric == PHOTOMETRIC_MINISBLACK;
    const uint16_t colours = gray ? 1 : 3;
    // A picture passes with 1 or 2 samples for gray and 3 or 4 for RGB. Returning false with no
    // reason is what sends the others to decodeTiff.
    if (bits != 16 || format != SAMPLEFORMAT_UINT || planar != PLANARCONFIG_CONTIG ||
        TIFFIsTiled(tiff) || (!gray && photometric != PHOTOMETRIC_RGB) ||
        (samples != colours && samples != colours + 1))
        return false;
    const bool alpha = samples == colours + 1;
    // Only alpha declared as unassociated is multiplied in. A last sample of another declared kind
    // still becomes alpha, with the colour kept as stored.
    const bool straight =
        alpha && extras == 1 && extraTypes && extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
    // TIFFReadScanline writes a whole scanline into `line` without knowing its length, so the
    // sizes must agree. For 100 RGBA pixels that is 100 * 4 * 2 = 800 bytes.
    if (TIFFScanlineSize64(tiff) != uint64_t{width} * samples * 2)
        return fail(why, "unexpected scanline size");
    std::vector<uint16_t> line(size_t(width) * samples);
    // Four channels of two bytes make 8 bytes a pixel, for gray too.
    auto pixels = pixelrows::allocate(size_t(width) * height * 8);
    if (!pixels) return fail(why, "out of memory", FailureKind::OutOfMemory);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are read strictly downwards, because compressed strips do not allow free access to
        // single lines.
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) return fail(why, "cannot decode");
        uint8_t* row = pixels.get() + size_t(y) * width * 8;
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t* px = &line[size_t(x) * samples];
            // Gray is repeated into R, G and B. Alpha is the sample right after the colours, or
            // 0xFFFF for opaque when there is none.
            const uint16_t v[4] = {px[0], gray ? px[0] : px[1], gray ? px[0] : px[2],
                                   alpha ? px[colours] : uint16_t{0xFFFF}};
            for (int c = 0; c < 4; ++c) {
                // Written low byte first: 0x1234 is stored as 0x34, 0x12.
                row[x * 8 + 2 * c] = static_cast<uint8_t>(v[c]);
                row[x * 8 + 2 * c + 1] = static_cast<uint8_t>(v[c] >> 8);
            }
        }
        if (straight) pixelrows::premultiplyRgba16(row, width);
    }
    *deep = DeepImage{DeepSamples::Unorm16, width, height, true, std::move(pixels)};
    return true;
}

}  // namespace

// A 16-bit picture comes back in *deep with a null return, so null alone does not mean failure.
// The caller has to look at *deep as well.
std::shared_ptr<Image> decodeTiffKeepingDepth(const uint8_t* bytes, size_t size, DeepImage* deep,
                                              std::string* error, ImageOrientation* orientation,
                                              FailureKind* kind) {
    *deep = DeepImage{};
    {
        // This report and the first TIFF live only in this block, and are gone before decodeTiff
        // makes its own.
        const DecoderReport report("TIFF", error, orientation, kind);
        MemoryFile input{bytes, size, 0, {}};
        Failure why;
        const auto tiff = openTiff(&input, &why);
        uint32_t width = 0, height = 0;
        if (tiff) {
            TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
            TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
        }
        // Anything else, a bad or oversized header too, is decodeTiff's to read or refuse.
        if (tiff && width != 0 && height != 0 && Image::sizeAllowed(width, height)) {
            if (readDeep(tiff.get(), width, height, deep, &why)) {
                uint16_t stored = ORIENTATION_TOPLEFT;
                TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &stored);
                report.setOrientation(orientationFromExif(stored));
                return nullptr;
            }
            // A reason means the layout was ours but the data was bad, so trying again in 8 bits
            // is skipped. With no reason, the bytes go to decodeTiff.
            if (!why.reason.empty())
                return report.refuse(input.message[0] ? input.message : why.reason, why.kind);
        }
    }
    return decodeTiff(bytes, size, error, orientation, kind);
}

}  // namespace platform
