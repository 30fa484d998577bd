// The library's writing calls as a program of its own uses them: a mipmapped KTX 2.0 file made
// with them loads back through Texture2D as written, averages are taken where they should be, and
// a texture the files cannot hold is refused with a kind and a line.

#include <filesystem>
#include <functional>

#include "ToolFixture.h"
#include "gl/GLContext.h"
#include "texture2d/Texture2D.h"
#include "texture2d/TextureWriting.h"

using namespace tooltest;
using namespace texture2d;

namespace {

// Flattens the pixels into tightly packed bytes, rows in the same order: pixel x, y starts at 4 *
// (y * width + x).
RgbaLevel levelOf(const Picture& p) {
    RgbaLevel level{p.width, p.height, {}};
    for (const Rgba& c : p.pixels) level.rgba.insert(level.rgba.end(), c.begin(), c.end());
    return level;
}

// Goes through the library twice: the public calls build and load the file in this process, then
// the tool dumps the same file from a process of its own. The picture is opaque, so premultiplying
// cannot change its colours and the dump can be compared exactly.
TEST_F(ToolTest, MipmappedKtx2FromThePublicCallsLoadsBackAsWritten) {
    const Picture picture = noisePicture(8, 4, 7, true);
    Error error;
    const auto chain = makeMipmapChain(levelOf(picture), false, false, &error);
    ASSERT_EQ(chain.size(), 4u) << error.message;  // 8x4, 4x2, 2x1, 1x1
    TextureToWrite texture;
    texture.layout = kTexture2DPixelFormat_RGBA8888;
    for (const RgbaLevel& level : chain) {
        // The levels go in largest first, as the chain holds them. An empty result is how
        // packRgba8 reports failure, hence the check after it.
        texture.levels.push_back(
            {level.width, level.height,
             packRgba8(texture.layout, level.rgba.data(), level.width, level.height, &error)});
        ASSERT_FALSE(texture.levels.back().bytes.empty()) << error.message;
    }
    const std::string path = file("noise.ktx2");
    ASSERT_TRUE(
        writeFileWhole(path, ktx2FileBytes(texture, KtxSupercompression::Zstd, &error), &error))
        << error.message;

    {
        std::string why;
        auto context = platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1, &why);
        ASSERT_TRUE(context) << why;
        platform::GLContext::setCurrentContext(context.get());
        TextureOptions options;
        options.mipmaps = true;
        // Not 0 to begin with, so that the 0 expected below must have been written by the load.
        uint32_t skipped = 99;
        auto loaded = Texture2D::initWithTextureFile(path, options, &error, &skipped);
        ASSERT_TRUE(loaded) << error.message;
        EXPECT_EQ(loaded->pixelFormat(), kTexture2DPixelFormat_RGBA8888);
        EXPECT_EQ(loaded->pixelsWide(), 8u);
        EXPECT_EQ(loaded->pixelsHigh(), 4u);
        EXPECT_EQ(loaded->mipmapLevels(), 4u);
        EXPECT_EQ(skipped, 0u);
        // GL objects are deleted through the current context, so the texture has to go before the
        // context is taken away.
        loaded.reset();
        platform::GLContext::setCurrentContext(nullptr);
    }
    EXPECT_EQ(dumpTexels(path).pixels, picture.pixels);
}

