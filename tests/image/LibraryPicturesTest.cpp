// AVIF, JPEG XL and HEIF pictures, written in each test by the format library's own encoder from a
// PNG the test writes, decoded texel for texel as the library's own decoder decodes them to PNG
// (read back with our PNG reader): colour, alpha, the orientation the file asks for, deep colour.

#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Texels.h"
#include "formats/pictures/DeepPictures.h"
#include "formats/pictures/SvgDecoder.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"
#include "support/EncodedImages.h"
#include "support/ShellWords.h"

using namespace platform;
using testsupport::shellQuoted;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 19;
constexpr int kHeight = 14;

// The picture the encoders start from: every texel different, alpha varied when there is one.
// 16-bit samples run over the whole range, their low bytes too.
Bytes patternPng(bool alpha, bool deep, int exifOrientation) {
    imagetest::PngOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.colorType = alpha ? 6 : 2;
    options.bitDepth = deep ? 16 : 8;
    Bytes rows;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned v[4] = {unsigned(x * 3449 + y * 211), unsigned(y * 4691 + x * 97),
                                   unsigned(60000 - x * 1777 - y * 2333),
                                   unsigned(((x * 13 + y * 9) % 256) * 257 + x)};
            for (int c = 0; c < (alpha ? 4 : 3); ++c) {
                const unsigned s = v[c] & 0xFFFF;
                if (deep) rows.push_back(uint8_t(s >> 8));
                rows.push_back(uint8_t(deep ? s : s >> 8));
            }
        }
    Bytes png = imagetest::encodePng(options, rows);
    if (exifOrientation) {
        Bytes exif = imagetest::exifPayload(uint16_t(exifOrientation), false);
        exif.erase(exif.begin(), exif.begin() + 6);  // eXIf holds the TIFF structure alone
        png = imagetest::withPngChunk(png, "eXIf", exif);
    }
    return png;
}

// Runs a shell command line; its output goes to `log`, shown when it fails.
void run(const std::string& command, const std::string& log) {
    const int status = std::system((command + " >" + shellQuoted(log) + " 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n"
                                                               << testsupport::wholeFile(log);
}

// Where the displayed texel (x, y) of a picture stored turned by `o` is stored, for a stored
// picture of w x h.
std::pair<size_t, size_t> storedTexel(ImageOrientation o, size_t x, size_t y, size_t w, size_t h) {
    using O = ImageOrientation;
    switch (o) {
        case O::Up:
            return {x, y};
        case O::Down:
            return {w - 1 - x, h - 1 - y};
        case O::UpMirrored:
            return {w - 1 - x, y};
        case O::DownMirrored:
            return {x, h - 1 - y};
        case O::Left:  // shown a quarter turn anticlockwise
            return {w - 1 - y, x};
        case O::Right:  // a quarter turn clockwise
            return {y, h - 1 - x};
        case O::LeftMirrored:  // across the leading diagonal
            return {y, x};
        case O::RightMirrored:  // across the other one
            return {w - 1 - y, h - 1 - x};
    }
    return {x, y};
}

// `actual` shown as `orientation` says equals `upright` texel for texel.
void expectShownAs(const Image& actual, ImageOrientation orientation, const Image& upright) {
    const bool turned = orientation >= ImageOrientation::Left &&
                        orientation != ImageOrientation::UpMirrored &&
                        orientation != ImageOrientation::DownMirrored;
    ASSERT_EQ(turned ? actual.height() : actual.width(), upright.width());
    ASSERT_EQ(turned ? actual.width() : actual.height(), upright.height());
    for (size_t y = 0; y < upright.height(); ++y)
        for (size_t x = 0; x < upright.width(); ++x) {
            const auto [sx, sy] = storedTexel(orientation, x, y, actual.width(), actual.height());
            ASSERT_EQ(imagetest::texel(actual, sx, sy), imagetest::texel(upright, x, y))
                << "shown at " << x << ", " << y;
        }
}

void expectSameTexels(const Image& actual, const Image& expected) {
    ASSERT_EQ(actual.width(), expected.width());
    ASSERT_EQ(actual.height(), expected.height());
    for (size_t y = 0; y < expected.height(); ++y)
        for (size_t x = 0; x < expected.width(); ++x)
            ASSERT_EQ(imagetest::texel(actual, x, y), imagetest::texel(expected, x, y))
                << "at " << x << ", " << y;
}

// A HEIF file turned by `orientation` (EXIF numbering), written by libheif's encoder: its
// command-line tool takes no orientation. Lossless HEVC, colour unconverted.
void writeTurnedHeif(const std::string& path, heif_orientation orientation) {
    heif_context* context = heif_context_alloc();
    heif_image* image = nullptr;
    ASSERT_EQ(
        heif_image_create(kWidth, kHeight, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image)
            .code,
        heif_error_Ok);
    ASSERT_EQ(heif_image_add_plane(image, heif_channel_interleaved, kWidth, kHeight, 8).code,
              heif_error_Ok);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = plane + y * stride + x * 3;
            p[0] = uint8_t(x * 13), p[1] = uint8_t(y * 18), p[2] = uint8_t(250 - x * 5 - y * 7);
        }
    heif_encoder* encoder = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code,
              heif_error_Ok);
    heif_encoder_set_lossless(encoder, 1);
    heif_encoder_set_parameter(encoder, "chroma", "444");
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
    heif_image_set_nclx_color_profile(image, nclx);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = orientation;
    ASSERT_EQ(heif_context_encode_image(context, image, encoder, options, nullptr).code,
              heif_error_Ok);
    ASSERT_EQ(heif_context_write_to_file(context, path.c_str()).code, heif_error_Ok);
    heif_encoding_options_free(options);
    heif_nclx_color_profile_free(nclx);
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(context);
}

