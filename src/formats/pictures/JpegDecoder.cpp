#include "formats/pictures/JpegDecoder.h"

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "core/Log.h"
#include "formats/pictures/DecoderReport.h"
#include "formats/pictures/Exif.h"
#include "raster/Image.h"
#include "raster/ImageReduction.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    FailureKind kind;
};

// Everything the libjpeg calls touch. Plain data only: errors leave by longjmp, which must not
// skip a destructor, so the pixel memory is a raw pointer that decodeJpeg takes over afterwards.
struct JpegRead {
    jpeg_decompress_struct info;
    JpegErrors errors;
    const uint8_t* data = nullptr;
    size_t size = 0;

    size_t width = 0;
    size_t height = 0;
    RawPixelLayout layout = RawPixelLayout::RGBX8888;
    size_t bytesPerRow = 0;
    uint8_t* pixels = nullptr;
    int exifOrientation = 0;
    bool tooLarge = false;
    // Decoding toward a picture whose longer side is at most this (0: at full size), and the
    // stored sides, which may then be larger than the image.
    uint32_t fitSide = 0;
    size_t storedWidth = 0;
    size_t storedHeight = 0;
};

[[noreturn]] void leave(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    errors->kind =
        info->err->msg_code == JERR_OUT_OF_MEMORY ? FailureKind::OutOfMemory : FailureKind::Corrupt;
    std::longjmp(errors->jump, 1);
}

void onErrorExit(j_common_ptr info) {
    leave(info);
}

// Level -1 is a warning: libjpeg's word for truncated or corrupt data it papered over.
void onEmitMessage(j_common_ptr info, int level) {
    if (level < 0) leave(info);
}

void onOutputMessage(j_common_ptr) {}

void findExifOrientation(JpegRead* r) {
    for (jpeg_saved_marker_ptr m = r->info.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1) continue;
        const int value = exifOrientationValue(m->data, m->data_length);
        if (value) {
            r->exifOrientation = value;
            return;
        }
    }
}

// Four CMYK bytes to R, G, B, 255, in place. Adobe writers store the inks inverted.
void cmykToRgbx(uint8_t* row, size_t count, bool inverted) {
    for (size_t i = 0; i < count; ++i, row += 4) {
        unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        row[0] = pixelrows::premultiply(c, k);
        row[1] = pixelrows::premultiply(m, k);
        row[2] = pixelrows::premultiply(y, k);
        row[3] = 255;
    }
}

// Chooses the output colour space for the stream's own; true when it is CMYK, which arrives as
// four ink bytes per pixel for cmykToRgbx.
bool chooseOutput(JpegRead* r) {
    j_decompress_ptr info = &r->info;
    switch (info->jpeg_color_space) {
        case JCS_GRAYSCALE:
            info->out_color_space = JCS_GRAYSCALE;
            r->layout = RawPixelLayout::Gray8;
            return false;
        case JCS_CMYK:
        case JCS_YCCK:
            info->out_color_space = JCS_CMYK;
            r->layout = RawPixelLayout::RGBX8888;
            return true;
        default:
            info->out_color_space = JCS_EXT_RGBX;
            r->layout = RawPixelLayout::RGBX8888;
            return false;
    }
}

bool fail(JpegRead* r, const char* reason, FailureKind kind = FailureKind::Corrupt) {
    std::snprintf(r->errors.message, sizeof r->errors.message, "%s", reason);
    r->errors.kind = kind;
    return false;
}

// After jpeg_start_decompress: checks the output is what was asked for and makes its pixels.
bool allocatePixels(JpegRead* r) {
    const j_decompress_ptr info = &r->info;
    if (info->output_width != r->width || info->output_height != r->height ||
        size_t(info->output_components) != Image::bytesPerPixel(r->layout))
        return fail(r, "unexpected output layout");
    r->bytesPerRow = Image::paddedBytesPerRow(r->layout, r->width);
    r->pixels = new (std::nothrow) uint8_t[r->bytesPerRow * r->height];
    if (!r->pixels) return fail(r, "out of memory", FailureKind::OutOfMemory);
    return true;
}

