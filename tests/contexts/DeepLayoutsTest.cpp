// The deep layouts (half and full floats, packed floats, 16-bit unsigned normalised) from raw
// pixels in every kind of context: taken as they are where the context has them, else converted
// to the nearest layout it has with one line saying so; the texels are the values handed over,
// within the precision of the layout the texture ended in.

#include <GLES/gl.h>
#include <ImfRgbaFile.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl/ContextKind.h"
#include "support/AnyContext.h"
#include "support/EncodedImages.h"
#include "texture2d/TexelReadBack.h"
#include "texture2d/Texture2D.h"

using namespace texture2d;
using platform::ContextKind;
using test_support::AnyContext;

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, uint16_t(v)), put16(b, uint16_t(v >> 16));
}
Bytes halves(std::initializer_list<uint16_t> v) {
    Bytes b;
    for (uint16_t h : v) put16(b, h);
    return b;
}
Bytes words(std::initializer_list<uint32_t> v) {
    Bytes b;
    for (uint32_t w : v) put32(b, w);
    return b;
}

// Half floats and floats of the values the cases use.
constexpr uint16_t h0 = 0x0000, hQuarter = 0x3400, hHalf = 0x3800, hThreeQuarters = 0x3A00,
                   hOne = 0x3C00, hTwo = 0x4000;
constexpr uint32_t f0 = 0, fQuarter = 0x3E800000, fHalf = 0x3F000000, fThreeQuarters = 0x3F400000,
                   fOne = 0x3F800000, fTwo = 0x40000000;

// Two pixels, left then right, and the RGBA GL samples them as (a missing channel: 0, alpha 1).
struct Case {
    Texture2DPixelFormat format;
    Bytes pixels;
    float expected[8];
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {kTexture2DPixelFormat_RGBA16F,
         halves({hOne, hHalf, hQuarter, hOne, hTwo, h0, hThreeQuarters, hHalf}),
         {1, 0.5f, 0.25f, 1, 2, 0, 0.75f, 0.5f}},
        {kTexture2DPixelFormat_RGB16F,
         halves({hHalf, hOne, hQuarter, hTwo, h0, hThreeQuarters}),
         {0.5f, 1, 0.25f, 1, 2, 0, 0.75f, 1}},
        {kTexture2DPixelFormat_RG16F,
         halves({hHalf, hOne, hQuarter, hTwo}),
         {0.5f, 1, 0, 1, 0.25f, 2, 0, 1}},
        {kTexture2DPixelFormat_R16F, halves({hHalf, hTwo}), {0.5f, 0, 0, 1, 2, 0, 0, 1}},
        {kTexture2DPixelFormat_RGBA32F,
         words({fQuarter, fHalf, fOne, fOne, fTwo, f0, fThreeQuarters, fHalf}),
         {0.25f, 0.5f, 1, 1, 2, 0, 0.75f, 0.5f}},
        // Red in the low 11 bits, green the next 11, blue the top 10: 5 exponent bits (bias 15),
        // then the mantissa.
        {kTexture2DPixelFormat_R11F_G11F_B10F,
         words({0x3C0u | (0x380u << 11) | (0x1A0u << 22), 0x400u | (0x1D0u << 22)}),
         {1, 0.5f, 0.25f, 1, 2, 0, 0.75f, 1}},
        // Three 9-bit mantissas scaled by 2^(exponent - 15 - 9), the exponent in the top 5 bits.
        {kTexture2DPixelFormat_RGB9_E5,
         words({256u | (128u << 9) | (64u << 18) | (16u << 27), 256u | (96u << 18) | (17u << 27)}),
         {1, 0.5f, 0.25f, 1, 2, 0, 0.75f, 1}},
        {kTexture2DPixelFormat_RGBA16,
         halves({0xFFFF, 0x8000, 0x0000, 0xFFFF, 0x4000, 0xFFFF, 0x2000, 0x8000}),
         {1, 0x8000 / 65535.0f, 0, 1, 0x4000 / 65535.0f, 1, 0x2000 / 65535.0f, 0x8000 / 65535.0f}},
        {kTexture2DPixelFormat_RGB16,
         halves({0xFFFF, 0x8000, 0x0000, 0x4000, 0xFFFF, 0x2000}),
         {1, 0x8000 / 65535.0f, 0, 1, 0x4000 / 65535.0f, 1, 0x2000 / 65535.0f, 1}},
    };
    return all;
}

