#include "formats/pictures/PngDecoder.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstring>
#include <string>

#include "core/ByteOrder.h"
#include "core/Log.h"
#include "core/RegularFile.h"
#include "formats/pictures/DecoderReport.h"
#include "formats/pictures/Exif.h"
#include "formats/pictures/PngSupport.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

constexpr png_alloc_size_t kMaxAncillaryChunkBytes = 256 * 1024;
constexpr png_uint_32 kMaxAncillaryChunks = 128;
constexpr size_t kFileBlockBytes = 64 * 1024;

// Everything the libpng calls touch. Plain data only: libpng leaves by longjmp, which must not
// skip a destructor, so the pixel memory is a raw pointer that decodePng takes over afterwards.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t* data = nullptr;  // the bytes being read
    size_t size = 0;
    size_t position = 0;
    RegularFile* file = nullptr;  // when they run out, this refills `buffer` from the file
    uint64_t fileLeft = 0;
    uint8_t* buffer = nullptr;
    size_t bufferSize = 0;
    pngsupport::Message message;

    RawPixelLayout layout = RawPixelLayout::RGBX8888;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    size_t bytesPerRow = 0;
    uint8_t* pixels = nullptr;
    bool tooLarge = false;
    bool outOfMemory = false;  // the pixels could not be allocated
    int exifOrientation = 0;
    bool readingInfo = false;
    bool exifLost = false;  // an eXIf chunk before the pixels was too large to keep, or no memory
    DeclaredColour colour = DeclaredColour::Unstated;
    bool keepDeep = false;  // 16-bit samples are kept, as RGBA of 16-bit channels
    bool deep = false;      // and this picture has them
};

constexpr png_uint_32 kExifType = png_uint_32('e') << 24 | 'X' << 16 | 'I' << 8 | 'f';

// libpng warns while still on the chunk it gives up on, after reading past it.
void onWarning(png_structp png) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    if (r->readingInfo && png_get_io_chunk_type(png) == kExifType) r->exifLost = true;
}

// The orientation in the first eXIf chunk libpng kept, or 0.
int exifOrientation(png_structp png, png_infop info) {
    png_unknown_chunkp chunks = nullptr;
    const int count = png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < count; ++i)
        if (std::memcmp(chunks[i].name, "eXIf", 5) == 0 && chunks[i].data)
            return exifOrientationFromTiff(chunks[i].data, chunks[i].size);
    return 0;
}

// What the colour chunks before the pixels declare, kept raw so that a damaged one never stops
// the picture: an sRGB chunk; else an iCCP profile, sRGB when its name says so; else a gAMA of
// 1/2.2 within 2% (sRGB's curve is near it), anything else Other.
DeclaredColour declaredColour(png_structp png, png_infop info) {
    png_unknown_chunkp chunks = nullptr;
    const int count = png_get_unknown_chunks(png, info, &chunks);
    DeclaredColour profile = DeclaredColour::Unstated, gamma = DeclaredColour::Unstated;
    for (int i = 0; i < count; ++i) {
        const png_unknown_chunk& c = chunks[i];
        if (!c.data || c.size == 0) continue;
        if (std::memcmp(c.name, "sRGB", 5) == 0 && c.size == 1) return DeclaredColour::Srgb;
        if (std::memcmp(c.name, "iCCP", 5) == 0) {
            // The profile's name: 1 to 79 Latin-1 bytes ended by a NUL.
            const size_t limit = std::min<size_t>(c.size, 80);
            const auto* end = static_cast<const uint8_t*>(std::memchr(c.data, 0, limit));
            std::string name(reinterpret_cast<const char*>(c.data),
                             end ? size_t(end - c.data) : limit);
            for (char& ch : name)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            profile = name.find("srgb") != std::string::npos ? DeclaredColour::Srgb
                                                             : DeclaredColour::Other;
        }
        if (std::memcmp(c.name, "gAMA", 5) == 0 && c.size == 4) {
            const uint32_t g = be32(c.data);  // 100000 times the file's gamma
            gamma = g >= 44546 && g <= 46364 ? DeclaredColour::Srgb : DeclaredColour::Other;
        }
    }
    return profile != DeclaredColour::Unstated ? profile : gamma;
}

// The next block of the file in place of the bytes read; false at its end or on an error.
bool refill(PngRead* r) {
    if (!r->file || r->fileLeft == 0) return false;
    const size_t block = size_t(std::min<uint64_t>(r->fileLeft, r->bufferSize));
    if (!r->file->read(r->buffer, block)) return false;
    r->fileLeft -= block;
    r->data = r->buffer;
    r->size = block;
    r->position = 0;
    return true;
}

