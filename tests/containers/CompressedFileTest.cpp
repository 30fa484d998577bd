// Texture files (PVR version 3 and 2, KTX 1.1) written here around known level-0 data: every one
// of the twelve layouts loads through Texture2D and through texture2d, and samples exactly as the
// same bytes uploaded with initWithData; files that cannot be read are refused with one line.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Bundle.h"
#include "support/EncodedImages.h"
#include "support/ShellWords.h"
#include "texture/GLFixture.h"

using namespace texturetest;

namespace {

using testsupport::wholeFile;

using Bytes = std::vector<uint8_t>;

// The two KTX values share one branch of textureFile. The big-endian one differs only in the byte
// order of its header words, its level byte counts and its 16-bit pixels.
enum class Container { Pvr3, Pvr2, Ktx, KtxBigEndian };

const char* containerName(Container c) {
    switch (c) {
        case Container::Pvr3:
            return "pvr3";
        case Container::Pvr2:
            return "pvr2";
        case Container::Ktx:
            return "ktx";
        case Container::KtxBigEndian:
            return "ktx_big_endian";
    }
    return "";
}

// One row of kLayouts: what the tests ask of a loaded texture, and the codes textureFile writes
// for that layout into each container's header. A bytesPerPixel of 0 also steers the side lengths,
// the level sizes and the KTX row handling, so a new compressed layout has to keep it.
struct Layout {
    Texture2DPixelFormat format;
    int bytesPerPixel;  // 0: PVRTC
    uint64_t pvr3Format;
    uint32_t pvr2Type;
    uint32_t glType, glFormat, glInternalFormat, glTypeSize;
};

// Builds the 64-bit PVR version 3 pixel format: channel names in the low four bytes, their bit
// counts in the high four, first channel lowest. The loop stops at the end of a short name,
// leaving zero bytes. For ("rgb", 5, 6, 5, 0) the low word is 0x00626772 and the high word
// 0x00050605.
constexpr uint64_t channels(const char* names, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    uint64_t v = 0;
    for (int i = 0; i < 4 && names[i]; ++i) v |= uint64_t(uint8_t(names[i])) << (8 * i);
    return v | uint64_t(b0) << 32 | uint64_t(b1) << 40 | uint64_t(b2) << 48 | uint64_t(b3) << 56;
}

// The order matters, since tests pick rows by index: 0 is RGBA8888, 3 is RGB565 and 9 is
// RGB_PVRTC4. PVRTC rows carry a small number as their version 3 format instead of channel names,
// and a GL type and format of 0, as KTX has it for compressed data.
const Layout kLayouts[] = {
    {kTexture2DPixelFormat_RGBA8888, 4, channels("rgba", 8, 8, 8, 8), 0x12, 0x1401, 0x1908, 0x8058,
     1},
    {kTexture2DPixelFormat_RGBA4444, 2, channels("rgba", 4, 4, 4, 4), 0x10, 0x8033, 0x1908, 0x8056,
     2},
    {kTexture2DPixelFormat_RGBA5551, 2, channels("rgba", 5, 5, 5, 1), 0x11, 0x8034, 0x1908, 0x8057,
     2},
    {kTexture2DPixelFormat_RGB565, 2, channels("rgb", 5, 6, 5, 0), 0x13, 0x8363, 0x1907, 0x8D62, 2},
    {kTexture2DPixelFormat_RGB888, 3, channels("rgb", 8, 8, 8, 0), 0x15, 0x1401, 0x1907, 0x8051, 1},
    {kTexture2DPixelFormat_L8, 1, channels("l", 8, 0, 0, 0), 0x16, 0x1401, 0x1909, 0x1909, 1},
    {kTexture2DPixelFormat_A8, 1, channels("a", 8, 0, 0, 0), 0x1B, 0x1401, 0x1906, 0x1906, 1},
    {kTexture2DPixelFormat_LA88, 2, channels("la", 8, 8, 0, 0), 0x17, 0x1401, 0x190A, 0x190A, 1},
    {kTexture2DPixelFormat_RGB_PVRTC2, 0, 0, 0x18, 0, 0, 0x8C01, 1},
    {kTexture2DPixelFormat_RGB_PVRTC4, 0, 2, 0x19, 0, 0, 0x8C00, 1},
    {kTexture2DPixelFormat_RGBA_PVRTC2, 0, 1, 0x18, 0, 0, 0x8C03, 1},
    {kTexture2DPixelFormat_RGBA_PVRTC4, 0, 3, 0x19, 0, 0, 0x8C02, 1},
};

bool isPvrtc(const Layout& l) {
    return l.bytesPerPixel == 0;
}
// True only for PVRTC with alpha, not for RGBA8888 and its like. Version 2 headers use one pixel
// type for both PVRTC forms of a bit depth (0x18 or 0x19), so textureFile needs this to set the
// alpha flag that tells them apart.
bool hasAlpha(const Layout& l) {
    return l.format == kTexture2DPixelFormat_RGBA_PVRTC2 ||
           l.format == kTexture2DPixelFormat_RGBA_PVRTC4;
}
bool twoBit(const Layout& l) {
    return l.format == kTexture2DPixelFormat_RGB_PVRTC2 ||
           l.format == kTexture2DPixelFormat_RGBA_PVRTC2;
}

// Uncompressed textures are 6 x 5, so KTX pads most rows; PVRTC ones 32 x 32.
int sideW(const Layout& l) {
    return isPvrtc(l) ? 32 : 6;
}
int sideH(const Layout& l) {
    return isPvrtc(l) ? 32 : 5;
}

// A linear congruential generator on wrapping 32-bit arithmetic; the top byte is taken because the
// low bits of such a generator repeat soonest. The same seed gives the same bytes, so a test can
// rebuild the data a file was made from instead of keeping it.
Bytes pseudoRandom(size_t size, uint32_t seed) {
    Bytes out(size);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return out;
}

// Level `level`: tightly packed rows, 16-bit pixels in native (little-endian) order.
Bytes levelData(const Layout& l, int level) {
    // Each side halves rounding down and stops at 1, so 6 x 5 gives 3 x 2 and then 1 x 1.
    const size_t w = size_t(std::max(sideW(l) >> level, 1)),
                 h = size_t(std::max(sideH(l) >> level, 1));
    size_t size = w * h * size_t(l.bytesPerPixel);
    // A PVRTC level never takes less room than 16 x 8 texels at two bits or 8 x 8 at four, which
    // is 32 bytes either way. At 32 x 32 that is 256 and 512 bytes; at level 2, 8 x 8, the two-bit
    // width is raised to 16 and both come to 32.
    if (isPvrtc(l))
        size = twoBit(l) ? std::max<size_t>(w, 16) * std::max<size_t>(h, 8) / 4
                         : std::max<size_t>(w, 8) * std::max<size_t>(h, 8) / 2;
    // The seed mixes format and level, so a loader that took the wrong level or offset would show
    // different texels rather than pass by chance.
    return pseudoRandom(size, uint32_t(l.format) * 31 + uint32_t(level));
}

// Writes by shifting, so the file's byte order does not depend on the machine's.
void put32(Bytes& b, uint32_t v, bool bigEndian = false) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (bigEndian ? 24 - 8 * i : 8 * i)));
}

