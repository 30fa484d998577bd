// texture2d convert's choices for artists: the threads a run takes (never what it writes), the
// lines that say what a layout loses, the swizzle, the encoder's quality and weights, normal maps
// and the report page, read back through the library and a browser.

#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "ToolFixture.h"
#include "support/Sanitized.h"
#include "support/ShellWords.h"
#include "texture2d/TextureFile.h"
#include "texture2d/TextureWriting.h"

using namespace tooltest;
namespace fs = std::filesystem;

namespace {

const std::string kUsage =
    "Usage: texture2d convert IN... (-o OUT.ktx|OUT.ktx2 | --output-dir DIR) [OPTIONS]; --help "
    "for the options\n";

// The lines of standard error with the summary's time (which no two runs share) cut off.
std::string withoutTime(std::string err) {
    return std::regex_replace(err, std::regex(" in [0-9.]+ s\n"), " in - s\n");
}

// Every level of a texture file, decoded to 8-bit RGBA by the library, and its layout.
struct ReadBack {
    texture2d::Texture2DPixelFormat layout{};
    std::vector<std::vector<uint8_t>> levels;
    std::vector<std::pair<uint32_t, uint32_t>> sides;
};

ReadBack readBack(const std::string& path) {
    ReadBack out;
    texture2d::Error why;
    const auto file = texture2d::readTextureFile(path, true, &why);
    EXPECT_TRUE(file) << path << ": " << why.message;
    if (!file) return out;
    out.layout = file->layout;
    for (const auto& level : file->levels) {
        out.levels.push_back(texture2d::decodeTextureLevel(file->layout, level, &why));
        EXPECT_FALSE(out.levels.back().empty()) << why.message;
        out.sides.push_back({level.width, level.height});
    }
    return out;
}

std::string layoutOf(const std::string& path) {
    return texture2d::texture2DPixelFormatName(readBack(path).layout);
}

// A PNG of 16-bit channels (as libpng's simplified writer writes linear RGBA), or of 8-bit ones
// that declares sRGB colour (as it writes plain RGBA).
void writeWithLibpng(const std::string& path, const Picture& picture, bool sixteenBit) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = sixteenBit ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
    std::vector<uint16_t> wide;
    for (const Rgba& c : picture.pixels)
        for (int i = 0; i < 4; ++i) wide.push_back(uint16_t(c[size_t(i)] * 257));
    const void* pixels = sixteenBit ? static_cast<const void*>(wide.data())
                                    : static_cast<const void*>(picture.pixels[0].data());
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr))
        << image.message;
}

// Every pixel one colour.
Picture flat(uint32_t width, uint32_t height, Rgba colour) {
    return {width, height, std::vector<Rgba>(size_t(width) * height, colour)};
}

class ConvertChoices : public ToolTest {};