// libpng asks for a few bytes at a time: serve them from memory, refilled a block at a time.
void onRead(png_structp png, png_bytep out, size_t count) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    while (count > 0) {
        if (r->position == r->size && !refill(r)) png_error(png, "truncated data");
        const size_t n = std::min(count, r->size - r->position);
        std::memcpy(out, r->data + r->position, n);
        r->position += n;
        out += n;
        count -= n;
    }
}

bool isGray(RawPixelLayout layout) {
    return layout == RawPixelLayout::Gray8 || layout == RawPixelLayout::GrayAlpha88;
}
bool hasAlpha(RawPixelLayout layout) {
    return layout == RawPixelLayout::GrayAlpha88 || layout == RawPixelLayout::RGBA8888;
}

// Asks libpng for 8-bit gray, gray and alpha, RGBA or RGBX rows, and answers which.
RawPixelLayout requestLayout(png_structp png, png_infop info, int depth, int colorType) {
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool gray = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
    if (depth == 16) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (gray && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (hasTrns) png_set_tRNS_to_alpha(png);
    if (!gray && !alpha) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    return gray ? (alpha ? RawPixelLayout::GrayAlpha88 : RawPixelLayout::Gray8)
                : (alpha ? RawPixelLayout::RGBA8888 : RawPixelLayout::RGBX8888);
}

// 16-bit samples kept: any colour type to RGBA of little-endian 16-bit channels.
void requestDeepRgba(png_structp png, png_infop info, int colorType) {
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_tRNS_to_alpha(png);
    else if ((colorType & PNG_COLOR_MASK_ALPHA) == 0)
        png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
    png_set_swap(png);
}

constexpr size_t kDeepPixelBytes = 8;

// After png_read_update_info: checks the rows are what was asked for and makes their memory.
bool allocatePixels(PngRead* r) {
    const size_t pixelBytes = r->deep ? kDeepPixelBytes : Image::bytesPerPixel(r->layout);
    if (png_get_rowbytes(r->png, r->info) != r->width * pixelBytes) {
        r->message.set("unexpected row layout after conversion");
        return false;
    }
    r->bytesPerRow =
        r->deep ? r->width * kDeepPixelBytes : Image::paddedBytesPerRow(r->layout, r->width);
    r->pixels = new (std::nothrow) uint8_t[r->bytesPerRow * r->height];
    if (!r->pixels) {
        r->message.set("out of memory");
        r->outOfMemory = true;
        return false;
    }
    return true;
}

// Rows are final after the last pass touches them: premultiply them while they are in cache.
void readRows(PngRead* r, int passes) {
    const bool alpha = hasAlpha(r->layout), gray = isGray(r->layout);
    for (int pass = 0; pass < passes; ++pass) {
        const bool last = pass == passes - 1;
        for (png_uint_32 y = 0; y < r->height; ++y) {
            uint8_t* row = r->pixels + y * r->bytesPerRow;
            png_read_row(r->png, row, nullptr);
            if (last && r->deep) pixelrows::premultiplyRgba16(row, r->width);
            if (!last || !alpha || r->deep) continue;
            if (gray)
                pixelrows::premultiplyGrayAlpha(row, r->width);
            else
                pixelrows::premultiplyRgba(row, r->width);
        }
    }
}

bool readBody(PngRead* r) {
    png_structp png = r->png;
    png_infop info = r->info;
    r->readingInfo = true;
    png_read_info(png, info);
    r->readingInfo = false;

    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &r->width, &r->height, &depth, &colorType, &interlace, nullptr,
                 nullptr);
    if (!Image::sizeAllowed(r->width, r->height)) {
        r->tooLarge = true;
        return false;
    }

    r->exifOrientation = exifOrientation(png, info);
    r->colour = declaredColour(png, info);

    r->deep = r->keepDeep && depth == 16;
    if (r->deep)
        requestDeepRgba(png, info, colorType);
    else
        r->layout = requestLayout(png, info, depth, colorType);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (!allocatePixels(r)) return false;
    readRows(r, passes);
    png_read_end(png, nullptr);  // checks the rest of the stream, so truncation is noticed
    return true;
}

bool readPng(PngRead* r) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    return readBody(r);
}

