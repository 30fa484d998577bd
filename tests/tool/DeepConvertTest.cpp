// texture2d convert into the deep layouts: 16-bit PNGs (written here with libpng) and OpenEXR
// pictures (written with OpenEXR's own writer) keep their depth in every deep layout, KTX 1.1 and
// KTX 2.0 alike, within the layout's own precision; 8-bit pictures widen exactly; mipmaps are
// made on the deep values; a deep picture written in 8 bits says so in one line.

#include <ImfRgbaFile.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ToolFixture.h"
#include "formats/containers/TextureContainer.h"
#include "formats/layouts/DeepPixels.h"

using namespace tooltest;

namespace {

// A 16-bit RGBA PNG through libpng: `samples` width * height * 4 values, rows top first.
void writePng16(const std::string& path, uint32_t width, uint32_t height,
                const std::vector<uint16_t>& samples) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(width) * 8);
    for (uint32_t y = 0; y < height; ++y) {
        for (size_t i = 0; i < size_t(width) * 4; ++i) {
            const uint16_t v = samples[size_t(y) * width * 4 + i];
            row[2 * i] = uint8_t(v >> 8), row[2 * i + 1] = uint8_t(v);  // most significant first
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// An OpenEXR picture of half-float RGBA through the library's own writer.
void writeExr(const std::string& path, int width, int height, const std::vector<float>& rgba) {
    std::vector<Imf::Rgba> pixels;
    for (size_t i = 0; i < rgba.size(); i += 4)
        pixels.emplace_back(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]);
    Imf::RgbaOutputFile out(path.c_str(), width, height, Imf::WRITE_RGBA);
    out.setFrameBuffer(pixels.data(), 1, size_t(width));
    out.writePixels(height);
}

struct Level {
    uint32_t width = 0, height = 0;
    std::vector<float> rgba;  // as GL samples the layout: a channel it lacks 0, alpha 1
};

// Every level of the texture file, decoded from its layout's own bytes.
std::vector<Level> readLevels(const std::string& path, platform::TextureLayout expected) {
    std::string error;
    auto file = platform::readTextureContainer(path, &error, true);
    EXPECT_TRUE(file) << error;
    if (!file) return {};
    EXPECT_EQ(int(file->layout), int(expected));
    const auto& facts = platform::textureLayoutFacts(file->layout);
    std::vector<Level> out;
    auto decode = [&](uint32_t w, uint32_t h, const uint8_t* bytes, size_t size) {
        Level level{w, h, std::vector<float>(size_t(w) * h * 4)};
        EXPECT_EQ(size, platform::textureLevelBytes(facts, w, h));
        for (size_t i = 0; i < size_t(w) * h; ++i)
            platform::readPixel(facts, bytes + i * facts.bytesPerBlock, &level.rgba[i * 4]);
        out.push_back(std::move(level));
    };
    decode(file->width, file->height, file->level0.get(), file->level0Size);
    for (const auto& l : file->smallerLevels) decode(l.width, l.height, l.bytes.get(), l.size);
    return out;
}

struct Layout {
    const char* name;
    platform::TextureLayout layout;
    int channels;    // colour channels kept, then alpha or not
    bool alpha;      //
    float relative;  // how far a stored value may be from the one given, relative to it
    float absolute;  // and at least
};
const Layout kLayouts[] = {
    {"RGBA16", platform::TextureLayout::RGBA16, 3, true, 0, 0.5f / 65535},
    {"RGB16", platform::TextureLayout::RGB16, 3, false, 0, 0.5f / 65535},
    {"RGBA16F", platform::TextureLayout::RGBA16F, 3, true, 1.0f / 2048, 1e-7f},
    {"RGB16F", platform::TextureLayout::RGB16F, 3, false, 1.0f / 2048, 1e-7f},
    {"RG16F", platform::TextureLayout::RG16F, 2, false, 1.0f / 2048, 1e-7f},
    {"R16F", platform::TextureLayout::R16F, 1, false, 1.0f / 2048, 1e-7f},
    {"RGBA32F", platform::TextureLayout::RGBA32F, 3, true, 0, 0},
    {"R11F_G11F_B10F", platform::TextureLayout::R11F_G11F_B10F, 3, false, 1.0f / 32, 1e-4f},
    // The shared exponent keeps each channel to 9 bits of the largest: relative to that.
    {"RGB9_E5", platform::TextureLayout::RGB9_E5, 3, false, 0, 1.0f / 256},
};

// Whether `got` is `want` within the layout's precision; a channel the layout lacks reads as GL
// samples it.
void expectWithin(const Layout& l, const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const int c = int(i % 4);
        const bool kept = c == 3 ? l.alpha : c < l.channels;
        const float expected = kept ? want[i] : c == 3 ? 1.0f : 0.0f;
        const float largest =
            std::max({want[i - size_t(c)], want[i - size_t(c) + 1], want[i - size_t(c) + 2]});
        const float tolerance = l.layout == platform::TextureLayout::RGB9_E5
                                    ? largest * l.absolute
                                    : std::max(l.absolute, std::abs(expected) * l.relative);
        EXPECT_NEAR(got[i], expected, tolerance) << "value " << i;
    }
}