// The file, holding `levels` levels, largest first.
Bytes textureFile(const Layout& l, Container c, int levels) {
    const uint32_t w = uint32_t(sideW(l)), h = uint32_t(sideH(l));
    Bytes b;
    if (c == Container::Pvr3) {
        // Stored little-endian, this word is the letters P, V, R and the number 3. The fields
        // after it keep fixed offsets that the refusal tests overwrite by number: flags at 4,
        // format at 8, colour space at 16, height at 24, width at 28, faces at 40, levels at 44.
        put32(b, 0x03525650);
        put32(b, 0);
        // Low word first: the channel names, then their bit counts. PVRTC formats leave the high
        // word zero.
        put32(b, uint32_t(l.pvr3Format)), put32(b, uint32_t(l.pvr3Format >> 32));
        put32(b, 0);                             // colour space
        put32(b, l.bytesPerPixel == 2 ? 4 : 0);  // unsigned short or byte, normalised
        // Height comes before width, then depth, surfaces, faces and the level count.
        put32(b, h), put32(b, w), put32(b, 1), put32(b, 1), put32(b, 1), put32(b, uint32_t(levels));
        put32(b, 12);  // metadata, skipped
        // One metadata entry with an empty payload: owner, key and a data size of 0, exactly the
        // 12 bytes announced. A reader that did not skip them would start level 0 twelve bytes
        // early.
        put32(b, 0x03525650), put32(b, 1), put32(b, 0);
        for (int i = 0; i < levels; ++i) {
            // Levels follow one another with no byte counts or padding, so a reader has to work
            // out each size from the header.
            const Bytes d = levelData(l, i);
            b.insert(b.end(), d.begin(), d.end());
        }
    } else if (c == Container::Pvr2) {
        // The first word is the header's own length, 52 bytes. The level count leaves out the
        // largest level, so three levels are written as 2.
        put32(b, 52), put32(b, h), put32(b, w), put32(b, uint32_t(levels - 1));
        // Pixel type in the low byte, 0x8000 for alpha, 0x100 for mipmaps. RGBA_PVRTC4 with three
        // levels gives 0x8119.
        put32(b, l.pvr2Type | (hasAlpha(l) ? 0x8000u : 0u) | (levels > 1 ? 0x100u : 0u));
        put32(b, uint32_t(levelData(l, 0).size()));
        put32(b, uint32_t(l.bytesPerPixel * 8)), put32(b, 0), put32(b, 0), put32(b, 0), put32(b, 0);
        b.insert(b.end(), {'P', 'V', 'R', '!'});
        put32(b, 1);
        for (int i = 0; i < levels; ++i) {
            const Bytes d = levelData(l, i);
            b.insert(b.end(), d.begin(), d.end());
        }
    } else {
        const bool big = c == Container::KtxBigEndian;
        b = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
        // The byte-order mark: it reads 01 02 03 04 in a little-endian file and 04 03 02 01 in a
        // big-endian one, which is how a reader knows whether to swap the words that follow.
        put32(b, 0x04030201, big);
        // Width comes before height here, unlike in PVR. A compressed layout has GL format 0, so
        // its base format falls back to 0x1908, GL_RGBA. The last two words are the level count,
        // at byte 56, and the length of the key/value data, at byte 60.
        for (uint32_t v :
             {l.glType, l.glTypeSize, l.glFormat, l.glInternalFormat,
              l.glFormat ? l.glFormat : 0x1908u, w, h, 0u, 0u, 1u, uint32_t(levels), 8u})
            put32(b, v, big);
        // A length word of 4 and four bytes of content make up the 8 bytes announced in the
        // header, which puts level 0's byte count at byte 72.
        b.insert(b.end(), {4, 0, 0, 0, 'a', 'b', 0, 0});  // one key/value pair
        for (int i = 0; i < levels; ++i) {
            const Bytes d = levelData(l, i);
            const size_t lw = size_t(std::max(sideW(l) >> i, 1)),
                         lh = size_t(std::max(sideH(l) >> i, 1));
            // PVRTC data has no pixel rows, so the whole level is treated as a single row and
            // nothing is inserted inside it.
            const size_t row = isPvrtc(l) ? d.size() : lw * size_t(l.bytesPerPixel);
            const size_t rows = isPvrtc(l) ? 1 : lh;
            // Rounds the row up to a multiple of 4, as KTX requires. Six RGB888 pixels are 18
            // bytes and become 20, so the five rows of level 0 are counted as 100 bytes, padding
            // included.
            const size_t padded = (row + 3) & ~size_t{3};
            put32(b, uint32_t(padded * rows), big);
            for (size_t y = 0; y < rows; ++y) {
                for (size_t k = 0; k < row; ++k) {
                    size_t source = y * row + k;
                    // Flipping the lowest bit of the index exchanges the two bytes of each pixel.
                    // Rows of 16-bit pixels have an even length, so the index stays within its
                    // row.
                    if (big && l.glTypeSize == 2) source ^= 1;  // 16-bit words byte-swapped
                    b.push_back(d[source]);
                }
                // The filler is not zero, so padding mistaken for pixels changes the texels and
                // fails the comparison.
                b.insert(b.end(), padded - row, 0xEE);
            }
        }
    }
    return b;
}

