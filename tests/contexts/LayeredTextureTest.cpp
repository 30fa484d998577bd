// Cube maps, 2D arrays and volumes from KTX 1.1, KTX 2.0 and DDS files in every kind of context:
// each face, layer or slice of each level a colour of its own, read back image by image from the
// driver, so that a face or layer in the wrong place, or a level missing, shows. Contexts without
// such textures refuse them with one line naming what they lack.

#include <GLES/gl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gl/ContextKind.h"
#include "support/AnyContext.h"
#include "support/EncodedImages.h"
#include "support/TextureFiles.h"
#include "texture2d/LayeredTexture.h"
#include "texture2d/Texture2D.h"

using namespace texture2d;
using namespace texturefiles;
using platform::ContextKind;
using test_support::AnyContext;

namespace {

enum class Container { Ktx2, Ktx1, Dds };
// Every container is tried with every kind, nine files for each context.
constexpr Container kContainers[] = {Container::Ktx2, Container::Ktx1, Container::Dds};
constexpr LayeredKind kKinds[] = {LayeredKind::Cube, LayeredKind::Array2D, LayeredKind::Volume};
const char* containerName(Container c) {
    return c == Container::Ktx2 ? "KTX2" : c == Container::Ktx1 ? "KTX" : "DDS";
}

// Three levels of sides 4, 2 and 1, a full chain for a 4 x 4 image.
constexpr uint32_t kSide = 4, kLevels = 3;

// Faces and layers are as many at every level, but a volume's depth halves along with its sides:
// 4, 2, then 1 slice.
uint32_t imagesAt(LayeredKind kind, uint32_t level) {
    return kind == LayeredKind::Cube      ? 6
           : kind == LayeredKind::Array2D ? 3
                                          : std::max<uint32_t>(4 >> level, 1);
}

// Each image of each level its own colour, opaque.
std::vector<uint8_t> colourOf(uint32_t level, uint32_t image) {
    // Red and blue tell the image, green the level: image 2 of level 1 is 90, 100, 170. The
    // largest image, 5, and level, 2, give 210, 180 and 80, so nothing wraps in 8 bits.
    return {uint8_t(10 + 40 * image), uint8_t(20 + 80 * level), uint8_t(230 - 30 * image), 255};
}

// A square image of one RGBA colour, side x side x 4 bytes. It serves both to fill the files and
// as the expected read-back.
Bytes solid(uint32_t side, const std::vector<uint8_t>& colour) {
    Bytes out;
    for (uint32_t i = 0; i < side * side; ++i) out.insert(out.end(), colour.begin(), colour.end());
    return out;
}

// A 4 x 4 RGBA8888 file of three levels in the container's own order.
Bytes layeredFile(Container container, LayeredKind kind) {
    // The images are kept by level and then by image, since the containers join them in different
    // orders further down.
    std::vector<std::vector<Bytes>> images(kLevels);
    for (uint32_t level = 0; level < kLevels; ++level)
        for (uint32_t i = 0; i < imagesAt(kind, level); ++i)
            images[level].push_back(solid(std::max(kSide >> level, 1u), colourOf(level, i)));
    // For KTX, all faces, layers or slices of one level lie together. Level 0 of the volume is 4
    // slices of 64 bytes, 256 in all.
    std::vector<Bytes> levels;
    for (const auto& level : images) {
        Bytes joined;
        for (const Bytes& image : level) joined.insert(joined.end(), image.begin(), image.end());
        levels.push_back(joined);
    }
    const auto& facts = platform::textureLayoutFacts(platform::TextureLayout::RGBA8888);
    switch (container) {
        case Container::Ktx2: {
            Ktx2 k;
            k.width = k.height = kSide, k.levels = levels;
            // Only the count that makes the kind is set here, and the helper's defaults stand for
            // the others. The KTX 1.1 case works the same way, with layers called elements.
            if (kind == LayeredKind::Cube) k.faces = 6;
            if (kind == LayeredKind::Array2D) k.layers = 3;
            if (kind == LayeredKind::Volume) k.depth = 4;
            return ktx2File(k);
        }
        case Container::Ktx1: {
            Ktx1 k;
            k.facts = &facts, k.width = k.height = kSide, k.levels = levels;
            if (kind == LayeredKind::Cube) k.faces = 6;
            if (kind == LayeredKind::Array2D) k.elements = 3;
            if (kind == LayeredKind::Volume) k.depth = 4;
            return ktx1File(k);
        }
        case Container::Dds: {
            Dds d;
            d.width = d.height = kSide;
            // A DDS volume keeps its slices level by level, as KTX does, so the joined levels
            // serve as they are.
            if (kind == LayeredKind::Volume) {
                d.levels = levels;
                d.caps2 = 0x200000;
            } else {
                // DDS cubes and arrays go image by image, each with its whole chain: face 0 at
                // levels 0, 1 and 2, then face 1, and so on. Counting from images[0] is right
                // because these kinds have as many images at every level.
                for (size_t i = 0; i < images[0].size(); ++i)
                    for (const auto& level : images) d.levels.push_back(level[i]);
            }
            if (kind == LayeredKind::Cube) d.caps2 = 0xFE00;
            if (kind == LayeredKind::Array2D) d.fourCC = "DX10", d.dxgi = 28, d.arraySize = 3;
            // The level count is written into the header here because d.levels holds one entry per
            // image and level, 18 for a cube and 9 for an array, while the file has 3 levels.
            Bytes b = withField32(ddsFile(d), 28, kLevels);
            if (kind == LayeredKind::Volume) {
                uint32_t flags;
                // The flags are read back and added to, so those that ddsFile set are kept. The
                // second field gets the depth of 4 slices, which goes with the added flag.
                std::memcpy(&flags, &b[8], 4);
                b = withField32(withField32(b, 8, flags | 0x800000), 24, 4);
            }
            return b;
        }
    }
    return {};
}

// What the context lacks for the kind, as the refusal names it; empty when it has it.
std::string lacks(LayeredKind kind, ContextKind context) {
    // Extensions and version are asked of the current context, so the context under test must be
    // current and of the kind passed in. The texts are compared with the library's lines to the
    // letter, so a change of wording there has to be made here too.
    const std::string name = platform::contextKindName(context);
    if (kind == LayeredKind::Cube && context == ContextKind::GLES1 &&
        !platform::currentContextHasExtension("GL_OES_texture_cube_map"))
        return "this GLES1 context has no cube maps (no GL_OES_texture_cube_map)";
    if (kind == LayeredKind::Array2D &&
        (context == ContextKind::GLES1 || context == ContextKind::GLES2))
        return "this " + name +
               " context has no 2D array textures (OpenGL ES 3.0 and desktop GL 3.0 have them)";
    const bool desktop =
        context == ContextKind::DesktopCompatibility || context == ContextKind::DesktopCore;
    // The version is one number, with 3.0 as 30. Only desktop contexts need this check, as the
    // OpenGL ES kinds without arrays have been dealt with above.
    if (kind == LayeredKind::Array2D && desktop && platform::currentContextVersion() < 30)
        return "this " + name + " context has no 2D array textures (before desktop GL 3.0)";
    if (kind == LayeredKind::Volume && context == ContextKind::GLES1)
        return "this GLES1 context has no 3D textures (OpenGL ES 3.0 and desktop GL have them)";
    if (kind == LayeredKind::Volume && context == ContextKind::GLES2 &&
        !platform::currentContextHasExtension("GL_OES_texture_3D"))
        return "this GLES2 context has no 3D textures (no GL_OES_texture_3D)";
    // Reached by every pairing not named above, such as volumes in desktop contexts: the tests
    // then demand that the load succeeds.
    return {};
}

// Has no set-up of its own: each test makes its context first, skips when the refusal says the
// kind is unsupported, and fails on any other refusal.
class LayeredTextures : public testing::TestWithParam<ContextKind> {};

TEST_P(LayeredTextures, EveryFaceLayerAndSliceOfEveryLevelIsWhereTheFilePutsIt) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    imagetest::TempDir dir;
    // Reading an image back attaches it to a framebuffer: OpenGL ES 3 and desktop GL 3.0.
    const bool readsBack = GetParam() == ContextKind::GLES3 ||
                           (GetParam() != ContextKind::GLES1 && GetParam() != ContextKind::GLES2 &&
                            platform::currentContextVersion() >= 30);
    for (const Container container : kContainers) {
        for (const LayeredKind kind : kKinds) {
            SCOPED_TRACE(std::string(containerName(container)) + " " + layeredKindName(kind));
            const std::string path = dir.file("layered");
            // The same path is written again for each container and kind, and its name has no
            // extension, so the loader has to tell the container from the bytes.
            imagetest::writeFile(path, layeredFile(container, kind));
            TextureOptions options;
            // Without mipmaps only level 0 would be uploaded and the checks of levels 1 and 2
            // would have nothing to read.
            options.mipmaps = true;
            options.minFilter = Filter::NearestMipmapNearest;
            const std::string missing = lacks(kind, GetParam());
            // GoogleTest allows one capture of stdout at a time, so it is opened just before the
            // load and closed right after. No assertion stands between the two, since a fatal one
            // would leave the capture open for the next test.
            testing::internal::CaptureStdout();
            Error error;
            const auto texture = LayeredTexture::initWithTextureFile(path, options, &error);
            const std::string out = testing::internal::GetCapturedStdout();
            // A refusal is checked in full: no texture, exactly one line with the path and the
            // reason, and the Unsupported kind. The loop then goes on, as there is no texture to
            // look at.
            if (!missing.empty()) {
                EXPECT_FALSE(texture);
                EXPECT_EQ(out,
                          "-[LayeredTexture initWithTextureFile:]: Failed loading texture "
                          "file at path \"" +
                              path + "\": " + missing + "\n");
                EXPECT_EQ(error.kind, ErrorKind::Unsupported);
                continue;
            }
            ASSERT_TRUE(texture) << out;
            // A load that succeeds must print nothing.
            EXPECT_EQ(out, "");
            EXPECT_EQ(texture->kind(), kind);
            EXPECT_EQ(texture->pixelFormat(), kTexture2DPixelFormat_RGBA8888);
            EXPECT_EQ(texture->pixelsWide(), kSide);
            EXPECT_EQ(texture->pixelsHigh(), kSide);
            // Only the count that belongs to the kind is above 1. A cube has 6 faces but 1 layer
            // and a depth of 1.
            EXPECT_EQ(texture->faces(), kind == LayeredKind::Cube ? 6u : 1u);
            EXPECT_EQ(texture->layers(), kind == LayeredKind::Array2D ? 3u : 1u);
            EXPECT_EQ(texture->depth(), kind == LayeredKind::Volume ? 4u : 1u);
            EXPECT_EQ(texture->mipmapLevels(), kLevels);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            // Contexts that cannot read images back still have the load, the sizes and the GL
            // error checked.
            if (!readsBack) continue;
            for (uint32_t level = 0; level < kLevels; ++level) {
                for (uint32_t image = 0; image < imagesAt(kind, level); ++image) {
                    SCOPED_TRACE("level " + std::to_string(level) + " image " +
                                 std::to_string(image));
                    Error readError;
                    const auto texels = readTexelsRgba8(*texture, image, level, &readError);
                    // Image 2 of level 1 of the cube must come back as 2 x 2 texels of 90, 100,
                    // 170, 255. A swap of faces changes red and blue, and a swap of levels changes
                    // green and the size.
                    EXPECT_EQ(texels, solid(std::max(kSide >> level, 1u), colourOf(level, image)))
                        << readError.message;
                }
            }
            Error past;
            // Asks for the first index past the end, at level 1 and not 0. For the volume that is
            // slice 2, which exists at level 0 but not at level 1, so the limit must be taken from
            // the level asked for.
            EXPECT_TRUE(readTexelsRgba8(*texture, imagesAt(kind, 1), 1, &past).empty());
            EXPECT_EQ(past.message, "no image " + std::to_string(imagesAt(kind, 1)) +
                                        " of level 1: the texture has 3 levels, and " +
                                        std::to_string(imagesAt(kind, 1)) +
                                        " images at that level");
        }
    }
}

