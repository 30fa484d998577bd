// Our PNG and JPEG decoding (Image::decodeFile, Image::decodeMemory) against libpng and
// libjpeg-turbo called directly on the same files, into the same pixel layout (RGBA for the PNG,
// RGBX for the JPEG), allocating their output as ours does. The files are written first with the
// same libraries: a photo-like 1024x1024 RGB JPEG and a 1024x1024 RGBA PNG.

#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "DecodeComparison.h"
#include "JpegWriting.h"
#include "Ratio.h"
#include "raster/Image.h"

namespace {

constexpr int kSide = 1024;
// Ours may take at most a tenth longer than the bare library: 11 ms against 10 ms.
constexpr double kBound = 1.1;

// Set by the setup in main. The byte vectors hold the contents of the two files, so the file and
// memory variants decode the same data.
std::string jpegPath, pngPath;
std::vector<uint8_t> jpegBytes, pngBytes;

// Smooth colour fields, a few hard edges and grain: compresses like a photograph.
std::vector<uint8_t> photo(int channels) {
    // Called with 3 channels for the JPEG and 4 for the PNG. The seed is fixed, so both show the
    // same colours.
    std::vector<uint8_t> pixels(size_t{kSide} * kSide * channels);
    bench::Noise noise(3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kSide + x) * channels];
            const double dx = x - 600.0, dy = y - 400.0;
            // Squared distances spare a root. The disc spans rows 221 to 579, so it crosses row
            // 512, where the alpha below starts to vary.
            const bool disc = dx * dx + dy * dy < 180.0 * 180.0;
            const double field[3] = {120 + 90 * std::sin(x * 0.011 + y * 0.004),
                                     110 + 80 * std::cos(y * 0.009 - x * 0.002),
                                     disc ? 200.0 : 90 + 60 * std::sin((x + y) * 0.006)};
            for (int c = 0; c < 3; ++c) {
                // The cast comes before the subtraction so that the grain is signed, from -6 to 6:
                // a remainder of 2 gives -4 instead of wrapping round.
                const int grain = static_cast<int>(noise.next() % 13) - 6;
                p[c] = static_cast<uint8_t>(std::clamp(static_cast<int>(field[c]) + grain, 0, 255));
            }
            // The top half is opaque. Below it the disc is fully clear and the rest fades: row 612
            // gets 255 - 50 = 205, and row 1023 reaches 0. This gives the decoder opaque, partial
            // and clear pixels to handle.
            if (channels == 4)
                p[3] = static_cast<uint8_t>(y < 512 ? 255 : disc ? 0 : 255 - (y - 512) / 2);
        }
    return pixels;
}

bool writeJpeg(const std::string& path) {
    const std::vector<uint8_t> rgb = photo(3);
    return bench::writeRgbJpeg(path, rgb.data(), kSide, kSide);
}

bool writePng(const std::string& path) {
    const std::vector<uint8_t> rgba = photo(4);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y) png_write_row(png, &rgba[size_t(y) * kSide * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show up here.
    return std::fclose(file) == 0;
}

// A file that can't be opened gives an empty vector, which main's setup takes as a failure.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --- The floors: the libraries with nothing around them. The files are ours and valid, so the
// libraries' default error handling will do.

std::unique_ptr<uint8_t[]> rawJpeg(const uint8_t* bytes, size_t size, FILE* file) {
    // Reads from file when there is one, otherwise from bytes. The error manager has to be in
    // place before jpeg_create_decompress, which may already report through it.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    if (file)
        jpeg_stdio_src(&info, file);
    else
        jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Must stand between these two calls: jpeg_read_header resets the output colour space to its
    // default, and jpeg_start_decompress fixes it. RGBX gives four bytes a pixel, which the stride
    // below counts on.
    info.out_color_space = JCS_EXT_RGBX;
    jpeg_start_decompress(&info);
    const size_t stride = size_t{info.output_width} * 4;
    // Plain new leaves the bytes uninitialised. std::make_unique would clear them first and add
    // that cost to the library's time.
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * info.output_height]);
    JSAMPROW rows[16];
    // jpeg_read_scanlines may deliver fewer rows than asked for, so each turn starts again from
    // output_scanline. The min keeps the last batch inside the buffer: with 1000 rows, 62 batches
    // of 16 leave 8.
    while (info.output_scanline < info.output_height) {
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION batch = std::min<JDIMENSION>(16, info.output_height - first);
        for (JDIMENSION i = 0; i < batch; ++i) rows[i] = pixels.get() + (first + i) * stride;
        jpeg_read_scanlines(&info, rows, batch);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

// The position never passes size, so size - position can't wrap below zero.
struct MemoryReader {
    const uint8_t* data;
    size_t size, position;
};

std::unique_ptr<uint8_t[]> rawPng(const std::vector<uint8_t>* bytes, FILE* file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng keeps this object's address for its read callback, so it has to live until the last
    // read. With a file it goes unused.
    MemoryReader reader{bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0, 0};
    if (file) {
        png_init_io(png, file);
    } else {
        png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, size_t count) {
            auto* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
            // png_error doesn't return, so the copy runs only when enough is left: with 100 bytes
            // and position 90, a request for 20 stops here.
            if (count > r->size - r->position) png_error(p, "truncated");
            std::memcpy(out, r->data + r->position, count);
            r->position += count;
        });
    }
    png_read_info(png, info);
    // No conversions were requested, so the rows keep the file's own RGBA layout: 1024 * 4 = 4096
    // bytes each for the PNG written above.
    png_read_update_info(png, info);
    const size_t stride = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * height]);
    // png_read_image wants a pointer to every row up front and fills the whole picture in one
    // call.
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.get() + y * stride;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