// Both PVR versions give the same name, as do both KTX byte orders; a test that writes several
// containers into one folder puts containerName in front.
std::string fileName(const Layout& l, Container c) {
    return std::string(texture2DPixelFormatName(l.format)) + "." +
           (c == Container::Pvr3 || c == Container::Pvr2 ? "pvr" : "ktx");
}

using CompressedFile = GLTest;

// The main bundle in another folder while it lives.
struct BundleAt {
    // Initialised before the constructor's body runs, so it holds the path from before the change.
    std::string previous = platform::Bundle::mainBundle().bundlePath();
    explicit BundleAt(const std::string& path) { platform::Bundle::setMainBundlePath(path); }
    // Runs on early returns too, so a failed ASSERT does not leave later tests with a bundle in a
    // deleted folder.
    ~BundleAt() { platform::Bundle::setMainBundlePath(previous); }
};

TEST_F(CompressedFile, EveryLayoutInEveryContainerSamplesAsItsLevelZero) {
    imagetest::TempDir dir;
    for (const Container c :
         {Container::Pvr3, Container::Pvr2, Container::Ktx, Container::KtxBigEndian}) {
        for (const Layout& l : kLayouts) {
            SCOPED_TRACE(std::string(containerName(c)) + " " + texture2DPixelFormatName(l.format));
            const std::string path = dir.file(std::string(containerName(c)) + fileName(l, c));
            imagetest::writeFile(path, textureFile(l, c, 3));
            // A value no load here can yield, so the check below proves the loader wrote the
            // count. Without mipmaps only level 0 of the three is used, which leaves 2 skipped.
            uint32_t skipped = 99;
            auto texture = Texture2D::initWithTextureFile(path, &skipped);
            ASSERT_TRUE(texture);
            EXPECT_EQ(skipped, 2u);
            EXPECT_EQ(texture->pixelFormat(), l.format);
            EXPECT_EQ(texture->pixelsWide(), UInteger(sideW(l)));
            EXPECT_EQ(texture->pixelsHigh(), UInteger(sideH(l)));
            EXPECT_EQ(texture->contentSize().width, float(sideW(l)));
            EXPECT_EQ(texture->maxT(), 1.0f);

            // Rebuilt from the same seed as the file's level 0. Both textures are then read back
            // through GL, so PVRTC needs no expected colours of its own: the same blocks have to
            // give the same texels.
            const Bytes level0 = levelData(l, 0);
            auto reference =
                Texture2D::initWithData(level0.data(), l.format, UInteger(sideW(l)),
                                        UInteger(sideH(l)), {float(sideW(l)), float(sideH(l))});
            ASSERT_TRUE(reference);
            EXPECT_EQ(readTexels(*texture), readTexels(*reference));
        }
    }
}