// Without mipmaps only level 0 goes up, and the file's other levels are counted as skipped. A
// plain file is Texture2D's; a layered one Texture2D refuses as it always has.
TEST_P(LayeredTextures, LevelZeroAloneAndPlainFilesEachToTheirOwnClass) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    if (!lacks(LayeredKind::Cube, GetParam()).empty()) GTEST_SKIP() << "no cube maps here";
    const Bytes cube = layeredFile(Container::Ktx2, LayeredKind::Cube);
    // Loaded with the default options, which leave mipmaps off: of the file's three levels one
    // goes up and two are counted as skipped.
    const auto texture = LayeredTexture::initWithTextureFileData(cube.data(), cube.size());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->mipmapLevels(), 1u);
    EXPECT_EQ(texture->levelsSkipped(), 2u);

    // No faces, layers or depth are set, which makes this an ordinary 2 x 2 texture that the
    // layered loader must hand over to Texture2D by name.
    Ktx2 plain;
    plain.width = plain.height = 2, plain.levels = {solid(2, colourOf(0, 0))};
    const Bytes flat = ktx2File(plain);
    testing::internal::CaptureStdout();
    Error error;
    EXPECT_FALSE(LayeredTexture::initWithTextureFileData(flat.data(), flat.size(), {}, &error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-[LayeredTexture initWithTextureFileData:size:]: Failed loading texture file from "
              "memory (" +
                  std::to_string(flat.size()) +
                  " bytes): a plain 2D texture, not a cube map, array or volume (Texture2D loads "
                  "it)\n");
    EXPECT_EQ(error.kind, ErrorKind::Unsupported);

    // The other way round: the same cube that loaded above is refused by Texture2D with its own
    // line.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Texture2D::initWithTextureFileData(cube.data(), cube.size()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-[Texture2D(TextureFile) initWithTextureFileData:size:]: Failed loading texture "
              "file from memory (" +
                  std::to_string(cube.size()) + " bytes): KTX2: cube maps are not read\n");
}