struct Case {
    const char* name;
    const char* file;  // the encoded picture's name
    bool alpha;
    bool deep;            // 16-bit samples in, and kept deep on the way out
    int exifOrientation;  // in the PNG the encoder reads; 0 none
    // {in} and {out} stand for the files.
    const char* encode;
    const char* reference;  // the library's own decoder to PNG
    ImageOrientation orientation;
    // A decoder that turns the picture upright (AVIF's own leaves it as stored); "" none.
    const char* upright;
};

std::string expand(std::string command, const std::string& in, const std::string& out) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}})
        for (size_t at; (at = command.find(key)) != std::string::npos;)
            command.replace(at, key.size(), shellQuoted(value));
    return command;
}

using O = ImageOrientation;
const Case kCases[] = {
    {"AvifColour", "p.avif", false, false, 0, "avifenc -l {in} {out}", "avifdec {in} {out}", O::Up,
     ""},
    {"AvifAlpha", "p.avif", true, false, 0, "avifenc -l {in} {out}", "avifdec {in} {out}", O::Up,
     ""},
    // A quarter turn anticlockwise, then top and bottom swapped: across the leading diagonal.
    {"AvifTurnedAndMirrored", "p.avif", false, false, 0, "avifenc -l --irot 1 --imir 0 {in} {out}",
     "avifdec {in} {out}", O::LeftMirrored, "heif-convert {in} {out}"},
    // Without alpha: heif-convert mirrors an AVIF's colour but leaves its alpha as stored.
    {"AvifMirroredLeftRight", "p.avif", false, false, 0, "avifenc -l --imir 1 {in} {out}",
     "avifdec {in} {out}", O::UpMirrored, "heif-convert {in} {out}"},
    // avifenc turns the PNG's EXIF orientation into its own rotation.
    {"AvifFromExif", "p.avif", false, false, 6, "avifenc -l {in} {out}", "avifdec {in} {out}",
     O::Right, "heif-convert {in} {out}"},
    {"AvifTwelveBits", "p.avif", true, true, 0, "avifenc -l -d 12 {in} {out}",
     "avifdec -d 16 {in} {out}", O::Up, ""},
    {"AvifTwelveBitsInEight", "p.avif", true, false, 0, "avifenc -l -d 12 {in} {out}",
     "avifdec -d 8 {in} {out}", O::Up, ""},
    {"JxlColour", "p.jxl", false, false, 0, "cjxl -d 0 {in} {out}", "djxl {in} {out}", O::Up, ""},
    {"JxlAlpha", "p.jxl", true, false, 0, "cjxl -d 0 {in} {out}", "djxl {in} {out}", O::Up, ""},
    // The library turns the picture upright itself.
    {"JxlTurned", "p.jxl", true, false, 6, "cjxl -d 0 {in} {out}", "djxl {in} {out}", O::Up, ""},
    // Without alpha: djxl writes no 16-bit PNG with alpha.
    {"JxlSixteenBits", "p.jxl", false, true, 0, "cjxl -d 0 {in} {out}", "djxl {in} {out}", O::Up,
     ""},
    // djxl's own 8-bit output is wrong here (16-bit words cut to bytes): its 16-bit PNG, read
    // by our PNG reader in 8 bits, is rounded as the library rounds.
    {"JxlSixteenBitsInEight", "p.jxl", false, false, 0, "cjxl -d 0 {in} {out}", "djxl {in} {out}",
     O::Up, ""},
    {"HeifColour", "p.heic", false, false, 0,
     "heif-enc -L -p chroma=444 --matrix_coefficients=0 {in} -o {out}", "heif-convert {in} {out}",
     O::Up, ""},
    {"HeifAlpha", "p.heic", true, false, 0,
     "heif-enc -L -p chroma=444 --matrix_coefficients=0 {in} -o {out}", "heif-convert {in} {out}",
     O::Up, ""},
    // heif-enc makes 10 bits of a 16-bit picture; heif-convert writes them back in 16.
    {"HeifTenBits", "p.heic", false, true, 0,
     "heif-enc -L -b 10 -p chroma=444 --matrix_coefficients=0 {in} -o {out}",
     "heif-convert {in} {out}", O::Up, ""},
    {"HeifTenBitsAlpha", "p.heic", true, true, 0,
     "heif-enc -L -b 10 -p chroma=444 --matrix_coefficients=0 {in} -o {out}",
     "heif-convert {in} {out}", O::Up, ""},
};