// The file's own smaller levels, asked for with mipmaps: uploaded as they are stored, so that a
// draw at half size samples level 1 exactly as a texture made of level 1 alone draws 1:1.
TEST_F(CompressedFile, MipmapsAreTheLevelsTheFileHolds) {
    imagetest::TempDir dir;
    // A 3 x 2 target is the size of level 1, so a 6 x 5 texture is reduced by 2 across and 2.5
    // down. The larger gives a level of about 1.3, and the nearest is 1.
    auto drawn = [](const Texture2D& texture) { return drawnInFramebuffer(texture, 3, 2); };
    TextureOptions options;
    options.mipmaps = true;
    // Takes one texel of one level. A filter that blended texels or levels would not match a
    // texture made of level 1 alone.
    options.minFilter = Filter::NearestMipmapNearest;
    for (const Container c :
         {Container::Pvr3, Container::Pvr2, Container::Ktx, Container::KtxBigEndian}) {
        for (const Layout& l : kLayouts) {
            if (isPvrtc(l)) continue;  // 32 x 32 in three levels: not a whole chain
            SCOPED_TRACE(std::string(containerName(c)) + " " + texture2DPixelFormatName(l.format));
            const std::string path = dir.file(std::string(containerName(c)) + fileName(l, c));
            imagetest::writeFile(path, textureFile(l, c, 3));  // 6 x 5, 3 x 2, 1 x 1
            Error error;
            uint32_t skipped = 99;
            auto texture = Texture2D::initWithTextureFile(path, options, &error, &skipped);
            ASSERT_TRUE(texture) << error.message;
            EXPECT_EQ(texture->mipmapLevels(), 3u);
            EXPECT_EQ(skipped, 0u);
            const Bytes level1 = levelData(l, 1);
            auto reference = Texture2D::initWithData(level1.data(), l.format, 3, 2, {3, 2});
            ASSERT_TRUE(reference);
            EXPECT_EQ(drawn(*texture), drawn(*reference));
        }
    }
    // A level cut short is refused, naming it.
    const Bytes whole = textureFile(kLayouts[0], Container::Ktx, 3);
    const std::string path = dir.file("short.ktx");
    // Level 2 is one RGBA8888 pixel, the last four bytes of the file, so dropping two cuts that
    // level and leaves the larger ones whole.
    imagetest::writeFile(path, Bytes(whole.begin(), whole.end() - 2));
    testing::internal::CaptureStdout();
    Error error;
    EXPECT_FALSE(Texture2D::initWithTextureFile(path, options, &error));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("KTX: level 2 is truncated"),
              std::string::npos);
    EXPECT_EQ(error.kind, ErrorKind::Corrupt);
}