// Other layouts go to the driver as they are: luminance and alpha (through red and green in a
// core profile), 16-bit words, blocks the driver samples; blocks it does not sample, and blocks
// in a volume, decoded. Each loads without a GL error or a line.
TEST_P(LayeredTextures, EveryKindOfLayoutUploads) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    using L = platform::TextureLayout;
    // Covers one- and two-channel, packed 16-bit and block layouts. Kinds the context lacks are
    // passed over, as their refusals are checked in the first test.
    for (const L layout :
         {L::L8, L::LA88, L::A8, L::RGB565, L::RGBA4444, L::ETC2_RGB8, L::BC1_RGBA}) {
        for (const LayeredKind kind : kKinds) {
            const auto& facts = platform::textureLayoutFacts(layout);
            SCOPED_TRACE(std::string(facts.name) + " " + layeredKindName(kind));
            if (!lacks(kind, GetParam()).empty()) continue;
            const uint32_t images = imagesAt(kind, 0);
            Ktx2 k;
            k.vkFormat = facts.vkFormat;
            // The one- and two-channel formats only say that there is red, or red and green. The
            // swizzle tells the loader whether to read them as luminance, luminance with alpha, or
            // alpha.
            k.swizzle = layout == L::L8     ? platform::kLuminanceSwizzle
                        : layout == L::LA88 ? platform::kLuminanceAlphaSwizzle
                        : layout == L::A8   ? platform::kAlphaAsRedSwizzle
                                            : "";
            if (layout == L::A8) k.vkFormat = 9;  // R8 read as alpha
            k.width = k.height = 4;
            // One level only, its images one after the other: an RGB565 array takes 32 bytes for
            // each 4 x 4 layer, 96 in all. The block layouts need a single block per image.
            k.levels = {pseudoRandom(size_t(platform::textureLevelBytes(layout, 4, 4)) * images,
                                     uint32_t(layout))};
            if (kind == LayeredKind::Cube) k.faces = 6;
            if (kind == LayeredKind::Array2D) k.layers = 3;
            if (kind == LayeredKind::Volume) k.depth = 4;
            const Bytes bytes = ktx2File(k);
            testing::internal::CaptureStdout();
            const auto texture =
                LayeredTexture::initWithTextureFileData(bytes.data(), bytes.size());
            const std::string out = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(texture) << out;
            EXPECT_EQ(out, "");
            // The texture reports the layout of the file even when its blocks were decoded. The
            // cast needs both enumerations to number the layouts alike.
            EXPECT_EQ(texture->pixelFormat(), Texture2DPixelFormat(layout));
            // Whether blocks in a cube or an array are decoded depends on the driver, so that case
            // is left open. Uncompressed layouts must never be decoded, and blocks in a volume
            // must be.
            if (!facts.compressed() || kind == LayeredKind::Volume) {
                EXPECT_EQ(texture->decodedInSoftware(), facts.compressed());
            }
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
    }
}

