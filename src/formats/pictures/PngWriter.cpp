/*
 * Streams RGBA rows through libpng into a file that replaceFile supplies. Both public functions
 * end in writeDepth, which checks the arguments, makes the libpng structs and passes replaceFile a
 * callback that does the encoding. Inside it writeFile sets the jump target and writeBody makes
 * the libpng calls, whose output comes back through writeBytes. One PngWrite carries the state
 * between them, including the errno that becomes the reason for a failed write.
 */
#include "formats/pictures/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "core/ReplaceFile.h"
#include "formats/pictures/PngSupport.h"

namespace platform {
namespace {

// Everything the libpng calls touch; plain data, as libpng leaves by longjmp.
struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* file = nullptr;
    const uint8_t* rgba = nullptr;
    int bitDepth = 8;  // 16: each sample a 16-bit word in the machine's byte order
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    size_t bytesPerRow = 0;
    int writeErrno = 0;  // why the file refused bytes: libpng's own words are only "Write Error"
};

void writeBytes(png_structp png, png_bytep data, size_t length) {
    auto* w = static_cast<PngWrite*>(png_get_io_ptr(png));
    // Cleared first so that a stale value is not reported; a short write that sets no errno counts
    // as EIO.
    errno = 0;
    if (std::fwrite(data, 1, length, w->file) != length) {
        w->writeErrno = errno ? errno : EIO;
        // Does not return: the error handler jumps to the setjmp in writeFile, so writeErrno has
        // to be stored before this.
        png_error(png, "Write Error");
    }
}

bool bigEndianMachine() {
    const uint16_t one = 1;
    uint8_t first = 0;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

void flushBytes(png_structp) {}  // the caller flushes the whole file once

void writeBody(PngWrite* w) {
    png_set_write_fn(w->png, w, writeBytes, flushBytes);
    png_set_IHDR(w->png, w->info, w->width, w->height, w->bitDepth, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w->png, w->info);
    // A PNG holds its 16-bit samples most significant byte first.
    if (w->bitDepth == 16 && !bigEndianMachine()) png_set_swap(w->png);
    for (png_uint_32 y = 0; y < w->height; ++y)
        png_write_row(w->png, w->rgba + size_t(y) * w->bytesPerRow);
    png_write_end(w->png, nullptr);
}

bool writeFile(PngWrite* w) {
    // A libpng error lands here a second time with a nonzero value. The calls sit in writeBody,
    // whose frame holds plain data, so the jump skips no destructor.
    if (setjmp(png_jmpbuf(w->png))) return false;
    writeBody(w);
    return true;
}

bool writeDepth(const std::string& path, const uint8_t* rgba, int bitDepth, size_t width,
                size_t height, size_t bytesPerRow, std::string* error) {
    auto refuse = [&](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    if (!rgba) return refuse("no pixels");
    if (width == 0 || height == 0 || width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX)
        return refuse("unusable size");
    // For example, 100 pixels need 400 bytes at 8 bits and 800 at 16. The size check above has
    // already bounded width, which keeps the product from wrapping.
    if (bytesPerRow < width * 4 * size_t(bitDepth / 8))
        return refuse("rows shorter than the width");

    // Declared before structs and so destroyed after it: libpng keeps a pointer to this message
    // for as long as the png struct lives.
    pngsupport::Message message;
    pngsupport::Structs structs(pngsupport::Structs::Write, &message);
    if (!structs) return refuse("cannot create the encoder");
    PngWrite w;
    w.png = structs.png;
    w.info = structs.info;
    w.rgba = rgba;
    w.bitDepth = bitDepth;
    w.width = png_uint_32(width);
    w.height = png_uint_32(height);
    w.bytesPerRow = bytesPerRow;
    return replaceFile(
        path,
        [&](std::FILE* file, std::string* why) {
            w.file = file;
            if (writeFile(&w)) return true;
            *why = w.writeErrno ? std::strerror(w.writeErrno) : message.text;
            return false;
        },
        error);
}

}  // namespace

bool writePng(const std::string& path, const uint8_t* rgba, size_t width, size_t height,
              size_t bytesPerRow, std::string* error) {
    return writeDepth(path, rgba, 8, width, height, bytesPerRow, error);
}

bool writePng16(const std::string& path, const uint16_t* rgba, size_t width, size_t height,
                std::string* error) {
    // Four samples of two bytes make 8 bytes a pixel. A width large enough to wrap this product is
    // refused by writeDepth's size check.
    return writeDepth(path, reinterpret_cast<const uint8_t*>(rgba), 16, width, height, width * 8,
                      error);
}

}  // namespace platform