bool has(const char* extension) {
    return platform::currentContextHasExtension(extension);
}

// Where each context keeps a deep layout sampled linearly: desktop GL from 3.0 and OpenGL ES 3 as
// it is (OpenGL ES 3 needs an extension for 16-bit normalised, and one to filter 32-bit floats
// linearly, else half floats); OpenGL ES 2.0 in RGBA or RGB half floats where it has them and
// filters them linearly; OpenGL ES 1.1 and older desktop GL in 8 bits.
Texture2DPixelFormat endsIn(Texture2DPixelFormat format, ContextKind kind) {
    const bool desktop =
        kind == ContextKind::DesktopCompatibility || kind == ContextKind::DesktopCore;
    if (desktop)
        return platform::currentContextVersion() >= 30 ? format : kTexture2DPixelFormat_RGBA8888;
    if (kind == ContextKind::GLES2 && has("GL_OES_texture_half_float") &&
        has("GL_OES_texture_half_float_linear")) {
        switch (format) {
            case kTexture2DPixelFormat_RGBA16F:
            case kTexture2DPixelFormat_RGBA32F:
            case kTexture2DPixelFormat_RGBA16:
                return kTexture2DPixelFormat_RGBA16F;
            case kTexture2DPixelFormat_RGB16F:
            case kTexture2DPixelFormat_RGB16:
                return kTexture2DPixelFormat_RGB16F;
            default:
                return kTexture2DPixelFormat_RGBA8888;
        }
    }
    if (kind != ContextKind::GLES3) return kTexture2DPixelFormat_RGBA8888;
    if (format == kTexture2DPixelFormat_RGBA16 && !has("GL_EXT_texture_norm16"))
        return kTexture2DPixelFormat_RGBA16F;
    if (format == kTexture2DPixelFormat_RGB16 && !has("GL_EXT_texture_norm16"))
        return kTexture2DPixelFormat_RGB16F;
    if (format == kTexture2DPixelFormat_RGBA32F && !has("GL_OES_texture_float_linear"))
        return kTexture2DPixelFormat_RGBA16F;
    return format;
}

// How far a stored value may be from the one handed over in the layout it ended in.
float precisionOf(Texture2DPixelFormat format) {
    switch (format) {
        case kTexture2DPixelFormat_RGBA8888:
            return 0.5f / 255 + 1e-6f;
        case kTexture2DPixelFormat_RGBA16:
        case kTexture2DPixelFormat_RGB16:
            return 0.5f / 65535;
        default:
            return 1e-3f;  // the values are exact in each float layout; a half holds 11 bits
    }
}

