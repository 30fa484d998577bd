// The colour options in every kind of context, read back texel for texel: sRGB uploads sampled as
// linear light, straight alpha, dithered 16-bit colour, and texture files from memory.

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl/ContextKind.h"
#include "support/EncodedImages.h"
#include "texture2d/HeadlessContext.h"
#include "texture2d/TexelReadBack.h"
#include "texture2d/Text.h"
#include "texture2d/Texture2D.h"
#include "texture2d/TextureWriting.h"

using namespace texture2d;

namespace {

class Colour : public ::testing::TestWithParam<ContextKind> {
protected:
    void SetUp() override {
        Error error;
        context_ = HeadlessContext::make(GetParam(), &error);
        // OpenGL ES 2.0 exists only where the driver is capped to it (a run of its own).
        if (!context_ && GetParam() == ContextKind::GLES2) GTEST_SKIP() << error.message;
        ASSERT_TRUE(context_) << error.message;
    }
    // Whether this context takes the uncompressed sRGB layouts.
    bool takesSrgb() const {
        const ContextKind k = GetParam();
        return (k != ContextKind::GLES1 && k != ContextKind::GLES2) ||
               platform::currentContextHasExtension("GL_EXT_sRGB");
    }
    std::unique_ptr<HeadlessContext> context_;
};

std::shared_ptr<const Image> pngImage(int width, int height, int colorType,
                                      const std::vector<uint8_t>& rows) {
    imagetest::PngOptions o;
    o.width = width, o.height = height, o.colorType = colorType;
    const auto png = imagetest::encodePng(o, rows);
    return Image::fromMemory(png.data(), png.size());
}

std::vector<uint8_t> readBack(const Texture2D& texture) {
    Error error;
    auto texels = readTexelsRgba8(texture, &error);
    EXPECT_FALSE(texels.empty()) << error.message;
    return texels;
}

const char* const kDataLine =
    "-[Texture2D initWithData:pixelFormat:pixelsWide:pixelsHigh:contentSize:]";

// sRGB 188 is linear 0.5: sampled through the driver's decode it reads back as 128 in the linear
// RGBA8 framebuffer; alpha is linear and stays as stored. The layout says so, and the same bytes
// without the option read back as they are.
TEST_P(Colour, SrgbPixelsSampleAsLinearLight) {
    const std::vector<uint8_t> rgba{188, 188, 188, 77}, rgb{188, 188, 188};
    const struct {
        Texture2DPixelFormat given, uploaded;
        const std::vector<uint8_t>* bytes;
        uint8_t alpha;
    } cases[] = {
        {kTexture2DPixelFormat_RGBA8888, kTexture2DPixelFormat_SRGB8_ALPHA8, &rgba, 77},
        {kTexture2DPixelFormat_RGB888, kTexture2DPixelFormat_SRGB8, &rgb, 255},
        {kTexture2DPixelFormat_SRGB8_ALPHA8, kTexture2DPixelFormat_SRGB8_ALPHA8, &rgba, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(texture2DPixelFormatName(c.given));
        TextureOptions options;
        options.srgb = true;
        Error error;
        testing::internal::CaptureStdout();
        auto texture =
            Texture2D::initWithData(c.bytes->data(), c.given, 1, 1, {1, 1}, options, &error);
        const std::string line = testing::internal::GetCapturedStdout();
        if (!takesSrgb()) {
            EXPECT_FALSE(texture);
            const std::string why =
                std::string(texture2DPixelFormatName(c.uploaded)) +
                ": this context has no sRGB textures (" +
                platform::contextKindName(static_cast<platform::ContextKind>(GetParam())) +
                " without GL_EXT_sRGB)";
            EXPECT_EQ(line, std::string(kDataLine) + ": " + why + "\n");
            EXPECT_EQ(error.kind, ErrorKind::Unsupported);
            EXPECT_EQ(error.message, why);
            continue;
        }
        ASSERT_TRUE(texture) << error.message;
        EXPECT_EQ(texture->pixelFormat(), c.uploaded);
        const auto texels = readBack(*texture);
        ASSERT_EQ(texels.size(), 4u);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(texels[k], 128, 1) << k;
        EXPECT_EQ(texels[3], c.alpha);
    }
    auto linear =
        Texture2D::initWithData(rgba.data(), kTexture2DPixelFormat_RGBA8888, 1, 1, {1, 1});
    ASSERT_TRUE(linear);
    EXPECT_EQ(readBack(*linear), rgba);
}

// An image asked for in sRGB is uploaded in the sRGB layout Automatic would have chosen the form
// of: an opaque picture SRGB8, one with alpha SRGB8_ALPHA8.
// Where the context has no sRGB textures the load is refused, as raw pixels are.
TEST_P(Colour, SrgbImagesTakeTheSrgbFormOfTheirLayout) {
    const auto opaque = pngImage(1, 1, 2, {188, 188, 188});
    const auto clear = pngImage(1, 1, 6, {188, 188, 188, 255});
    ASSERT_TRUE(opaque && clear);
    TextureOptions options;
    options.srgb = true;
    for (const auto& [image, format] : {std::pair{opaque, kTexture2DPixelFormat_SRGB8},
                                        std::pair{clear, kTexture2DPixelFormat_SRGB8_ALPHA8}}) {
        Error error;
        testing::internal::CaptureStdout();
        auto texture =
            Texture2D::initWithImageRef(image.get(), ImageOrientation::Up, false,
                                        kTexture2DPixelFormat_Automatic, options, &error);
        testing::internal::GetCapturedStdout();
        if (!takesSrgb()) {
            EXPECT_FALSE(texture);
            EXPECT_EQ(error.kind, ErrorKind::Unsupported);
            continue;
        }
        ASSERT_TRUE(texture) << error.message;
        EXPECT_EQ(texture->pixelFormat(), format);
        const auto texels = readBack(*texture);
        EXPECT_NEAR(texels[0], 128, 1);
    }
}

// KTX files hold the sRGB layouts as the formats name them (KTX 1.1: RGBA rows of GL_SRGB8_ALPHA8;
// KTX 2.0: Vulkan's R8G8B8A8_SRGB) and load back as them, sampled as linear light.
TEST_P(Colour, SrgbTextureFilesLoadAsSrgb) {
    TextureToWrite write;
    write.layout = kTexture2DPixelFormat_SRGB8_ALPHA8;
    write.levels = {{1, 1, {188, 188, 188, 255}}};
    const auto ktx1 = ktx1FileBytes(write);
    ASSERT_GE(ktx1.size(), 32u);
    const auto word = [&](size_t at) {
        return uint32_t(ktx1[at]) | uint32_t(ktx1[at + 1]) << 8 | uint32_t(ktx1[at + 2]) << 16 |
               uint32_t(ktx1[at + 3]) << 24;
    };
    EXPECT_EQ(word(24), 0x1908u);  // glFormat GL_RGBA
    EXPECT_EQ(word(28), 0x8C43u);  // glInternalFormat GL_SRGB8_ALPHA8
    EXPECT_EQ(word(32), 0x1908u);  // glBaseInternalFormat GL_RGBA
    for (const auto& bytes : {ktx1, ktx2FileBytes(write)}) {
        Error error;
        testing::internal::CaptureStdout();
        auto texture =
            Texture2D::initWithTextureFileData(bytes.data(), bytes.size(), {}, &error, nullptr);
        testing::internal::GetCapturedStdout();
        if (!takesSrgb()) {
            EXPECT_FALSE(texture);
            EXPECT_EQ(error.kind, ErrorKind::Unsupported);
            continue;
        }
        ASSERT_TRUE(texture) << error.message;
        EXPECT_EQ(texture->pixelFormat(), kTexture2DPixelFormat_SRGB8_ALPHA8);
        EXPECT_NEAR(readBack(*texture)[0], 128, 1);
    }
}

// sRGB goes with 8-bit RGBA and RGB only; every other layout is refused with one line, before any
// texture is made, in every context.
TEST_P(Colour, SrgbWithAnotherLayoutIsRefused) {
    TextureOptions options;
    options.srgb = true;
    const uint8_t pixel[4] = {};
    Error error;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Texture2D::initWithData(pixel, kTexture2DPixelFormat_RGB565, 1, 1, {1, 1}, options,
                                         &error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string(kDataLine) +
                  ": sRGB is for RGBA8888 and RGB888 pixels (SRGB8_ALPHA8, SRGB8)\n");
    EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);

    const auto image = pngImage(1, 1, 2, {1, 2, 3});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Texture2D::initWithImageRef(image.get(), ImageOrientation::Up, false,
                                             kTexture2DPixelFormat_RGBA4444, options, &error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-[Texture2D(Image) initWithImageRef:orientation:sizeToFit:pixelFormat:]: sRGB "
              "images are uploaded as RGBA8888 or RGB888 (SRGB8_ALPHA8, SRGB8) or Automatic\n");
}

// Straight alpha: the image's colour divided back out of its alpha, and said so; by default the
// texels stay premultiplied.
TEST_P(Colour, StraightAlphaImagesKeepTheirColour) {
    const auto image = pngImage(2, 1, 6, {200, 100, 40, 128, 90, 60, 30, 0});
    ASSERT_TRUE(image);
    TextureOptions straight;
    straight.straightAlpha = true;
    Error error;
    auto texture = Texture2D::initWithImageRef(image.get(), ImageOrientation::Up, false,
                                               kTexture2DPixelFormat_RGBA8888, straight, &error);
    ASSERT_TRUE(texture) << error.message;
    EXPECT_FALSE(texture->premultipliedAlpha());
    // Premultiplied 100, 50, 20 of 128 divided back; the transparent texel transparent black.
    EXPECT_EQ(readBack(*texture), (std::vector<uint8_t>{199, 100, 40, 128, 0, 0, 0, 0}));

    auto premultiplied = Texture2D::initWithImageRef(image.get(), ImageOrientation::Up, false,
                                                     kTexture2DPixelFormat_RGBA8888);
    ASSERT_TRUE(premultiplied);
    EXPECT_TRUE(premultiplied->premultipliedAlpha());
    EXPECT_EQ(readBack(*premultiplied), (std::vector<uint8_t>{100, 50, 20, 128, 0, 0, 0, 0}));
}

// Styled RGBA text in half-transparent red: straight, a covered texel is full red at alpha 128,
// where premultiplied it is half red.
TEST_P(Colour, StraightAlphaTextKeepsItsColour) {
    const auto font = Font::fontWithName("DejaVu Sans", 24);
    ASSERT_TRUE(font);
    TextStyle style;
    style.kind = TextKind::RGBA;
    style.color = {255, 0, 0, 128};
    const std::string text = "█";
    for (const bool straightAlpha : {true, false}) {
        SCOPED_TRACE(straightAlpha ? "straight" : "premultiplied");
        TextureOptions options;
        options.straightAlpha = straightAlpha;
        Error error;
        auto texture = Texture2D::initWithString(&text, {32, 32}, TextAlignment::Left, font.get(),
                                                 style, options, nullptr, &error);
        ASSERT_TRUE(texture) << error.message;
        EXPECT_EQ(texture->premultipliedAlpha(), !straightAlpha);
        const auto texels = readBack(*texture);
        bool found = false;
        for (size_t i = 0; i < texels.size(); i += 4) {
            if (texels[i + 3] != 128) continue;
            found = true;
            EXPECT_EQ(texels[i], straightAlpha ? 255 : 128);
        }
        EXPECT_TRUE(found) << "no fully covered texel";
    }
}

// Flat grey 4 lies between RGB565's red levels 0 and 1 (8.2 in 8 bits): cut, every texel is 0;
// dithered, about half of each 8 x 8 tile is level 1, so the tile averages near 4.
TEST_P(Colour, DitheredRgb565KeepsTheAverage) {
    const std::vector<uint8_t> grey(8 * 8 * 3, 4);
    const auto image = pngImage(8, 8, 2, grey);
    ASSERT_TRUE(image);
    for (const bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dithered" : "cut");
        TextureOptions options;
        options.dither = dither;
        Error error;
        auto texture =
            Texture2D::initWithImageRef(image.get(), ImageOrientation::Up, false,
                                        kTexture2DPixelFormat_Automatic, options, &error);
        ASSERT_TRUE(texture) << error.message;
        EXPECT_EQ(texture->pixelFormat(), kTexture2DPixelFormat_RGB565);
        const auto texels = readBack(*texture);
        ASSERT_EQ(texels.size(), 8u * 8 * 4);
        double sum = 0;
        for (size_t i = 0; i < texels.size(); i += 4) sum += texels[i];
        EXPECT_NEAR(sum / 64, dither ? 4.0 : 0.0, 0.3);
    }
}

// A texture file's bytes in memory load as the file itself does, texel for texel, every level
// counted the same; damaged bytes are one line naming them "from memory".
TEST_P(Colour, TextureFileBytesLoadAsTheFile) {
    TextureToWrite write;
    write.layout = kTexture2DPixelFormat_RGBA8888;
    std::vector<uint8_t> level0(4 * 4 * 4), level1(2 * 2 * 4), level2(4);
    for (size_t i = 0; i < level0.size(); ++i) level0[i] = uint8_t(i * 13 + 7);
    for (size_t i = 0; i < level1.size(); ++i) level1[i] = uint8_t(i * 5);
    write.levels = {{4, 4, level0}, {2, 2, level1}, {1, 1, level2}};
    for (const bool ktx2 : {false, true}) {
        SCOPED_TRACE(ktx2 ? "KTX 2.0" : "KTX 1.1");
        Error error;
        const auto bytes = ktx2 ? ktx2FileBytes(write, KtxSupercompression::None, &error)
                                : ktx1FileBytes(write, &error);
        ASSERT_FALSE(bytes.empty()) << error.message;
        imagetest::TempDir dir;
        const std::string path = dir.file("t.ktx");
        imagetest::writeFile(path, bytes);
        uint32_t fromFileSkipped = 9, fromMemorySkipped = 9;
        auto fromFile = Texture2D::initWithTextureFile(path, &fromFileSkipped);
        auto fromMemory =
            Texture2D::initWithTextureFileData(bytes.data(), bytes.size(), &fromMemorySkipped);
        ASSERT_TRUE(fromFile && fromMemory);
        EXPECT_EQ(fromMemorySkipped, 2u);
        EXPECT_EQ(fromMemorySkipped, fromFileSkipped);
        EXPECT_EQ(fromMemory->pixelFormat(), kTexture2DPixelFormat_RGBA8888);
        EXPECT_EQ(readBack(*fromMemory), level0);
        EXPECT_EQ(readBack(*fromMemory), readBack(*fromFile));

        TextureOptions mipmaps;
        mipmaps.mipmaps = true;
        auto chain = Texture2D::initWithTextureFileData(bytes.data(), bytes.size(), mipmaps, &error,
                                                        &fromMemorySkipped);
        ASSERT_TRUE(chain) << error.message;
        EXPECT_EQ(chain->mipmapLevels(), 3u);
        EXPECT_EQ(fromMemorySkipped, 0u);
    }

    const uint8_t shortFile[] = {0xAB, 'K', 'T', 'X'};
    Error error;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Texture2D::initWithTextureFileData(shortFile, sizeof shortFile, {}, &error));
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(line,
              "-[Texture2D(TextureFile) initWithTextureFileData:size:]: " + error.message + "\n");
    EXPECT_EQ(error.message.rfind("Failed loading texture file from memory (4 bytes): ", 0), 0u)
        << error.message;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Texture2D::initWithTextureFileData(nullptr, 16, {}, &error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-[Texture2D(TextureFile) initWithTextureFileData:size:]: Failed loading texture "
              "file from memory (16 bytes): no bytes\n");
    EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
}

std::string kindName(const testing::TestParamInfo<ContextKind>& info) {
    return platform::contextKindName(static_cast<platform::ContextKind>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Colour,
                         testing::Values(ContextKind::GLES1, ContextKind::GLES2, ContextKind::GLES3,
                                         ContextKind::DesktopCompatibility,
                                         ContextKind::DesktopCore),
                         kindName);

}  // namespace