// A file written a level at a time, each level made from the one above as it is handed over, is
// byte for byte the file the whole-texture calls make: every container, zstd, rows padded to 4 and
// levels aligned to 12.
TEST_F(ToolTest, FilesWrittenLevelByLevelAreTheWholeTexturesFiles) {
    // Odd sides bring out the padding: an RGB888 row is 7 * 3 = 21 bytes, 24 once padded to 4.
    // Texels of 3 or 6 bytes have 12 as the common multiple with 4, which is where the alignment
    // to 12 comes from.
    const Picture picture = noisePicture(7, 5, 3, false);
    for (const auto layout : {kTexture2DPixelFormat_RGBA8888, kTexture2DPixelFormat_RGB888,
                              kTexture2DPixelFormat_RGB16, kTexture2DPixelFormat_BC1_RGBA}) {
        for (const auto container :
             {KtxFileWriter::Container::Ktx1, KtxFileWriter::Container::Ktx2})
            for (const auto zstd : {KtxSupercompression::None, KtxSupercompression::Zstd}) {
                const bool ktx2 = container == KtxFileWriter::Container::Ktx2;
                // The KTX 1.1 calls take no supercompression, so that pair is skipped.
                if (!ktx2 && zstd == KtxSupercompression::Zstd) continue;
                SCOPED_TRACE(std::string(texture2DPixelFormatName(layout)) + (ktx2 ? " 2" : " 1") +
                             (zstd == KtxSupercompression::Zstd ? " zstd" : ""));
                const std::string path = file("levels.ktx");
                Error error;
                // The layout and the premultiplied flag must match what is set on the whole
                // texture below, or the two files would differ in their headers.
                auto writer = KtxFileWriter::begin(path, container, layout, true, zstd, &error);
                ASSERT_TRUE(writer) << error.message;
                TextureToWrite whole;
                whole.layout = layout;
                whole.premultiplied = true;
                MipmapOptions mips;
                // The callback gives the same bytes to the writer and to the whole texture, so a
                // difference between the files can come only from how they are written, not from
                // the mipmaps or the encoding.
                const bool made = forEachMipmapLevel(
                    levelOf(picture), mips,
                    [&](const RgbaLevel& level) {
                        TextureLevel bytes{level.width, level.height, {}};
                        // Block layouts need encodeBlocks, as packRgba8 refuses them; a 7x5 level
                        // in BC1 takes 2 x 2 blocks of 8 bytes.
                        bytes.bytes = layout == kTexture2DPixelFormat_BC1_RGBA
                                          ? encodeBlocks(layout, level.rgba.data(), level.width,
                                                         level.height, &error)
                                          : packRgba8(layout, level.rgba.data(), level.width,
                                                      level.height, &error);
                        whole.levels.push_back(bytes);
                        return writer->add(bytes, &error);
                    },
                    &error);
                ASSERT_TRUE(made) << error.message;
                ASSERT_EQ(whole.levels.size(), 3u);           // 7x5, 3x2, 1x1
                EXPECT_FALSE(std::filesystem::exists(path));  // not before finish
                // The file takes its final name here, which is why it is looked for just before
                // and read just after.
                ASSERT_TRUE(writer->finish(&error)) << error.message;
                EXPECT_EQ(readBytes(path),
                          ktx2 ? ktx2FileBytes(whole, zstd) : ktx1FileBytes(whole));
                // The next round uses the same name, and its check that nothing exists before
                // finish would fail on a leftover.
                std::filesystem::remove(path);
            }
    }
}