class LibraryPictures : public testing::TestWithParam<Case> {
protected:
    imagetest::TempDir dir;
};

TEST_P(LibraryPictures, DecodeAsTheLibrarysOwnDecoder) {
    const Case& c = GetParam();
    // The 16-bit input stands in for the deep cases' 8-bit reductions too.
    const bool deepInput = c.deep || std::strstr(c.name, "InEight");
    const std::string png = dir.file("in.png"), encoded = dir.file(c.file);
    imagetest::writeFile(png, patternPng(c.alpha, deepInput, c.exifOrientation));
    ASSERT_NO_FATAL_FAILURE(run(expand(c.encode, png, encoded), dir.file("encode.log")));
    const std::string reference = dir.file("reference.png");
    ASSERT_NO_FATAL_FAILURE(run(expand(c.reference, encoded, reference), dir.file("ref.log")));

    std::string error;
    ImageOrientation orientation = ImageOrientation(99);
    if (c.deep) {
        DeepImage deep, expected;
        ImageOrientation pngOrientation{};
        EXPECT_EQ(decodeFileKeepingDepth(encoded, &deep, &error, &orientation), nullptr);
        ASSERT_TRUE(deep) << error;
        EXPECT_EQ(orientation, c.orientation);
        EXPECT_EQ(decodeFileKeepingDepth(reference, &expected, &error, &pngOrientation), nullptr);
        ASSERT_TRUE(expected) << error;
        ASSERT_EQ(deep.samples, DeepSamples::Unorm16);
        ASSERT_EQ(deep.width, expected.width);
        ASSERT_EQ(deep.height, expected.height);
        EXPECT_TRUE(deep.premultiplied);
        if (std::strncmp(c.name, "Heif", 4) != 0) {
            EXPECT_EQ(std::memcmp(deep.pixels.get(), expected.pixels.get(), deep.bytes()), 0);
            return;
        }
        // heif-convert writes 10-bit samples shifted up (1023 as 65472); ours are widened to the
        // whole range (1023 as 65535), colour premultiplied by the widened alpha: the same
        // samples, within the rounding of premultiplying.
        const auto word = [](const uint8_t* p) { return double(p[0] | p[1] << 8); };
        const double widen = 65535.0 / 65472.0;
        double worst = 0;
        for (size_t i = 0; i < deep.bytes(); i += 8) {
            const double alpha = word(&expected.pixels[i + 6]);
            const double widenedAlpha = alpha == 65535 ? 65535 : alpha * widen;
            for (size_t k = 0; k < 4; ++k) {
                const double shifted = word(&expected.pixels[i + k * 2]);
                const double widened =
                    k == 3 ? widenedAlpha
                           : (alpha == 0 ? 0 : shifted * widen * widenedAlpha / alpha);
                worst = std::max(worst, std::abs(word(&deep.pixels[i + k * 2]) - widened));
            }
        }
        EXPECT_LE(worst, 2);
        return;
    }
    const auto image = Image::decodeFile(encoded, &error, &orientation);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(orientation, c.orientation);
    const auto expected = Image::decodeFile(reference, &error);
    ASSERT_TRUE(expected) << error;
    expectSameTexels(*image, *expected);
    // Without alpha, every texel opaque.
    if (!c.alpha) {
        EXPECT_EQ(image->pixelLayout(), RawPixelLayout::RGBX8888);
    }
    if (*c.upright) {
        const std::string upright = dir.file("upright.png");
        ASSERT_NO_FATAL_FAILURE(run(expand(c.upright, encoded, upright), dir.file("up.log")));
        const auto shown = Image::decodeFile(upright, &error);
        ASSERT_TRUE(shown) << error;
        expectShownAs(*image, orientation, *shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LibraryPictures, testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// HEIF's rotation and mirroring are applied: the picture comes upright, as the library's own
// decoder shows it.
TEST(LibraryPicturesHeif, TurnedPicturesComeUpright) {
    imagetest::TempDir dir;
    for (const heif_orientation turn :
         {heif_orientation_rotate_90_cw, heif_orientation_rotate_90_cw_then_flip_horizontally,
          heif_orientation_flip_vertically}) {
        SCOPED_TRACE(int(turn));
        const std::string encoded = dir.file("turned.heic"), reference = dir.file("turned.png");
        ASSERT_NO_FATAL_FAILURE(writeTurnedHeif(encoded, turn));
        ASSERT_NO_FATAL_FAILURE(
            run(expand("heif-convert {in} {out}", encoded, reference), dir.file("ref.log")));
        std::string error;
        ImageOrientation orientation = ImageOrientation(99);
        const auto image = Image::decodeFile(encoded, &error, &orientation);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(orientation, ImageOrientation::Up);
        const auto expected = Image::decodeFile(reference, &error);
        ASSERT_TRUE(expected) << error;
        const bool quarter = turn != heif_orientation_flip_vertically;
        EXPECT_EQ(image->width(), size_t(quarter ? kHeight : kWidth));
        expectSameTexels(*image, *expected);
    }
}

}  // namespace

namespace {

// A small picture written by the format's encoder, as bytes.
Bytes encodedPicture(const imagetest::TempDir& dir, const char* encode, const char* name) {
    const std::string png = dir.file("small.png"), encoded = dir.file(name);
    imagetest::writeFile(png, patternPng(true, false, 0));
    run(expand(encode, png, encoded), dir.file("encode.log"));
    const std::string bytes = testsupport::wholeFile(encoded);
    return Bytes(bytes.begin(), bytes.end());
}

// `bytes` with the width and height of every 'ispe' property (ISO media: the picture's, its
// alpha's) replaced.
Bytes withIspe(Bytes bytes, uint32_t width, uint32_t height) {
    bool found = false;
    for (size_t i = 0; i + 16 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, "ispe", 4) == 0) {
            for (int k = 0; k < 4; ++k) {
                bytes[i + 8 + k] = uint8_t(width >> (24 - 8 * k));
                bytes[i + 12 + k] = uint8_t(height >> (24 - 8 * k));
            }
            found = true;
        }
    EXPECT_TRUE(found) << "no ispe property";
    return bytes;
}

std::string refusal(const Bytes& bytes, FailureKind* kind = nullptr) {
    std::string error;
    ImageOrientation orientation = ImageOrientation(99);
    // A block of exactly the file's size, so the sanitizers see any read past it.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    const auto image = Image::decodeMemory(exact.get(), bytes.size(), &error, &orientation, kind);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(orientation, ImageOrientation::Up);
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    return error;
}

// A JPEG XL codestream whose header gives `side` x `side` pixels, and nothing after it.
Bytes jxlDeclaring(uint32_t side) {
    Bytes bytes = {0xFF, 0x0A};
    uint64_t bits = 0;
    int count = 0;
    auto put = [&](uint64_t value, int n) { bits |= value << count, count += n; };
    put(0, 1);          // the size not in multiples of 8
    put(3, 2);          // the height in 30 bits
    put(side - 1, 30);  // .. less one
    put(1, 3);          // the width as tall
    put(1, 1);          // every other field its default
    for (; count > 0; count -= 8, bits >>= 8) bytes.push_back(uint8_t(bits));
    bytes.resize(bytes.size() + 16, 0);
    return bytes;
}

struct BadCase {
    const char* format;  // the line's start
    const char* encode;
    const char* file;
};

const BadCase kBadCases[] = {
    {"AVIF: ", "avifenc -l {in} {out}", "s.avif"},
    {"JPEG XL: ", "cjxl -d 0 {in} {out}", "s.jxl"},
    {"HEIF: ", "heif-enc -L {in} -o {out}", "s.heic"},
};

class LibraryPicturesBad : public testing::TestWithParam<BadCase> {};

// Truncated anywhere after the brand or signature, or damaged: one line naming the format, its
// kind Corrupt. A header over the caps: our line, TooLarge, before any pixel memory.
TEST_P(LibraryPicturesBad, RefusedInOneLine) {
    const BadCase& c = GetParam();
    imagetest::TempDir dir;
    const Bytes bytes = encodedPicture(dir, c.encode, c.file);
    ASSERT_GT(bytes.size(), 64u);
    const std::string prefix = c.format;
    for (size_t n = 16; n < bytes.size(); n += n < 200 ? 1 : 13) {
        SCOPED_TRACE(n);
        FailureKind kind = FailureKind::OutOfMemory;
        const std::string error =
            refusal(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)), &kind);
        ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
        ASSERT_GT(error.size(), prefix.size());
        EXPECT_EQ(kind, FailureKind::Corrupt) << error;
        if (prefix == "JPEG XL: ") {
            EXPECT_EQ(error, "JPEG XL: truncated data");
        }
    }
    Bytes damaged = bytes;
    for (size_t i = damaged.size() / 2; i < damaged.size(); i += 3) damaged[i] ^= 0x5A;
    FailureKind kind = FailureKind::OutOfMemory;
    const std::string error = refusal(damaged, &kind);
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_EQ(kind, FailureKind::Corrupt) << error;

    const Bytes huge = prefix == "JPEG XL: " ? jxlDeclaring(10000) : withIspe(bytes, 10000, 10000);
    kind = FailureKind::OutOfMemory;
    EXPECT_EQ(refusal(huge, &kind), prefix +
                                        "image too large: 10000 x 10000 pixels (at most 16384 "
                                        "a side and 67108864 pixels)");
    EXPECT_EQ(kind, FailureKind::TooLarge);
}