TEST_F(CompressedFile, OneLevelSkipsNone) {
    imagetest::TempDir dir;
    const std::string path = dir.file("one.ktx");
    imagetest::writeFile(path, textureFile(kLayouts[0], Container::Ktx, 1));
    uint32_t skipped = 99;
    EXPECT_TRUE(Texture2D::initWithTextureFile(path, &skipped));
    EXPECT_EQ(skipped, 0u);
}

// A plain file name is a resource of the main bundle first; any other relative path, or a name the
// bundle lacks, is taken from the working directory, and the line names it as it was given.
TEST_F(CompressedFile, ANameIsLookedUpInTheMainBundle) {
    imagetest::TempDir dir;
    // Written with two levels, so a load from the bundle reports one skipped.
    imagetest::writeFile(dir.file("stone.ktx"), textureFile(kLayouts[3], Container::Ktx, 2));
    const BundleAt bundle(dir.path().string());

    uint32_t skipped = 99;
    auto texture = Texture2D::initWithTextureFile("stone.ktx", &skipped);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelFormat(), kLayouts[3].format);
    EXPECT_EQ(skipped, 1u);

    // The first name is missing from the bundle; the other two hold a slash, so the bundle is not
    // searched although it has a stone.ktx. The test relies on the working directory and its
    // parent holding no files of these names.
    for (const char* name : {"pebble.ktx", "./stone.ktx", "../stone.ktx"}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Texture2D::initWithTextureFile(name, &skipped)) << name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("-[Texture2D(TextureFile) initWithTextureFile:]: Failed loading "
                              "texture file at path \"") +
                      name + "\": No such file or directory\n");
        // The successful load above left 1 here, so 0 shows that a refused load resets the count.
        EXPECT_EQ(skipped, 0u);
    }
}