// A file of blocks of `layout` of three levels from 8 x 8, each image of each level blocks of its
// own, and what the library's decoder makes of each image.
struct BlockFile {
    Bytes bytes;
    // What a correct read-back gives: RGBA texels, 4 bytes each, indexed as decoded[level][image].
    std::vector<std::vector<Bytes>> decoded;  // by level, then image
};

// Builds the file and its expected texels from the same blocks, so the two cannot drift apart. The
// expectation comes from the library's own decoder, so the test built on it checks that each image
// is decoded and put in its place, not the decoder's arithmetic.
BlockFile blockFile(platform::TextureLayout layout, LayeredKind kind) {
    const auto& facts = platform::textureLayoutFacts(layout);
    BlockFile out;
    Ktx2 k;
    k.vkFormat = facts.vkFormat;
    k.width = k.height = 8;
    if (kind == LayeredKind::Cube) k.faces = 6;
    if (kind == LayeredKind::Array2D) k.layers = 3;
    if (kind == LayeredKind::Volume) k.depth = 4;
    for (uint32_t level = 0; level < 3; ++level) {
        // The sides are 8, 4 and 2, so the last level is smaller than a 4 x 4 block and still
        // takes up whole blocks. The chain stops short of 1 x 1.
        const uint32_t side = 8u >> level;
        const uint32_t images = kind == LayeredKind::Cube      ? 6
                                : kind == LayeredKind::Array2D ? 3
                                                               : 4u >> level;
        const size_t imageBytes = size_t(platform::textureLevelBytes(facts, side, side));
        Bytes joined;
        out.decoded.emplace_back();
        for (uint32_t image = 0; image < images; ++image) {
            // Every image gets a number of its own: image 2 of level 1 has 977 + 62 + 5 = 1044.
            // Images add at most 155, less than the step of 977 between levels, so no two are
            // alike.
            const Bytes blocks = pseudoRandom(imageBytes, 977 * level + 31 * image + 5);
            Bytes rgba(size_t(side) * side * 4);
            // An EXPECT and not an ASSERT, because GoogleTest's fatal assertions return without a
            // value and cannot be used in a function that returns one.
            EXPECT_TRUE(facts.decode(blocks.data(), blocks.size(), side, side, rgba.data()));
            out.decoded.back().push_back(rgba);
            joined.insert(joined.end(), blocks.begin(), blocks.end());
        }
        k.levels.push_back(joined);
    }
    out.bytes = ktx2File(k);
    return out;
}

