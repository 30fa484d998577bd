// The designated initialiser: every layout's pixels as GL samples them, the content fraction, the
// GL error path and the binding it leaves behind.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>

#include "GLFixture.h"
#include "ImageFixtures.h"
#include "core/Exception.h"
#include "formats/blocks/PvrtcDecoder.h"
#include "texture2d/Texture2D.h"

using namespace texturetest;

namespace {

// Drives Texture2D's loaders against a live GL context and checks both what they return and what
// they leave in GL. The layout tests build input bytes with the small helpers here, upload them
// with initWithData, read the texture back through readTexels and compare it with a hand-worked
// table, a PVRTC decode or values computed beside the input. The failure tests capture stdout
// around a single load, compare the printed line exactly, and count live texture names before and
// after. Binding, unpack alignment and the error queue belong to the context rather than to a
// texture, so tests that change them also check or reset them. The last test needs no context and
// only reads the format name table.
constexpr const char* kGLErrorLine =
    "in -[Texture2D initWithData:pixelFormat:pixelsWide:pixelsHigh:contentSize:]\n";

// Builds the whole line a failed upload must print, so tests can compare captured output for
// equality. GL_INVALID_VALUE, 0x0501, gives "OpenGL error 0x0501 " followed by kGLErrorLine with
// its newline.
std::string glErrorLine(GLenum error) {
    char code[32];
    std::snprintf(code, sizeof code, "OpenGL error 0x%04X ", error);
    return code + std::string(kGLErrorLine);
}

// A heap copy of exactly these bytes, so a read past the end is caught by the sanitizer.
std::unique_ptr<uint8_t[]> exactBuffer(const void* bytes, size_t size) {
    std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
    std::memcpy(out.get(), bytes, size);
    return out;
}

// Copies the values in the machine's own byte order, which is how GL reads packed 16-bit pixels.
// Writing 0xF00F in a table therefore means that word to GL, whichever byte comes first in memory.
template <typename T>
std::vector<uint8_t> bytesOf(std::initializer_list<T> values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

// One row of the layout table: expected[i] is what pixel i of data must sample as, and tolerance
// is the difference allowed when the two are compared.
struct LayoutCase {
    Texture2DPixelFormat format;
    std::vector<uint8_t> data;  // 2 x 2 pixels, row 0 first
    std::vector<Rgba> expected;
    int tolerance;  // GL widens 4-, 5- and 6-bit channels by its own rounding
};

using Upload = GLTest;

TEST_F(Upload, EachUncompressedLayoutSamplesAsItsTable) {
    // Packed words read from the high bits down. In RGBA4444, 0x1234 has the nibbles 1, 2, 3, 4,
    // each times 17: 17, 34, 51, 68. In RGBA5551, 0x8421 holds 16, 16, 16 and alpha bit 1; 16 *
    // 255 / 31 rounds to 132. In RGB565, 0x8410 holds 16, 32, 16, and green is 32 * 255 / 63,
    // about 130. Layouts without alpha must sample as 255 there, and A8 must sample with black
    // colour.
    const LayoutCase cases[] = {
        {kTexture2DPixelFormat_RGBA8888,
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40},
         {{{255, 0, 0, 255}}, {{0, 255, 0, 128}}, {{0, 0, 255, 0}}, {{10, 20, 30, 40}}},
         0},
        {kTexture2DPixelFormat_RGBA4444,
         bytesOf<uint16_t>({0xF00F, 0x0F08, 0x00F0, 0x1234}),
         {{{255, 0, 0, 255}}, {{0, 255, 0, 136}}, {{0, 0, 255, 0}}, {{17, 34, 51, 68}}},
         1},
        {kTexture2DPixelFormat_RGBA5551,
         bytesOf<uint16_t>({0xF801, 0x07C0, 0x003F, 0x8421}),
         {{{255, 0, 0, 255}}, {{0, 255, 0, 0}}, {{0, 0, 255, 255}}, {{132, 132, 132, 255}}},
         1},
        {kTexture2DPixelFormat_RGB565,
         bytesOf<uint16_t>({0xF800, 0x07E0, 0x001F, 0x8410}),
         {{{255, 0, 0, 255}}, {{0, 255, 0, 255}}, {{0, 0, 255, 255}}, {{132, 130, 132, 255}}},
         1},
        // Rows of 6 bytes: misread if the upload assumed 4-byte row alignment.
        {kTexture2DPixelFormat_RGB888,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30},
         {{{255, 0, 0, 255}}, {{0, 255, 0, 255}}, {{0, 0, 255, 255}}, {{10, 20, 30, 255}}},
         0},
        {kTexture2DPixelFormat_L8,
         {0, 85, 170, 255},
         {{{0, 0, 0, 255}}, {{85, 85, 85, 255}}, {{170, 170, 170, 255}}, {{255, 255, 255, 255}}},
         0},
        {kTexture2DPixelFormat_A8,
         {0, 85, 170, 255},
         {{{0, 0, 0, 0}}, {{0, 0, 0, 85}}, {{0, 0, 0, 170}}, {{0, 0, 0, 255}}},
         0},
        {kTexture2DPixelFormat_LA88,
         {10, 200, 20, 100, 30, 0, 255, 255},
         {{{10, 10, 10, 200}}, {{20, 20, 20, 100}}, {{30, 30, 30, 0}}, {{255, 255, 255, 255}}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(texture2DPixelFormatName(c.format));
        const auto data = exactBuffer(c.data.data(), c.data.size());
        auto texture = Texture2D::initWithData(data.get(), c.format, 2, 2, {2, 2});
        ASSERT_TRUE(texture);
        EXPECT_NE(texture->name(), 0u);
        GLint minFilter = 0;
        // The loader puts the earlier binding back, so the texture has to be bound here before its
        // parameters can be queried.
        glBindTexture(GL_TEXTURE_2D, texture->name());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        // GL's default minification filter expects mipmaps, and a texture with one level would be
        // incomplete under it. The loader must therefore have set GL_LINEAR itself.
        EXPECT_EQ(minFilter, GL_LINEAR);
        const auto texels = readTexels(*texture);
        // Stops the test here on a wrong count, since the loop below indexes four texels
        // unchecked.
        ASSERT_EQ(texels.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(near(texels[i], c.expected[i], c.tolerance))
                << "texel " << i << ": " << str(texels[i]) << ", want " << str(c.expected[i]);
    }
}

// Arbitrary but fixed block data: each layout must decode it with its own depth and alpha.
std::vector<uint8_t> pseudoRandomBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    for (auto& b : out) {
        // Unsigned arithmetic wraps at 32 bits by definition, so a given seed yields the same
        // bytes on every platform. The top byte is used because the low bits of such a generator
        // repeat after short cycles.
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return out;
}

TEST_F(Upload, CompressedLayoutsSampleAsTheirBlocksDecode) {
    struct Case {
        Texture2DPixelFormat format;
        platform::PvrtcBitsPerPixel bpp;
        bool opaque;
    };
    const Case cases[] = {
        {kTexture2DPixelFormat_RGB_PVRTC2, platform::PvrtcBitsPerPixel::Two, true},
        {kTexture2DPixelFormat_RGB_PVRTC4, platform::PvrtcBitsPerPixel::Four, true},
        {kTexture2DPixelFormat_RGBA_PVRTC2, platform::PvrtcBitsPerPixel::Two, false},
        {kTexture2DPixelFormat_RGBA_PVRTC4, platform::PvrtcBitsPerPixel::Four, false},
    };
    constexpr int kSide = 32;
    for (const auto& c : cases) {
        SCOPED_TRACE(texture2DPixelFormatName(c.format));
        // Exactly the byte count of the layout: 32 x 32 / 4 or / 2.
        const size_t size = c.bpp == platform::PvrtcBitsPerPixel::Two ? 256 : 512;
        // The format is part of the seed, so each layout gets different blocks while staying the
        // same from run to run.
        const auto blocks = pseudoRandomBytes(size, 7u + uint32_t(c.format));
        const auto data = exactBuffer(blocks.data(), blocks.size());
        std::vector<Rgba> expected(kSide * kSide);
        // The decoder writes all 32 x 32 pixels through a pointer to the first one, which relies
        // on Rgba being four packed bytes with no padding. The opaque flag is what separates the
        // RGB layouts from the RGBA ones.
        ASSERT_TRUE(platform::decodePvrtc(blocks.data(), size, kSide, kSide, c.bpp, c.opaque,
                                          expected[0].data()));
        auto texture = Texture2D::initWithData(data.get(), c.format, kSide, kSide, {20, 10});
        ASSERT_TRUE(texture);
        // 20 / 32 = 0.625: the content is smaller than the texture, yet the comparison below still
        // covers the full 32 x 32 texels.
        EXPECT_FLOAT_EQ(texture->maxS(), 0.625f);
        // Exact equality, with no tolerance: GL must produce the very bytes the decoder does.
        EXPECT_EQ(readTexels(*texture), expected);
    }
}

TEST_F(Upload, CompressedByteCountTooSmallForTheBlocksIsAGLError) {
    // 8 x 8 at 2 bits passes 16 bytes and 4 x 4 at 4 bits 8 bytes; PVRTC needs 32 for both.
    const std::vector<uint8_t> blocks(32, 0x55);
    // clang-format off
    const struct {
        Texture2DPixelFormat format;
        UInteger side;
    } cases[] = {{kTexture2DPixelFormat_RGB_PVRTC2, 8}, {kTexture2DPixelFormat_RGBA_PVRTC2, 8},
                 {kTexture2DPixelFormat_RGB_PVRTC4, 4}, {kTexture2DPixelFormat_RGBA_PVRTC4, 4}};
    // clang-format on
    const int names = liveTextureNames();
    for (const auto& c : cases) {
        SCOPED_TRACE(texture2DPixelFormatName(c.format));
        testing::internal::CaptureStdout();
        // Only the load runs while stdout is captured. The expectations come after the capture has
        // ended, or their own failure messages would be swallowed with it.
        auto texture = Texture2D::initWithData(blocks.data(), c.format, c.side, c.side, {1, 1});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), glErrorLine(GL_INVALID_VALUE));
        EXPECT_FALSE(texture);
    }
    // Checked once after the loop, so a name left by any of the four failures shows up as a higher
    // count.
    EXPECT_EQ(liveTextureNames(), names) << "a failed upload left its texture name behind";
}

// Each coordinate is content over texture size: 300 / 512 = 0.5859375, 200 / 256 = 0.78125, 100 /
// 64 = 1.5625. The divisors are powers of two, so the floats are exact and can be compared with
// plain equality.
TEST_F(Upload, MaxSAndMaxTAreTheContentFraction) {
    const struct {
        UInteger width, height;
        Size content;
        float maxS, maxT;
    } cases[] = {
        {256, 256, {256, 256}, 1.0f, 1.0f},
        {512, 256, {300, 200}, 0.5859375f, 0.78125f},
        {64, 32, {100, 40}, 1.5625f, 1.25f},  // taken as given, even past the texture
    };
    for (const auto& c : cases) {
        // Null data must still succeed: GL allocates the storage with undefined contents, which is
        // why no texel is read here.
        auto texture = Texture2D::initWithData(nullptr, kTexture2DPixelFormat_RGBA8888, c.width,
                                               c.height, c.content);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->maxS(), c.maxS);
        EXPECT_EQ(texture->maxT(), c.maxT);
    }
}

