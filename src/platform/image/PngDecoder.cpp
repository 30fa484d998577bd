#include "platform/image/PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/image/Exif.h"
#include "platform/image/Image.h"
#include "platform/image/PixelRows.h"

namespace platform {
namespace {

constexpr png_alloc_size_t kMaxAncillaryChunkBytes = 256 * 1024;
constexpr png_uint_32 kMaxAncillaryChunks = 128;

// Everything the libpng calls touch. Plain data only: libpng leaves by longjmp, which must not
// skip a destructor, so the pixel memory is a raw pointer that decodePng takes over afterwards.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    char message[192] = {};

    RawPixelLayout layout = RawPixelLayout::RGBX8888;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    size_t bytesPerRow = 0;
    uint8_t* pixels = nullptr;
    bool tooLarge = false;
    int exifOrientation = 0;
};

void fail(PngRead* r, const char* message) {
    std::snprintf(r->message, sizeof r->message, "%s", message);
}

void onError(png_structp png, png_const_charp message) {
    fail(static_cast<PngRead*>(png_get_error_ptr(png)), message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}  // ancillary trouble; the pixels are still good

void onRead(png_structp png, png_bytep out, size_t count) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    if (count > r->size - r->position) png_error(png, "truncated data");
    std::memcpy(out, r->data + r->position, count);
    r->position += count;
}

bool readBody(PngRead* r) {
    png_structp png = r->png;
    png_infop info = r->info;
    png_read_info(png, info);

    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &r->width, &r->height, &depth, &colorType, &interlace, nullptr,
                 nullptr);
    if (!Image::sizeAllowed(r->width, r->height)) {
        r->tooLarge = true;
        return false;
    }

    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifSize, &exif) && exif)
        r->exifOrientation = exifOrientationFromTiff(exif, exifSize);

    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool gray = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
    if (depth == 16) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (gray && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (hasTrns) png_set_tRNS_to_alpha(png);
    if (!gray && !alpha) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    r->layout = gray ? (alpha ? RawPixelLayout::GrayAlpha88 : RawPixelLayout::Gray8)
                     : (alpha ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888);
    const size_t pixelBytes = Image::bytesPerPixel(r->layout);
    if (png_get_rowbytes(png, info) != r->width * pixelBytes) {
        fail(r, "unexpected row layout after conversion");
        return false;
    }
    r->bytesPerRow = Image::paddedBytesPerRow(r->layout, r->width);
    r->pixels = new (std::nothrow) uint8_t[r->bytesPerRow * r->height];
    if (!r->pixels) {
        fail(r, "out of memory");
        return false;
    }

    // Rows are final after the last pass touches them: premultiply them while they are in cache.
    for (int pass = 0; pass < passes; ++pass) {
        const bool last = pass == passes - 1;
        for (png_uint_32 y = 0; y < r->height; ++y) {
            uint8_t* row = r->pixels + y * r->bytesPerRow;
            png_read_row(png, row, nullptr);
            if (!last || !alpha) continue;
            if (gray)
                pixelrows::premultiplyGrayAlpha(row, r->width);
            else
                pixelrows::premultiplyRgba(row, r->width);
        }
    }
    png_read_end(png, nullptr);  // checks the rest of the stream, so truncation is noticed
    return true;
}

bool readPng(PngRead* r) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    return readBody(r);
}

struct PngReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadStructs() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

bool hasPngSignature(const uint8_t* bytes, size_t size) {
    return size >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

std::shared_ptr<Image> decodePng(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation) {
    if (orientation) *orientation = ImageOrientation::Up;
    auto refuse = [&](const std::string& reason) {
        if (error) *error = "PNG: " + reason;
        return nullptr;
    };
    // IHDR is always the first chunk: refuse huge pictures before libpng sets anything up.
    if (size >= 24 && std::memcmp(bytes + 12, "IHDR", 4) == 0) {
        const uint32_t width = bigEndian32(bytes + 16);
        const uint32_t height = bigEndian32(bytes + 20);
        if (width != 0 && height != 0 && !Image::sizeAllowed(width, height))
            return refuse(pixelrows::sizeRefusal(width, height));
    }

    PngRead r;
    r.data = bytes;
    r.size = size;
    PngReadStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, onError, onWarning);
    if (!structs.png) return refuse("cannot create the decoder");
    structs.info = png_create_info_struct(structs.png);
    if (!structs.info) return refuse("cannot create the decoder");
    png_set_read_fn(structs.png, &r, onRead);
    png_set_user_limits(structs.png, kMaxImageSide, kMaxImageSide);
    // Text, profiles and other ancillary chunks are never used. Skip them unread (libpng would
    // otherwise hold two copies of a text chunk of any size), and bound what any that libpng still
    // handles may cost, and how many it keeps. tRNS is always read,
    png_set_keep_unknown_chunks(structs.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // ...except eXIf, which holds the orientation; its size is bounded like any other chunk's.
    static constexpr png_byte kExifChunk[] = {'e', 'X', 'I', 'f', '\0'};
    png_set_keep_unknown_chunks(structs.png, PNG_HANDLE_CHUNK_AS_DEFAULT, kExifChunk, 1);
    png_set_chunk_malloc_max(structs.png, kMaxAncillaryChunkBytes);
    png_set_chunk_cache_max(structs.png, kMaxAncillaryChunks);
    r.png = structs.png;
    r.info = structs.info;

    const bool ok = readPng(&r);
    std::unique_ptr<uint8_t[]> pixels(r.pixels);
    if (r.tooLarge) return refuse(pixelrows::sizeRefusal(r.width, r.height));
    if (!ok) return refuse(r.message[0] ? r.message : "cannot decode");
    if (orientation) *orientation = orientationFromExif(r.exifOrientation);
    return Image::adopt(r.layout, r.width, r.height, std::move(pixels), r.bytesPerRow);
}

}  // namespace platform