// Level 0 as the driver stores it, as floats: desktop GL alone can read a texture back directly.
std::vector<float> storedTexels(const Texture2D& texture, uint32_t pixels) {
    using GetTexImage = void (*)(GLenum, GLint, GLenum, GLenum, void*);
    auto getTexImage = reinterpret_cast<GetTexImage>(platform::glEntryPoint("glGetTexImage"));
    std::vector<float> out(size_t(pixels) * 4, -1);
    if (!getTexImage) return {};
    glBindTexture(GL_TEXTURE_2D, texture.name());
    getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

class DeepLayouts : public testing::TestWithParam<ContextKind> {};

TEST_P(DeepLayouts, RawPixelsKeepTheirValuesInTheLayoutTheyEndIn) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    const bool desktop =
        GetParam() == ContextKind::DesktopCompatibility || GetParam() == ContextKind::DesktopCore;
    for (const Case& c : cases()) {
        const char* name = texture2DPixelFormatName(c.format);
        SCOPED_TRACE(name);
        ASSERT_EQ(c.pixels.size(), 2 * texture2DLevelBytes(c.format, 1, 1));
        std::vector<std::string> lines;
        auto previous = setFailureSink([&](const std::string& line) { lines.push_back(line); });
        Error error;
        auto texture = Texture2D::initWithData(c.pixels.data(), c.format, 2, 1, {2, 1}, {}, &error);
        setFailureSink(previous);
        ASSERT_TRUE(texture) << error.message;

        const Texture2DPixelFormat ended = endsIn(c.format, GetParam());
        EXPECT_EQ(texture->pixelFormat(), ended);
        if (ended == c.format) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], std::string("-[Texture2D "
                                            "initWithData:pixelFormat:pixelsWide:pixelsHigh:"
                                            "contentSize:]: this ") +
                                    platform::contextKindName(GetParam()) +
                                    " context does not take " + name + ": uploaded as " +
                                    texture2DPixelFormatName(ended) + "\n");
        }

        // Sampled into an 8-bit framebuffer: the values clamped to 0..1.
        const std::vector<uint8_t> sampled = readTexelsRgba8(*texture, &error);
        ASSERT_EQ(sampled.size(), 8u) << error.message;
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(sampled[i], std::clamp(c.expected[i], 0.0f, 1.0f) * 255, 1.0) << i;

        // Stored: the values themselves, beyond 1 too where the layout keeps them.
        if (!desktop) continue;
        const std::vector<float> stored = storedTexels(*texture, 2);
        ASSERT_EQ(stored.size(), 8u);
        const bool clamps = ended == kTexture2DPixelFormat_RGBA8888;
        for (int i = 0; i < 8; ++i) {
            const float want = clamps ? std::clamp(c.expected[i], 0.0f, 1.0f) : c.expected[i];
            EXPECT_NEAR(stored[i], want, precisionOf(ended)) << i;
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Read back in floats, each texel is the value the layout it ended in holds, beyond 1 too (OpenGL
// ES 2.0 through a half-float framebuffer, its deep textures being half floats); a context that
// renders into no float framebuffer refuses in one line.
TEST_P(DeepLayouts, FloatReadBackGivesTheValuesTheLayoutHolds) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    const ContextKind kind = GetParam();
    const bool desktop =
        kind == ContextKind::DesktopCompatibility || kind == ContextKind::DesktopCore;
    bool floats = desktop && platform::currentContextVersion() >= 30;
    if (kind == ContextKind::GLES3) floats = has("GL_EXT_color_buffer_float");
    if (kind == ContextKind::GLES2) floats = has("GL_EXT_color_buffer_half_float");
    for (const Case& c : cases()) {
        SCOPED_TRACE(texture2DPixelFormatName(c.format));
        testing::internal::CaptureStdout();
        auto texture = Texture2D::initWithData(c.pixels.data(), c.format, 2, 1, {2, 1});
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(texture);
        Error error;
        const std::vector<float> texels = readTexelsRgbaFloat(*texture, &error);
        if (!floats) {
            EXPECT_TRUE(texels.empty());
            EXPECT_EQ(error.kind, ErrorKind::Unsupported);
            EXPECT_EQ(error.message, std::string("this ") + platform::contextKindName(kind) +
                                         " context renders into no float framebuffer: texels are "
                                         "read back in 8 bits alone");
            continue;
        }
        ASSERT_EQ(texels.size(), 8u) << error.message;
        const bool clamps = texture->pixelFormat() == kTexture2DPixelFormat_RGBA8888;
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(texels[i], clamps ? std::clamp(c.expected[i], 0.0f, 1.0f) : c.expected[i],
                        precisionOf(texture->pixelFormat()))
                << i;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Half floats beyond what RGBA8888 holds, converted for a context without them, are clamped, and a
// NaN comes out as 0: never a value GL refuses or a random byte.
TEST_P(DeepLayouts, ValuesBeyondEightBitsAreClampedWhereConverted) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    if (endsIn(kTexture2DPixelFormat_RGBA16F, GetParam()) != kTexture2DPixelFormat_RGBA8888)
        GTEST_SKIP() << "this context keeps half floats";
    const Bytes pixels = halves({0xBC00 /* -1 */, 0x7E00 /* NaN */, 0x7C00 /* +inf */, 0x3C00});
    testing::internal::CaptureStdout();
    auto texture =
        Texture2D::initWithData(pixels.data(), kTexture2DPixelFormat_RGBA16F, 1, 1, {1, 1});
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(texture);
    EXPECT_EQ(readTexelsRgba8(*texture), (std::vector<uint8_t>{0, 0, 255, 255}));
}

// A 16-bit RGBA PNG written by libpng: `samples` are width x height x 4 values, rows top first.
Bytes png16(int width, int height, const std::vector<uint16_t>& samples, int exif = 0) {
    imagetest::PngOptions o;
    o.width = width, o.height = height, o.bitDepth = 16;
    Bytes rows;
    for (uint16_t v : samples) rows.push_back(uint8_t(v >> 8)), rows.push_back(uint8_t(v));
    Bytes png = imagetest::encodePng(o, rows);
    if (exif == 0) return png;
    const Bytes app1 = imagetest::exifPayload(uint16_t(exif), false);
    return imagetest::withPngChunk(png, "eXIf", Bytes(app1.begin() + 6, app1.end()));
}

// The same as a TIFF written by libtiff: 16-bit RGBA, unassociated alpha, in strips of one row.
void writeTiff16(const std::string& path, int width, int height,
                 const std::vector<uint16_t>& samples) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    for (int y = 0; y < height; ++y) {
        std::vector<uint16_t> row(samples.begin() + y * width * 4,
                                  samples.begin() + (y + 1) * width * 4);
        ASSERT_GE(TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0), 0);
    }
    TIFFClose(tiff);
}