class DeepConvert : public ToolTest {
protected:
    // `input` converted into each deep layout, in both containers: level 0 as `want`.
    void expectEveryLayout(const std::string& input, const std::vector<float>& want) {
        for (const Layout& l : kLayouts)
            for (const char* ext : {".ktx", ".ktx2"}) {
                SCOPED_TRACE(std::string(l.name) + ext);
                const std::string out = file(std::string("out") + ext);
                const Outcome r = run({"convert", input, "-o", out, "--format", l.name});
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                const auto levels = readLevels(out, l.layout);
                ASSERT_EQ(levels.size(), 1u);
                expectWithin(l, levels[0].rgba, want);
            }
    }
};

// Opaque 16-bit samples whose two bytes differ (a swapped byte order shows), each channel its own.
TEST_F(DeepConvert, SixteenBitPngsKeepTheirDepthInEveryDeepLayout) {
    const std::vector<uint16_t> samples = {0x1234, 0xFEDC, 0x0001, 0xFFFF, 0x8001, 0x7FFF,
                                           0x4321, 0xFFFF, 0x00FF, 0xFF00, 0xABCD, 0xFFFF};
    const std::string png = file("deep.png");
    writePng16(png, 3, 1, samples);
    std::vector<float> want;
    for (uint16_t v : samples) want.push_back(float(v) / 65535.0f);
    expectEveryLayout(png, want);

    // RGBA16 holds the words themselves, and RGBA32F the floats k / 65535.
    for (const Layout& l : {kLayouts[0], kLayouts[6]}) {
        const std::string out = file("exact.ktx2");
        ASSERT_EQ(run({"convert", png, "-o", out, "--format", l.name}).status, 0);
        const auto levels = readLevels(out, l.layout);
        ASSERT_EQ(levels.size(), 1u);
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(std::lround(levels[0].rgba[i] * 65535.0f), samples[i]) << l.name << " " << i;
    }
}

// Values past 1 and below 1 / 255, kept by every float layout; the 16-bit one clamps at 1.
TEST_F(DeepConvert, OpenExrPicturesKeepTheirFloats) {
    const std::vector<float> rgba = {4.0f,    0.5f, 0.001f, 1.0f, 0.25f, 2.5f,
                                     0.0625f, 1.0f, 0.75f,  0.1f, 16.0f, 1.0f};
    const std::string exr = file("deep.exr");
    writeExr(exr, 3, 1, rgba);
    std::vector<float> want;
    for (float v : rgba) want.push_back(float(Imath::half(v)));
    for (const Layout& l : kLayouts) {
        if (l.layout == platform::TextureLayout::RGBA16 ||
            l.layout == platform::TextureLayout::RGB16)
            continue;
        SCOPED_TRACE(l.name);
        const std::string out = file("out.ktx2");
        const Outcome r = run({"convert", exr, "-o", out, "--format", l.name});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto levels = readLevels(out, l.layout);
        ASSERT_EQ(levels.size(), 1u);
        expectWithin(l, levels[0].rgba, want);
    }
    const std::string out = file("clamped.ktx");
    ASSERT_EQ(run({"convert", exr, "-o", out, "--format", "RGBA16"}).status, 0);
    const auto levels = readLevels(out, platform::TextureLayout::RGBA16);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].rgba[0], 1.0f);
    EXPECT_EQ(levels[0].rgba[10], 1.0f);
}