// Ours must give the library's pixels: the JPEG's exactly, the PNG's where it is opaque (ours
// premultiplies the rest).
bool samePixels(const platform::Image& image, const uint8_t* raw, bool opaqueOnly) {
    if (image.width() != kSide || image.height() != kSide) return false;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Our rows are stepped by bytesPerRow, which need not equal width * 4, while the
            // library's rows are packed.
            const uint8_t* a = image.pixels() + size_t(y) * image.bytesPerRow() + size_t(x) * 4;
            const uint8_t* b = raw + (size_t(y) * kSide + x) * 4;
            // The fourth byte is alpha only in the PNG. In the JPEG's RGBX it is filler, so the
            // JPEG is compared without this test, and neither format has its fourth byte compared.
            if (opaqueOnly && b[3] != 255) continue;
            if (std::memcmp(a, b, 3) != 0) return false;
        }
    return true;
}

// The values are the benchmark's arguments 0 to 3, so their order has to agree with DenseRange
// below.
enum Kind { kJpegFile, kJpegMemory, kPngFile, kPngMemory };

void BM_Decode(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const bool jpeg = kind == kJpegFile || kind == kJpegMemory;
    const bool fromFile = kind == kJpegFile || kind == kPngFile;
    const std::string& path = jpeg ? jpegPath : pngPath;
    const std::vector<uint8_t>& bytes = jpeg ? jpegBytes : pngBytes;
    const std::string name =
        std::string(jpeg ? "decode/jpeg" : "decode/png") + (fromFile ? "-file" : "-memory");
    state.SetLabel(name);

    // Declared outside the lambdas so that the pixels outlive the decoding: the check compares
    // both results, and the last lambda drops them.
    std::shared_ptr<platform::Image> ours;
    std::unique_ptr<uint8_t[]> theirs;
    const auto decodeOurs = [&] {
        ours = fromFile ? platform::Image::decodeFile(path)
                        : platform::Image::decodeMemory(bytes.data(), bytes.size());
    };
    const auto decodeTheirs = [&] {
        if (!fromFile) {
            theirs = jpeg ? rawJpeg(bytes.data(), bytes.size(), nullptr) : rawPng(&bytes, nullptr);
            return;
        }
        // The library's side opens and closes the file itself, because decodeFile is given only a
        // path and has that work to do as well.
        FILE* file = std::fopen(path.c_str(), "rb");
        theirs = jpeg ? rawJpeg(nullptr, 0, file) : rawPng(nullptr, file);
        std::fclose(file);
    };

    bench::compareDecoders(
        state, name, bytes.size(), kBound, decodeOurs, decodeTheirs,
        [&] { return ours && samePixels(*ours, theirs.get(), !jpeg); },
        [&] {
            ours.reset();
            theirs.reset();
        });
}
BENCHMARK(BM_Decode)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp writes the real name over the X's, so this must be a writable array. The setup
    // captures it by reference, and the clean-up below sees the final name.
    char folder[] = "/tmp/zintra-bench-decode-XXXXXX";
    const int status = bench::runBenchmarks(argc, argv, [&] {
        if (!mkdtemp(folder)) return false;
        jpegPath = std::string(folder) + "/photo.jpg";
        pngPath = std::string(folder) + "/photo.png";
        if (!writeJpeg(jpegPath) || !writePng(pngPath)) {
            std::fprintf(stderr, "bench_decode: cannot write the files in %s\n", folder);
            return false;
        }
        jpegBytes = readAll(jpegPath);
        pngBytes = readAll(pngPath);
        return !jpegBytes.empty() && !pngBytes.empty();
    });
    // jpegPath is set only once the folder exists, so it tells whether there is anything to
    // remove, even when writing the files failed. The folder goes last, since std::remove deletes
    // a directory only when it is empty.
    if (!jpegPath.empty()) {
        std::remove(jpegPath.c_str());
        std::remove(pngPath.c_str());
        std::remove(folder);
    }
    return status;
}