std::shared_ptr<Texture2D> loadKeepingDepth(
    const std::string& path, Error* error, bool sizeToFit = false,
    Texture2DPixelFormat format = kTexture2DPixelFormat_Automatic) {
    TextureOptions options;
    options.keepDeepColour = true;
    return Texture2D::initWithImagePath(path, sizeToFit, format, options, error);
}

// Asked to, a 16-bit PNG or TIFF keeps its 16 bits: RGBA16 where the context takes it (read back as
// stored on desktop GL), premultiplied, at its own size in power-of-two sides; the same texels at
// 8 bits as the 8-bit path gives.
TEST_P(DeepLayouts, SixteenBitPngsAndTiffsKeepTheirDepthWhenAsked) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    const std::vector<uint16_t> samples = {0x1234, 0xFEDC, 0x0001, 0xFFFF, 0x8001, 0x7FFF,
                                           0x4321, 0xFFFF, 0x0000, 0xABCD, 0xFFFF, 0x8000,
                                           0xFFFF, 0x0000, 0x00FF, 0xFFFF, 0x5555, 0xAAAA,
                                           0x3333, 0xFFFF, 0x0102, 0x0304, 0x0506, 0xFFFF};
    imagetest::TempDir dir;
    for (const char* name : {"deep.png", "deep.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        if (std::string(name) == "deep.png")
            imagetest::writeFile(path, png16(3, 2, samples));
        else
            writeTiff16(path, 3, 2, samples);

        Error error;
        auto texture = loadKeepingDepth(path, &error);
        ASSERT_TRUE(texture) << error.message;
        EXPECT_EQ(texture->pixelFormat(), endsIn(kTexture2DPixelFormat_RGBA16, GetParam()));
        EXPECT_EQ(texture->pixelsWide(), 4u);
        EXPECT_EQ(texture->pixelsHigh(), 2u);
        EXPECT_EQ(texture->contentSize().width, 3.0f);
        EXPECT_EQ(texture->contentSize().height, 2.0f);
        EXPECT_TRUE(texture->premultipliedAlpha());

        testing::internal::CaptureStdout();
        auto eight = Texture2D::initWithImagePath(path);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(eight);
        EXPECT_EQ(eight->pixelFormat(), kTexture2DPixelFormat_RGBA8888);
        const auto deepTexels = readTexelsRgba8(*texture), eightTexels = readTexelsRgba8(*eight);
        ASSERT_EQ(deepTexels.size(), eightTexels.size());
        for (size_t i = 0; i < deepTexels.size(); ++i)
            EXPECT_NEAR(deepTexels[i], eightTexels[i], 1) << i;

        if (GetParam() != ContextKind::DesktopCompatibility &&
            GetParam() != ContextKind::DesktopCore)
            continue;
        const std::vector<float> stored = storedTexels(*texture, 8);
        ASSERT_EQ(stored.size(), 32u);
        const float precision = precisionOf(texture->pixelFormat());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const uint16_t* px = &samples[size_t(y * 3 + x) * 4];
                const float a = px[3] / 65535.0f;
                for (int c = 0; c < 4; ++c) {
                    const float want = c == 3 ? a : std::round(px[c] * a) / 65535.0f;
                    EXPECT_NEAR(stored[size_t(y * 4 + x) * 4 + c], want, precision)
                        << x << "," << y << " channel " << c;
                }
            }
    }
}

