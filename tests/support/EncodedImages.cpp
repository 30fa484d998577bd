/*
 * Builds PNG and JPEG files in memory from raw rows with libpng and libjpeg, and an Exif block by
 * hand that can be passed to encodeJpeg as app1. withPngChunk and withPngSize alter finished PNG
 * bytes and recompute the checksum, so a reader gets past the CRC check to the altered content. An
 * encoder error ends the process, so callers have no failure to handle. writeFile and TempDir put
 * the results on disk for the life of a test.
 */
#include "support/EncodedImages.h"

#include <jpeglib.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace imagetest {
namespace {

// A fixture that cannot be encoded is a broken test, not a result.
void encoderFailed(png_structp, png_const_charp message) {
    // libpng requires that its error handler never return, and abort meets that without a setjmp
    // in encodePng.
    std::fprintf(stderr, "test PNG encoder: %s\n", message);
    std::abort();
}

void appendBytes(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// The CRC-32 that PNG chunks carry, bit by bit. 0u - (crc & 1) is all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch.
uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void putBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// The 25 bytes are length 4, type 4, data 13 and CRC 4.
constexpr size_t kIhdrEnd = 33;  // signature 8, IHDR 25

}  // namespace

// The length field counts the data alone, while the CRC covers type and data. The chunk goes right
// after IHDR, so of two calls the later one's chunk comes first. The input must hold at least the
// 33 bytes up to there.
std::vector<uint8_t> withPngChunk(std::vector<uint8_t> png, const char* type,
                                  const std::vector<uint8_t>& data) {
    std::vector<uint8_t> chunk(12 + data.size());
    putBigEndian32(&chunk[0], uint32_t(data.size()));
    std::memcpy(&chunk[4], type, 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    putBigEndian32(&chunk[8 + data.size()], crc32(&chunk[4], 4 + data.size()));
    png.insert(png.begin() + kIhdrEnd, chunk.begin(), chunk.end());
    return png;
}

std::vector<uint8_t> withPngSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    // Width follows signature 8, length 4 and type 4, hence offset 16. The CRC at 29 covers 17
    // bytes from 12: the type and 13 of data. The pixel data stays as it was, so the header can
    // claim a size the image does not have.
    putBigEndian32(&png[16], width);
    putBigEndian32(&png[20], height);
    putBigEndian32(&png[29], crc32(&png[12], 17));
    return png;
}

std::vector<uint8_t> encodePng(const PngOptions& o, const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> out;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, encoderFailed, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, o.width, o.height, o.bitDepth, o.colorType,
                 o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Stops before an incomplete triple: 7 bytes give two colours.
    for (size_t i = 0; i + 2 < o.palette.size(); i += 3)
        palette.push_back({o.palette[i], o.palette[i + 1], o.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_color_16 transparent{};
    if (o.transparentColor.size() == 1) transparent.gray = o.transparentColor[0];
    if (o.transparentColor.size() == 3) {
        transparent.red = o.transparentColor[0];
        transparent.green = o.transparentColor[1];
        transparent.blue = o.transparentColor[2];
    }
    // Palette alpha wins over a transparent colour if both are given, as a PNG has one tRNS chunk.
    if (!o.paletteAlpha.empty())
        png_set_tRNS(png, info, o.paletteAlpha.data(), int(o.paletteAlpha.size()), nullptr);
    else if (!o.transparentColor.empty())
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    png_write_info(png, info);
    // Rows must be packed to the chosen depth and colour type already and be equally long; the
    // stride is simply the buffer divided by the height.
    const size_t rowBytes = rows.size() / size_t(o.height);
    // Seven passes for Adam7, otherwise one. Each pass is handed all full rows, and libpng picks
    // the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < o.height; ++y) png_write_row(png, rows.data() + size_t(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> encodeJpeg(int width, int height, int components,
                                const std::vector<uint8_t>& pixels, int quality,
                                const std::vector<uint8_t>& app1, bool fullChroma) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);  // exits on error: a broken fixture
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself; pointer and size are final only after
    // jpeg_finish_compress, and freeing it is left to us.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // Needs the input colour space set first, and resets quality and sampling, so those follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // For colour the defaults store chroma at half resolution; factors of 1 keep it for every
    // pixel.
    if (fullChroma)
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    // Markers are accepted only between jpeg_start_compress and the first scanline.
    if (!app1.empty()) jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) +
                       size_t(info.next_scanline) * size_t(width) * size_t(components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> exifPayload(uint16_t orientation, bool bigEndian) {
    // Both helpers append in the chosen byte order: 0x0112 becomes 01 12 big-endian and 12 01
    // little-endian.
    auto u16 = [&](std::vector<uint8_t>& v, uint16_t x) {
        if (bigEndian)
            v.insert(v.end(), {uint8_t(x >> 8), uint8_t(x)});
        else
            v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)});
    };
    auto u32 = [&](std::vector<uint8_t>& v, uint32_t x) {
        if (bigEndian) {
            u16(v, uint16_t(x >> 16));
            u16(v, uint16_t(x));
        } else {
            u16(v, uint16_t(x));
            u16(v, uint16_t(x >> 16));
        }
    };
    std::vector<uint8_t> v = {'E', 'x', 'i', 'f', 0, 0};
    v.insert(v.end(), bigEndian ? std::initializer_list<uint8_t>{'M', 'M'}
                                : std::initializer_list<uint8_t>{'I', 'I'});
    u16(v, 42);
    // Offsets count from the byte order mark, not from "Exif"; mark 2, magic 2 and this field 4
    // make 8.
    u32(v, 8);       // IFD0 right after the header
    u16(v, 2);       // two entries: something else first, then the orientation
    u16(v, 0x010F);  // Make, ASCII, 4 bytes in place
    u16(v, 2);
    u32(v, 4);
    v.insert(v.end(), {'Z', 'N', 'T', 0});
    u16(v, 0x0112);
    u16(v, 3);  // SHORT
    u32(v, 1);
    u16(v, orientation);
    // A SHORT fills the first half of the four-byte value field in either byte order; this pads
    // the entry to its 12 bytes.
    u16(v, 0);
    u32(v, 0);  // no next IFD
    return v;
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zintra-image-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so test processes running side by side
    // get separate folders.
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports a failed removal instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace imagetest
