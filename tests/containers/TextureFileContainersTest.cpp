// KTX 2.0, DDS and PKM files through Texture2D: every layout each can hold loads from it exactly
// as the same bytes do through initWithData (or both are refused), a file's own smaller levels are
// the ones drawn small, and a file that cannot be read is refused with one line.

#include <gtest/gtest.h>

#include <string>

#include "support/EncodedImages.h"
#include "support/TextureFiles.h"
#include "texture/GLFixture.h"
#include "texture2d/TextureWriting.h"

using namespace texturetest;
using namespace texturefiles;

namespace {

uint32_t side(uint32_t size, uint32_t level) {
    return std::max<uint32_t>(size >> level, 1);
}

std::vector<Bytes> chain(const platform::TextureLayoutFacts& facts, uint32_t width, uint32_t height,
                         uint32_t count) {
    std::vector<Bytes> levels;
    for (uint32_t i = 0; i < count; ++i)
        levels.push_back(pseudoRandom(
            size_t(platform::textureLevelBytes(facts, side(width, i), side(height, i))),
            uint32_t(facts.layout) * 131 + i));
    return levels;
}

using TextureFileContainers = GLTest;

TEST_F(TextureFileContainers, EveryLayoutLoadsAsItsLevelZero) {
    imagetest::TempDir dir;
    int loaded = 0;
    for (const FileKind kind :
         {FileKind::Ktx2, FileKind::Ktx2Zstd, FileKind::Dds, FileKind::DdsDx10, FileKind::Pkm}) {
        for (const auto& facts : platform::textureLayouts()) {
            const bool pvrtc = facts.family == platform::LayoutFamily::Pvrtc;
            const uint32_t w = pvrtc ? 16 : 7, h = pvrtc ? 8 : 5;
            const auto levels = chain(facts, w, h, 1);
            const Bytes file = fileHolding(kind, facts, w, h, levels);
            if (file.empty()) continue;
            SCOPED_TRACE(std::string(fileKindName(kind)) + " " + facts.name);
            const std::string path = dir.file(std::string(facts.name) + std::to_string(int(kind)));
            imagetest::writeFile(path, file);
            const auto format = static_cast<Texture2DPixelFormat>(facts.layout);
            testing::internal::CaptureStdout();  // the lines of layouts this context cannot load
            auto reference =
                Texture2D::initWithData(levels[0].data(), format, w, h, {float(w), float(h)});
            auto texture = Texture2D::initWithTextureFile(path);
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(bool(texture), bool(reference));
            if (!texture) continue;
            ++loaded;
            // A deep layout the context does not take ends in the one it does, as raw pixels do.
            EXPECT_EQ(texture->pixelFormat(), reference->pixelFormat());
            if (!facts.deep()) {
                EXPECT_EQ(texture->pixelFormat(), format);
            }
            EXPECT_EQ(texture->pixelsWide(), UInteger(w));
            EXPECT_EQ(texture->pixelsHigh(), UInteger(h));
            EXPECT_EQ(readTexels(*texture), readTexels(*reference));
        }
    }
    EXPECT_GE(loaded, 8 * 4 + 1);  // the uncompressed layouts in four containers, ETC1 in PKM
}

// With mipmaps asked for, a KTX 2.0 file's levels (stored smallest first, zstd-compressed) and a
// DDS file's are uploaded as they are: drawn at half size, the texture shows level 1.
TEST_F(TextureFileContainers, MipmapsAreTheLevelsTheFileHolds) {
    imagetest::TempDir dir;
    auto drawn = [](const Texture2D& texture) { return drawnInFramebuffer(texture, 3, 2); };
    TextureOptions options;
    options.mipmaps = true;
    options.minFilter = Filter::NearestMipmapNearest;
    const auto& facts = platform::textureLayoutFacts(platform::TextureLayout::RGB565);
    const auto levels = chain(facts, 6, 5, 3);  // 6 x 5, 3 x 2, 1 x 1
    for (const FileKind kind : {FileKind::Ktx2, FileKind::Ktx2Zstd, FileKind::Dds}) {
        SCOPED_TRACE(fileKindName(kind));
        const std::string path = dir.file(std::string("levels") + std::to_string(int(kind)));
        imagetest::writeFile(path, fileHolding(kind, facts, 6, 5, levels));
        Error error;
        uint32_t skipped = 99;
        auto texture = Texture2D::initWithTextureFile(path, options, &error, &skipped);
        ASSERT_TRUE(texture) << error.message;
        EXPECT_EQ(texture->mipmapLevels(), 3u);
        EXPECT_EQ(skipped, 0u);
        auto reference =
            Texture2D::initWithData(levels[1].data(), kTexture2DPixelFormat_RGB565, 3, 2, {3, 2});
        ASSERT_TRUE(reference);
        EXPECT_EQ(drawn(*texture), drawn(*reference));
    }
}

// A KTX 2.0 file says in its descriptor whether its colour is premultiplied, as the library's own
// writer records it; the texture says so too. KTX 1.1 has no place for it: straight colour.
TEST_F(TextureFileContainers, PremultipliedColourIsAsTheFileSays) {
    imagetest::TempDir dir;
    TextureToWrite written;
    written.layout = kTexture2DPixelFormat_RGBA4444;
    const Bytes level0 = pseudoRandom(3 * 2 * 2, 9);
    written.levels.push_back({3, 2, level0});
    int i = 0;
    for (const bool premultiplied : {false, true}) {
        written.premultiplied = premultiplied;
        const struct {
            const char* what;
            Bytes bytes;
            bool premultiplied;
        } kFiles[] = {
            {"KTX2", ktx2FileBytes(written, KtxSupercompression::None), premultiplied},
            {"KTX2 zstd", ktx2FileBytes(written, KtxSupercompression::Zstd), premultiplied},
            {"KTX", ktx1FileBytes(written), false},
        };
        for (const auto& f : kFiles) {
            SCOPED_TRACE(std::string(f.what) + (premultiplied ? " premultiplied" : " straight"));
            ASSERT_FALSE(f.bytes.empty());
            const std::string path = dir.file("written" + std::to_string(i++));
            imagetest::writeFile(path, f.bytes);
            Error error;
            auto texture = Texture2D::initWithTextureFile(path, {}, &error);
            ASSERT_TRUE(texture) << error.message;
            EXPECT_EQ(texture->premultipliedAlpha(), f.premultiplied);
            EXPECT_EQ(texture->pixelFormat(), kTexture2DPixelFormat_RGBA4444);
            auto reference = Texture2D::initWithData(level0.data(), kTexture2DPixelFormat_RGBA4444,
                                                     3, 2, {3, 2});
            ASSERT_TRUE(reference);
            EXPECT_EQ(readTexels(*texture), readTexels(*reference));
        }
    }
}

// A 1 x 1 file of one level is a whole chain: asked for mipmaps, it loads as it is, compressed
// too (whose levels cannot be generated), and draws through the mipmap filter as level 0 draws.
// One level of 2 x 1 is not a whole chain: for a compressed layout that is one line.
TEST_F(TextureFileContainers, OneLevelOfOneByOneIsAWholeChain) {
    imagetest::TempDir dir;
    TextureOptions options;
    options.mipmaps = true;
    options.minFilter = Filter::NearestMipmapNearest;
    int loaded = 0, i = 0;
    for (const FileKind kind : kFileKinds) {
        for (const auto& facts : platform::textureLayouts()) {
            if (facts.family == platform::LayoutFamily::Pvrtc) continue;  // 8 x 8 at least
            const Bytes level = pseudoRandom(size_t(platform::textureLevelBytes(facts, 1, 1)),
                                             uint32_t(facts.layout) * 7 + 1);
            const Bytes file = fileHolding(kind, facts, 1, 1, {level});
            if (file.empty()) continue;
            SCOPED_TRACE(std::string(fileKindName(kind)) + " " + facts.name);
            const auto format = static_cast<Texture2DPixelFormat>(facts.layout);
            testing::internal::CaptureStdout();  // the lines of layouts this context cannot load
            auto reference = Texture2D::initWithData(level.data(), format, 1, 1, {1, 1});
            testing::internal::GetCapturedStdout();
            if (!reference) continue;
            const std::string path = dir.file("one" + std::to_string(i++));
            imagetest::writeFile(path, file);
            Error error;
            uint32_t skipped = 99;
            auto texture = Texture2D::initWithTextureFile(path, options, &error, &skipped);
            ASSERT_TRUE(texture) << error.message;
            loaded += facts.compressed();
            EXPECT_EQ(texture->mipmapLevels(), 1u);
            EXPECT_EQ(skipped, 0u);
            EXPECT_EQ(drawnInFramebuffer(*texture, 1, 1), drawnInFramebuffer(*reference, 1, 1));
        }
    }
    EXPECT_GE(loaded, 5);  // ETC1 and ETC2 in KTX, KTX2 and PKM at least

    const auto& etc1 = platform::textureLayoutFacts(platform::TextureLayout::ETC1_RGB8);
    for (const FileKind kind : {FileKind::Ktx1, FileKind::Pkm}) {
        SCOPED_TRACE(fileKindName(kind));
        const std::string path = dir.file("two" + std::to_string(int(kind)));
        imagetest::writeFile(path, fileHolding(kind, etc1, 2, 1, {pseudoRandom(8, 2)}));
        testing::internal::CaptureStdout();
        Error error;
        EXPECT_FALSE(Texture2D::initWithTextureFile(path, options, &error));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "-[Texture2D(TextureFile) initWithTextureFile:]: Failed loading texture file at "
                  "path \"" +
                      path +
                      "\": its one level of 2 x 1 ETC1_RGB8 is not a whole chain, and compressed "
                      "levels cannot be generated\n");
        EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
    }
}