// Every orientation turns a 16-bit picture upright as the 8-bit path turns it.
TEST_P(DeepLayouts, SixteenBitPngsAreTurnedUprightAsEightBitOnesAre) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    // Opaque, each value a byte times 257: the 8-bit path keeps it exactly.
    std::vector<uint16_t> samples;
    for (int i = 0; i < 3 * 2; ++i)
        for (int c = 0; c < 4; ++c)
            samples.push_back(c == 3 ? 0xFFFF : uint16_t(257 * (i * 40 + c * 9)));
    imagetest::TempDir dir;
    for (int exif = 1; exif <= 8; ++exif) {
        SCOPED_TRACE("EXIF orientation " + std::to_string(exif));
        const std::string path = dir.file("turned" + std::to_string(exif) + ".png");
        imagetest::writeFile(path, png16(3, 2, samples, exif));
        Error error;
        testing::internal::CaptureStdout();
        auto deep = loadKeepingDepth(path, &error);
        auto eight = Texture2D::initWithImagePath(path);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(deep) << error.message;
        ASSERT_TRUE(eight);
        EXPECT_EQ(deep->pixelsWide(), eight->pixelsWide());
        EXPECT_EQ(deep->pixelsHigh(), eight->pixelsHigh());
        EXPECT_EQ(deep->contentSize().width, eight->contentSize().width);
        EXPECT_EQ(readTexelsRgba8(*deep), readTexelsRgba8(*eight));
    }
}

// Pictures past the largest side are halved as the 8-bit path halves them; 8-bit pictures load as
// they always have; keepDeepColour with sizeToFit or a chosen layout is refused in one line.
TEST_P(DeepLayouts, KeepingDepthLeavesOtherPicturesAndRefusesWhatItCannotDo) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    imagetest::TempDir dir;
    const std::string wide = dir.file("wide.png");
    std::vector<uint16_t> samples;
    for (int i = 0; i < 2050 * 2; ++i)
        for (int c = 0; c < 4; ++c)
            samples.push_back(c == 3 ? uint16_t(0xFFFF) : uint16_t(257 * ((i / 4) % 256)));
    imagetest::writeFile(wide, png16(2050, 2, samples));
    Error error;
    testing::internal::CaptureStdout();
    auto deep = loadKeepingDepth(wide, &error);
    auto eight = Texture2D::initWithImagePath(wide);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(deep) << error.message;
    EXPECT_EQ(deep->pixelsWide(), 1024u);
    EXPECT_EQ(deep->pixelsHigh(), 1u);
    EXPECT_EQ(deep->contentSize().width, eight->contentSize().width);
    EXPECT_EQ(deep->contentSize().height, eight->contentSize().height);

    imagetest::PngOptions o;
    o.width = 2, o.height = 1;
    const std::string plain = dir.file("plain.png");
    imagetest::writeFile(plain, imagetest::encodePng(o, {10, 20, 30, 255, 40, 50, 60, 255}));
    testing::internal::CaptureStdout();
    auto kept = loadKeepingDepth(plain, &error);
    auto classic = Texture2D::initWithImagePath(plain);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(kept) << error.message;
    EXPECT_EQ(kept->pixelFormat(), classic->pixelFormat());
    EXPECT_EQ(readTexelsRgba8(*kept), readTexelsRgba8(*classic));

    const std::string method = "-[Texture2D(Image) initWithImagePath:sizeToFit:pixelFormat:]: ";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(loadKeepingDepth(plain, &error, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              method + "keepDeepColour places a picture at its own size: it cannot be fitted\n");
    EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(loadKeepingDepth(plain, &error, false, kTexture2DPixelFormat_RGBA16));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              method + "keepDeepColour chooses the layout: it takes Automatic alone\n");
}

