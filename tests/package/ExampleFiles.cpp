// The installed-package check's two ends (scripts/check-package):
//   package_example_files write DIR     writes the example's inputs: picture.png, photo.jpg
//                                       (EXIF-oriented) and texture.pvrtc
//   package_example_files check OUT.png checks the example's picture: each quad where
//                                       examples/texture2d-example.cpp says it draws it
// Exit status 0 when all is well; otherwise one line per fault on standard error.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "raster/Image.h"
#include "support/EncodedImages.h"

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kYellow{255, 255, 0}, kBlack{0, 0, 0}, kBackground{64, 64, 64};

// picture.png, 64x64: red over green, so a picture drawn upside down shows.
std::vector<uint8_t> picture() {
    std::vector<uint8_t> rows;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgb c = y < 32 ? kRed : kGreen;
            rows.insert(rows.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255});
        }
    imagetest::PngOptions options;
    options.width = 64;
    options.height = 64;
    return imagetest::encodePng(options, rows);
}

// photo.jpg, stored 64 wide and 32 high, blue left half and white right half, with EXIF
// orientation 6 (turn a quarter clockwise to view): upright it is 32 wide and 64 high, blue above
// white.
std::vector<uint8_t> photo() {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgb c = x < 32 ? kBlue : kWhite;
            pixels.insert(pixels.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
        }
    return imagetest::encodeJpeg(64, 32, 3, pixels, 95, imagetest::exifPayload(6, false), true);
}

// texture.pvrtc, 16x16 RGB at 4 bits a pixel: every block's colour A opaque yellow and every
// modulation weight 0, so every texel decodes to colour A whatever the block order.
std::vector<uint8_t> pvrtc() {
    const uint16_t colourA = 0x8000 | 31 << 10 | 31 << 5 | 0 << 1;  // opaque, 5-5-4 bits
    const uint16_t colourB = 0x8000;                                // opaque black, unused
    const uint64_t block = uint64_t(colourA) << 32 | uint64_t(colourB) << 48;
    std::vector<uint8_t> data;
    for (int i = 0; i < 16 * 16 / 16; ++i)
        for (int b = 0; b < 8; ++b) data.push_back(uint8_t(block >> (8 * b)));
    return data;
}

int write(const fs::path& dir) {
    fs::create_directories(dir);
    imagetest::writeFile(dir / "picture.png", picture());
    imagetest::writeFile(dir / "photo.jpg", photo());
    imagetest::writeFile(dir / "texture.pvrtc", pvrtc());
    return 0;
}

struct Sampler {
    const platform::Image& image;
    int faults = 0;

    Rgb at(int x, int y) const {
        const uint8_t* p = image.pixels() + size_t(y) * image.bytesPerRow() + size_t(x) * 4;
        return {p[0], p[1], p[2]};
    }
    static bool near(Rgb a, Rgb b) {
        return std::abs(a.r - b.r) <= 40 && std::abs(a.g - b.g) <= 40 && std::abs(a.b - b.b) <= 40;
    }
    void expect(const char* what, int x, int y, Rgb want) {
        const Rgb got = at(x, y);
        if (near(got, want)) return;
        std::fprintf(stderr, "%s: at (%d, %d) want %d,%d,%d, got %d,%d,%d\n", what, x, y, want.r,
                     want.g, want.b, got.r, got.g, got.b);
        ++faults;
    }
    // Text: white glyphs on the texture's black, both somewhere in the rectangle.
    void expectText(int x0, int y0, int x1, int y1) {
        bool ink = false, paper = false;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                ink |= near(at(x, y), kWhite);
                paper |= near(at(x, y), kBlack);
            }
        if (ink && paper) return;
        std::fprintf(stderr, "text: no %s in x %d..%d, y %d..%d\n", ink ? "black" : "white ink", x0,
                     x1, y0, y1);
        ++faults;
    }
};

int check(const fs::path& path) {
    std::string error;
    auto image = platform::Image::decodeFile(path.string(), &error);
    if (!image) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    if (image->width() != 256 || image->height() != 256 ||
        image->pixelLayout() != platform::RawPixelLayout::RGBA8888) {
        std::fprintf(stderr, "%s: want a 256x256 RGBA picture\n", path.c_str());
        return 1;
    }
    Sampler s{*image};
    s.expect("picture top", 64, 24, kRed);
    s.expect("picture bottom", 64, 104, kGreen);
    // The photo upright: 32 wide, 64 high around (192, 64); landscape would cover (170, 64).
    s.expect("photo top", 192, 40, kBlue);
    s.expect("photo bottom", 192, 88, kWhite);
    s.expect("beside the upright photo", 170, 64, kBackground);
    s.expect("pvrtc", 64, 192, kYellow);
    s.expect("pvrtc corner", 8, 248, kYellow);
    s.expectText(128, 176, 256, 208);
    s.expect("above the text", 192, 168, kBackground);
    s.expect("below the text", 192, 216, kBackground);
    return s.faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc == 3 ? argv[1] : "";
    if (command == "write") return write(argv[2]);
    if (command == "check") return check(argv[2]);
    std::fprintf(stderr, "usage: %s write DIR | check OUT.png\n", argv[0]);
    return 2;
}
