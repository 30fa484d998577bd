// Our GIF, TIFF and WebP decoding (Image::decodeMemory) against each library's own decode of the
// same bytes into the same pixels: giflib's whole-file read expanded through the colour table,
// libtiff's RGBA reader, libwebp's RGBA (premultiplied when the picture has alpha). The files are
// written first with the same libraries, 1024 x 1024.

#include <gif_lib.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DecodeComparison.h"
#include "Ratio.h"
#include "raster/Image.h"

namespace {

// Side of every test picture. picture() writes half of it as the literal 512, and its fade reaches
// alpha 0 at row 1022, so a larger side would wrap the alpha around to opaque again.
constexpr int kSide = 1024;
constexpr double kBound = 1.1;

using Bytes = std::vector<uint8_t>;
// Filled once by the setup callback in main; after that the benchmark and both decoders only read
// them.
Bytes gifBytes, tiffBytes, webpLossy, webpLossless;

// Smooth fields with grain; alpha fading in the lower half when asked.
Bytes picture(bool alpha) {
    Bytes rgba(size_t{kSide} * kSide * 4);
    bench::Noise noise(5);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
            // The three waves plus grain of 0 to 6 stay within 30 to 216, so the casts to a byte
            // never wrap.
            p[0] = uint8_t(120 + 90 * std::sin(x * 0.011 + y * 0.004) + noise.next() % 7);
            p[1] = uint8_t(110 + 80 * std::cos(y * 0.009 - x * 0.002) + noise.next() % 7);
            p[2] = uint8_t(90 + 60 * std::sin((x + y) * 0.006) + noise.next() % 7);
            // Integer halving keeps rows 512 and 513 at 255; row 514 is the first below it, at
            // 254.
            p[3] = uint8_t(alpha && y >= 512 ? 255 - (y - 512) / 2 : 255);
        }
    return rgba;
}

// giflib's output callback. UserData is the pointer given to EGifOpen, here the growing buffer,
// and returning the full count tells giflib that nothing was cut short.
int gifWrite(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

Bytes writeGif() {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
    // The table's red equals its index, so all 256 colours differ and a wrongly decoded index
    // shows up as a wrong pixel. Blue wraps: index 40 gives 280, stored as 24.
    ColorMapObject* map = GifMakeMapObject(256, colors);
    EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map);
    // The null map means the frame has no colour table of its own and uses the screen's, which is
    // the one libraryGif looks colours up in.
    EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr);
    std::vector<GifPixelType> line(kSide);
    bench::Noise noise(9);
    for (int y = 0; y < kSide; ++y) {
        // Runs of one index, as drawings have, so LZW has something to do.
        for (int x = 0; x < kSide; ++x)
            line[size_t(x)] = GifPixelType((x / 16 + y / 16) * 5 + (noise.next() % 40 == 0));
        // Indices wrap at 256 and so always fit the table: at x = y = 1023 the sum is (63 + 63) *
        // 5 = 630, stored as 118.
        EGifPutLine(gif, line.data(), kSide);
    }
    // Closing writes the GIF trailer through gifWrite, so `out` is complete only after this call.
    // The map is still ours to free, as giflib keeps its own copy.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// A cursor over a buffer it does not own. The position may lie past the end after a seek: reads
// then give nothing, and writes grow the buffer.
struct MemoryFile {
    Bytes* bytes;
    size_t position;
};