// A Radiance HDR picture keeps its floats when asked (RGBA32F where the context takes it, the
// values beyond 1 too), and without the option loads in 8 bits, clamped, as any picture does.
TEST_P(DeepLayouts, RadiancePicturesKeepTheirFloatsWhenAsked) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    // Two rows of two, stored bottom row first: R * 2^(E - 136).
    const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n+Y 2 +X 2\n";
    Bytes file(head.begin(), head.end());
    const Bytes pixels = {
        128, 64,  32,  129, 192, 0, 255, 130,  // bottom: (1, .5, .25) (3, 0, 3.98)
        128, 128, 128, 137, 0,   0, 0,   0};   // top: (256, 256, 256) (0, 0, 0)
    file.insert(file.end(), pixels.begin(), pixels.end());
    imagetest::TempDir dir;
    const std::string path = dir.file("sky.hdr");
    imagetest::writeFile(path, file);
    const float top[8] = {256, 256, 256, 1, 0, 0, 0, 1};
    const float bottom[8] = {1, 0.5f, 0.25f, 1, 3, 0, 255.0f / 64, 1};

    Error error;
    testing::internal::CaptureStdout();
    auto texture = loadKeepingDepth(path, &error);
    auto eight = Texture2D::initWithImagePath(path);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(texture) << error.message;
    ASSERT_TRUE(eight);
    EXPECT_EQ(texture->pixelFormat(), endsIn(kTexture2DPixelFormat_RGBA32F, GetParam()));
    EXPECT_EQ(eight->pixelFormat(), kTexture2DPixelFormat_RGB565);  // opaque colour, as a JPEG
    const std::vector<uint8_t> sampled = readTexelsRgba8(*texture);
    ASSERT_EQ(sampled.size(), 16u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(sampled[i], std::clamp(top[i], 0.0f, 1.0f) * 255, 1) << i;
        EXPECT_NEAR(sampled[8 + i], std::clamp(bottom[i], 0.0f, 1.0f) * 255, 1) << i;
    }
    if (GetParam() != ContextKind::DesktopCompatibility && GetParam() != ContextKind::DesktopCore)
        return;
    const std::vector<float> stored = storedTexels(*texture, 4);
    ASSERT_EQ(stored.size(), 16u);
    const bool clamps = texture->pixelFormat() == kTexture2DPixelFormat_RGBA8888;
    const float precision = precisionOf(texture->pixelFormat());
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(stored[i], clamps ? std::clamp(top[i], 0.0f, 1.0f) : top[i], precision) << i;
        EXPECT_NEAR(stored[8 + i], clamps ? std::clamp(bottom[i], 0.0f, 1.0f) : bottom[i],
                    precision)
            << i;
    }
}

// An OpenEXR picture written by the library's own writer keeps its values when asked: RGBA32F
// where the context takes it, premultiplied as OpenEXR stores colour.
TEST_P(DeepLayouts, OpenExrPicturesKeepTheirFloatsWhenAsked) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    const float rgba[12] = {2, 0.5f, 0.25f, 1, 0.25f, 0.125f, 0, 0.5f, 100, 0, 1, 1};
    imagetest::TempDir dir;
    const std::string path = dir.file("light.exr");
    {
        std::vector<Imf::Rgba> pixels;
        for (int i = 0; i < 3; ++i)
            pixels.emplace_back(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]);
        Imf::RgbaOutputFile file(path.c_str(), 3, 1, Imf::WRITE_RGBA);
        file.setFrameBuffer(pixels.data(), 1, 3);
        file.writePixels(1);
    }
    Error error;
    testing::internal::CaptureStdout();
    auto texture = loadKeepingDepth(path, &error);
    auto eight = Texture2D::initWithImagePath(path);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(texture) << error.message;
    ASSERT_TRUE(eight);
    EXPECT_EQ(texture->pixelFormat(), endsIn(kTexture2DPixelFormat_RGBA32F, GetParam()));
    EXPECT_EQ(texture->pixelsWide(), 4u);
    EXPECT_TRUE(texture->premultipliedAlpha());
    const auto sampled = readTexelsRgba8(*texture), eightSampled = readTexelsRgba8(*eight);
    ASSERT_EQ(sampled.size(), 16u);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(sampled[i], std::clamp(rgba[i], 0.0f, 1.0f) * 255, 1) << i;
    EXPECT_EQ(sampled, eightSampled);
    if (GetParam() != ContextKind::DesktopCompatibility && GetParam() != ContextKind::DesktopCore)
        return;
    const std::vector<float> stored = storedTexels(*texture, 4);
    ASSERT_EQ(stored.size(), 16u);
    const bool clamps = texture->pixelFormat() == kTexture2DPixelFormat_RGBA8888;
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(stored[i], clamps ? std::clamp(rgba[i], 0.0f, 1.0f) : rgba[i],
                    precisionOf(texture->pixelFormat()))
            << i;
}

