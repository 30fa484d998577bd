/*
 * Turns finished images into files on disk. A PNG goes straight to the texture2d writer, while a
 * JPEG is first compressed whole into memory by libjpeg and then written in one go, so a
 * compression error touches no file. Both paths check the channel count first and put the reason
 * for a failure in the caller's string.
 */
#include "ImageFiles.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "texture2d/TextureWriting.h"

namespace art {
namespace {

// Lives in writeJpeg's frame, not encodeJpeg's, so its destructor still runs after a longjmp has
// cut the encoding short.
struct JpegWriter {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    // Stays false if jpeg_create_compress itself fails, and the destructor then skips the destroy
    // call.
    bool created = false;

    // The compressed bytes, in memory libjpeg allocates with malloc().
    unsigned char* bytes = nullptr;
    unsigned long size = 0;

    JpegWriter() = default;
    ~JpegWriter() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(bytes);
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
bool encodeJpeg(JpegWriter* w, const Image& image, int quality) {
    // The error handler and client_data must be set before the create call, which can itself fail
    // and end up in jpegError.
    w->cinfo.err = jpeg_std_error(&w->errors);
    w->errors.error_exit = jpegError;
    w->cinfo.client_data = w;  // kept by jpeg_create_compress
    if (setjmp(w->jump)) return false;
    jpeg_create_compress(&w->cinfo);
    w->created = true;
    // With a null buffer and zero size libjpeg allocates the output itself and stores the final
    // pointer and length here.
    jpeg_mem_dest(&w->cinfo, &w->bytes, &w->size);
    w->cinfo.image_width = static_cast<JDIMENSION>(image.width);
    w->cinfo.image_height = static_cast<JDIMENSION>(image.height);
    w->cinfo.input_components = 3;
    w->cinfo.in_color_space = JCS_RGB;
    // Picks defaults from in_color_space, so that is set first; it also resets the quality, so
    // jpeg_set_quality follows.
    jpeg_set_defaults(&w->cinfo);
    jpeg_set_quality(&w->cinfo, quality, TRUE);  // TRUE: baseline-compatible tables
    jpeg_start_compress(&w->cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
    // jpeg_write_scanlines advances next_scanline, which ends the loop. At width 320 the stride is
    // 960 bytes, so row 2 starts at byte 1920.
    while (w->cinfo.next_scanline < w->cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + w->cinfo.next_scanline * stride);
        jpeg_write_scanlines(&w->cinfo, &row, 1);
    }
    jpeg_finish_compress(&w->cinfo);
    return true;
}

}  // namespace

bool writePng(const std::string& path, const Image& image, std::string& error) {
    if (image.channels != 4) {
        error = "a PNG needs an RGBA image: " + path;
        return false;
    }
    texture2d::Error why;
    const bool written =
        texture2d::writePngFile(path, image.pixels.data(), static_cast<uint32_t>(image.width),
                                static_cast<uint32_t>(image.height), &why);
    if (!written) error = "cannot write " + path + ": " + why.message;
    return written;
}

bool writeJpeg(const std::string& path, const Image& image, int quality, std::string& error) {
    if (image.channels != 3) {
        error = "a JPEG needs an RGB image: " + path;
        return false;
    }
    JpegWriter writer;
    if (!encodeJpeg(&writer, image, quality)) {
        error = "cannot write " + path + ": " + writer.message;
        return false;
    }
    texture2d::Error why;
    const std::vector<uint8_t> bytes(writer.bytes, writer.bytes + writer.size);
    if (!texture2d::writeFileWhole(path, bytes, &why)) {
        error = "cannot write " + path + ": " + why.message;
        return false;
    }
    return true;
}

}  // namespace art