// Blocks the driver does not sample, and blocks in a volume, are decoded as Texture2D decodes
// them: every face, layer and slice of every level reads back as the library's decoder makes it.
TEST_P(LayeredTextures, BlocksTheDriverDoesNotSampleAreDecodedEveryImageAndLevel) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    const bool readsBack = GetParam() == ContextKind::GLES3 ||
                           (GetParam() != ContextKind::GLES1 && GetParam() != ContextKind::GLES2 &&
                            platform::currentContextVersion() >= 30);
    using L = platform::TextureLayout;
    // Counts the cubes and arrays that were decoded, so that the test cannot pass with volumes
    // alone having gone through the decoder.
    int decodedFacesOrLayers = 0;
    for (const L layout :
         {L::ETC2_RGB8, L::ETC2_SRGB8, L::BC1_RGBA, L::BC3, L::BC7, L::RGBA_PVRTC4}) {
        for (const LayeredKind kind : kKinds) {
            const auto& facts = platform::textureLayoutFacts(layout);
            SCOPED_TRACE(std::string(facts.name) + " " + layeredKindName(kind));
            if (!lacks(kind, GetParam()).empty()) continue;
            const BlockFile file = blockFile(layout, kind);
            TextureOptions options;
            options.mipmaps = true;
            options.minFilter = Filter::NearestMipmapNearest;
            testing::internal::CaptureStdout();
            const auto texture = LayeredTexture::initWithTextureFileData(
                file.bytes.data(), file.bytes.size(), options);
            const std::string out = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(texture) << out;
            EXPECT_EQ(out, "");
            EXPECT_EQ(texture->pixelFormat(), Texture2DPixelFormat(layout));
            EXPECT_EQ(texture->mipmapLevels(), 3u);
            // Volumes of blocks and PVRTC of every kind must be decoded. For the other layouts the
            // driver's support decides, and both outcomes are checked below.
            if (kind == LayeredKind::Volume || layout == L::RGBA_PVRTC4) {
                EXPECT_TRUE(texture->decodedInSoftware());
            }
            if (kind != LayeredKind::Volume && texture->decodedInSoftware()) ++decodedFacesOrLayers;
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            // Images are read back in OpenGL ES 3 and desktop GL 3.0; elsewhere they are made.
            if (!readsBack) continue;
            // Blocks the driver took as they are stay compressed, and a compressed image cannot be
            // attached to a framebuffer. The read-back must then return nothing and give the
            // reason, and there are no texels to compare.
            if (!texture->decodedInSoftware()) {
                Error error;
                EXPECT_TRUE(readTexelsRgba8(*texture, 0, 0, &error).empty());
                EXPECT_EQ(error.message,
                          std::string(facts.name) + " texels cannot be read from a framebuffer");
                continue;
            }
            for (uint32_t level = 0; level < 3; ++level)
                for (uint32_t image = 0; image < file.decoded[level].size(); ++image) {
                    Error error;
                    EXPECT_EQ(readTexelsRgba8(*texture, image, level, &error),
                              file.decoded[level][image])
                        << "level " << level << " image " << image << ": " << error.message;
                }
        }
    }
    // Mesa samples no PVRTC: each context here decodes cube maps (and arrays) too, not only
    // volumes.
    if (lacks(LayeredKind::Cube, GetParam()).empty()) {
        // PVRTC cubes alone bring this above zero wherever cube maps exist. A zero means the
        // decoded faces were never tried.
        EXPECT_GT(decodedFacesOrLayers, 0);
    }
}