// IHDR is always the first chunk: a huge picture is refused before libpng sets anything up.
bool tooLargeByHeader(const uint8_t* bytes, size_t size, uint32_t* width, uint32_t* height) {
    if (size < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return false;
    *width = be32(bytes + 16);
    *height = be32(bytes + 20);
    return *width != 0 && *height != 0 && !Image::sizeAllowed(*width, *height);
}

void limitAncillaryChunks(png_structp png) {
    // Text, profiles and other ancillary chunks are never used. Skip them unread (libpng would
    // otherwise hold two copies of a text chunk of any size), and bound what any that libpng still
    // handles may cost, and how many it keeps. tRNS is always read,
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // ...except eXIf, which holds the orientation. libpng's own reader would keep it whatever its
    // size, twice; kept as an unknown chunk it is bounded like the others (a JPEG's EXIF is at most
    // 64 KiB), and a larger one is read past.
    static constexpr png_byte kExifChunk[] = {'e', 'X', 'I', 'f', '\0'};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kExifChunk, 1);
    // ...and the chunks that declare the colour's encoding, read by us (Image::declaredColour).
    static constexpr png_byte kColourChunks[] = {'s', 'R',  'G', 'B', '\0', 'g', 'A', 'M',
                                                 'A', '\0', 'i', 'C', 'C',  'P', '\0'};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kColourChunks, 3);
    png_set_chunk_malloc_max(png, kMaxAncillaryChunkBytes);
    png_set_chunk_cache_max(png, kMaxAncillaryChunks);
}

}  // namespace

bool hasPngSignature(const uint8_t* bytes, size_t size) {
    return size >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

namespace {

// `bytes` (and then `file`, if any) hold the whole stream.
std::shared_ptr<Image> decode(const uint8_t* bytes, size_t size, RegularFile* file,
                              std::string* error, ImageOrientation* orientation, FailureKind* kind,
                              DeepImage* deep = nullptr) {
    const DecoderReport report("PNG", error, orientation, kind);
    uint32_t width = 0, height = 0;
    if (tooLargeByHeader(bytes, size, &width, &height))
        return report.refuse(pixelrows::sizeRefusal(width, height), FailureKind::TooLarge);

    PngRead r;
    r.data = bytes;
    r.size = size;
    std::unique_ptr<uint8_t[]> buffer;
    if (file && file->size() > size) {
        r.file = file;
        r.fileLeft = file->size() - size;
        r.bufferSize = size_t(std::min<uint64_t>(r.fileLeft, kFileBlockBytes));
        buffer = pixelrows::allocate(r.bufferSize);
        if (!buffer) return report.refuse("out of memory", FailureKind::OutOfMemory);
        r.buffer = buffer.get();
    }
    r.message.onWarning = onWarning;
    pngsupport::Structs structs(pngsupport::Structs::Read, &r.message);
    if (!structs) return report.refuse("cannot create the decoder", FailureKind::OutOfMemory);
    png_set_read_fn(structs.png, &r, onRead);
    png_set_user_limits(structs.png, kMaxImageSide, kMaxImageSide);
    limitAncillaryChunks(structs.png);
    r.png = structs.png;
    r.info = structs.info;
    r.keepDeep = deep != nullptr;

    const bool ok = readPng(&r);
    std::unique_ptr<uint8_t[]> pixels(r.pixels);
    if (r.tooLarge)
        return report.refuse(pixelrows::sizeRefusal(r.width, r.height), FailureKind::TooLarge);
    if (r.outOfMemory) return report.refuse(r.message.text, FailureKind::OutOfMemory);
    if (!ok) return report.refuse(r.message.text[0] ? r.message.text : "cannot decode");
    // The picture is good; only its orientation is unknown. Shown as stored, and said so.
    if (r.exifLost && r.exifOrientation == 0)
        log("PNG: orientation unknown, shown as stored: an eXIf chunk over %zu KiB or out of "
            "memory",
            size_t(kMaxAncillaryChunkBytes / 1024));
    report.setOrientation(orientationFromExif(r.exifOrientation));
    if (r.deep) {
        *deep = DeepImage{DeepSamples::Unorm16, r.width, r.height, true, std::move(pixels)};
        return nullptr;
    }
    auto image = Image::adopt(r.layout, r.width, r.height, std::move(pixels), r.bytesPerRow);
    if (image) image->setDeclaredColour(r.colour);
    return image;
}

}  // namespace

std::shared_ptr<Image> decodePng(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind) {
    return decode(bytes, size, nullptr, error, orientation, kind);
}

std::shared_ptr<Image> decodePngFile(RegularFile& file, const std::vector<uint8_t>& head,
                                     std::string* error, ImageOrientation* orientation,
                                     FailureKind* kind) {
    return decode(head.data(), head.size(), &file, error, orientation, kind);
}

std::shared_ptr<Image> decodePngKeepingDepth(const uint8_t* bytes, size_t size, RegularFile* file,
                                             DeepImage* deep, std::string* error,
                                             ImageOrientation* orientation, FailureKind* kind) {
    *deep = DeepImage{};
    return decode(bytes, size, file, error, orientation, kind, deep);
}

}  // namespace platform
