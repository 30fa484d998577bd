// texture2d convert, read back: what it writes, the library loads to the same texels.

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ToolFixture.h"
#include "formats/containers/TextureContainer.h"
#include "texture2d/write/BlockEncoders.h"

using namespace tooltest;
using platform::TextureLayout;

namespace {

// How GL samples each uncompressed layout: the bits each channel keeps (0: absent), and whether
// one byte is luminance or alpha alone.
struct Sampling {
    const char* name;
    int bits[4];
    enum { Colour, Luminance, Alpha } kind;
};
constexpr Sampling kUncompressed[] = {
    {"RGBA8888", {8, 8, 8, 8}, Sampling::Colour}, {"RGBA4444", {4, 4, 4, 4}, Sampling::Colour},
    {"RGBA5551", {5, 5, 5, 1}, Sampling::Colour}, {"RGB565", {5, 6, 5, 0}, Sampling::Colour},
    {"RGB888", {8, 8, 8, 0}, Sampling::Colour},   {"L8", {8, 0, 0, 0}, Sampling::Luminance},
    {"A8", {0, 0, 0, 8}, Sampling::Alpha},        {"LA88", {8, 0, 0, 8}, Sampling::Luminance},
};

// An 8-bit value kept in `bits` bits (to the nearest) and read back as Mesa widens it: by
// repeating its bits, which for 5 and 6 bits is at times one below the exact q * 255 / (2^bits - 1)
// rounded (5-bit 7 reads 57, not 58).
uint8_t through(uint8_t v, int bits) {
    const double top = double((1 << bits) - 1);
    uint32_t q = uint32_t(std::lround(v * top / 255.0)), wide = 0;
    for (int shift = 8 - bits; shift > -bits; shift -= bits)
        wide |= shift >= 0 ? q << shift : q >> -shift;
    return uint8_t(wide);
}

Rgba sampled(const Sampling& s, Rgba c) {
    switch (s.kind) {
        case Sampling::Luminance: {
            // Rec. 601 luma, rounded: pure green is 150, not 0.
            const auto l = uint8_t((299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000);
            return {l, l, l, s.bits[3] ? c[3] : uint8_t(255)};
        }
        case Sampling::Alpha:
            return {0, 0, 0, c[3]};
        case Sampling::Colour:
            break;
    }
    Rgba out{};
    for (int i = 0; i < 4; ++i) out[i] = s.bits[i] ? through(c[i], s.bits[i]) : 255;
    return out;
}

// Every texel equal, or within `tolerance` in every channel.
void expectSamePicture(const Picture& got, const Picture& want, int tolerance = 0) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    auto near = [&](Rgba a, Rgba b) {
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(a[c]) - int(b[c])) > tolerance) return false;
        return true;
    };
    int wrong = 0;
    for (uint32_t y = 0; y < want.height; ++y)
        for (uint32_t x = 0; x < want.width; ++x)
            if (!near(got.at(x, y), want.at(x, y)) && ++wrong <= 3)
                ADD_FAILURE() << "texel " << x << "," << y << ": got " << int(got.at(x, y)[0])
                              << "," << int(got.at(x, y)[1]) << "," << int(got.at(x, y)[2]) << ","
                              << int(got.at(x, y)[3]) << ", want " << int(want.at(x, y)[0]) << ","
                              << int(want.at(x, y)[1]) << "," << int(want.at(x, y)[2]) << ","
                              << int(want.at(x, y)[3]);
    EXPECT_EQ(wrong, 0);
}

class ConvertRoundTrip : public ToolTest {};

// Every uncompressed layout at an odd size: each texel rounded to the layout's bits and widened
// back as GL does, partly transparent pixels written with straight colour.
TEST_F(ConvertRoundTrip, UncompressedLayoutsReadBackExactly) {
    const Picture source = noisePicture(7, 5, 3, false);
    const std::string png = writePicture("source.png", source);
    // KTX 1.1, KTX 2.0 stored as is, and KTX 2.0 with each level zstd-compressed.
    const std::vector<std::vector<std::string>> containers = {
        {".ktx"}, {".ktx2"}, {".ktx2", "--zstd"}};
    for (const Sampling& s : kUncompressed)
        for (const auto& container : containers) {
            SCOPED_TRACE(std::string(s.name) + container.back());
            const std::string out = file(std::string(s.name) + container.back() + container[0]);
            std::vector<std::string> args = {"convert", png, "-o", out, "--format", s.name};
            args.insert(args.end(), container.begin() + 1, container.end());
            const Outcome r = run(args);
            ASSERT_EQ(r.status, 0) << r.err;
            Picture want = source;
            for (auto& c : want.pixels) c = sampled(s, c);
            expectSamePicture(dumpTexels(out), want);
        }
}

