// The public calls for texture files without GL: the facts of each layout, reading files from a
// path or from memory, decoding a level, encoding blocks, premultiplying and writing pictures.
// Expected numbers are the formats' own (GL, Vulkan), not read from the library's table.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/EncodedImages.h"
#include "texture2d/Image.h"
#include "texture2d/Texture2D.h"
#include "texture2d/TextureFile.h"
#include "texture2d/TextureWriting.h"

using namespace texture2d;

namespace {

// Each row is checked against the public lookup and against the byte count of one level, whose
// sides are chosen to show the rounding. A facts pointer is valid for a real layout and null for a
// value that names none, which the last three checks hold to.
TEST(LayoutFacts, AreTheFormatsOwnNumbers) {
    const struct {
        Texture2DPixelFormat format;
        const char* name;
        bool compressed, srgb, alpha;
        // gl is the internal format, which for the older uncompressed layouts is the unsized one
        // (0x1908 for RGBA8888). vk is 0 where Vulkan has no matching format.
        uint32_t blockWidth, blockHeight, bytesPerBlock, gl, vk;
        uint32_t width, height;
        // Sides round up to whole blocks: 7x7 in 6x6 blocks takes 2 x 2 of them, so 4 * 16 = 64
        // bytes. Uncompressed rows are packed without padding: 3x3 of RGB565 is 3 * 3 * 2 = 18.
        // PVRTC has a floor of two blocks each way, so even a 1x1 level of RGBA_PVRTC4 takes 2 * 2
        // * 8 = 32.
        uint64_t levelBytes;
    } cases[] = {
        {kTexture2DPixelFormat_RGBA8888, "RGBA8888", false, false, true, 1, 1, 4, 0x1908, 37, 3, 5,
         60},
        {kTexture2DPixelFormat_RGB565, "RGB565", false, false, false, 1, 1, 2, 0x1907, 4, 3, 3, 18},
        {kTexture2DPixelFormat_SRGB8_ALPHA8, "SRGB8_ALPHA8", false, true, true, 1, 1, 4, 0x8C43, 43,
         3, 5, 60},
        {kTexture2DPixelFormat_SRGB8, "SRGB8", false, true, false, 1, 1, 3, 0x8C41, 29, 3, 5, 45},
        {kTexture2DPixelFormat_A8, "A8", false, false, true, 1, 1, 1, 0x1906, 1000470001, 7, 1, 7},
        {kTexture2DPixelFormat_RGBA_PVRTC4, "RGBA_PVRTC4", true, false, true, 4, 4, 8, 0x8C02,
         1000054001, 1, 1, 32},
        // Vulkan's PVRTC formats all hold alpha: the opaque layouts have none.
        {kTexture2DPixelFormat_RGB_PVRTC2, "RGB_PVRTC2", true, false, false, 8, 4, 8, 0x8C01, 0, 17,
         9, 3 * 3 * 8},
        {kTexture2DPixelFormat_ETC2_RGBA8, "ETC2_RGBA8", true, false, true, 4, 4, 16, 0x9278, 151,
         5, 4, 2 * 1 * 16},
        {kTexture2DPixelFormat_BC1_RGB, "BC1_RGB", true, false, false, 4, 4, 8, 0x83F0, 131, 4, 4,
         8},
        {kTexture2DPixelFormat_BC7_SRGB, "BC7_SRGB", true, true, true, 4, 4, 16, 0x8E8D, 146, 9, 1,
         3 * 16},
        {kTexture2DPixelFormat_ASTC_6x6_SRGB, "ASTC_6x6_SRGB", true, true, true, 6, 6, 16, 0x93D4,
         166, 7, 7, 4 * 16},
        {kTexture2DPixelFormat_ASTC_12x10, "ASTC_12x10", true, false, true, 12, 10, 16, 0x93BC, 181,
         13, 10, 2 * 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Texture2DPixelFormatFacts* facts = texture2DPixelFormatFacts(c.format);
        // The checks below read through this pointer, so a null must end the test here rather than
        // be recorded and passed over.
        ASSERT_NE(facts, nullptr);
        EXPECT_STREQ(facts->name, c.name);
        EXPECT_EQ(facts->compressed, c.compressed);
        EXPECT_EQ(facts->srgb, c.srgb);
        EXPECT_EQ(facts->alpha, c.alpha);
        EXPECT_EQ(facts->blockWidth, c.blockWidth);
        EXPECT_EQ(facts->blockHeight, c.blockHeight);
        EXPECT_EQ(facts->bytesPerBlock, c.bytesPerBlock);
        EXPECT_EQ(facts->glInternalFormat, c.gl);
        EXPECT_EQ(facts->vkFormat, c.vk);
        EXPECT_EQ(texture2DLevelBytes(c.format, c.width, c.height), c.levelBytes);
    }
    // Values that name no layout: the lookup must give null for them, and the byte count must be 0
    // instead of being worked out from facts that do not exist.
    EXPECT_EQ(texture2DPixelFormatFacts(kTexture2DPixelFormat_Automatic), nullptr);
    EXPECT_EQ(texture2DPixelFormatFacts(Texture2DPixelFormat(73)), nullptr);
    EXPECT_EQ(texture2DLevelBytes(Texture2DPixelFormat(-1), 4, 4), 0u);
}

// Byte i is from + 7 * i modulo 256, so countingBytes(4, 100) is 100, 107, 114, 121. As 7 is odd,
// no value repeats within 256 bytes, and a shifted, swapped or dropped byte shows in a comparison.
// The different starts keep one level from passing for another.
std::vector<uint8_t> countingBytes(size_t count, uint8_t from = 0) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(from + i * 7);
    return bytes;
}

// A 4x2 RGB565 texture of three levels, as each container writes it, read back level by level.
TEST(TextureFiles, ReadFromAPathOrMemoryGiveEveryLevelAsWritten) {
    TextureToWrite texture;
    texture.layout = kTexture2DPixelFormat_RGB565;
    texture.premultiplied = true;  // KTX 2.0 records it; KTX 1.1 has no place for it
    // The sizes are width * height * 2 bytes: 16, 4 and 2. The last level's row is 2 bytes, which
    // KTX 1.1 pads to 4 in the file, so reading it back as 2 bytes also shows that the reader
    // takes the padding out.
    texture.levels = {
        {4, 2, countingBytes(16)}, {2, 1, countingBytes(4, 100)}, {1, 1, countingBytes(2, 200)}};
    imagetest::TempDir dir;
    for (const bool ktx2 : {false, true}) {
        SCOPED_TRACE(ktx2 ? "KTX 2.0" : "KTX 1.1");
        Error error;
        const auto bytes = ktx2 ? ktx2FileBytes(texture, KtxSupercompression::Zstd, &error)
                                : ktx1FileBytes(texture, &error);
        // The writers report failure by an empty result and put the reason in error, so this must
        // hold before the bytes are used.
        ASSERT_FALSE(bytes.empty()) << error.message;
        const std::string path = dir.file(ktx2 ? "t.ktx2" : "t.ktx");
        ASSERT_TRUE(writeFileWhole(path, bytes, &error)) << error.message;
        EXPECT_TRUE(isTextureFile(path));

        // With false only level 0 is returned, and the smaller ones are counted in levelsSkipped:
        // 3 levels in the file, 1 read, 2 skipped.
        const auto levelZero = readTextureFile(path, false, &error);
        ASSERT_TRUE(levelZero) << error.message;
        EXPECT_EQ(levelZero->layout, kTexture2DPixelFormat_RGB565);
        EXPECT_EQ(levelZero->premultiplied, ktx2);
        ASSERT_EQ(levelZero->levels.size(), 1u);
        EXPECT_EQ(levelZero->levelsSkipped, 2u);
        EXPECT_EQ(levelZero->levels[0].bytes, texture.levels[0].bytes);

        // The same bytes from memory, now with true for the whole chain, so nothing is skipped and
        // the levels come largest first whatever order the container stores them in.
        const auto all = textureFileFromMemory(bytes.data(), bytes.size(), true, &error);
        ASSERT_TRUE(all) << error.message;
        EXPECT_EQ(all->levelsSkipped, 0u);
        ASSERT_EQ(all->levels.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(all->levels[i].width, texture.levels[i].width);
            EXPECT_EQ(all->levels[i].height, texture.levels[i].height);
            EXPECT_EQ(all->levels[i].bytes, texture.levels[i].bytes);
        }
    }
}

// Every field of the KTX 1.1 header the writer makes, with the numbers GL and the KTX format
// define: RGB565 of an odd width (its rows padded to 4 bytes) and BC1.
TEST(TextureFiles, Ktx1HeadersHoldTheFormatsOwnNumbers) {
    // Reads a 32-bit little-endian word byte by byte, so the result does not depend on the
    // machine's own byte order. at() throws past the end instead of reading stray memory.
    const auto word = [](const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
               uint32_t(b.at(at + 3)) << 24;
    };
    // For RGB565 at 3x2, a row of 6 bytes is padded to 8, so level 0's size is 16 though 12 bytes
    // are given. BC1 is compressed, so its glType and glFormat are 0 and its glTypeSize is 1, and
    // its one block of 8 bytes needs no padding.
    const struct {
        Texture2DPixelFormat layout;
        std::vector<TextureLevel> levels;
        // endianness, glType, glTypeSize, glFormat, glInternalFormat, glBaseInternalFormat,
        // width, height, depth, array elements, faces, levels, key/value bytes; then after the
        // key/value data (the orientation, "S=r,T=d", and the writer) level 0's size
        std::vector<uint32_t> fields;
    } cases[] = {
        {kTexture2DPixelFormat_RGB565,
         {{3, 2, countingBytes(12)}, {1, 1, countingBytes(2)}},
         {0x04030201, 0x8363, 2, 0x1907, 0x1907, 0x1907, 3, 2, 0, 0, 1, 2, 52, 16}},
        {kTexture2DPixelFormat_BC1_RGB,
         {{4, 4, countingBytes(8)}},
         {0x04030201, 0, 1, 0, 0x83F0, 0x1907, 4, 4, 0, 0, 1, 1, 52, 8}},
    };
    static const uint8_t kIdentifier[12] = {0xAB, 'K',  'T',  'X',  ' ',  '1',
                                            '1',  0xBB, '\r', '\n', 0x1A, '\n'};
    for (const auto& c : cases) {
        SCOPED_TRACE(texture2DPixelFormatName(c.layout));
        TextureToWrite texture;
        texture.layout = c.layout;
        texture.levels = c.levels;
        Error error;
        const auto bytes = ktx1FileBytes(texture, &error);
        // 64 bytes of header, 52 of key/value data and the 4-byte size of level 0: the fixed
        // offsets and iterators below rely on at least this much being there.
        ASSERT_GE(bytes.size(), 64u + 52u + 4u) << error.message;
        EXPECT_TRUE(std::equal(kIdentifier, kIdentifier + 12, bytes.begin()));
        std::vector<uint32_t> fields;
        // Bytes 12 to 63 follow the identifier and make 13 words. Level 0's size, at 64 + 52 =
        // 116, is added as the fourteenth, in the order of the fields in the table.
        for (size_t at = 12; at < 64; at += 4) fields.push_back(word(bytes, at));
        fields.push_back(word(bytes, 64 + 52));
        EXPECT_EQ(fields, c.fields);
        // Each entry its byte count, key, NUL, value, NUL, padded to 4.
        const std::string keyValues(bytes.begin() + 64, bytes.begin() + 64 + 52);
        // The first count is 0x17 = 23: 15 for the key with its NUL and 8 for the value with its
        // NUL. With the count itself that is 27, so one NUL pads it to 28. The second is 0x14 =
        // 20, 10 and 10, which with its count is 24 and needs no padding; 28 + 24 = 52. The length
        // is passed because a string built from the pointer alone would stop at the first NUL.
        EXPECT_EQ(keyValues, std::string("\x17\0\0\0KTXorientation\0S=r,T=d\0\0"
                                         "\x14\0\0\0KTXwriter\0texture2d\0",
                                         52));
    }
}

TEST(TextureFiles, RefusalsCarryTheirKind) {
    imagetest::TempDir dir;
    TextureToWrite texture;
    texture.levels = {{1, 1, {1, 2, 3, 4}}};
    const auto bytes = ktx1FileBytes(texture);
    ASSERT_FALSE(bytes.empty());
    // One byte short at the end: the header still reads well, but level 0 is incomplete, which
    // makes the file Corrupt and not Unsupported.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    const std::string picture = dir.file("not-a-texture.bin");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read below.
    std::ofstream(picture) << "plain words";

    Error error;
    EXPECT_FALSE(textureFileFromMemory(cut.data(), cut.size(), false, &error));
    EXPECT_EQ(error.kind, ErrorKind::Corrupt) << error.message;
    // Cleared before each further call, so that a kind left from the last refusal cannot satisfy
    // the next check.
    error = {};
    EXPECT_FALSE(readTextureFile(dir.file("none.ktx"), false, &error));
    EXPECT_EQ(error.kind, ErrorKind::NotFound) << error.message;
    error = {};
    // A directory exists but cannot be read as a file, so it is told apart from a missing path.
    EXPECT_FALSE(readTextureFile(dir.path().string(), false, &error));
    EXPECT_EQ(error.kind, ErrorKind::Unreadable) << error.message;
    error = {};
    EXPECT_FALSE(readTextureFile(picture, false, &error));
    EXPECT_EQ(error.kind, ErrorKind::Unsupported) << error.message;
    EXPECT_FALSE(isTextureFile(picture));
    error = {};
    // The NUL is inside the string, and a C call would see just the part before it. That part
    // names a file that does not exist, so a reader that let the path through would answer
    // NotFound instead of InvalidArgument.
    EXPECT_FALSE(readTextureFile(std::string(dir.file("t.ktx")) + '\0' + "x", false, &error));
    EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
    EXPECT_FALSE(isTextureFile(dir.path().string()));
}

// A file its reader may not open, as a user meets it: the tests run as root, which opens any file,
// so the loads run in a child that has become an ordinary user (and with that lost the
// capabilities that pass over file modes). The child's exit status says which check failed.
TEST(TextureFiles, AFileThatMayNotBeReadSaysSo) {
    imagetest::TempDir dir;
    TextureToWrite texture;
    texture.levels = {{1, 1, {1, 2, 3, 4}}};
    const std::string ktx = dir.file("locked.ktx"), png = dir.file("locked.png");
    ASSERT_TRUE(writeFileWhole(ktx, ktx1FileBytes(texture)));
    ASSERT_TRUE(writePngFile(png, texture.levels[0].bytes.data(), 1, 1));
    namespace fs = std::filesystem;
    // The execute bits let the child pass through the directory to the files. Without them the
    // refusal could come from the directory, and the files' own modes would not be tested.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const auto& path : {ktx, png}) fs::permissions(path, fs::perms::none);

    // The child must report through its exit status: a gtest failure recorded there would stay in
    // its own copy of memory and be lost to the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The groups go first, because once the user id is given up the process may no longer
        // change them. Real, effective and saved ids are all set, so none is left to return to
        // root by. Status 10 also results when the tests are not started as root, as setgroups is
        // then refused.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0)
            _exit(10);
        Error error;
        if (readTextureFile(ktx, false, &error)) _exit(11);
        // The texture reader gives the bare system reason, while Image puts the path in front of
        // it, as the check for 16 expects.
        if (error.kind != ErrorKind::Unreadable || error.message != "Permission denied") _exit(12);
        if (isTextureFile(ktx)) _exit(13);
        error = {};
        if (Image::fromFile(png, &error)) _exit(14);
        if (error.kind != ErrorKind::Unreadable) _exit(15);
        if (error.message != png + ": Permission denied") _exit(16);
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, so this is checked apart from the status
    // itself.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's check that failed (see the test)";
    // Done after waitpid, so the child cannot find the files readable again while it is still
    // checking.
    for (const auto& path : {ktx, png}) fs::permissions(path, fs::perms::owner_all);
}

// Each layout as GL samples it: widened bits repeat, luminance fills three channels.
TEST(TextureFiles, LevelsDecodeAsGLSamplesThem) {
    // 16-bit layouts are given as little-endian bytes. 0x3C, 0x12 is the word 0x123C, whose four
    // nibbles 1, 2, 3, C repeat into 0x11, 0x22, 0x33, 0xCC. In 0xF81F red and blue are 31 of 31
    // and green is 0, giving 255, 0, 255. A layout without alpha decodes as opaque.
    const struct {
        Texture2DPixelFormat format;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> rgba;
    } cases[] = {
        {kTexture2DPixelFormat_RGB565, {0x1F, 0xF8}, {255, 0, 255, 255}},  // word 0xF81F
        {kTexture2DPixelFormat_RGBA4444, {0x3C, 0x12}, {0x11, 0x22, 0x33, 0xCC}},
        {kTexture2DPixelFormat_RGBA5551, {0x01, 0xF8}, {255, 0, 0, 255}},  // word 0xF801
        {kTexture2DPixelFormat_L8, {77}, {77, 77, 77, 255}},
        {kTexture2DPixelFormat_A8, {77}, {0, 0, 0, 77}},
        {kTexture2DPixelFormat_LA88, {77, 9}, {77, 77, 77, 9}},
        {kTexture2DPixelFormat_RGB888, {1, 2, 3}, {1, 2, 3, 255}},
        // BC1: both endpoints pure red (0xF800), every index 0.
        {kTexture2DPixelFormat_BC1_RGB,
         {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0},
         std::vector<uint8_t>(16 * 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(texture2DPixelFormatName(c.format));
        // A BC1 block covers 4x4 pixels, so its level has that size; the other rows are a single
        // pixel.
        const bool block = c.format == kTexture2DPixelFormat_BC1_RGB;
        const TextureLevel level{block ? 4u : 1u, block ? 4u : 1u, c.bytes};
        Error error;
        const auto rgba = decodeTextureLevel(c.format, level, &error);
        if (!block) {
            EXPECT_EQ(rgba, c.rgba) << error.message;
            continue;
        }
        ASSERT_EQ(rgba.size(), 64u) << error.message;
        // Each of the 16 pixels must be opaque red, since index 0 picks the first endpoint.
        for (size_t i = 0; i < 64; i += 4)
            EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + i, rgba.begin() + i + 4),
                      (std::vector<uint8_t>{255, 0, 0, 255}));
    }
    Error error;
    // Two pixels of RGB565 need 4 bytes. With 3 the call must refuse and return nothing, and its
    // message names the size, layout and byte count.
    EXPECT_TRUE(
        decodeTextureLevel(kTexture2DPixelFormat_RGB565, {2, 1, {1, 2, 3}}, &error).empty());
    EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
    EXPECT_EQ(error.message, "a 2x1 level of RGB565 with 3 bytes");
}

TEST(BlockEncoding, WritesWhatItsDecoderReadsAndRefusesWhatItCannot) {
    std::vector<uint8_t> red(8 * 4 * 4);
    // Green and blue stay 0 from the vector's construction, so each pixel is opaque red.
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    for (const auto format : {kTexture2DPixelFormat_BC1_RGB, kTexture2DPixelFormat_BC3,
                              kTexture2DPixelFormat_ASTC_4x4}) {
        SCOPED_TRACE(texture2DPixelFormatName(format));
        EXPECT_TRUE(canEncodeBlocks(format));
        Error error;
        const auto blocks = encodeBlocks(format, red.data(), 8, 4, &error);
        // 8x4 pixels are two 4x4 blocks: 16 bytes for BC1 and 32 for BC3 and ASTC 4x4.
        ASSERT_EQ(blocks.size(), texture2DLevelBytes(format, 8, 4)) << error.message;
        // These formats are lossy, but one full red can be held exactly (31 of 31 in BC1 widens to
        // 255), so the comparison needs no tolerance.
        EXPECT_EQ(decodeTextureLevel(format, {8, 4, blocks}, &error), red) << error.message;
    }
    Error error;
    EXPECT_FALSE(canEncodeBlocks(kTexture2DPixelFormat_RGBA8888));
    EXPECT_TRUE(encodeBlocks(kTexture2DPixelFormat_RGBA8888, red.data(), 8, 4, &error).empty());
    EXPECT_EQ(error.kind, ErrorKind::Unsupported);
    EXPECT_EQ(error.message, "no encoder writes RGBA8888");
    error = {};
    // The layout is one that can be encoded, so the refusal here is for the null pixels.
    EXPECT_TRUE(encodeBlocks(kTexture2DPixelFormat_BC1_RGB, nullptr, 8, 4, &error).empty());
    EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
}

TEST(Premultiplying, RoundsToTheNearestBothWays) {
    // Three pixels: one partly transparent, one fully transparent with colour, one opaque. The
    // count passed below is in pixels, not bytes.
    std::vector<uint8_t> rgba = {200, 100, 51, 128, 255, 255, 255, 0, 7, 8, 9, 255};
    premultiplyRgba8(rgba.data(), 3);
    // 200 * 128 / 255 = 100.4, 100 * 128 / 255 = 50.2, 51 * 128 / 255 = 25.6
    EXPECT_EQ(rgba, (std::vector<uint8_t>{100, 50, 26, 128, 0, 0, 0, 0, 7, 8, 9, 255}));
    // The way back is not exact: 200 returns as 199 and 51 as 52, because the 8-bit products were
    // rounded. At alpha 0 the colour is already gone and there is nothing to divide by, so the
    // pixel stays 0. Opaque pixels pass both ways unchanged.
    unpremultiplyRgba8(rgba.data(), 3);
    // 100 * 255 / 128 = 199.2, 50 * 255 / 128 = 99.6, 26 * 255 / 128 = 51.8
    EXPECT_EQ(rgba, (std::vector<uint8_t>{199, 100, 52, 128, 0, 0, 0, 0, 7, 8, 9, 255}));
}

// A written picture decodes to the pixels given, row by row.
TEST(PngWriting, WritesThePixelsAndRefusesNone) {
    imagetest::TempDir dir;
    const std::string path = dir.file("p.png");
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                       1,   2, 3, 255, 4, 5,   6, 255, 7, 8, 9,   255};
    Error error;
    ASSERT_TRUE(writePngFile(path, rgba.data(), 3, 2, &error)) << error.message;
    const auto image = Image::fromFile(path, &error);
    ASSERT_TRUE(image) << error.message;
    const auto converted = Texture2D::convertImage(*image, ImageOrientation::Up, false,
                                                   kTexture2DPixelFormat_RGBA8888, &error);
    ASSERT_TRUE(converted) << error.message;
    // Rows are stepped by the converted picture's own width, which may differ from 3, and the
    // first 12 bytes of each (3 pixels of 4 bytes) are compared.
    for (uint32_t y = 0; y < 2; ++y)
        EXPECT_EQ(
            std::vector<uint8_t>(converted->pixels.get() + y * converted->pixelsWide * 4,
                                 converted->pixels.get() + y * converted->pixelsWide * 4 + 12),
            std::vector<uint8_t>(rgba.begin() + y * 12, rgba.begin() + y * 12 + 12));

    // The 0x2 in the message is width 0 by height 2, not a hexadecimal number.
    EXPECT_FALSE(writePngFile(path, rgba.data(), 0, 2, &error));
    EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
    EXPECT_EQ(error.message, "a PNG takes 1 to 16384 pixels a side, not 0x2");
    error = {};
    // A directory cannot be opened as the output file; failing to write is reported with the same
    // Unreadable kind as failing to read.
    EXPECT_FALSE(writePngFile(dir.path().string(), rgba.data(), 3, 2, &error));
    EXPECT_EQ(error.kind, ErrorKind::Unreadable);
}

}  // namespace