// Each refusal is one line: the method, the file and the reason.
TEST_F(CompressedFile, UnreadableFilesAreRefusedWithTheReason) {
    imagetest::TempDir dir;
    const Layout& rgba = kLayouts[0];
    const Layout& pvrtc = kLayouts[9];
    // Works on its own copy, so the base files stay intact from case to case. The value is stored
    // in the machine's byte order, which matches the files on a little-endian machine; the
    // big-endian case swaps its value first.
    auto withField = [](Bytes b, size_t offset, uint32_t value) {
        std::memcpy(&b[offset], &value, 4);
        return b;
    };
    const Bytes pvr3 = textureFile(rgba, Container::Pvr3, 1);
    const Bytes ktx = textureFile(rgba, Container::Ktx, 1);
    // Each case spoils a readable file in one respect, so the reason given can be tied to it; the
    // last is a PNG. Offsets follow the order in which textureFile writes its words. In bgra.pvr,
    // 0x61726762 is stored as the letters b, g, r, a, replacing the channel names while the bit
    // counts stay.
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"truncated.pvr", Bytes(pvr3.begin(), pvr3.end() - 1), "PVR: level 0 is truncated"},
        {"cube.pvr", withField(pvr3, 40, 6), "PVR: cube maps are not read"},
        {"huge.pvr", withField(withField(pvr3, 24, 100000), 28, 100000), "PVR: image too large"},
        {"bgra.pvr", withField(pvr3, 8, 0x61726762), "PVR: pixel format is not one of"},
        {"odd.pvr", withField(textureFile(pvrtc, Container::Pvr3, 1), 28, 24),
         "PVR: PVRTC needs sides that are powers of two"},
        // GL takes no PVRTC level smaller than its blocks: said before a bare GL error can be.
        {"small.pvr", withField(withField(textureFile(pvrtc, Container::Pvr3, 1), 24, 4), 28, 4),
         "PVRTC textures of 4 x 4 pixels are not read (at least 8 x 8)"},
        {"rgb555.pvr", withField(textureFile(rgba, Container::Pvr2, 1), 16, 0x14),
         "PVR v2: pixel type 0x14 is not read"},
        {"truncated.ktx", Bytes(ktx.begin(), ktx.end() - 5), "KTX: level 0 is truncated"},
        {"int.ktx", withField(ktx, 16, 0x1404), "KTX: GL type 0x1404"},
        {"array.ktx", withField(ktx, 48, 4), "KTX: texture arrays are not read"},
        {"cube.ktx", withField(ktx, 52, 6), "KTX: cube maps are not read"},
        {"faceless.ktx", withField(ktx, 52, 0), "KTX: 0 faces (a texture has 1, a cube map 6)"},
        // A 6 x 5 picture has 3 levels at most: 6 x 5, 3 x 2, 1 x 1.
        {"levels.ktx", withField(ktx, 56, 0xFFFFFFFF),
         "KTX: 4294967295 levels, but a 6 x 5 texture has at most 3"},
        {"levels.pvr", withField(pvr3, 44, 4), "PVR: 4 levels, but a 6 x 5 texture has at most 3"},
        {"levels2.pvr", withField(textureFile(rgba, Container::Pvr2, 1), 12, 0xFFFFFFFF),
         "PVR v2: 4294967295 levels"},
        {"keys.ktx", withField(ktx, 60, 0x7FFFFFFF), "KTX: key/value data past the end"},
        // Level 0's byte count, after the 64-byte header and 8 bytes of key/value data: 6 x 5
        // RGBA8888 rows are 24 bytes, 120 in all.
        {"count.ktx", withField(ktx, 72, 119),
         "KTX: level 0 holds 119 bytes, fewer than the 120 of 6 x 5 RGBA8888"},
        {"count_big_endian.ktx",
         withField(textureFile(rgba, Container::KtxBigEndian, 1), 72, __builtin_bswap32(119)),
         "KTX: level 0 holds 119 bytes, fewer than the 120 of 6 x 5 RGBA8888"},
        {"srgb.pvr", withField(pvr3, 16, 1),
         "PVR: sRGB colour is not read in RGBA8888, which has no sRGB form"},
        {"srgb_pvrtc.pvr", withField(textureFile(pvrtc, Container::Pvr3, 1), 16, 1),
         "PVR: sRGB colour is not read in RGB_PVRTC4, which has no sRGB form"},
        {"colour_space.pvr", withField(pvr3, 16, 2), "PVR: colour space 2 is not read"},
        {"image.ktx", imagetest::encodePng({}, {1, 2, 3, 4}),
         "not a PVR or KTX (1.1 or 2.0), DDS or PKM file"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        imagetest::writeFile(path, c.bytes);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Texture2D::initWithTextureFile(path)) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string head =
            "-[Texture2D(TextureFile) initWithTextureFile:]: Failed loading "
            "texture file at path \"" +
            path + "\": ";
        EXPECT_EQ(out.substr(0, head.size()), head) << out;
        // The search starts after the head, so text in the file's path cannot pass for the reason.
        EXPECT_NE(out.find(c.reason, head.size()), std::string::npos) << c.name << ": " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
}