// A texture file converted again comes out as it loads: its layout's pixels widened to 8 bits,
// whatever layout it was written in (to one step: the library widens 5 and 6 bits exactly, Mesa
// by repeating their bits).
TEST_F(ConvertRoundTrip, TextureFilesConvertAsTheyLoad) {
    const std::string png = writePicture("source.png", noisePicture(7, 5, 4, false));
    for (const char* layout : {"RGB565", "RGBA4444", "LA88", "RGBA8888"}) {
        SCOPED_TRACE(layout);
        const std::string first = file(std::string(layout) + ".ktx");
        const std::string again = file(std::string(layout) + "-again.ktx");
        ASSERT_EQ(run({"convert", png, "-o", first, "--format", layout}).status, 0);
        const Outcome r = run({"convert", first, "-o", again, "--format", "RGBA8888"});
        ASSERT_EQ(r.status, 0) << r.err;
        expectSamePicture(dumpTexels(again), dumpTexels(first), 1);
    }
}

// ASTC at every block size (odd sides leave partial blocks), BC1 to BC5 and ETC2 and EAC (ETC1 has
// no KTX 2.0 format): what the driver samples
// is what the encoder's own decoder makes of the blocks written, to a rounding: Mesa interpolates
// rounding differently from libastcenc (one step at most) and from libsquish (BC3's alpha by up to
// two: libsquish truncates its interpolated alphas).
// A wrong block size, order of blocks or layout is far off everywhere.
TEST_F(ConvertRoundTrip, CompressedLayoutsSampleAsTheirEncoderDecodes) {
    const Picture source = noisePicture(13, 11, 5, false);
    const std::string png = writePicture("source.png", source);
    const char* layouts[] = {"ASTC_4x4",  "ASTC_5x4",   "ASTC_5x5",    "ASTC_6x5",   "ASTC_6x6",
                             "ASTC_8x5",  "ASTC_8x6",   "ASTC_8x8",    "ASTC_10x5",  "ASTC_10x6",
                             "ASTC_10x8", "ASTC_10x10", "ASTC_12x10",  "ASTC_12x12", "BC1_RGB",
                             "BC1_RGBA",  "BC2",        "BC3",         "BC4",        "BC5",
                             "BC7",       "ETC2_RGB8",  "ETC2_RGB8A1", "ETC2_RGBA8", "EAC_R11",
                             "EAC_RG11"};
    for (const char* name : layouts) {
        SCOPED_TRACE(name);
        // The blocks as KTX 2.0 (zstd) load as the KTX 1.1 ones do.
        const std::string ktx2 = file(std::string(name) + ".ktx2");
        ASSERT_EQ(run({"convert", png, "-o", ktx2, "--format", name, "--zstd"}).status, 0);
        const std::string ktx = file(std::string(name) + ".ktx");
        const Outcome r = run({"convert", png, "-o", ktx, "--format", name});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string error;
        const auto container = platform::readTextureContainer(ktx, &error);
        ASSERT_TRUE(container) << error;
        EXPECT_STREQ(platform::textureLayoutFacts(container->layout).name, name);
        const auto decoded = platform::decodeBlocks(container->layout, container->level0.get(),
                                                    container->level0Size, container->width,
                                                    container->height, &error);
        ASSERT_TRUE(decoded) << error;
        Picture want{container->width, container->height, {}};
        for (size_t i = 0; i < decoded->size(); i += 4)
            want.pixels.push_back(
                {(*decoded)[i], (*decoded)[i + 1], (*decoded)[i + 2], (*decoded)[i + 3]});
        const bool bc = std::string(name).rfind("BC", 0) == 0;
        expectSamePicture(dumpTexels(ktx, "gles3"), want, bc ? 2 : 1);
        expectSamePicture(dumpTexels(ktx2, "gles3"), want, bc ? 2 : 1);
    }
}

