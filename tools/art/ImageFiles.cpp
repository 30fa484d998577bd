#include "ImageFiles.h"

#include <jpeglib.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace art {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// ---- PNG ----

struct PngFailure {
    char message[200] = {};
};

[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

class PngWriter {
public:
    PngWriter() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure_, pngError, pngWarning);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~PngWriter() { png_destroy_write_struct(png_ ? &png_ : nullptr, info_ ? &info_ : nullptr); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    bool ok() const { return png_ && info_; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }
    const char* message() const { return failure_.message; }

private:
    PngFailure failure_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// libpng reports errors by longjmp to here: nothing in this frame has a destructor.
bool encodePng(png_structp png, png_infop info, std::FILE* file, const Image& image) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    const int colour = image.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(image.width) * image.channels;
    for (int y = 0; y < image.height; ++y) png_write_row(png, image.pixels.data() + y * stride);
    png_write_end(png, info);
    return true;
}

// ---- JPEG ----

struct JpegWriter {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    bool created = false;

    JpegWriter() = default;
    ~JpegWriter() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;
};

// libjpeg's default error_exit calls exit(): take the message and jump back instead.
[[noreturn]] void jpegError(j_common_ptr cinfo) {
    auto* writer = static_cast<JpegWriter*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, writer->message);
    std::longjmp(writer->jump, 1);
}

// libjpeg reports errors by longjmp to here: nothing in this frame has a destructor.
bool encodeJpeg(JpegWriter* w, std::FILE* file, const Image& image, int quality) {
    w->cinfo.err = jpeg_std_error(&w->errors);
    w->errors.error_exit = jpegError;
    w->cinfo.client_data = w;  // kept by jpeg_create_compress
    if (setjmp(w->jump)) return false;
    jpeg_create_compress(&w->cinfo);
    w->created = true;
    jpeg_stdio_dest(&w->cinfo, file);
    w->cinfo.image_width = static_cast<JDIMENSION>(image.width);
    w->cinfo.image_height = static_cast<JDIMENSION>(image.height);
    w->cinfo.input_components = 3;
    w->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&w->cinfo);
    jpeg_set_quality(&w->cinfo, quality, TRUE);  // TRUE: baseline-compatible tables
    jpeg_start_compress(&w->cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
    while (w->cinfo.next_scanline < w->cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + w->cinfo.next_scanline * stride);
        jpeg_write_scanlines(&w->cinfo, &row, 1);
    }
    jpeg_finish_compress(&w->cinfo);
    return true;
}

// ---- Files ----

std::string describeErrno(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Opens `path`.tmp, lets `encode` fill it, and renames it over `path` once it is complete.
template <typename Encode>
bool writeAtomically(const std::string& path, std::string& error, Encode encode) {
    const std::string temporary = path + ".tmp";
    FilePtr file(std::fopen(temporary.c_str(), "wb"));
    if (!file) {
        error = describeErrno("cannot create", temporary);
        return false;
    }
    bool ok = encode(file.get(), error);
    if (ok && (std::fflush(file.get()) != 0 || std::ferror(file.get()))) {
        error = describeErrno("cannot write", temporary);
        ok = false;
    }
    if (ok && std::fclose(file.release()) != 0) {
        error = describeErrno("cannot close", temporary);
        ok = false;
    }
    file.reset();
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temporary, path, ec);
        if (ec) {
            error = "cannot rename " + temporary + " to " + path + ": " + ec.message();
            ok = false;
        }
    }
    if (!ok) std::filesystem::remove(temporary, ec);
    return ok;
}

}  // namespace

bool writePng(const std::string& path, const Image& image, std::string& error) {
    return writeAtomically(path, error, [&](std::FILE* file, std::string& err) {
        PngWriter writer;
        if (!writer.ok()) {
            err = "cannot start the PNG encoder for " + path;
            return false;
        }
        if (!encodePng(writer.png(), writer.info(), file, image)) {
            err = "cannot encode " + path + ": " + writer.message();
            return false;
        }
        return true;
    });
}

bool writeJpeg(const std::string& path, const Image& image, int quality, std::string& error) {
    if (image.channels != 3) {
        error = "a JPEG needs an RGB image: " + path;
        return false;
    }
    return writeAtomically(path, error, [&](std::FILE* file, std::string& err) {
        JpegWriter writer;
        if (!encodeJpeg(&writer, file, image, quality)) {
            err = "cannot encode " + path + ": " + writer.message;
            return false;
        }
        return true;
    });
}

}  // namespace art