TEST_F(Upload, CallersBindingIsPutBackAfterSuccessAndAfterGLFailure) {
    GLuint mine = 0;
    glGenTextures(1, &mine);
    // glGenTextures only reserves a name; the first bind makes it a texture object. Doing this
    // before the count below puts this texture in the baseline.
    glBindTexture(GL_TEXTURE_2D, mine);
    const int names = liveTextureNames();

    auto good = Texture2D::initWithData(nullptr, kTexture2DPixelFormat_L8, 16, 16, {16, 16});
    ASSERT_TRUE(good);
    EXPECT_NE(good->name(), mine);
    EXPECT_EQ(boundTexture(), GLint(mine));

    // Wider than any GL texture may be.
    testing::internal::CaptureStdout();
    // 1u << 20 is 1,048,576 pixels wide. Null data avoids needing a buffer that large, and GL
    // rejects the size with GL_INVALID_VALUE.
    auto bad =
        Texture2D::initWithData(nullptr, kTexture2DPixelFormat_RGBA8888, 1u << 20, 1, {1, 1});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), glErrorLine(GL_INVALID_VALUE));
    EXPECT_FALSE(bad);
    EXPECT_EQ(boundTexture(), GLint(mine));

    // The last reference must go before the count, because the texture's name is to be released
    // along with the object.
    good.reset();
    EXPECT_EQ(liveTextureNames(), names) << "the texture's name outlived it";
    glDeleteTextures(1, &mine);
}