// Smaller levels are area averages: a 5-pixel row halves to two pixels that each take two and a
// half of its pixels, a 3x3 picture to one of all nine; colour is weighted by alpha, and sRGB
// layouts average in linear light.
TEST_F(ConvertRoundTrip, MipmapsAverageTheAreaEachLevelCovers) {
    auto levels = [&](const Picture& p, const char* format) {
        const std::string png = writePicture("mips.png", p), ktx = file("mips.ktx");
        const Outcome r = run(
            {"convert", png, "-o", ktx, "--format", format, "--mipmaps", "--mip-filter", "box"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::string error;
        auto container = platform::readTextureContainer(ktx, &error, true);
        EXPECT_TRUE(container) << error;
        return container;
    };
    const Rgba black{0, 0, 0, 255}, white{255, 255, 255, 255};
    {
        SCOPED_TRACE("5x1");
        auto c = levels({5, 1, {black, black, white, black, black}}, "RGBA8888");
        ASSERT_TRUE(c);
        ASSERT_EQ(c->smallerLevels.size(), 2u);  // 5x1, 2x1, 1x1
        EXPECT_EQ(c->smallerLevels[0].width, 2u);
        // 255 * 0.5 / 2.5 = 51 on each side.
        EXPECT_EQ(c->smallerLevels[0].bytes[0], 51);
        EXPECT_EQ(c->smallerLevels[0].bytes[4], 51);
        EXPECT_EQ(c->smallerLevels[1].bytes[0], 51);
    }
    {
        SCOPED_TRACE("3x3");
        auto c = levels({3, 3, {black, black, black, black, white, black, black, black, black}},
                        "RGBA8888");
        ASSERT_TRUE(c);
        ASSERT_EQ(c->smallerLevels.size(), 1u);
        EXPECT_EQ(c->smallerLevels[0].bytes[0], 28);  // 255 / 9
    }
    {
        SCOPED_TRACE("alpha");
        // Green at a third of red's alpha lends a quarter of the colour: 0.75 red, 0.25 green.
        auto c = levels({2, 1, {{255, 0, 0, 255}, {0, 255, 0, 85}}}, "RGBA8888");
        ASSERT_TRUE(c);
        ASSERT_EQ(c->smallerLevels.size(), 1u);
        const uint8_t* p = c->smallerLevels[0].bytes.get();
        EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), (Rgba{191, 64, 0, 170}));
    }
    {
        SCOPED_TRACE("sRGB");
        const Rgba dark{64, 64, 64, 255}, light{192, 192, 192, 255};
        auto c = levels({2, 2, {dark, light, light, dark}}, "ASTC_4x4_SRGB");
        ASSERT_TRUE(c);
        ASSERT_EQ(c->smallerLevels.size(), 1u);
        std::string error;
        const auto& level = c->smallerLevels[0];
        const auto rgba =
            platform::decodeBlocks(c->layout, level.bytes.get(), level.size, 1, 1, &error);
        ASSERT_TRUE(rgba) << error;
        // 0.0513 and 0.5271 in linear light average to 0.2892, 146 encoded; averaging the
        // encoded values would give 128, and averaging them decoded without encoding back 188.
        EXPECT_NEAR((*rgba)[0], 146, 1);
    }
}