// The smallest of libjpeg's scales (1/8, 1/4, 1/2, 1) whose picture still holds the sides the
// stored one fits into under fitSide, so that an area average makes the rest; within the decode
// caps, or refused as too large. A progressive (or otherwise multi-scan) stream past the caps is
// refused too: libjpeg keeps its coefficients at full size whatever the scale.
bool chooseReducedScale(JpegRead* r) {
    const j_decompress_ptr info = &r->info;
    r->storedWidth = r->width;
    r->storedHeight = r->height;
    const FittedSides target =
        fitSides(static_cast<uint32_t>(r->width), static_cast<uint32_t>(r->height), r->fitSide);
    info->scale_num = 1;
    for (const unsigned denominator : {8u, 4u, 2u, 1u}) {
        info->scale_denom = denominator;
        jpeg_calc_output_dimensions(info);
        if (info->output_width >= target.width && info->output_height >= target.height) break;
    }
    r->width = info->output_width;
    r->height = info->output_height;
    if (!Image::sizeAllowed(r->width, r->height)) {
        r->tooLarge = true;
        return false;
    }
    if (jpeg_has_multiple_scans(info) && !Image::sizeAllowed(r->storedWidth, r->storedHeight))
        return fail(r,
                    "a progressive picture past the decode caps cannot be reduced while decoding",
                    FailureKind::TooLarge);
    return true;
}

bool readScanlines(JpegRead* r, bool cmyk) {
    const j_decompress_ptr info = &r->info;
    const bool inverted = info->saw_Adobe_marker;
    constexpr size_t kBatch = 16;
    JSAMPROW rows[kBatch];
    while (info->output_scanline < info->output_height) {
        const size_t first = info->output_scanline;
        const size_t batch = std::min<size_t>(kBatch, r->height - first);
        for (size_t i = 0; i < batch; ++i) rows[i] = r->pixels + (first + i) * r->bytesPerRow;
        const JDIMENSION read = jpeg_read_scanlines(info, rows, JDIMENSION(batch));
        if (read == 0) return fail(r, "no scanlines");
        if (cmyk)
            for (size_t i = 0; i < read; ++i) cmykToRgbx(rows[i], r->width, inverted);
    }
    return true;
}

bool readBody(JpegRead* r) {
    j_decompress_ptr info = &r->info;
    jpeg_mem_src(info, r->data, static_cast<unsigned long>(r->size));
    jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(info, TRUE);  // a stream without an image is an error, not a return value

    r->width = r->storedWidth = info->image_width;
    r->height = r->storedHeight = info->image_height;
    if (!r->fitSide && !Image::sizeAllowed(r->width, r->height)) {
        r->tooLarge = true;
        return false;
    }
    findExifOrientation(r);

    const bool cmyk = chooseOutput(r);
    if (r->fitSide && !chooseReducedScale(r)) return false;
    jpeg_start_decompress(info);
    if (!allocatePixels(r) || !readScanlines(r, cmyk)) return false;
    jpeg_finish_decompress(info);
    return true;
}

bool readJpeg(JpegRead* r) {
    if (setjmp(r->errors.jump)) return false;
    jpeg_create_decompress(&r->info);  // can fail too, so inside the jump's reach
    return readBody(r);
}

}  // namespace

bool hasJpegSignature(const uint8_t* bytes, size_t size) {
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::shared_ptr<Image> decodeJpeg(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation, FailureKind* kind) {
    return decodeJpegToFit(bytes, size, 0, nullptr, error, orientation, kind);
}

std::shared_ptr<Image> decodeJpegToFit(const uint8_t* bytes, size_t size, uint32_t fitSide,
                                       StoredSides* stored, std::string* error,
                                       ImageOrientation* orientation, FailureKind* kind) {
    const DecoderReport report("JPEG", error, orientation, kind);
    JpegRead r{};
    r.data = bytes;
    r.size = size;
    r.fitSide = fitSide;
    r.info.err = jpeg_std_error(&r.errors.manager);
    r.errors.manager.error_exit = onErrorExit;
    r.errors.manager.emit_message = onEmitMessage;
    r.errors.manager.output_message = onOutputMessage;
    r.errors.message[0] = '\0';
    r.errors.kind = FailureKind::Corrupt;

    const bool ok = readJpeg(&r);
    std::unique_ptr<uint8_t[]> pixels(r.pixels);
    jpeg_destroy_decompress(&r.info);  // safe on a struct that was never created
    if (r.tooLarge && r.fitSide && r.width != r.storedWidth)
        return report.refuse(pixelrows::sizeRefusal(r.storedWidth, r.storedHeight) +
                                 format(", and %zu x %zu decoded reduced", r.width, r.height),
                             FailureKind::TooLarge);
    if (r.tooLarge)
        return report.refuse(pixelrows::sizeRefusal(r.width, r.height), FailureKind::TooLarge);
    if (!ok)
        return report.refuse(r.errors.message[0] ? r.errors.message : "cannot decode",
                             r.errors.kind);

    report.setOrientation(orientationFromExif(r.exifOrientation));
    if (stored) *stored = {r.storedWidth, r.storedHeight};
    return Image::adopt(r.layout, r.width, r.height, std::move(pixels), r.bytesPerRow);
}

}  // namespace platform