INSTANTIATE_TEST_SUITE_P(Files, LibraryPicturesBad, testing::ValuesIn(kBadCases),
                         [](const auto& test) { return std::string(test.param.file).substr(2); });

}  // namespace

namespace {

// SVG: drawn through librsvg, with edges on whole pixels so every texel is exact.
constexpr const char* kSvgNamespace = "xmlns=\"http://www.w3.org/2000/svg\"";

// The left half opaque red, the right half nothing; `attributes` size the picture.
std::string halves(const std::string& attributes, const std::string& before = "") {
    return before + "<svg " + kSvgNamespace + " " + attributes +
           "><rect x=\"0\" y=\"0\" width=\"6\" height=\"8\" fill=\"#ff0000\"/></svg>\n";
}

struct SvgCase {
    const char* name;
    std::string svg;
    platform::VectorSides sides;  // 0 x 0: its own
    size_t width, height;         // what comes out
    size_t red;                   // of which the columns on the left are red
};

const SvgCase kSvgCases[] = {
    {"OwnSize", halves("width=\"12\" height=\"8\""), {}, 12, 8, 6},
    // Longer than a file's first bytes before the element.
    {"AfterPrologAndComments",
     halves("width=\"12\" height=\"8\"",
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<!-- drawn by hand, for the tests -->\n"
            "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
            "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [ <!ENTITY e \"x\"> ]>\n  "),
     {},
     12,
     8,
     6},
    {"ViewBoxAlone", halves("viewBox=\"0 0 12 8\""), {}, 12, 8, 6},
    {"AskedFor", halves("width=\"12\" height=\"8\""), {24, 16}, 24, 16, 12},
    {"WidthFromTheHeight", halves("viewBox=\"0 0 12 8\""), {0, 32}, 48, 32, 24},
    {"HeightFromTheWidth", halves("width=\"12\" height=\"8\""), {36, 0}, 36, 24, 18},
    // The SVG's own size is capped at 2048 a side, proportions kept.
    {"HugeOwnSizeCapped",
     halves("width=\"160000\" height=\"80000\" viewBox=\"0 0 16 8\""),
     {},
     2048,
     1024,
     768},
};

class SvgPictures : public testing::TestWithParam<SvgCase> {};

TEST_P(SvgPictures, DrawnAtTheirSides) {
    const SvgCase& c = GetParam();
    imagetest::TempDir dir;
    const std::string path = dir.file("picture.svg");
    imagetest::writeFile(path, Bytes(c.svg.begin(), c.svg.end()));
    std::string error;
    ImageOrientation orientation = ImageOrientation(99);
    const auto image = decodeFileAtVectorSides(path, c.sides, &error, &orientation);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(orientation, ImageOrientation::Up);
    ASSERT_EQ(image->width(), c.width);
    ASSERT_EQ(image->height(), c.height);
    EXPECT_EQ(image->pixelLayout(), RawPixelLayout::RGBA8888);
    // The red columns, and nothing beyond them.
    for (size_t y = 0; y < c.height; ++y)
        for (size_t x = 0; x < c.width; ++x) {
            const std::array<uint8_t, 4> expected =
                x < c.red ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{};
            ASSERT_EQ(imagetest::texel(*image, x, y), expected) << "at " << x << ", " << y;
        }
    // Image::decodeFile reads it at its own size.
    if (c.sides.width == 0 && c.sides.height == 0) {
        const auto own = Image::decodeFile(path, &error);
        ASSERT_TRUE(own) << error;
        EXPECT_EQ(own->width(), c.width);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SvgPictures, testing::ValuesIn(kSvgCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct BadSvg {
    const char* name;
    std::string svg;
    platform::VectorSides sides;
    std::string line;
    FailureKind kind;
};

const BadSvg kBadSvgs[] = {
    {"AskedOverTheCaps",
     halves("width=\"12\" height=\"8\""),
     {20000, 20000},
     "SVG: image too large: 20000 x 20000 pixels (at most 16384 a side and 67108864 pixels)",
     FailureKind::TooLarge},
    {"ProportionsOverTheCaps",
     halves("width=\"1\" height=\"100\""),
     {1000, 0},
     "SVG: image too large: 1000 x 100000 pixels (at most 16384 a side and 67108864 pixels)",
     FailureKind::TooLarge},
    {"NoSizeOfItsOwn",
     std::string("<svg ") + kSvgNamespace + "><rect width=\"4\" height=\"4\"/></svg>",
     {},
     "SVG: no size of its own (no width and height, no viewBox)",
     FailureKind::Unsupported},
    {"OtherXml",
     "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"></plist>\n",
     {},
     "not a PNG, JPEG, GIF, BMP, ICO, CUR, TIFF, WebP, Radiance HDR, OpenEXR, PBM, PGM, PPM, PAM, "
     "PFM, QOI, PSD, PSB, AVIF, HEIF, HEIC, JPEG XL, SVG or TGA image",
     FailureKind::Unsupported},
    {"SvgWordAlone",
     "<svgfont/>",
     {},
     "not a PNG, JPEG, GIF, BMP, ICO, CUR, TIFF, WebP, Radiance HDR, OpenEXR, PBM, PGM, PPM, PAM, "
     "PFM, QOI, PSD, PSB, AVIF, HEIF, HEIC, JPEG XL, SVG or TGA image",
     FailureKind::Unsupported},
};

class BadSvgPictures : public testing::TestWithParam<BadSvg> {};

TEST_P(BadSvgPictures, RefusedInOneLine) {
    const BadSvg& c = GetParam();
    imagetest::TempDir dir;
    const std::string path = dir.file("picture.svg");
    imagetest::writeFile(path, Bytes(c.svg.begin(), c.svg.end()));
    std::string error;
    FailureKind kind = FailureKind::OutOfMemory;
    EXPECT_EQ(decodeFileAtVectorSides(path, c.sides, &error, nullptr, &kind), nullptr);
    EXPECT_EQ(error, c.line);
    EXPECT_EQ(kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Files, BadSvgPictures, testing::ValuesIn(kBadSvgs),
                         [](const auto& test) { return std::string(test.param.name); });

// Cut anywhere inside the element: one line, Corrupt.
TEST(SvgPicturesCut, EveryTruncationOfTheElementIsRefused) {
    const std::string svg = halves("width=\"12\" height=\"8\"");
    for (size_t n = svg.find("<svg") + 5; n < svg.size() - 7; ++n) {
        SCOPED_TRACE(n);
        FailureKind kind = FailureKind::OutOfMemory;
        const std::string error =
            refusal(Bytes(svg.begin(), svg.begin() + std::ptrdiff_t(n)), &kind);
        EXPECT_EQ(error.rfind("SVG: ", 0), 0u) << error;
        EXPECT_GT(error.size(), 5u);
        EXPECT_EQ(kind, FailureKind::Corrupt);
    }
}

// A picture that names a file beside it, by its path and as a file address: nothing outside the
// SVG's own bytes is read.
TEST(SvgPicturesOutside, NoOtherFileIsRead) {
    imagetest::TempDir dir;
    imagetest::PngOptions options;
    options.width = 12, options.height = 8;
    imagetest::writeFile(dir.file("red.png"),
                         imagetest::encodePng(options, Bytes(12 * 8 * 4, 255)));
    for (const std::string& href :
         {dir.file("red.png"), "file://" + dir.file("red.png"), std::string("red.png")}) {
        SCOPED_TRACE(href);
        const std::string svg = std::string("<svg ") + kSvgNamespace +
                                " xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"12\" "
                                "height=\"8\"><image width=\"12\" height=\"8\" xlink:href=\"" +
                                href + "\"/></svg>";
        const std::string path = dir.file("picture.svg");
        imagetest::writeFile(path, Bytes(svg.begin(), svg.end()));
        std::string error;
        const auto image = Image::decodeFile(path, &error);
        ASSERT_TRUE(image) << error;
        for (size_t y = 0; y < 8; ++y)
            for (size_t x = 0; x < 12; ++x)
                ASSERT_EQ(imagetest::texel(*image, x, y), (std::array<uint8_t, 4>{}));
    }
}

// Run by the test below in a program of its own, whose loader finds files that are no libraries
// under the libraries' names.
TEST(LibraryPicturesMissing, DISABLED_InAProgramWithoutTheLibraries) {
    const char* folder = std::getenv("ZINTRA_TEST_PICTURES");
    ASSERT_NE(folder, nullptr);
    for (const auto& [file, line] :
         {std::pair<std::string, std::string>{
              "s.avif", "AVIF: the AVIF library (" ZINTRA_AVIF_SONAME ") cannot be loaded"},
          {"s.jxl", "JPEG XL: the JPEG XL library (" ZINTRA_JXL_SONAME ") cannot be loaded"},
          {"s.svg", "SVG: the SVG library (" ZINTRA_RSVG_SONAME ") cannot be loaded"}}) {
        std::string error;
        FailureKind kind = FailureKind::Corrupt;
        EXPECT_EQ(Image::decodeFile(std::string(folder) + "/" + file, &error, nullptr, &kind),
                  nullptr);
        EXPECT_EQ(error, line);
        EXPECT_EQ(kind, FailureKind::Unsupported);
    }
}

// A library missing when a file needs it: one line naming it, Unsupported, and the program goes
// on.
TEST(LibraryPicturesMissing, RefusedInOneLineNamingTheLibrary) {
    imagetest::TempDir dir;
    encodedPicture(dir, "avifenc -l {in} {out}", "s.avif");
    encodedPicture(dir, "cjxl -d 0 {in} {out}", "s.jxl");
    const std::string svg = std::string("<svg ") + kSvgNamespace + " width=\"2\" height=\"2\"/>";
    imagetest::writeFile(dir.file("s.svg"), Bytes(svg.begin(), svg.end()));
    const std::string fakes = dir.file("fakes");
    std::filesystem::create_directory(fakes);
    for (const char* soname : {ZINTRA_AVIF_SONAME, ZINTRA_JXL_SONAME, ZINTRA_RSVG_SONAME})
        imagetest::writeFile(fakes + "/" + soname, Bytes{'n', 'o', 't', ' ', 'E', 'L', 'F'});
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    ASSERT_NO_FATAL_FAILURE(run("LD_LIBRARY_PATH=" + shellQuoted(fakes) + " ZINTRA_TEST_PICTURES=" +
                                    shellQuoted(dir.path().string()) + " " + shellQuoted(self) +
                                    " --gtest_also_run_disabled_tests --gtest_filter="
                                    "LibraryPicturesMissing.DISABLED_InAProgramWithoutTheLibraries",
                                dir.file("child.log")));
    EXPECT_NE(testsupport::wholeFile(dir.file("child.log")).find("[  PASSED  ] 1 test."),
              std::string::npos);
}

}  // namespace