// A level that does not follow, or none, is refused in one line, and nothing is written.
TEST_F(ToolTest, FilesWrittenLevelByLevelRefuseLevelsThatDoNotFollow) {
    const std::string path = file("refused.ktx2");
    Error error;
    auto writer =
        KtxFileWriter::begin(path, KtxFileWriter::Container::Ktx2, kTexture2DPixelFormat_RGBA8888,
                             false, KtxSupercompression::None, &error);
    ASSERT_TRUE(writer) << error.message;
    // No level has been added yet, so finishing has to fail.
    EXPECT_FALSE(writer->finish(&error));
    EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
    EXPECT_EQ(error.message, "a texture file needs at least one level");
    // The new writer is begun on the same path while the first still exists; the assignment then
    // destroys the first. Cleaning up after the old one must therefore not disturb the new one.
    writer =
        KtxFileWriter::begin(path, KtxFileWriter::Container::Ktx1, kTexture2DPixelFormat_RGBA8888,
                             false, KtxSupercompression::None, &error);
    ASSERT_TRUE(writer);
    // Two pixels of 4 bytes make the 8. The level after a 2x1 one must halve each side, rounded
    // down but not below 1, so another 2x1 is refused.
    ASSERT_TRUE(writer->add({2, 1, std::vector<uint8_t>(8)}, &error)) << error.message;
    EXPECT_FALSE(writer->add({2, 1, std::vector<uint8_t>(8)}, &error));
    EXPECT_EQ(error.message, "level 1 is 2x1, not 1x1");
    // The right sides but 3 bytes where RGBA8888 needs 4. A refused level is not counted: the
    // correct one after it is still taken as level 1.
    EXPECT_FALSE(writer->add({1, 1, std::vector<uint8_t>(3)}, &error));
    EXPECT_EQ(error.message, "level 1 holds the wrong number of bytes for RGBA8888");
    ASSERT_TRUE(writer->add({1, 1, std::vector<uint8_t>(4)}, &error)) << error.message;
    EXPECT_FALSE(writer->add({1, 1, std::vector<uint8_t>(4)}, &error));
    EXPECT_EQ(error.message, "levels go on past 1x1");
    writer.reset();  // dropped unfinished
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Two pixels averaged into one: alpha weighs colour, and sRGB layouts average in linear light.
TEST(MakeMipmapChain, AveragesByAlphaAndInLinearLightForSrgb) {
    // The wanted values, worked out: (0 + 255) / 2 = 127.5 rounds to 128. In linear light the mean
    // of black and white is 0.5, which is 188 in sRGB. With straight alpha, the red pixel has
    // weight 255 and the clear green one 0, so the colour stays pure red while alpha averages to
    // 128. Premultiplied, 200 and 0 simply give 100, colour and alpha alike.
    struct Case {
        const char* what;
        Rgba left, right;
        bool srgb, premultiplied;
        Rgba want;
    } cases[] = {
        {"black and white",
         {0, 0, 0, 255},
         {255, 255, 255, 255},
         false,
         false,
         {128, 128, 128, 255}},
        {"black and white, sRGB",
         {0, 0, 0, 255},
         {255, 255, 255, 255},
         true,
         false,
         {188, 188, 188, 255}},
        {"a transparent pixel lends no colour",
         {255, 0, 0, 255},
         {0, 255, 0, 0},
         false,
         false,
         {255, 0, 0, 128}},
        {"premultiplied colour averages as it is",
         {200, 0, 0, 200},
         {0, 0, 0, 0},
         false,
         true,
         {100, 0, 0, 100}},
    };
    for (const Case& c : cases) {
        Error error;
        const auto chain =
            makeMipmapChain(levelOf({2, 1, {c.left, c.right}}), c.srgb, c.premultiplied, &error);
        // A 2x1 level has just one level below it, 1x1, whose four bytes are compared whole.
        ASSERT_EQ(chain.size(), 2u) << c.what << ": " << error.message;
        EXPECT_EQ(chain[1].width, 1u);
        EXPECT_EQ(Rgba({chain[1].rgba[0], chain[1].rgba[1], chain[1].rgba[2], chain[1].rgba[3]}),
                  c.want)
            << c.what;
    }
}

// Every filter keeps a flat colour as it is (its weights sum to one), and colour under pixels that
// are all clear is kept, not made black.
TEST(MakeMipmapChain, EveryFilterKeepsFlatAndClearColour) {
    for (const auto filter :
         {MipmapFilter::Box, MipmapFilter::Triangle, MipmapFilter::Kaiser, MipmapFilter::Lanczos})
        for (const auto edge : {MipmapEdge::Clamp, MipmapEdge::Wrap})
            for (const Rgba colour : {Rgba{100, 150, 200, 255}, Rgba{10, 20, 30, 0}}) {
                SCOPED_TRACE(std::to_string(int(filter)) + "/" + std::to_string(int(edge)) + "/" +
                             std::to_string(colour[3]));
                MipmapOptions options;
                options.filter = filter;
                options.edge = edge;
                Error error;
                // 48 is 8 * 6, one colour for the whole picture. Its sides do not halve evenly all
                // the way down (6, 3, 1), so the filters also meet an odd side.
                const auto chain = makeMipmapChain(levelOf({8, 6, std::vector<Rgba>(48, colour)}),
                                                   options, &error);
                ASSERT_EQ(chain.size(), 4u) << error.message;  // 8x6, 4x3, 2x1, 1x1
                for (const RgbaLevel& level : chain)
                    for (size_t i = 0; i < level.rgba.size(); ++i)
                        ASSERT_EQ(level.rgba[i], colour[i % 4])
                            << level.width << "x" << level.height;
            }
}

// A tent over a row of three black pixels and a white one: the first pixel of the level below
// draws on its left neighbour with weight 1/8, which past the edge is itself (clamped: black) or
// the white far end (wrapped: 255 / 8).
TEST(MakeMipmapChain, TheEdgeIsClampedOrWrapped) {
    const Rgba black{0, 0, 0, 255}, white{255, 255, 255, 255};
    // The tent weighs the pixels at -1, 0, 1 and 2 by 1/8, 3/8, 3/8 and 1/8. The white pixel is at
    // 3, outside that reach, so it counts only when -1 wraps round to it: 255 / 8 = 31.9, rounded
    // to 32. Clamped, -1 is pixel 0 and the sum is 0.
    for (const auto& [edge, first] : {std::pair{MipmapEdge::Clamp, 0}, {MipmapEdge::Wrap, 32}}) {
        MipmapOptions options;
        options.filter = MipmapFilter::Triangle;
        options.edge = edge;
        // The limit counts level 0, so the chain stops at 2x1 instead of going on to 1x1.
        options.levels = 2;
        Error error;
        const auto chain =
            makeMipmapChain(levelOf({4, 1, {black, black, black, white}}), options, &error);
        ASSERT_EQ(chain.size(), 2u) << error.message;
        EXPECT_EQ(chain[1].rgba[0], first) << int(edge);
    }
}

// A cut-out of one opaque pixel in four: averaged, the level below is a quarter opaque everywhere
// and nothing reaches half; with its coverage kept, as much reaches half as in level 0.
TEST(MakeMipmapChain, AlphaCoverageIsKeptForCutOuts) {
    // Each 2x2 group holds one opaque pixel, so plain averaging gives an alpha of 255 / 4, about
    // 64, well under half. The colour is white throughout, leaving alpha as the one thing that
    // varies.
    Picture sparse{8, 8, {}};
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            sparse.pixels.push_back({255, 255, 255, uint8_t(x % 2 == 0 && y % 2 == 0 ? 255 : 0)});
    // Counts the pixels whose alpha is at least 128, the first byte value above half of 255. Alpha
    // is the fourth byte of each pixel, hence the start at 3.
    auto reaching = [](const RgbaLevel& level) {
        size_t n = 0;
        for (size_t i = 3; i < level.rgba.size(); i += 4) n += level.rgba[i] >= 128;
        return n;
    };
    MipmapOptions options;
    options.levels = 2;
    Error error;
    // Run before the threshold is set, as the baseline that shows coverage being lost. The at(1)
    // throws if the chain came back empty, rather than reading beyond it.
    EXPECT_EQ(reaching(makeMipmapChain(levelOf(sparse), options, &error).at(1)), 0u);
    options.alphaCoverageThreshold = 0.5f;
    const auto kept = makeMipmapChain(levelOf(sparse), options, &error);
    ASSERT_EQ(kept.size(), 2u) << error.message;
    // Asks just that some pixels reach half, not that their share equals the 16 of 64 in level 0.
    EXPECT_GT(reaching(kept[1]), 0u);
}

// Refusals come back in different forms, an empty vector or false, and the table folds both into
// one: a call returns true when it was refused. A few cases lean on the refusal coming before the
// pixels are read, as the arrays here are far smaller than the sides claimed.
TEST(WritingCalls, RefuseWhatTheFilesCannotHoldWithAKindAndALine) {
    TextureToWrite texture;
    texture.layout = kTexture2DPixelFormat_RGBA8888;
    // Both levels have the right number of bytes for their sides (4 * 2 * 4 and 2 * 2 * 4), so
    // what is wrong is the second one's height: 4x2 is followed by 2x1.
    texture.levels = {{4, 2, std::vector<uint8_t>(32)}, {2, 2, std::vector<uint8_t>(16)}};
    TextureToWrite pvrtc;
    pvrtc.layout = kTexture2DPixelFormat_RGB_PVRTC4;  // Vulkan numbers only PVRTC with alpha
    // 64 pixels at 4 bits make 32 bytes, so the size is right and the layout is the reason for the
    // refusal.
    pvrtc.levels = {{8, 8, std::vector<uint8_t>(32)}};
    const uint8_t rgba[16] = {};
    // One RGBA pixel, in 16-bit words here and in floats below.
    const uint16_t words[4] = {};
    const float floats[4] = {};
    struct Case {
        const char* what;
        std::function<bool(Error*)> call;  // true when it answered nothing
        ErrorKind kind;
        const char* message;
    } cases[] = {
        {"a level of the wrong size", [&](Error* e) { return ktx1FileBytes(texture, e).empty(); },
         ErrorKind::InvalidArgument, "level 1 is 2x2, not 2x1"},
        {"the same in KTX 2.0",
         [&](Error* e) { return ktx2FileBytes(texture, KtxSupercompression::None, e).empty(); },
         ErrorKind::InvalidArgument, "level 1 is 2x2, not 2x1"},
        {"a layout KTX 2.0 files are not written in",
         [&](Error* e) { return ktx2FileBytes(pvrtc, KtxSupercompression::None, e).empty(); },
         ErrorKind::Unsupported, "KTX 2.0 has no format number for RGB_PVRTC4"},
        {"packing into blocks",
         [&](Error* e) { return packRgba8(kTexture2DPixelFormat_BC1_RGB, rgba, 2, 2, e).empty(); },
         ErrorKind::InvalidArgument, "cannot pack pixels into BC1_RGB"},
        {"a level short of its pixels",
         [&](Error* e) {
             // One byte short of the 2 * 2 * 4 = 16 that the sides call for.
             return makeMipmapChain({2, 2, std::vector<uint8_t>(15)}, false, false, e).empty();
         },
         ErrorKind::InvalidArgument, "level 0 is 2x2 with 15 bytes, not 4 a pixel"},
        {"a 16-bit PNG of no pixels",
         [&](Error* e) { return !writePng16File("never.png", words, 0, 1, e); },
         ErrorKind::InvalidArgument, "a PNG takes 1 to 16384 pixels a side, not 0x1"},
        {"an OpenEXR file wider than a texture",
         [&](Error* e) {
             // One past the largest side of 16384.
             return !writeExrFile("never.exr", floats, 16385, 1, ExrSamples::Half, e);
         },
         ErrorKind::InvalidArgument, "an OpenEXR file takes 1 to 16384 pixels a side, not 16385x1"},
        {"an OpenEXR file of no pixels",
         [&](Error* e) { return !writeExrFile("never.exr", nullptr, 1, 1, ExrSamples::Float, e); },
         ErrorKind::InvalidArgument, "an OpenEXR file takes 1 to 16384 pixels a side, not 1x1"},
        {"a file in a folder that is not there",
         [&](Error* e) {
             return !writeFileWhole("/nonexistent-folder/x.ktx2", {1, 2, 3}, e);
         },
         ErrorKind::Unreadable, nullptr},
    };
    for (const Case& c : cases) {
        Error error;
        // The calls capture their inputs by reference and run twice per case, so a call added to
        // the table must leave those inputs as they were.
        EXPECT_TRUE(c.call(&error)) << c.what;
        EXPECT_EQ(error.kind, c.kind) << c.what << ": " << error.message;
        // A null message marks a case whose wording is not pinned down; it must still be one line
        // that is not empty.
        if (c.message) {
            EXPECT_EQ(error.message, c.message) << c.what;
        }
        EXPECT_FALSE(error.message.empty()) << c.what;
        EXPECT_EQ(error.message.find('\n'), std::string::npos) << c.what;
        // The error argument is optional: passing null must give the same refusal, without a place
        // to write the reason.
        EXPECT_TRUE(c.call(nullptr)) << c.what << ", without an error value";
    }
}

}  // namespace