// A path that cannot be opened is reported with the system's reason and its kind, never as a
// damaged file or a missing one: a loop of symbolic links as any other unreadable path, given
// whole or as the name of a bundle resource. A folder is no resource: the name is then taken from
// the working directory.
TEST_F(CompressedFile, UnopenablePathsGiveTheSystemsReason) {
    imagetest::TempDir dir;
    // The links point at each other, so following either one never ends and opening it fails with
    // ELOOP. Neither target has to exist when its link is made.
    std::filesystem::create_symlink("loop-b.ktx", dir.path() / "loop-a.ktx");
    std::filesystem::create_symlink("loop-a.ktx", dir.path() / "loop-b.ktx");
    std::filesystem::create_symlink("nowhere.ktx", dir.path() / "dangling.ktx");
    std::filesystem::create_directory(dir.path() / "folder.ktx");
    // With the bundle in this folder, the bare names below meet the same links as the full paths
    // do.
    const BundleAt bundle(dir.path().string());
    // Expected texts come from strerror, so they follow the C library's wording. The folder
    // appears twice with different results: by full path it is found and cannot be read, by bare
    // name the bundle passes it over and the working directory has no such entry.
    const struct {
        std::string path;
        std::string reason;
        ErrorKind kind;
    } kCases[] = {
        {dir.file("loop-a.ktx"), std::strerror(ELOOP), ErrorKind::Unreadable},
        {"loop-a.ktx", std::strerror(ELOOP), ErrorKind::Unreadable},
        {dir.file("dangling.ktx"), std::strerror(ENOENT), ErrorKind::NotFound},
        {"dangling.ktx", std::strerror(ENOENT), ErrorKind::NotFound},
        {dir.file("missing.ktx"), std::strerror(ENOENT), ErrorKind::NotFound},
        {dir.file("folder.ktx"), "is a directory", ErrorKind::Unreadable},
        {"folder.ktx", std::strerror(ENOENT), ErrorKind::NotFound},
    };
    for (const auto& c : kCases) {
        testing::internal::CaptureStdout();
        Error error;
        EXPECT_FALSE(Texture2D::initWithTextureFile(c.path, {}, &error)) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "-[Texture2D(TextureFile) initWithTextureFile:]: Failed loading texture file at "
                  "path \"" +
                      c.path + "\": " + c.reason + "\n");
        EXPECT_EQ(error.kind, c.kind) << c.path;
    }
}