// Straight colour unless --premultiply; the picture turned as --orientation says.
TEST_F(ConvertRoundTrip, AlphaAndOrientationAsAsked) {
    const Rgba half{200, 100, 50, 128}, red{255, 0, 0, 255}, green{0, 255, 0, 255};
    const std::string png = writePicture("p.png", {3, 1, {half, red, green}});
    const struct {
        std::vector<std::string> options;
        Picture want;
    } cases[] = {
        // Decoded premultiplied (100, 50, 25), then divided back.
        {{}, {3, 1, {{199, 100, 50, 128}, red, green}}},
        {{"--premultiply"}, {3, 1, {{100, 50, 25, 128}, red, green}}},
        {{"--orientation", "4"}, {3, 1, {green, red, {199, 100, 50, 128}}}},
        {{"--orientation", "3"}, {1, 3, {{199, 100, 50, 128}, red, green}}},
        {{"--orientation", "2"}, {1, 3, {green, red, {199, 100, 50, 128}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "straight" : c.options[0] + " " + c.options.back());
        std::vector<std::string> args = {"convert", png, "-o", file("out.ktx")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        expectSamePicture(dumpTexels(file("out.ktx")), c.want);
    }
}

// What cannot be written is refused in one line, and no file is left behind.
TEST_F(ConvertRoundTrip, RefusesWhatItCannotWrite) {
    const std::string png = writePicture("p.png", noisePicture(4, 4, 1, true));
    writePicture("other.png", noisePicture(4, 4, 2, true));
    std::filesystem::create_directories(file("sub"));
    writePicture("sub/p.png", noisePicture(4, 4, 2, true));
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{png, "-o", file("x.ktx2"), "--format", "ETC1_RGB8"},
         2,
         "KTX 2.0 has no format number for ETC1_RGB8: write it as a KTX 1.1 file (.ktx)"},
        {{png, "-o", file("x.ktx"), "--format", "Automatic"}, 2, "unknown layout"},
        {{png, "-o", file("x.ktx"), "--zstd"}, 2, "--zstd is for KTX 2.0"},
        {{png, "-o", file("x.png")}, 2, ".ktx or .ktx2"},
        {{png, file("other.png"), "-o", file("x.ktx")}, 2, "--output-dir"},
        {{png}, 2, "exactly one of"},
        {{file("missing.png"), "-o", file("x.ktx")}, 1, "missing.png"},
        {{file("sub"), "-o", file("x.ktx")}, 2, "use --output-dir for a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = run(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1).find("texture2d convert: "), 0u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(file("x.ktx")));
        EXPECT_FALSE(std::filesystem::exists(file("x.ktx2")));
    }
    // A bad command line is its line and the usage line, not the whole help.
    const Outcome usage = run({"convert", png});
    EXPECT_EQ(usage.err,
              "texture2d convert: give exactly one of -o OUT or --output-dir DIR\n"
              "Usage: texture2d convert IN... (-o OUT.ktx|OUT.ktx2 | --output-dir DIR) [OPTIONS]; "
              "--help for the options\n");
    const Outcome version = run({"convert", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("texture2d ", 0), 0u) << version.out;
    // A file it cannot write is named, beside the input it came from.
    std::filesystem::create_directories(file("taken.ktx"));
    const Outcome r = run({"convert", png, "-o", file("taken.ktx")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "texture2d convert: " + png + ": cannot write " + file("taken.ktx") +
                         ": Is a directory\n");
}

// A picture larger than the old 1024 is written at its own size, texel for texel, with its whole
// chain of levels; --max-side and --pot reduce it to the size asked for.
TEST_F(ConvertRoundTrip, PicturesKeepTheirSizeOrTheSizeAskedFor) {
    const Picture picture = noisePicture(1500, 1000, 6, true);
    const std::string png = writePicture("big.png", picture);
    const std::string whole = file("whole.ktx2");
    const Outcome r = run({"convert", png, "-o", whole, "--mipmaps"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string error;
    auto container = platform::readTextureContainer(whole, &error, true);
    ASSERT_TRUE(container) << error;
    EXPECT_EQ(container->width, 1500u);
    EXPECT_EQ(container->height, 1000u);
    EXPECT_EQ(container->smallerLevels.size(), 10u);  // 1500x1000 down to 1x1: 11 levels
    EXPECT_TRUE(dumpTexels(whole, "gles3").pixels == picture.pixels);

    const struct {
        std::vector<std::string> options;
        uint32_t width, height;
    } cases[] = {
        {{"--max-side", "600"}, 600, 400},
        {{"--pot"}, 1024, 512},
        {{"--max-side", "600", "--pot"}, 512, 256},
        {{"--max-side", "2000"}, 1500, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0] + (c.options.size() > 2 ? " --pot" : ""));
        std::vector<std::string> args = {"convert", png, "-o", file("sized.ktx")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run(args).status, 0);
        auto sized = platform::readTextureContainer(file("sized.ktx"), &error);
        ASSERT_TRUE(sized) << error;
        EXPECT_EQ(sized->width, c.width);
        EXPECT_EQ(sized->height, c.height);
    }
}

// Folders as an artist hands them over: every picture at any depth, written at the same place
// under the output folder (made as needed); an input whose output another already writes is
// refused by itself; --newer skips what is up to date; a summary ends the run.
TEST_F(ConvertRoundTrip, FoldersConvertWholeIntoFoldersOfTheirShape) {
    namespace fs = std::filesystem;
    fs::create_directories(file("art/ui/icons"));
    writePicture("art/a.png", noisePicture(4, 4, 1, true));
    writePicture("art/ui/b.png", noisePicture(4, 4, 2, true));
    writePicture("art/ui/icons/c.png", noisePicture(4, 4, 3, true));
    std::ofstream(file("art/notes.txt")) << "not a picture";
    const std::string loose = writePicture("a.png", noisePicture(4, 4, 4, true));
    const std::string out = file("out/ktx");  // neither folder is there yet

    const Outcome r = run({"convert", file("art"), loose, "--output-dir", out});
    EXPECT_EQ(r.status, 1) << r.err;
    for (const char* made : {"a.ktx", "ui/b.ktx", "ui/icons/c.ktx"})
        EXPECT_TRUE(fs::exists(out + "/" + made)) << made;
    EXPECT_FALSE(fs::exists(out + "/notes.ktx"));
    EXPECT_EQ(r.err, "texture2d convert: " + loose + ": would be written to " + out +
                         "/a.ktx, which " + file("art") + "/a.png is written to\n" +
                         "texture2d convert: 3 written, 1 failed, 0 up to date; 0.0 MiB read, 0.0 "
                         "MiB written in " +
                         r.err.substr(r.err.rfind(" in ") + 4));
    EXPECT_EQ(dumpTexels(out + "/ui/icons/c.ktx").pixels,
              readStraightPng(file("art/ui/icons/c.png")).pixels);

    // Again with --newer, after one picture changed: only that one is written.
    fs::last_write_time(file("art/ui/b.png"),
                        fs::last_write_time(out + "/ui/b.ktx") + std::chrono::seconds(5));
    const Outcome again = run({"convert", file("art"), "--output-dir", out, "--newer"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err.substr(0, again.err.find(";")),
              "texture2d convert: 1 written, 0 failed, 2 up to date");
}

}  // namespace