// Blocks that cannot be decoded are refused in one line, as Texture2D refuses them.
TEST_P(LayeredTextures, BlocksThatCannotBeDecodedAreRefusedWithTheirLine) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    if (!lacks(LayeredKind::Cube, GetParam()).empty()) GTEST_SKIP() << "no cube maps here";
    using L = platform::TextureLayout;
    // Each side lies just under the smallest size its layout allows. For PVRTC2 the height of 8 is
    // enough and only the width falls short of 16.
    const struct {
        L layout;
        uint32_t side;
        std::string reason;
    } kCases[] = {
        {L::RGBA_PVRTC4, 4, "PVRTC textures of 4 x 4 pixels are not read (at least 8 x 8)"},
        {L::RGBA_PVRTC2, 8, "PVRTC textures of 8 x 8 pixels are not read (at least 16 x 8)"},
    };
    for (const auto& c : kCases) {
        const auto& facts = platform::textureLayoutFacts(c.layout);
        SCOPED_TRACE(facts.name);
        Ktx2 k;
        k.vkFormat = facts.vkFormat;
        k.width = k.height = c.side;
        k.faces = 6;
        // A single level of six faces of the right length, so the size in pixels is the only
        // ground for refusing the file.
        k.levels = {
            pseudoRandom(size_t(platform::textureLevelBytes(facts, c.side, c.side)) * 6, c.side)};
        const Bytes bytes = ktx2File(k);
        testing::internal::CaptureStdout();
        Error error;
        EXPECT_FALSE(
            LayeredTexture::initWithTextureFileData(bytes.data(), bytes.size(), {}, &error));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "-[LayeredTexture initWithTextureFileData:size:]: Failed loading texture file "
                  "from memory (" +
                      std::to_string(bytes.size()) + " bytes): " + c.reason + "\n");
        // The refusal must leave no GL error behind for the program to find later.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// The write callback giflib calls with each piece of the file. UserData is the pointer given to
// EGifOpen, and the full count must be returned, since giflib takes any other number for a failed
// write.
int appendGif(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// Two frames of 2 x 2 with colours of their own, 30 and 40 hundredths of a second.
Bytes twoFrameGif() {
    Bytes out;
    int error = 0;
    // The encoder keeps the address of out and writes through it until it is closed, so out must
    // stay in place until then.
    GifFileType* gif = EGifOpen(&out, appendGif, &error);
    // Frame 0 uses entries 0 and 1, frame 1 entries 2 and 3, so no colour occurs in both frames. A
    // GIF colour map must have a power of two entries.
    GifColorType colours[4] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {250, 250, 10}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Asks for GIF89a, the version that has the graphics control extension carrying the delays.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 2, 2, 8, 0, map);
    for (int frame = 0; frame < 2; ++frame) {
        GraphicsControlBlock control{};
        // A control block left at zero would make palette entry 0 transparent, and most of the
        // first frame with it.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        control.DelayTime = 30 + 10 * frame;
        GifByteType block[4];
        // The control extension applies to the image that follows it, so it has to be written
        // before the image descriptor of its frame.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&control, block)),
                         block);
        EGifPutImageDesc(gif, 0, 0, 2, 2, false, nullptr);
        for (int y = 0; y < 2; ++y) {
            // Frame 0 has the rows 0, 0 and 0, 1, and frame 1 the rows 2, 2 and 2, 3. Only the
            // bottom right pixel differs within a frame, so a flipped or mirrored layer shows.
            GifPixelType line[2] = {GifPixelType(2 * frame), GifPixelType(2 * frame + y)};
            EGifPutLine(gif, line, 2);
        }
    }
    // Closing writes the end of the file and frees the encoder, so out is complete only after
    // this. The colour map is freed apart because giflib copied it for the screen descriptor.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// An animated picture's frames are an array's layers, in order, with their delays.