// However many threads a run has, it writes the same bytes and says the same lines in input order:
// several files at once (one of them too large to share out), one file on many threads, and a
// file that cannot be read in the middle, named where it stands.
TEST_F(ConvertChoices, ThreadCountsWriteTheSameFilesAndLines) {
    fs::create_directories(file("in"));
    for (uint32_t i = 0; i < 6; ++i)
        writePicture("in/p" + std::to_string(i) + ".png", noisePicture(37 + i, 29, i + 1, i % 2));
    writePicture("in/big.png", noisePicture(150, 90, 9, false));
    std::FILE* bad = std::fopen(file("in/p3b.png").c_str(), "wb");
    ASSERT_TRUE(bad);
    std::fputs("not a picture", bad);
    std::fclose(bad);
    // Its line in a batch is the line it has alone.
    const std::string badLine = run({"convert", file("in/p3b.png"), "-o", file("x.ktx")}).err;
    ASSERT_EQ(badLine.rfind("texture2d convert: " + file("in/p3b.png") + ": ", 0), 0u) << badLine;

    for (const char* layout : {"ASTC_6x6", "BC3", "BC1_RGB"}) {
        SCOPED_TRACE(layout);
        std::string firstErr;
        for (const char* threads : {"1", "3", "16"}) {
            SCOPED_TRACE(threads);
            const std::string out = file(std::string("out-") + threads);
            const Outcome r = run({"convert", file("in"), "--output-dir", out, "--format", layout,
                                   "--mipmaps", "--threads", threads});
            EXPECT_EQ(r.status, 1);
            if (firstErr.empty()) {
                firstErr = r.err;
                continue;
            }
            EXPECT_EQ(withoutTime(r.err), withoutTime(firstErr));
            for (const auto& entry : fs::directory_iterator(out)) {
                SCOPED_TRACE(entry.path().filename().string());
                EXPECT_EQ(readBytes(entry.path().string()),
                          readBytes(file("out-1") + "/" + entry.path().filename().string()));
            }
            EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 7);
        }
        fs::remove_all(file("out-1"));
        fs::remove_all(file("out-3"));
        fs::remove_all(file("out-16"));
        // In name order: the picture that is not one in its place, the lossy lines of the
        // translucent pictures (p0, p2, p4 and big) before it and after it.
        const std::string bc1 = std::string(layout) == "BC1_RGB"
                                    ? ": drops alpha: BC1_RGB holds none\n"
                                    : std::string();
        const auto lossy = [&](const char* name) {
            return bc1.empty() ? std::string() : "texture2d convert: " + file(name) + bc1;
        };
        const std::string want =
            lossy("in/big.png") + lossy("in/p0.png") + lossy("in/p2.png") + badLine +
            lossy("in/p4.png") +
            "texture2d convert: 7 written, 1 failed, 0 up to date; 0.1 MiB read, 0.0 MiB written "
            "in - s\n";
        EXPECT_EQ(withoutTime(firstErr), want);
    }
    // One file alone on one thread and on many: the same blocks.
    for (const char* threads : {"1", "8"})
        ASSERT_EQ(
            run({"convert", file("in/big.png"), "-o", file(std::string("big") + threads + ".ktx"),
                 "--format", "ASTC_4x4", "--threads", threads})
                .status,
            0);
    EXPECT_EQ(readBytes(file("big1.ktx")), readBytes(file("big8.ktx")));
}

