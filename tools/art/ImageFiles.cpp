#include "ImageFiles.h"

#include <jpeglib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/image/PngWriter.h"

namespace art {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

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

// Renames the complete `temporary` over `path`; removes it when `written` is false or the rename
// fails.
bool moveIntoPlace(const std::string& temporary, const std::string& path, bool written,
                   std::string& error) {
    std::error_code ec;
    if (written) {
        std::filesystem::rename(temporary, path, ec);
        if (!ec) return true;
        error = "cannot rename " + temporary + " to " + path + ": " + ec.message();
    }
    std::filesystem::remove(temporary, ec);
    return false;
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
    return moveIntoPlace(temporary, path, ok, error);
}

}  // namespace

bool writePng(const std::string& path, const Image& image, std::string& error) {
    if (image.channels != 4) {
        error = "a PNG needs an RGBA image: " + path;
        return false;
    }
    const std::string temporary = path + ".tmp";
    const bool written = platform::writePng(
        temporary, image.pixels.data(), static_cast<std::size_t>(image.width),
        static_cast<std::size_t>(image.height), static_cast<std::size_t>(image.width) * 4, &error);
    if (!written) error = "cannot write " + path + ": " + error;
    return moveIntoPlace(temporary, path, written, error);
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