// An error the program's own GL calls left pending is not the load's: every loader succeeds, takes
// the error out of GL's queue and hands it back.
TEST_F(Upload, APendingProgramErrorNeverFailsALoadAndIsHandedBack) {
    TempDir dir;
    const std::string png = dir.file("tile.png");
    imagetest::writeFile(png, encodePng(2, 2, std::vector<Rgba>(4, Rgba{{9, 8, 7, 255}})));
    const std::string words = "score";
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // The lambdas capture png, words and pixel by reference, so those, and the directory holding
    // the picture, must outlive this table. std::function gives the three different lambda types
    // one common field.
    const struct {
        const char* what;
        std::function<std::shared_ptr<Texture2D>()> load;
    } cases[] = {
        {"data",
         [&] {
             return Texture2D::initWithData(pixel, kTexture2DPixelFormat_RGBA8888, 1, 1, {1, 1});
         }},
        {"image", [&] { return Texture2D::initWithImagePath(png); }},
        {"text",
         [&] {
             return Texture2D::initWithString(&words, {64, 16}, TextAlignment::Left, "sans-serif",
                                              12);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Raised afresh for each loader, since the checks at the end of the previous pass have
        // already drained the error.
        glEnable(0x1234);  // leaves GL_INVALID_ENUM pending
        testing::internal::CaptureStdout();
        EXPECT_TRUE(c.load());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Two places are checked. The first call returns the error the loader set aside, the
        // second shows that it is handed over only once, and glGetError then shows that GL's own
        // queue is empty.
        EXPECT_EQ(takePendingGLError(), static_cast<unsigned>(GL_INVALID_ENUM));
        EXPECT_EQ(takePendingGLError(), 0u) << "reading it clears it";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Nothing throws across the library's boundary: a bad layout is a line, an error value and null,
// and no texture name is left behind.
TEST_F(Upload, LayoutOutsideTheTableIsRefusedWithALineAndLeaksNothing) {
    const uint8_t pixel[4] = {};
    const int names = liveTextureNames();
    // 0 is Automatic, which has a name but does not describe how raw pixels are laid out, so it is
    // refused here like 73 and -1, which have no name either.
    for (int format : {0, 73, -1}) {
        SCOPED_TRACE(format);
        testing::internal::CaptureStdout();
        // Declared inside the loop so that each format starts with a fresh Error and cannot pass
        // on the previous one's kind.
        Error error;
        EXPECT_FALSE(Texture2D::initWithData(pixel, static_cast<Texture2DPixelFormat>(format), 1, 1,
                                             {1, 1}, TextureOptions{}, &error));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "-[Texture2D initWithData:pixelFormat:pixelsWide:pixelsHigh:contentSize:]: no "
                  "such pixel format (" +
                      std::to_string(format) + ")\n");
        EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
        EXPECT_EQ(liveTextureNames(), names);
    }
}

// Rows of 1, 2 and 3 pixels are not multiples of 4 bytes in these layouts: the upload must take
// them tightly packed, and leave the caller's unpack alignment as it was.
TEST_F(Upload, NarrowRowsAreReadTightlyPacked) {
    constexpr UInteger kHeight = 3;
    // Widens a channel from 0..max to 0..255, rounding to nearest by adding half of max first. For
    // v = 3 and max = 31, (765 + 15) / 31 gives 25, where plain division would give 24.
    const auto expand = [](int v, int max) { return uint8_t((v * 255 + max / 2) / max); };
    for (Texture2DPixelFormat format :
         {kTexture2DPixelFormat_L8, kTexture2DPixelFormat_RGB888, kTexture2DPixelFormat_RGB565}) {
        for (UInteger width : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(texture2DPixelFormatName(format)) + " " +
                         std::to_string(width) + " wide");
            std::vector<uint8_t> bytes;
            std::vector<Rgba> expected;
            for (UInteger i = 0; i < width * kHeight; ++i) {
                // v runs from 1 to at most 9, which keeps each channel in range: v * 20 reaches
                // 180, v * 3 reaches 27 of 31, and 63 - v stays at 54 or above. A shifted row
                // therefore shows up as wrong colours rather than as a wrapped value.
                const int v = int(i) + 1;  // distinct in every pixel
                if (format == kTexture2DPixelFormat_L8) {
                    bytes.push_back(uint8_t(v * 20));
                    expected.push_back({uint8_t(v * 20), uint8_t(v * 20), uint8_t(v * 20), 255});
                } else if (format == kTexture2DPixelFormat_RGB888) {
                    bytes.insert(bytes.end(), {uint8_t(v * 20), uint8_t(255 - v), uint8_t(v)});
                    expected.push_back({uint8_t(v * 20), uint8_t(255 - v), uint8_t(v), 255});
                } else {
                    // For v = 1 this is 3 << 11 | 62 << 5 | 1 = 0x1FC1, stored below as C1 1F, low
                    // byte first, which is the word GL reads on a little-endian machine. Its
                    // expected colour is 25, 251, 8.
                    const uint16_t word = uint16_t((v * 3) << 11 | (63 - v) << 5 | v);
                    bytes.insert(bytes.end(), {uint8_t(word), uint8_t(word >> 8)});
                    expected.push_back({expand(v * 3, 31), expand(63 - v, 63), expand(v, 31), 255});
                }
            }
            const auto data = exactBuffer(bytes.data(), bytes.size());
            // 8 is neither GL's default of 4 nor the 1 that tight packing calls for, so a loader
            // that resets to either is noticed. If 8 stayed in force during the upload, a 3-byte
            // L8 row would be read at offsets 0, 8 and 16 instead of 0, 3 and 6, running past the
            // 9-byte buffer.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
            auto texture = Texture2D::initWithData(data.get(), format, width, kHeight,
                                                   {float(width), float(kHeight)});
            ASSERT_TRUE(texture);
            GLint alignment = 0;
            glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
            EXPECT_EQ(alignment, 8);
            // Back to GL's default, as the setting belongs to the context and would otherwise
            // carry over into later uploads.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            const auto texels = readTexels(*texture);
            ASSERT_EQ(texels.size(), expected.size());
            for (size_t i = 0; i < texels.size(); ++i)
                EXPECT_TRUE(near(texels[i], expected[i], 1))
                    << "pixel " << i << ": " << str(texels[i]) << ", want " << str(expected[i]);
        }
    }
}

TEST_F(Upload, DescriptionShowsAddressNameSizeAndCoordinates) {
    auto texture =
        Texture2D::initWithData(nullptr, kTexture2DPixelFormat_RGB565, 512, 256, {300, 200});
    ASSERT_TRUE(texture);
    // Kept in a named variable because the match results point into this string and are read
    // further down.
    const std::string text = texture->description();
    std::smatch m;
    // The whole text must match. The coordinates are rounded to two places: 300 / 512 = 0.5859
    // shows as 0.59 and 200 / 256 = 0.78125 as 0.78. The two groups capture the address and the
    // texture name, which differ between runs and are compared with the live object below.
    ASSERT_TRUE(std::regex_match(
        text, m,
        std::regex(R"(<Texture2D = ([0-9A-F]{8,}) \| Name = (\d+) \| Dimensions = 512x256 )"
                   R"(\| Coordinates = \(0\.59, 0\.78\)>)")))
        << text;
    EXPECT_EQ(std::stoull(m[1].str(), nullptr, 16), reinterpret_cast<uintptr_t>(texture.get()));
    EXPECT_EQ(std::stoul(m[2].str()), texture->name());
}

TEST(PixelFormatName, NamesEveryLayoutAndNothingOutside) {
    // Indexed by the enum's numeric value from 0 to 12, so the order here must follow the enum.
    // Later layouts are spot-checked by constant instead.
    const char* names[] = {"Automatic",  "RGBA8888",    "RGBA4444",   "RGBA5551", "RGB565",
                           "RGB888",     "L8",          "A8",         "LA88",     "RGB_PVRTC2",
                           "RGB_PVRTC4", "RGBA_PVRTC2", "RGBA_PVRTC4"};
    for (int i = 0; i <= 12; ++i)
        EXPECT_STREQ(texture2DPixelFormatName(static_cast<Texture2DPixelFormat>(i)), names[i]);
    EXPECT_STREQ(texture2DPixelFormatName(kTexture2DPixelFormat_ETC1_RGB8), "ETC1_RGB8");
    EXPECT_STREQ(texture2DPixelFormatName(kTexture2DPixelFormat_BC7_SRGB), "BC7_SRGB");
    EXPECT_STREQ(texture2DPixelFormatName(kTexture2DPixelFormat_ASTC_10x6), "ASTC_10x6");
    EXPECT_STREQ(texture2DPixelFormatName(kTexture2DPixelFormat_ASTC_12x12_SRGB),
                 "ASTC_12x12_SRGB");
    EXPECT_STREQ(texture2DPixelFormatName(kTexture2DPixelFormat_SRGB8_ALPHA8), "SRGB8_ALPHA8");
    EXPECT_STREQ(texture2DPixelFormatName(kTexture2DPixelFormat_SRGB8), "SRGB8");
    EXPECT_STREQ(texture2DPixelFormatName(kTexture2DPixelFormat_RGB9_E5), "RGB9_E5");
    // A value that names no layout gives null rather than an empty string, so callers must check
    // before printing or building a string from it.
    EXPECT_EQ(texture2DPixelFormatName(static_cast<Texture2DPixelFormat>(73)), nullptr);
    EXPECT_EQ(texture2DPixelFormatName(static_cast<Texture2DPixelFormat>(-1)), nullptr);
}

}  // namespace