// Under a memory limit, a file too large for it among files that fit: converted on many threads,
// the large one is tried again alone and then refused in one line in its place; the others are
// written.
TEST_F(ConvertChoices, OutOfMemoryInABatchIsOneLineInItsPlace) {
    if (testsupport::kSanitized) GTEST_SKIP() << "no address-space limit under the sanitizers";
    fs::create_directories(file("in"));
    writePicture("in/a.png", noisePicture(40, 40, 1, true));
    writePicture("in/c.png", noisePicture(40, 40, 2, true));
    // A KTX 1.1 file of one 16384 x 8192 RGBA level, sparse on disk.
    const std::string ktx = file("in/b.ktx");
    std::vector<uint8_t> header = {0xAB, 'K',  'T',  'X',  ' ',  '1',
                                   '1',  0xBB, '\r', '\n', 0x1A, '\n'};
    for (const uint32_t field : {0x04030201u, 0x1401u, 1u, 0x1908u, 0x8058u, 0x1908u, 16384u, 8192u,
                                 0u, 0u, 1u, 1u, 0u, 16384u * 8192u * 4u})
        for (int shift = 0; shift < 32; shift += 8) header.push_back(uint8_t(field >> shift));
    {
        std::ofstream out(ktx, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    }
    fs::resize_file(ktx, header.size() + size_t(16384) * 8192 * 4);
    const Outcome r = run({"convert", file("in"), "--output-dir", file("out"), "--threads", "3",
                           "--format", "BC1_RGB"},
                          "ulimit -v 400000; export LP_NUM_THREADS=0; ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(withoutTime(r.err), "texture2d convert: " + ktx + ": out of memory\n" +
                                      "texture2d convert: 2 written, 1 failed, 0 up to date; 0.0 "
                                      "MiB read, 0.0 MiB written in - s\n");
    EXPECT_TRUE(fs::exists(file("out/a.ktx")));
    EXPECT_TRUE(fs::exists(file("out/c.ktx")));
    EXPECT_FALSE(fs::exists(file("out/b.ktx")));
}

// Each lossy choice is one line on standard error, once for the file, and the file holds the
// layout the line names; what loses nothing says nothing.
TEST_F(ConvertChoices, LossyChoicesAreSaidInOneLineEach) {
    writePicture("opaque.png", noisePicture(8, 8, 1, true));
    writePicture("soft.png", flat(8, 8, {200, 100, 50, 128}));
    writePicture("cutout.png", flat(8, 8, {200, 100, 50, 0}));
    writeWithLibpng(file("deep.png"), noisePicture(8, 8, 2, true), true);
    writeWithLibpng(file("srgb.png"), noisePicture(8, 8, 3, true), false);
    const struct {
        const char* input;
        std::vector<std::string> args;
        const char* layout;  // what the file holds
        std::vector<std::string> lines;
    } cases[] = {
        {"soft.png", {"--format", "RGB888"}, "RGB888", {"drops alpha: RGB888 holds none"}},
        {"soft.png", {"--format", "BC1_RGB"}, "BC1_RGB", {"drops alpha: BC1_RGB holds none"}},
        {"cutout.png", {"--format", "RGB565"}, "RGB565", {"drops alpha: RGB565 holds none"}},
        {"soft.png",
         {"--format", "BC1_RGBA"},
         "BC1_RGBA",
         {"cuts alpha to 1 bit: BC1_RGBA holds each pixel opaque or clear"}},
        {"soft.png",
         {"--format", "RGBA5551"},
         "RGBA5551",
         {"cuts alpha to 1 bit: RGBA5551 holds each pixel opaque or clear"}},
        {"cutout.png", {"--format", "BC1_RGBA"}, "BC1_RGBA", {}},
        {"soft.png", {"--format", "RGB888", "--swizzle", "rgb1"}, "RGB888", {}},
        {"opaque.png", {"--format", "RGB888"}, "RGB888", {}},
        {"deep.png",
         {"--format", "RGBA8888"},
         "RGBA8888",
         {"reduces 16-bit channels to 8 bits for RGBA8888"}},
        {"srgb.png",
         {"--format", "BC1_RGB"},
         "BC1_SRGB",
         {"its file declares sRGB colour: written as BC1_SRGB (--linear keeps BC1_RGB)"}},
        {"srgb.png", {"--format", "BC1_RGB", "--linear"}, "BC1_RGB", {}},
        {"opaque.png", {"--format", "BC1_RGB", "--srgb"}, "BC1_SRGB", {}},
        {"opaque.png", {"--format", "ASTC_5x4", "--srgb"}, "ASTC_5x4_SRGB", {}},
    };
    // What a layout of fewer colour channels keeps is the run's own line, before any file's.
    const struct {
        const char* layout;
        const char* line;
    } runLines[] = {
        {"L8", "texture2d convert: L8 holds the luma of the colour, not its hue\n"},
        {"LA88", "texture2d convert: LA88 holds the luma of the colour, not its hue\n"},
        {"A8", "texture2d convert: A8 holds alpha alone: colour is dropped\n"},
    };
    for (const auto& c : runLines) {
        SCOPED_TRACE(c.layout);
        const Outcome r = run({"convert", file("opaque.png"), file("soft.png"), "--output-dir",
                               file("run"), "--format", c.layout});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string soft =
            c.layout == std::string("L8")
                ? "texture2d convert: " + file("soft.png") + ": drops alpha: L8 holds none\n"
                : "";
        EXPECT_EQ(withoutTime(r.err),
                  c.line + soft +
                      "texture2d convert: 2 written, 0 failed, 0 up to date; 0.0 MiB read, 0.0 "
                      "MiB written in - s\n");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + c.layout);
        std::vector<std::string> args = {"convert", file(c.input), "-o", file("out.ktx")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string want;
        for (const auto& line : c.lines)
            want += "texture2d convert: " + file(c.input) + ": " + line + "\n";
        EXPECT_EQ(r.err, want);
        EXPECT_EQ(layoutOf(file("out.ktx")), c.layout);
    }
}

// --swizzle places the channels before the layout packs them: L8 of gggg is the green channel
// itself, not the luma of the colour.
TEST_F(ConvertChoices, SwizzleTakesTheChannelsAsked) {
    const Picture source = noisePicture(5, 3, 4, true);
    writePicture("p.png", source);
    const struct {
        const char* layout;
        const char* swizzle;
        Rgba (*want)(Rgba);
    } cases[] = {
        {"L8", "gggg",
         [](Rgba c) {
             return Rgba{c[1], c[1], c[1], 255};
         }},
        {"RGBA8888", "bgr0",
         [](Rgba c) {
             return Rgba{c[2], c[1], c[0], 0};
         }},
        {"RGBA8888", "1ARG",
         [](Rgba c) {
             return Rgba{255, c[3], c[0], c[1]};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.swizzle);
        const Outcome r = run({"convert", file("p.png"), "-o", file("out.ktx"), "--format",
                               c.layout, "--swizzle", c.swizzle});
        ASSERT_EQ(r.status, 0) << r.err;
        const ReadBack back = readBack(file("out.ktx"));
        ASSERT_EQ(back.levels.size(), 1u);
        ASSERT_EQ(back.levels[0].size(), source.pixels.size() * 4);
        for (size_t i = 0; i < source.pixels.size(); ++i) {
            const Rgba want = c.want(source.pixels[i]);
            const Rgba got = {back.levels[0][i * 4], back.levels[0][i * 4 + 1],
                              back.levels[0][i * 4 + 2], back.levels[0][i * 4 + 3]};
            ASSERT_EQ(got, want) << "pixel " << i;
        }
    }
}

// The options that cannot hold together are the reason and the usage line, and no file.
TEST_F(ConvertChoices, RefusesOptionsThatCannotHold) {
    writePicture("p.png", noisePicture(4, 4, 1, true));
    const std::string weights = "--weights takes four numbers R,G,B,A, none below 0 and not all 0";
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--weights", "1,1,1"}, weights},
        {{"--weights", "0,0,0,0"}, weights},
        {{"--weights", "1,-1,1,1"}, weights},
        {{"--weights", "1,1,1,inf"}, weights},
        {{"--weights", "1,1,1,1,"}, weights},
        {{"--swizzle", "rgbx"},
         "--swizzle takes four of r, g, b, a, 0 and 1, such as gggg or rgb1"},
        {{"--swizzle", "rgb"}, "--swizzle takes four of r, g, b, a, 0 and 1, such as gggg or rgb1"},
        {{"--quality", "slow"},
         "--quality: Check slow value in {best->2,fast->0,normal->1} OR {2,0,1} FAILED"},
        {{"--threads", "0"}, "--threads: Value 0 not in range 1 to 1024"},
        {{"--srgb", "--linear"}, "give at most one of --srgb and --linear"},
        {{"--srgb", "--format", "RGB565"}, "RGB565 has no sRGB form"},
        {{"--linear", "--format", "SRGB8"}, "--linear: SRGB8 is an sRGB layout"},
        {{"--normal-map", "--format", "L8"},
         "--normal-map needs two channels or more: L8 holds fewer"},
        {{"--normal-map", "--format", "SRGB8"},
         "--normal-map writes vectors, not sRGB colour: SRGB8 is an sRGB layout"},
        {{"--normal-map", "--format", "RGB888", "--premultiply"},
         "--premultiply is not for --normal-map: its levels are averaged vectors, unit length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = {"convert", file("p.png"), "-o", file("x.ktx")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "texture2d convert: " + c.line + "\n" + kUsage);
        EXPECT_FALSE(fs::exists(file("x.ktx")));
    }
}

// The quality and the weights reach the encoder: the best search finds blocks nearer the picture
// than the fast one, and the channel that weighs more comes out nearer than when another does.
TEST_F(ConvertChoices, QualityAndWeightsReachTheEncoder) {
    const Picture source = noisePicture(32, 32, 7, true);
    writePicture("p.png", source);
    // The squared error of each channel of the file's level 0 against the picture.
    const auto errors = [&](const std::vector<std::string>& args) {
        std::vector<std::string> all = {"convert", file("p.png"), "-o", file("out.ktx")};
        all.insert(all.end(), args.begin(), args.end());
        const Outcome r = run(all);
        EXPECT_EQ(r.status, 0) << r.err;
        const ReadBack back = readBack(file("out.ktx"));
        std::array<double, 4> squared{};
        if (back.levels.empty() || back.levels[0].size() != source.pixels.size() * 4)
            return squared;
        for (size_t i = 0; i < back.levels[0].size(); ++i) {
            const double d = double(back.levels[0][i]) - source.pixels[i / 4][i % 4];
            squared[i % 4] += d * d;
        }
        return squared;
    };
    const auto sum = [](const std::array<double, 4>& e) { return e[0] + e[1] + e[2]; };
    for (const char* layout : {"ASTC_6x6", "BC1_RGB"}) {
        SCOPED_TRACE(layout);
        const auto fast = errors({"--format", layout, "--quality", "fast"});
        const auto best = errors({"--format", layout, "--quality", "best"});
        EXPECT_LT(sum(best), sum(fast));
        const auto red = errors({"--format", layout, "--weights", "8,1,1,1"});
        const auto green = errors({"--format", layout, "--weights", "1,8,1,1"});
        EXPECT_LT(red[0], green[0]);
        EXPECT_LT(green[1], red[1]);
    }
}

// The unit vector a pixel stands for, from 8-bit channels (z rebuilt from x and y when
// `twoChannel`).
std::array<double, 3> vectorOf(const uint8_t* p, bool twoChannel) {
    std::array<double, 3> v{};
    for (int c = 0; c < 3; ++c) v[size_t(c)] = p[c] * (2.0 / 255.0) - 1.0;
    if (twoChannel) v[2] = std::sqrt(std::max(0.0, 1.0 - v[0] * v[0] - v[1] * v[1]));
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (auto& x : v) x /= length;
    return v;
}

// A field of normals leaning every way, not of unit length as stored: each level of what
// --normal-map writes is unit length again, each smaller level the normalised average of the
// four vectors above it, and the line it prints gives the angles between what it wrote and those
// vectors.
void checkNormalMap(const std::string& png, const std::string& layout, const Outcome& r,
                    const std::string& out) {
    ASSERT_EQ(r.status, 0) << r.err;
    const ReadBack back = readBack(out);
    EXPECT_STREQ(texture2d::texture2DPixelFormatName(back.layout), layout.c_str());
    ASSERT_EQ(back.levels.size(), 5u);  // 16x8 down to 1x1
    const bool two = layout == "BC5" || layout == "EAC_RG11";
    // Blocks keep each vector near, not to the nearest 8-bit step.
    const bool blocks = layout.rfind("RGB", 0) != 0;
    const double lengthTolerance = blocks ? 0.1 : 0.01;
    // The vectors each level stands for, from the picture's own.
    const Picture source = readStraightPng(png);
    std::vector<std::array<double, 3>> reference;
    for (const Rgba& c : source.pixels) reference.push_back(vectorOf(c.data(), false));
    double sum = 0, max = 0;
    size_t count = 0;
    for (size_t level = 0; level < back.levels.size(); ++level) {
        const auto [w, h] = back.sides[level];
        if (level > 0) {
            const uint32_t upW = back.sides[level - 1].first;
            std::vector<std::array<double, 3>> smaller;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    std::array<double, 3> s{};
                    const uint32_t fx = back.sides[level - 1].first / w,
                                   fy = back.sides[level - 1].second / h;
                    for (uint32_t dy = 0; dy < fy; ++dy)
                        for (uint32_t dx = 0; dx < fx; ++dx)
                            for (int c = 0; c < 3; ++c)
                                s[size_t(c)] +=
                                    reference[size_t(y * fy + dy) * upW + x * fx + dx][size_t(c)];
                    const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
                    for (auto& v : s) v /= length;
                    smaller.push_back(s);
                }
            reference = smaller;
        }
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            const uint8_t* p = &back.levels[level][i * 4];
            // Unit length as stored, to the rounding of 8 bits (z is whole for two channels).
            double stored = 0;
            for (int c = 0; c < (two ? 2 : 3); ++c) {
                const double v = p[c] * (2.0 / 255.0) - 1.0;
                stored += v * v;
            }
            if (two)
                EXPECT_LE(std::sqrt(stored), 1.0 + lengthTolerance)
                    << "level " << level << " pixel " << i;
            else
                EXPECT_NEAR(std::sqrt(stored), 1.0, lengthTolerance)
                    << "level " << level << " pixel " << i;
            const auto got = vectorOf(p, two);
            const double dot =
                got[0] * reference[i][0] + got[1] * reference[i][1] + got[2] * reference[i][2];
            const double degrees = std::acos(std::min(1.0, dot)) * 180.0 / M_PI;
            sum += degrees;
            max = std::max(max, degrees);
            ++count;
        }
    }
    const std::regex line("texture2d convert: " + png + ": normal map in " + layout +
                          ", 5 levels: mean error ([0-9.]+) degrees, max ([0-9.]+) degrees\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.err, m, line)) << r.err;
    EXPECT_NEAR(std::stod(m[1]), sum / double(count), 0.011);
    EXPECT_NEAR(std::stod(m[2]), max, 0.011);
    EXPECT_LT(max, blocks ? 10.0 : 1.0);
}

// 16x8, each pixel a vector leaning a different way, stored at 0.6 to 1 of unit length.
Picture normalField() {
    Picture field{16, 8, {}};
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const double a = x * 0.4, b = 0.2 + y * 0.09, length = 0.6 + 0.4 * ((x + y) % 5) / 4.0;
            const double v[3] = {std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)};
            Rgba c{};
            for (int i = 0; i < 3; ++i)
                c[size_t(i)] = uint8_t(std::lround((v[i] * length + 1) * 127.5));
            c[3] = 255;
            field.pixels.push_back(c);
        }
    return field;
}