// A PVR version 3 header says premultiplied colour with bit 1 of its flags (at byte 4), for every
// layout; its neighbours say nothing of it. Linear colour (colour space 0 at byte 16) is read.
TEST_F(CompressedFile, PvrFlagsSayWhetherColourIsPremultiplied) {
    imagetest::TempDir dir;
    auto withFlags = [](Bytes b, uint32_t flags) {
        std::memcpy(&b[4], &flags, 4);
        return b;
    };
    // Bit 1 is tried alone, beside a neighbour and absent. 0xFFFFFFFD sets every bit but that one,
    // which catches a reader that tests for any flag at all.
    const struct {
        uint32_t flags;
        bool premultiplied;
    } kCases[] = {{0, false},   {0x01, false}, {0x02, true},
                  {0x03, true}, {0x04, false}, {0xFFFFFFFD, false}};
    for (const Layout& l : kLayouts) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(texture2DPixelFormatName(l.format)) + " flags " +
                         std::to_string(c.flags));
            // One name per layout: each case overwrites the file of the case before it.
            const std::string path = dir.file(fileName(l, Container::Pvr3));
            imagetest::writeFile(path, withFlags(textureFile(l, Container::Pvr3, 1), c.flags));
            Error error;
            auto texture = Texture2D::initWithTextureFile(path, {}, &error);
            ASSERT_TRUE(texture) << error.message;
            EXPECT_EQ(texture->premultipliedAlpha(), c.premultiplied);
            EXPECT_EQ(texture->pixelFormat(), l.format);
        }
    }
    // The older header has no such flag.
    const std::string path = dir.file("v2.pvr");
    imagetest::writeFile(path, textureFile(kLayouts[0], Container::Pvr2, 1));
    auto texture = Texture2D::initWithTextureFile(path);
    ASSERT_TRUE(texture);
    EXPECT_FALSE(texture->premultipliedAlpha());
}

// texture2d reports a texture file with the same lines as an image, whatever the file is called.
TEST(CompressedFileProgram, ReportsEveryLayout) {
    const std::string program = std::string(ZINTRA_BIN_DIR) + "/texture2d";
    imagetest::TempDir dir;
    int i = 0;
    for (const Layout& l : kLayouts) {
        // The containers take turns, so each layout passes through the program in one of them and
        // each container meets four layouts. Big-endian KTX is left to the tests above.
        const Container c =
            std::array{Container::Pvr3, Container::Pvr2, Container::Ktx}[size_t(i++ % 3)];
        // The extension names no format, so the program has to tell the container from the file's
        // contents.
        const std::string path = dir.file(std::string(containerName(c)) + ".texture");
        imagetest::writeFile(path, textureFile(l, c, 2));
        // Quotes keep paths with spaces whole in the shell. The two output streams go to separate
        // files because the report and the notice about skipped levels are checked apart.
        const std::string command = "'" + program + "' '" + path + "' >'" + dir.file("out") +
                                    "' 2>'" + dir.file("err") + "'";
        // The result is a wait status, not an exit code: WEXITSTATUS means something only once
        // WIFEXITED has shown that the shell ended normally.
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << wholeFile(dir.file("err"));
        const std::string w = std::to_string(sideW(l)), h = std::to_string(sideH(l));
        const std::string head = "format: " + std::string(texture2DPixelFormatName(l.format)) +
                                 "\npixelsWide: " + w + "\npixelsHigh: " + h +
                                 "\ncontentSize: " + w + " x " + h +
                                 "\nmaxS: 1\nmaxT: 1\ndescription: <Texture2D = ";
        const std::string out = wholeFile(dir.file("out"));
        // Only the start is compared; what the description says after its opening words is left
        // open.
        EXPECT_EQ(out.substr(0, head.size()), head) << containerName(c);
        // The file has two levels, so one is skipped and the notice uses the singular. It goes to
        // the error stream even though the program exits with 0.
        EXPECT_EQ(wholeFile(dir.file("err")),
                  "texture2d: " + path + ": level 0 used, 1 smaller level skipped\n");
    }
}

}  // namespace