// SVG is 8-bit: kept deep or not, it is drawn at the vector size asked for, to the same texels.
TEST_P(DeepLayouts, SvgPicturesKeepTheirVectorSizeWhenDepthIsKept) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    imagetest::TempDir dir;
    const std::string path = dir.file("picture.svg");
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"8\"><rect x=\"0\" "
        "y=\"0\" width=\"3\" height=\"8\" fill=\"#ff0000\"/></svg>\n";
    imagetest::writeFile(path, std::vector<uint8_t>(svg.begin(), svg.end()));
    const struct {
        VectorSize sides;
        float contentWidth, contentHeight;
    } kCases[] = {{{12, 0}, 12, 16}, {{0, 4}, 3, 4}, {{9, 24}, 9, 24}, {{0, 0}, 6, 8}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.sides.width) + " x " + std::to_string(c.sides.height));
        TextureOptions options;
        options.vectorSize = c.sides;
        Error error;
        const auto eight = Texture2D::initWithImagePath(
            path, false, kTexture2DPixelFormat_Automatic, options, &error);
        ASSERT_TRUE(eight) << error.message;
        options.keepDeepColour = true;
        const auto kept = Texture2D::initWithImagePath(path, false, kTexture2DPixelFormat_Automatic,
                                                       options, &error);
        ASSERT_TRUE(kept) << error.message;
        EXPECT_EQ(kept->contentSize().width, c.contentWidth);
        EXPECT_EQ(kept->contentSize().height, c.contentHeight);
        EXPECT_EQ(kept->contentSize().width, eight->contentSize().width);
        EXPECT_EQ(kept->contentSize().height, eight->contentSize().height);
        EXPECT_EQ(kept->pixelFormat(), eight->pixelFormat());
        EXPECT_EQ(readTexelsRgba8(*kept), readTexelsRgba8(*eight));
    }
}

