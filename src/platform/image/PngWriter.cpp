/*
 * Encodes rows of 8-bit RGBA pixels as a PNG without leaving a half-written file under the target
 * name. The arguments are checked first, then libpng streams the rows into a temporary file, which
 * is flushed, synced, closed and renamed, in that order. A libpng error jumps back to readable
 * state in one shared plain struct, whose message becomes the caller's reason. The first failure
 * sets that message, and later steps leave it alone.
 */
#include "platform/image/PngWriter.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// Everything the libpng calls touch; plain data, as libpng leaves by longjmp.
struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* file = nullptr;
    const uint8_t* rgba = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    size_t bytesPerRow = 0;
    char message[192] = {};
};

void onError(png_structp png, png_const_charp message) {
    // libpng requires that an error handler does not return, so the text is copied, cut to 191
    // characters, before the jump.
    auto* w = static_cast<PngWrite*>(png_get_error_ptr(png));
    std::snprintf(w->message, sizeof w->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void writeBody(PngWrite* w) {
    png_init_io(w->png, w->file);
    png_set_IHDR(w->png, w->info, w->width, w->height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w->png, w->info);
    // Rows may carry padding: with width 3 and bytesPerRow 16, rows start at 0, 16 and 32, and 12
    // bytes of each are written.
    for (png_uint_32 y = 0; y < w->height; ++y)
        png_write_row(w->png, w->rgba + size_t(y) * w->bytesPerRow);
    png_write_end(w->png, nullptr);
}

bool writeFile(PngWrite* w) {
    // The jump lands here, so this frame must still be active while writeBody runs.
    if (setjmp(png_jmpbuf(w->png))) return false;
    writeBody(w);
    return true;
}

// A new file beside `path` (same folder, so the rename cannot cross file systems), or null.
FILE* openTemporaryBeside(const std::string& path, std::string* temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FILE* file = ::fdopen(fd, "wb");
            if (!file) {
                ::close(fd);
                ::unlink(temporary->c_str());
            }
            return file;
        }
        // Only a name already taken is worth another attempt; other errors would recur, and errno
        // is left for the caller's message.
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

struct PngWriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteStructs() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

}  // namespace

bool writePng(const std::string& path, const uint8_t* rgba, size_t width, size_t height,
              size_t bytesPerRow, std::string* error) {
    auto refuse = [&](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    if (!rgba) return refuse("no pixels");
    if (width == 0 || height == 0 || width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX)
        return refuse("unusable size");
    // The limits above bound width, so this product cannot wrap and the casts below lose nothing.
    if (bytesPerRow < width * 4) return refuse("rows shorter than the width");

    PngWrite w;
    w.rgba = rgba;
    w.width = png_uint_32(width);
    w.height = png_uint_32(height);
    w.bytesPerRow = bytesPerRow;
    PngWriteStructs structs;
    structs.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, onError, onWarning);
    if (!structs.png) return refuse("cannot create the encoder");
    structs.info = png_create_info_struct(structs.png);
    if (!structs.info) return refuse("cannot create the encoder");
    w.png = structs.png;
    w.info = structs.info;

    // A regular file (or none) is replaced only once the new one is whole: write beside it and
    // rename. Anything else the path names (a device, a pipe) is written in place.
    struct stat target {};
    // A path that cannot be examined, such as one that does not exist yet, counts as not in place
    // and gets a temporary file.
    const bool inPlace = ::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode);
    std::string temporary;
    w.file = inPlace ? std::fopen(path.c_str(), "wb") : openTemporaryBeside(path, &temporary);
    if (!w.file) return refuse(path + ": " + std::strerror(errno));
    bool ok = writeFile(&w);
    // Buffered write errors (a full disk) only show up here.
    if (std::fflush(w.file) != 0 || std::ferror(w.file)) {
        if (ok) std::snprintf(w.message, sizeof w.message, "%s", std::strerror(errno));
        ok = false;
    }
    // Syncing before the rename keeps the target name from pointing at data that has not reached
    // the disk.
    if (ok && !inPlace && ::fsync(::fileno(w.file)) != 0) {
        std::snprintf(w.message, sizeof w.message, "%s", std::strerror(errno));
        ok = false;
    }
    // fclose comes first in the condition so that the stream is released after a failure too.
    if (std::fclose(w.file) != 0 && ok) {
        std::snprintf(w.message, sizeof w.message, "%s", std::strerror(errno));
        ok = false;
    }
    if (ok && !inPlace && ::rename(temporary.c_str(), path.c_str()) != 0) {
        std::snprintf(w.message, sizeof w.message, "%s", std::strerror(errno));
        ok = false;
    }
    if (!ok) {
        // Only the temporary is removed; a device or pipe written in place stays.
        if (!inPlace) ::unlink(temporary.c_str());
        return refuse(path + ": " + (w.message[0] ? w.message : "cannot write"));
    }
    return true;
}

}  // namespace platform