// libtiff writes to a memory buffer through these.
tmsize_t tiffRead(thandle_t h, void* out, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    // The inner minimum keeps the unsigned subtraction from wrapping when the position is past the
    // end: with 100 bytes and position 120 it gives 100 - 100 = 0.
    const size_t count =
        std::min(size_t(n), f->bytes->size() - std::min(f->position, f->bytes->size()));
    std::memcpy(out, f->bytes->data() + f->position, count);
    f->position += count;
    return tmsize_t(count);
}
tmsize_t tiffWrite(thandle_t h, void* in, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    // Grows only when the write passes the end, since libtiff also seeks back to patch offsets it
    // has already written. A gap left by a seek is filled with zeros.
    if (f->bytes->size() < f->position + size_t(n)) f->bytes->resize(f->position + size_t(n));
    std::memcpy(f->bytes->data() + f->position, in, size_t(n));
    f->position += size_t(n);
    return n;
}
toff_t tiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    // toff_t is unsigned, so a backward offset arrives as a huge number, and the addition wraps it
    // back to the intended position.
    f->position = size_t(whence == SEEK_SET   ? offset
                         : whence == SEEK_CUR ? f->position + offset
                                              : f->bytes->size() + offset);
    return f->position;
}
// Nothing to close: the buffer belongs to the caller and outlives the TIFF handle.
int tiffClose(thandle_t) {
    return 0;
}
toff_t tiffSize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes->size();
}
// Returning 0 says the file cannot be mapped, so libtiff fetches its data through tiffRead
// instead.
int tiffMap(thandle_t, void**, toff_t*) {
    return 0;
}
void tiffUnmap(thandle_t, void*, toff_t) {}

Bytes writeTiff() {
    Bytes out;
    MemoryFile file{&out, 0};
    TIFF* tif = TIFFClientOpen("bench", "w", &file, tiffRead, tiffWrite, tiffSeek, tiffClose,
                               tiffSize, tiffMap, tiffUnmap);
    // The tags describe the layout and must all be set before the first scanline is written.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Each strip is compressed on its own, so the 1024 rows make 64 separate LZW streams.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    const Bytes rgba = picture(false);
    Bytes row(kSide * 3);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            std::memcpy(&row[size_t(x) * 3], &rgba[(size_t(y) * kSide + x) * 4], 3);
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    // Closing flushes the last strip and writes the directory through `file`, so both `file` and
    // `out` must still be alive here.
    TIFFClose(tif);
    return out;
}

Bytes writeWebp(bool lossless) {
    // The flag also switches alpha on: only the lossless file has the fade, matching the alpha
    // argument BM_FormatDecode gives libraryWebp.
    const Bytes rgba = picture(lossless);
    uint8_t* out = nullptr;
    const size_t size =
        lossless ? WebPEncodeLosslessRGBA(rgba.data(), kSide, kSide, kSide * 4, &out)
                 : WebPEncodeRGB(picture(false).data(), kSide, kSide, kSide * 4, 80, &out);
    // A failed encode returns size 0, which gives empty bytes here and makes the setup callback in
    // main return false.
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

// --- The floors: each library's own decode, output allocated as ours is.

std::unique_ptr<uint8_t[]> libraryGif(const Bytes& bytes) {
    struct Input {
        const Bytes* bytes;
        size_t position;
    } input{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(
        &input,
        [](GifFileType* g, GifByteType* out, int n) {
            auto* in = static_cast<Input*>(g->UserData);
            // The lambda can capture nothing, as giflib takes a plain function pointer, so the
            // cursor travels through UserData. At the end of the bytes the count falls to 0.
            const size_t count = std::min(size_t(n), in->bytes->size() - in->position);
            std::memcpy(out, in->bytes->data() + in->position, count);
            in->position += count;
            return int(count);
        },
        &error);
    DGifSlurp(gif);
    const SavedImage& frame = gif->SavedImages[0];
    const ColorMapObject* map = gif->SColorMap;
    // Plain new[] leaves the bytes unset, so the timed decode does not pay for clearing memory it
    // is about to overwrite.
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t{kSide} * kSide * 4]);
    for (size_t i = 0; i < size_t{kSide} * kSide; ++i) {
        const GifColorType c = map->Colors[frame.RasterBits[i]];
        uint8_t* p = pixels.get() + i * 4;
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
    }
    // This frees the saved frame and colour map, so the pixels have to be expanded before it.
    DGifCloseFile(gif, &error);
    return pixels;
}

