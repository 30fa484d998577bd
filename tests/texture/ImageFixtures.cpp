#include "ImageFixtures.h"

#include <jpeglib.h>
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace texturetest {
namespace {

// A fixture that cannot be encoded is a broken test, not a result.
void pngFailed(png_structp, png_const_charp message) {
    std::fprintf(stderr, "test PNG encoder: %s\n", message);
    std::abort();
}

void appendBytes(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

}  // namespace

std::vector<uint8_t> encodePng(int width, int height, const std::vector<Rgba>& pixels) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(&pixels[size_t(y) * size_t(width)]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> encodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality,
                                const std::vector<uint8_t>& app1) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);  // exits on error: a broken fixture
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Full-resolution chroma: colour edges stay where the picture puts them.
    for (int c = 0; c < 3; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    if (!app1.empty()) jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + size_t(info.next_scanline) * width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> exifOrientationPayload(uint16_t value) {
    std::vector<uint8_t> v = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
    auto u16 = [&](uint16_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); };
    auto u32 = [&](uint32_t x) {
        u16(uint16_t(x));
        u16(uint16_t(x >> 16));
    };
    u32(8);       // IFD0 right after the TIFF header
    u16(1);       // one entry
    u16(0x0112);  // orientation, SHORT, one value held in the entry
    u16(3);
    u32(1);
    u16(value);
    u16(0);
    u32(0);  // no next IFD
    return v;
}

std::vector<Rgba> quarters(int width, int height, const std::array<Rgba, 4>& colours) {
    std::vector<Rgba> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)]);
    return out;
}

Picture storedForExif(const Picture& upright, int exifValue) {
    const int w = upright.width, h = upright.height;
    const bool swaps = exifValue >= 5;
    Picture stored{swaps ? h : w, swaps ? w : h, {}};
    for (int y = 0; y < stored.height; ++y) {
        for (int x = 0; x < stored.width; ++x) {
            // Where stored pixel (x, y) shows in the upright picture.
            int u = x, v = y;
            switch (exifValue) {
                case 2:
                    u = w - 1 - x;
                    break;
                case 3:
                    u = w - 1 - x, v = h - 1 - y;
                    break;
                case 4:
                    v = h - 1 - y;
                    break;
                case 5:
                    u = y, v = x;
                    break;
                case 6:
                    u = w - 1 - y, v = x;
                    break;
                case 7:
                    u = w - 1 - y, v = h - 1 - x;
                    break;
                case 8:
                    u = y, v = h - 1 - x;
                    break;
                default:
                    break;
            }
            stored.pixels.push_back(upright.pixels[size_t(v) * size_t(w) + size_t(u)]);
        }
    }
    return stored;
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zintra-texture-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace texturetest