// Every 8-bit value v into RGBA16 is v * 257, into RGBA32F the float v / 255.
TEST_F(DeepConvert, EightBitPicturesWidenExactly) {
    Picture picture{64, 1, {}};
    for (uint32_t x = 0; x < 64; ++x)
        picture.pixels.push_back({uint8_t(4 * x), uint8_t(4 * x + 1), uint8_t(4 * x + 2), 255});
    const std::string png = writePicture("eight.png", picture);
    // Alpha is 255 throughout: a few values of it in the last pixel's colour channels.
    for (const auto& [name, layout] : {std::pair{"RGBA16", platform::TextureLayout::RGBA16},
                                       std::pair{"RGBA32F", platform::TextureLayout::RGBA32F}}) {
        SCOPED_TRACE(name);
        const std::string out = file("wide.ktx");
        const Outcome r = run({"convert", png, "-o", out, "--format", name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto levels = readLevels(out, layout);
        ASSERT_EQ(levels.size(), 1u);
        for (uint32_t x = 0; x < 64; ++x)
            for (int c = 0; c < 4; ++c) {
                const uint8_t v = picture.pixels[x][size_t(c)];
                const float got = levels[0].rgba[x * 4 + size_t(c)];
                if (layout == platform::TextureLayout::RGBA16)
                    EXPECT_EQ(std::lround(got * 65535.0f), v * 257) << x << " " << c;
                else
                    EXPECT_EQ(got, float(v) / 255.0f) << x << " " << c;
            }
    }
}

// Each smaller level the area average of the deep values above it: past 1 too, never cut to
// 8 bits, and in linear light as the values are.
TEST_F(DeepConvert, MipmapsAreMadeOnTheDeepValues) {
    // 2x2: red 4 and 0 averages 2; green two 16-bit values whose mean no 8-bit value holds.
    const std::vector<float> rgba = {4, 0.25f, 0, 1, 0, 0.25f, 0, 1, 4, 0.5f, 1, 1, 0, 0.5f, 1, 1};
    const std::string exr = file("mips.exr");
    writeExr(exr, 2, 2, rgba);
    const std::string out = file("mips.ktx2");
    const Outcome r =
        run({"convert", exr, "-o", out, "--format", "RGBA32F", "--mipmaps", "--mip-filter", "box"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto levels = readLevels(out, platform::TextureLayout::RGBA32F);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[1].rgba, (std::vector<float>{2, 0.375f, 0.5f, 1}));

    std::vector<uint16_t> samples;
    for (uint16_t v : std::vector<uint16_t>{0x1001, 0x1002, 0x1004, 0x1008})
        samples.insert(samples.end(), {v, v, v, 0xFFFF});
    const std::string png = file("mips.png");
    writePng16(png, 2, 2, samples);
    ASSERT_EQ(run({"convert", png, "-o", out, "--format", "RGBA16", "--mipmaps"}).status, 0);
    const auto words = readLevels(out, platform::TextureLayout::RGBA16);
    ASSERT_EQ(words.size(), 2u);
    // (0x1001 + 0x1002 + 0x1004 + 0x1008) / 4 = 0x1003.75: the nearest word, 0x1004.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(std::lround(words[1].rgba[size_t(c)] * 65535), 0x1004);
}

// Written in an 8-bit layout, a deep picture says it is cut to 8 bits, and is written.
TEST_F(DeepConvert, ADeepPictureInEightBitsSaysSo) {
    const std::string png = file("deep.png"), exr = file("deep.exr");
    writePng16(png, 1, 1, {0x1234, 0x5678, 0x9ABC, 0xFFFF});
    writeExr(exr, 1, 1, {2, 0.5f, 0.25f, 1});
    for (const auto& [input, kind] : {std::pair{png, "16-bit"}, std::pair{exr, "floating-point"}}) {
        const std::string out = file("eight.ktx");
        const Outcome r = run({"convert", input, "-o", out, "--format", "RGB565"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "texture2d convert: " + input + ": reduces " + kind +
                             " channels to 8 bits for RGB565\n");
        EXPECT_TRUE(std::filesystem::exists(out));
    }
}

}  // namespace

// The tool's own choices hold for deep pixels too: --swizzle moves the 16-bit words whole,
// --report reads each level back without changing a byte of the file, and translucent pixels
// into a deep layout without alpha say so.
TEST_F(DeepConvert, SwizzleReportAndAlphaLinesKeepTheDepth) {
    const std::string png = file("deep.png"), out = file("deep.ktx"), plain = file("plain.ktx");
    std::vector<uint16_t> samples;
    for (int i = 0; i < 4; ++i) samples.insert(samples.end(), {0x1234, 0x5678, 0x9ABC, 0xFFFF});
    writePng16(png, 2, 2, samples);
    Outcome r = run({"convert", png, "-o", out, "--format", "RGBA16", "--swizzle", "bgra"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto swizzled = readLevels(out, platform::TextureLayout::RGBA16);
    ASSERT_EQ(swizzled.size(), 1u);
    const int want[4] = {0x9ABC, 0x5678, 0x1234, 0xFFFF};
    for (size_t c = 0; c < 4; ++c)
        EXPECT_EQ(std::lround(swizzled[0].rgba[c] * 65535), want[c]) << "channel " << c;

    r = run({"convert", png, "-o", plain, "--format", "RGBA16F", "--mipmaps"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"convert", png, "-o", out, "--format", "RGBA16F", "--mipmaps", "--report",
             file("report.html")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readBytes(out), readBytes(plain));
    const auto page = readBytes(file("report.html"));
    const std::string text(page.begin(), page.end());
    size_t pictures = 0;
    for (size_t at = text.find("data:image/png"); at != std::string::npos;
         at = text.find("data:image/png", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 2u);  // 2x2 and 1x1

    samples[3] = 0x8000;  // one pixel half covered
    writePng16(png, 2, 2, samples);
    r = run({"convert", png, "-o", out, "--format", "RGB16"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "texture2d convert: " + png + ": drops alpha: RGB16 holds none\n");
}