TEST_P(LayeredTextures, AnimatedPictureFramesAreTheLayersOfAnArray) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    imagetest::TempDir dir;
    const std::string path = dir.file("two.gif");
    imagetest::writeFile(path, twoFrameGif());
    // The frames become layers, so the context must have 2D arrays. Where it has none, the refusal
    // gives the same reason as for an array file, after a prefix of its own.
    const std::string missing = lacks(LayeredKind::Array2D, GetParam());
    testing::internal::CaptureStdout();
    const auto texture = LayeredTexture::initWithAnimatedPicture(path);
    const std::string out = testing::internal::GetCapturedStdout();
    if (!missing.empty()) {
        EXPECT_FALSE(texture);
        EXPECT_EQ(out,
                  "-[LayeredTexture initWithAnimatedPicture:]: Failed loading animated "
                  "picture at path \"" +
                      path + "\": " + missing + "\n");
        return;
    }
    ASSERT_TRUE(texture) << out;
    EXPECT_EQ(texture->kind(), LayeredKind::Array2D);
    EXPECT_EQ(texture->layers(), 2u);
    EXPECT_TRUE(texture->premultipliedAlpha());
    // The delays come back in milliseconds: 30 and 40 hundredths of a second are 300 and 400.
    EXPECT_EQ(texture->frameDelays(), (std::vector<uint32_t>{300, 400}));
    const Bytes first = {200, 10, 10, 255, 200, 10, 10, 255, 200, 10, 10, 255, 10, 200, 10, 255};
    const Bytes second = {10, 10, 200, 255, 10, 10, 200, 255, 10, 10, 200, 255, 250, 250, 10, 255};
    // No check for read-back is needed here: the contexts that have arrays, OpenGL ES 3 and
    // desktop GL from 3.0, are the same ones that can read images back.
    EXPECT_EQ(readTexelsRgba8(*texture, 0), first);
    EXPECT_EQ(readTexelsRgba8(*texture, 1), second);
}

// A picture of width x height, each pixel colour(x, y), as a PNG.
template <typename Colour>
std::string writePicture(const imagetest::TempDir& dir, const std::string& name, int width,
                         int height, Colour colour) {
    Bytes rows;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The callable must give four bytes, red, green, blue and alpha. It is called row by
            // row from the top, the order in which the encoder is handed the pixels.
            const std::vector<uint8_t> c = colour(x, y);
            rows.insert(rows.end(), c.begin(), c.end());
        }
    imagetest::PngOptions png;
    png.width = width, png.height = height;
    const std::string path = dir.file(name);
    imagetest::writeFile(path, imagetest::encodePng(png, rows));
    return path;
}