TEST_F(TextureFileContainers, UnreadableFilesAreRefusedWithTheReason) {
    imagetest::TempDir dir;
    Ktx2 basis;
    basis.width = basis.height = 4;
    basis.vkFormat = 0, basis.colourModel = 163;
    basis.levels = {pseudoRandom(16, 1)};
    Dds tenBits;  // A2R10G10B10: no layout has 10-bit channels
    tenBits.width = tenBits.height = 2;
    tenBits.r = 0x3FF00000, tenBits.g = 0x000FFC00, tenBits.b = 0x3FF, tenBits.a = 0xC0000000;
    tenBits.levels = {pseudoRandom(16, 2)};
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
        ErrorKind kind;
    } kCases[] = {
        {"basis.ktx2", ktx2File(basis), "KTX2: Basis Universal payloads are not read",
         ErrorKind::Unsupported},
        {"ten-bits.dds", ddsFile(tenBits),
         "DDS: 32-bit pixels with masks R 3FF00000 G 000FFC00 B 000003FF A C0000000 are not read: "
         "not one of the texture layouts",
         ErrorKind::Unsupported},
        {"short.pkm", pkmFile("10", 0, 8, 8, pseudoRandom(31, 3)), "PKM: level 0 is truncated",
         ErrorKind::Corrupt},
    };
    for (const auto& c : kCases) {
        const std::string path = dir.file(c.name);
        imagetest::writeFile(path, c.bytes);
        testing::internal::CaptureStdout();
        Error error;
        EXPECT_FALSE(Texture2D::initWithTextureFile(path, {}, &error)) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string head =
            "-[Texture2D(TextureFile) initWithTextureFile:]: Failed loading texture file at path "
            "\"" +
            path + "\": " + c.reason;
        EXPECT_EQ(out.substr(0, head.size()), head) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(error.kind, c.kind) << c.name;
        EXPECT_NE(error.message.find(c.reason), std::string::npos) << error.message;
    }
}

}  // namespace