std::unique_ptr<uint8_t[]> libraryTiff(const Bytes& bytes) {
    // The memory file is only read here.
    MemoryFile file{const_cast<Bytes*>(&bytes), 0};
    TIFF* tif = TIFFClientOpen("bench", "r", &file, tiffRead, tiffWrite, tiffSeek, tiffClose,
                               tiffSize, tiffMap, tiffUnmap);
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t{kSide} * kSide * 4]);
    // libtiff packs each pixel with red in the low byte, which on a little-endian machine lies in
    // memory as R, G, B, A. The orientation is given because the plain RGBA reader puts the bottom
    // row first.
    TIFFReadRGBAImageOriented(tif, kSide, kSide, reinterpret_cast<uint32_t*>(pixels.get()),
                              ORIENTATION_TOPLEFT, 1);
    TIFFClose(tif);
    return pixels;
}

std::unique_ptr<uint8_t[]> libraryWebp(const Bytes& bytes, bool alpha) {
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t{kSide} * kSide * 4]);
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    config.output.colorspace = alpha ? MODE_rgbA : MODE_RGBA;
    // With external memory libwebp decodes straight into `pixels`, so there is no copy and no
    // libwebp buffer to free afterwards.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels.get();
    config.output.u.RGBA.stride = kSide * 4;
    config.output.u.RGBA.size = size_t{kSide} * kSide * 4;
    WebPDecode(bytes.data(), bytes.size(), &config);
    return pixels;
}

// Ours must give the library's pixels (colour of opaque pixels; libwebp premultiplies with other
// rounding).
bool samePixels(const platform::Image& image, const uint8_t* theirs) {
    if (image.width() != kSide || image.height() != kSide) return false;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Our rows are stepped by bytesPerRow, which need not equal kSide * 4; the library's
            // rows are tightly packed.
            const uint8_t* a = image.pixels() + size_t(y) * image.bytesPerRow() + size_t(x) * 4;
            const uint8_t* b = theirs + (size_t(y) * kSide + x) * 4;
            // The library's alpha decides which pixels count, and alpha itself is not compared. In
            // the fading picture this leaves rows 0 to 513 checked.
            if (b[3] == 255 && std::memcmp(a, b, 3) != 0) return false;
        }
    return true;
}

// The values index `names` and are the arguments of DenseRange(0, 3), so a new kind needs a change
// in all three places.
enum Kind { kGif, kTiff, kWebpLossy, kWebpLossless };

void BM_FormatDecode(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const char* names[] = {"decode/gif", "decode/tiff-lzw", "decode/webp-lossy",
                           "decode/webp-lossless-alpha"};
    const Bytes& bytes = kind == kGif         ? gifBytes
                         : kind == kTiff      ? tiffBytes
                         : kind == kWebpLossy ? webpLossy
                                              : webpLossless;
    state.SetLabel(names[kind]);

    // Both results live outside the lambdas so that the comparison can see what the two decodes
    // left behind.
    std::shared_ptr<platform::Image> ours;
    std::unique_ptr<uint8_t[]> theirs;
    const auto decodeOurs = [&] {
        ours = platform::Image::decodeMemory(bytes.data(), bytes.size());
    };
    const auto decodeTheirs = [&] {
        theirs = kind == kGif    ? libraryGif(bytes)
                 : kind == kTiff ? libraryTiff(bytes)
                                 : libraryWebp(bytes, kind == kWebpLossless);
    };
    // A null image from decodeMemory counts as a mismatch, so a failed decode ends the benchmark
    // with an error before anything is timed.
    bench::compareDecoders(
        state, names[kind], bytes.size(), kBound, decodeOurs, decodeTheirs,
        [&] { return ours && samePixels(*ours, theirs.get()); },
        [&] {
            ours.reset();
            theirs.reset();
        });
}
BENCHMARK(BM_FormatDecode)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] {
        gifBytes = writeGif();
        tiffBytes = writeTiff();
        webpLossy = writeWebp(false);
        webpLossless = writeWebp(true);
        return !gifBytes.empty() && !tiffBytes.empty() && !webpLossy.empty() &&
               !webpLossless.empty();
    });
}