TEST_F(ConvertChoices, NormalMapLevelsAreUnitVectorsAndTheirErrorIsSaid) {
    const std::string png = writePicture("normals.png", normalField());
    // EAC_RG11 (two channels, z rebuilt) joins once its encoder is here.
    std::vector<std::string> layouts = {"RGBA8888", "RGB888"};
    if (texture2d::canEncodeBlocks(texture2d::kTexture2DPixelFormat_EAC_RG11))
        layouts.push_back("EAC_RG11");
    for (const std::string& layout : layouts) {
        SCOPED_TRACE(layout);
        const std::string out = file(layout + ".ktx");
        checkNormalMap(
            png, layout,
            run({"convert", png, "-o", out, "--normal-map", "--mipmaps", "--format", layout}), out);
    }
}

// Two channels, z rebuilt as the vectors are read: BC5 unless --format says otherwise.
TEST_F(ConvertChoices, NormalMapIsWrittenInBc5ByDefault) {
    const std::string png = writePicture("normals.png", normalField());
    const std::string out = file("BC5.ktx");
    checkNormalMap(png, "BC5", run({"convert", png, "-o", out, "--normal-map", "--mipmaps"}), out);
}

// The report is one page that a browser reads whole: a row for each texture written, and every
// level's picture decodes. Read in headless Chromium, whose DOM after the page's own script has
// run says how many pictures decoded.
TEST_F(ConvertChoices, ReportPageShowsEveryTextureInABrowser) {
    writePicture("a.png", noisePicture(20, 12, 1, false));
    writePicture("b<&>.png", noisePicture(9, 9, 2, true));
    const Outcome r = run({"convert", file("a.png"), file("b<&>.png"), "--output-dir", file("out"),
                           "--format", "ASTC_4x4", "--mipmaps", "--report", file("report.html")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dom = file("dom.html");
    const std::string command = "chromium --headless --disable-gpu --no-sandbox --user-data-dir=" +
                                testsupport::shellQuoted(file("profile")) + " --dump-dom " +
                                testsupport::shellQuoted("file://" + file("report.html")) + " >" +
                                testsupport::shellQuoted(dom) + " 2>" +
                                testsupport::shellQuoted(file("chromium.err"));
    ASSERT_EQ(std::system(command.c_str()), 0) << testsupport::wholeFile(file("chromium.err"));
    const std::string page = testsupport::wholeFile(dom);
    // 20x12 has five levels, 9x9 four.
    EXPECT_NE(page.find("<body data-decoded=\"9 of 9\">"), std::string::npos)
        << page.substr(0, 400);
    // Text is escaped as the page says it; attributes as this browser writes them.
    const auto row = [&](const std::string& name, const std::string& shown, const char* size,
                         int levels) {
        const std::regex want("<tr class=\"texture\" data-input=\"[^\"]+\"><td>" + shown +
                              "</td><td>[^<]+</td><td>ASTC_4x4</td><td>" + size + "</td><td>" +
                              std::to_string(levels) +
                              "</td><td>[0-9]+</td><td>[0-9]+</td><td>[0-9]+\\.[0-9]{2} dB</td>");
        EXPECT_TRUE(std::regex_search(page, want)) << name;
    };
    row("a.png", file("a.png"), "20 x 12", 5);
    row("b<&>.png", file("b&lt;&amp;&gt;.png"), "9 x 9", 4);
    EXPECT_NE(testsupport::wholeFile(file("report.html"))
                  .find("data-input=\"" + file("b&lt;&amp;&gt;.png") + "\""),
              std::string::npos);
}

}  // namespace