// An Image handle made keeping depth uploads deep with keepDeepColour, texel for texel as the path
// call does, every orientation turned as the path turns it; without the option, and for every
// other use, it is the 8-bit handle fromFile makes.
TEST_P(DeepLayouts, ImageHandlesKeepTheirDepthWhenAsked) {
    AnyContext::Refusal refusal;
    auto context = AnyContext::make(GetParam(), 4, 4, &refusal);
    if (!context && refusal.unsupported) GTEST_SKIP() << refusal.reason;
    ASSERT_TRUE(context) << refusal.reason;
    const std::vector<uint16_t> samples = {0x1234, 0xFEDC, 0x0001, 0xFFFF, 0x8001, 0x7FFF,
                                           0x4321, 0xC000, 0x0000, 0xABCD, 0xFFFF, 0x8000,
                                           0xFFFF, 0x0000, 0x00FF, 0xFFFF, 0x5555, 0xAAAA,
                                           0x3333, 0xFFFF, 0x0102, 0x0304, 0x0506, 0xFFFF};
    imagetest::TempDir dir;
    const std::string path = dir.file("deep.png");
    imagetest::writeFile(path, png16(3, 2, samples, 6));
    Error error;
    auto deep = Image::fromFileKeepingDepth(path, &error);
    auto eight = Image::fromFile(path);
    ASSERT_TRUE(deep) << error.message;
    ASSERT_TRUE(eight);
    EXPECT_EQ(deep->depth(), ImageDepth::Sixteen);
    EXPECT_EQ(eight->depth(), ImageDepth::Eight);
    EXPECT_EQ(deep->orientation(), eight->orientation());

    TextureOptions keep;
    keep.keepDeepColour = true;
    testing::internal::CaptureStdout();
    auto fromHandle = Texture2D::initWithImageRef(deep.get(), deep->orientation(), false,
                                                  kTexture2DPixelFormat_Automatic, keep, &error);
    auto fromPath = loadKeepingDepth(path, &error);
    auto plain = Texture2D::initWithImageRef(deep.get(), deep->orientation(), false,
                                             kTexture2DPixelFormat_Automatic);
    auto classic = Texture2D::initWithImageRef(eight.get(), eight->orientation(), false,
                                               kTexture2DPixelFormat_Automatic);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(fromHandle) << error.message;
    ASSERT_TRUE(fromPath && plain && classic);
    EXPECT_EQ(fromHandle->pixelFormat(), fromPath->pixelFormat());
    EXPECT_EQ(fromHandle->pixelFormat(), endsIn(kTexture2DPixelFormat_RGBA16, GetParam()));
    EXPECT_EQ(fromHandle->pixelsWide(), fromPath->pixelsWide());
    EXPECT_EQ(fromHandle->contentSize().width, fromPath->contentSize().width);
    EXPECT_EQ(fromHandle->contentSize().height, fromPath->contentSize().height);
    EXPECT_TRUE(fromHandle->premultipliedAlpha());
    EXPECT_EQ(readTexelsRgba8(*fromHandle), readTexelsRgba8(*fromPath));
    const auto deepTexels = readTexelsRgbaFloat(*fromHandle),
               pathTexels = readTexelsRgbaFloat(*fromPath);
    EXPECT_EQ(deepTexels, pathTexels);
    // Without keepDeepColour the deep handle is the 8-bit one.
    EXPECT_EQ(plain->pixelFormat(), classic->pixelFormat());
    EXPECT_EQ(readTexelsRgba8(*plain), readTexelsRgba8(*classic));

    // convertImage: the 8-bit pixels byte for byte fromFile's; with keepDeepColour the 16-bit ones.
    auto converted8 =
        Texture2D::convertImage(*deep, deep->orientation(), false, kTexture2DPixelFormat_Automatic);
    auto classic8 = Texture2D::convertImage(*eight, eight->orientation(), false,
                                            kTexture2DPixelFormat_Automatic);
    ASSERT_TRUE(converted8 && classic8);
    EXPECT_EQ(converted8->pixelFormat, classic8->pixelFormat);
    const size_t bytes8 = size_t(
        texture2DLevelBytes(classic8->pixelFormat, classic8->pixelsWide, classic8->pixelsHigh));
    EXPECT_EQ(Bytes(converted8->pixels.get(), converted8->pixels.get() + bytes8),
              Bytes(classic8->pixels.get(), classic8->pixels.get() + bytes8));
    TextureOptions native = keep;
    native.imageSize = TextureOptions::ImageSize::Native;
    auto converted16 = Texture2D::convertImage(*deep, ImageOrientation::Up, false,
                                               kTexture2DPixelFormat_Automatic, native, &error);
    ASSERT_TRUE(converted16) << error.message;
    EXPECT_EQ(converted16->pixelFormat, kTexture2DPixelFormat_RGBA16);
    ASSERT_EQ(converted16->pixelsWide, 3u);
    ASSERT_EQ(converted16->pixelsHigh, 2u);
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint16_t a = samples[i / 4 * 4 + 3];
        const auto word =
            uint16_t(converted16->pixels[2 * i] | converted16->pixels[2 * i + 1] << 8);
        const double want = i % 4 == 3 ? a : std::round(samples[i] * double(a) / 65535);
        EXPECT_NEAR(word, want, 1) << i;
    }

    // The refusals are the path call's, through this call's own name.
    const std::string method =
        "-[Texture2D(Image) initWithImageRef:orientation:sizeToFit:pixelFormat:]: ";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Texture2D::initWithImageRef(deep.get(), ImageOrientation::Up, true,
                                             kTexture2DPixelFormat_Automatic, keep, &error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              method + "keepDeepColour places a picture at its own size: it cannot be fitted\n");
    EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
    native.maxSide = 2;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Texture2D::convertImage(*deep, ImageOrientation::Up, false,
                                         kTexture2DPixelFormat_Automatic, native, &error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              method +
                  "keepDeepColour keeps a Native picture at its own size: 3 x 2 is past 2 a "
                  "side\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeepLayouts, testing::ValuesIn(test_support::kAllContextKinds),
                         [](const testing::TestParamInfo<ContextKind>& kind) {
                             return std::string(platform::contextKindName(kind.param));
                         });

}  // namespace