// Six pictures in GL's order, or one cross: each face read back where GL puts it. A vertical
// cross stores -Z turned half a turn: its bottom row is the face's top row.
TEST_P(LayeredTextures, CubeMapsFromSixPicturesOrACross) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    // Faces are read back in OpenGL ES 3 and desktop GL 3.0; elsewhere they are made, or refused
    // where the context has no cube maps.
    const bool readsBack = GetParam() == ContextKind::GLES3 ||
                           (GetParam() != ContextKind::GLES1 && GetParam() != ContextKind::GLES2 &&
                            platform::currentContextVersion() >= 30);
    const bool cubeMaps = lacks(LayeredKind::Cube, GetParam()).empty();
    imagetest::TempDir dir;
    // Red and blue tell the face and green the row: face 3 is 110, 100, 125 on top and 110, 250,
    // 125 below. The highest face, 5, gives 170 and 75, so nothing wraps in 8 bits.
    const auto faceColour = [](uint32_t face, bool bottom) {
        return std::vector<uint8_t>{uint8_t(30 * face + 20), uint8_t(bottom ? 250 : 100),
                                    uint8_t(200 - 25 * face), 255};
    };
    // Each face's picture: its top row one green, its bottom row another.
    const auto expected = [&](uint32_t face) {
        Bytes out;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                const auto c = faceColour(face, y == 1);
                out.insert(out.end(), c.begin(), c.end());
            }
        return out;
    };
    std::vector<std::string> six;
    for (uint32_t face = 0; face < 6; ++face)
        six.push_back(writePicture(dir, "face" + std::to_string(face) + ".png", 2, 2,
                                   [&](int, int y) { return faceColour(face, y == 1); }));
    // Cells by face: +X, -X, +Y, -Y, +Z, -Z.
    const int across[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
    // Only -Z has moved: it is below -Y in the vertical cross and right of +X in the horizontal
    // one. With cells of 2 x 2 pixels the pictures are 6 x 8 and 8 x 6.
    const int down[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {1, 3}};
    // Returns a function that holds references to the cell table and to faceColour, so both must
    // outlive it. Here each is used at once to write a picture.
    const auto crossColour = [&](const int(&cells)[6][2], bool turnedMinusZ) {
        return [&cells, turnedMinusZ, &faceColour](int x, int y) {
            for (uint32_t face = 0; face < 6; ++face)
                if (cells[face][0] == x / 2 && cells[face][1] == y / 2) {
                    // The comparison swaps the two rows for a turned -Z only. In the vertical
                    // cross, pixel 2, 7 is in cell 1, 3, face 5, on an odd row, and so gets the
                    // top colour.
                    const bool bottom = (y % 2 == 1) != (turnedMinusZ && face == 5);
                    return faceColour(face, bottom);
                }
            // Cells without a face are black, a colour no face has, so a face cut from the wrong
            // cell shows.
            return std::vector<uint8_t>{0, 0, 0, 255};
        };
    };
    const std::string horizontal =
        writePicture(dir, "across.png", 8, 6, crossColour(across, false));
    const std::string vertical = writePicture(dir, "down.png", 6, 8, crossColour(down, true));
    testing::internal::CaptureStdout();
    // Three ways to the same cube: all of them must give the same six faces, so one expectation
    // serves for all.
    const std::shared_ptr<LayeredTexture> cubes[] = {
        LayeredTexture::initWithCubePictures(six),
        LayeredTexture::initWithCubeCross(horizontal),
        LayeredTexture::initWithCubeCross(vertical),
    };
    const std::string lines = testing::internal::GetCapturedStdout();
    for (const auto& cube : cubes) {
        // Without cube maps all three loads must give null, and there is nothing more to check.
        if (!cubeMaps) {
            EXPECT_FALSE(cube);
            continue;
        }
        ASSERT_TRUE(cube) << lines;
        if (!readsBack) continue;
        EXPECT_EQ(cube->kind(), LayeredKind::Cube);
        EXPECT_EQ(cube->pixelsWide(), 2u);
        for (uint32_t face = 0; face < 6; ++face)
            EXPECT_EQ(readTexelsRgba8(*cube, face), expected(face)) << "face " << face;
    }

    // 10 x 6 fits neither shape: 10 does not divide into 4 cells, and a 3 x 4 cross would need a
    // picture taller than wide.
    const std::string wide = writePicture(dir, "wide.png", 10, 6, crossColour(across, false));
    const std::string big = writePicture(dir, "big.png", 4, 4, [](int, int) {
        return std::vector<uint8_t>{1, 2, 3, 255};
    });
    std::vector<std::string> uneven = six;
    // Only face 3, counted from 0, has the wrong size, so the line must name that face and its
    // path and give the size of face 0 beside its own.
    uneven[3] = big;
    const struct {
        // Both loaders are called through one signature, and each uses the argument it needs. The
        // lambdas capture nothing, which is what lets them become plain function pointers.
        std::shared_ptr<LayeredTexture> (*load)(const std::string&,
                                                const std::vector<std::string>&);
        std::string line;
    } kRefusals[] = {
        {[](const std::string& w, const std::vector<std::string>&) {
             return LayeredTexture::initWithCubeCross(w);
         },
         "-[LayeredTexture initWithCubeCross:]: Failed loading cube map cross at path \"" + wide +
             "\": 10 x 6 is not a cross of square faces, 4 x 3 or 3 x 4 of them\n"},
        {[](const std::string&, const std::vector<std::string>& u) {
             return LayeredTexture::initWithCubePictures(u);
         },
         "-[LayeredTexture initWithCubePictures:]: Failed loading cube map face 3 at path \"" +
             big +
             "\": 4 x 4, where the faces of a cube map are square and of one size (face 0 is 2 "
             "x 2)\n"},
    };
    // This runs in contexts without cube maps as well, and the lines are the same there, so the
    // pictures' sizes have to be judged before the context's support.
    for (const auto& r : kRefusals) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(r.load(wide, uneven));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.line);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LayeredTextures, testing::ValuesIn(test_support::kAllContextKinds),
                         [](const testing::TestParamInfo<ContextKind>& kind) {
                             // No cast is needed here, as this suite's parameter is the platform's
                             // own enumeration. GoogleTest needs these names to be unique and made
                             // of letters, digits and underscores.
                             return std::string(platform::contextKindName(kind.param));
                         });

}  // namespace
