// Decoded images and image files to textures: sizes, the 1024 limit, the layout choice, each
// layout's texels, the placement of the picture, and the failures.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "GLFixture.h"
#include "ImageFixtures.h"
#include "core/Bundle.h"
#include "core/Exception.h"
#include "texture2d/Texture2D.h"

// Out of memory on demand: the next nothrow array allocation of exactly this many bytes fails, as
// it would on a full machine. Every other allocation goes to the ordinary operator.
namespace {
// Turns small made-up pictures into textures and checks size, content area, layout and texels.
// Pictures come from raw pixels or from PNG files in a temporary bundle folder, and go through
// initWithImageRef or initWithImagePath, with the result drawn and read back by readTexels. Where
// exact bytes matter, convertImage is called instead and its buffer is read directly. This one
// shared variable arms the replaced array allocator below; a test sets it just before a load and
// must clear it afterwards, or a later allocation of that size would fail.
std::atomic<size_t> failNextArrayOfSize{0};
}  // namespace

// Replaces the nothrow array form for the whole test program, so a buffer the library asks for
// with new (std::nothrow) passes through here when both are linked into one image.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    // A copy, because a failed compare_exchange_strong overwrites its first argument with the
    // value it found.
    size_t armed = size;
    // Comparing and clearing in one step makes the failure happen once, even with several threads
    // allocating. Zero means not armed, so a request for zero bytes is kept out of the comparison,
    // where it would match the idle value.
    if (size != 0 && failNextArrayOfSize.compare_exchange_strong(armed, 0)) return nullptr;
    try {
        // Goes through the throwing array form, so the memory is released by the usual delete[].
        return ::operator new[](size);
    } catch (...) {
        // The function is noexcept: letting bad_alloc out would end the program instead of giving
        // the caller its null.
        return nullptr;
    }
}

using namespace texturetest;
using platform::RawPixelLayout;

namespace {

// All four are opaque, so premultiplying leaves them as they are and texels can be compared with
// these same values.
constexpr Rgba kRed{{220, 30, 30, 255}}, kGreen{{30, 200, 60, 255}}, kBlue{{40, 50, 210, 255}},
    kWhite{{255, 255, 255, 255}};
// Transparent black, the value expected of texels that the picture does not cover.
constexpr Rgba kZero{{0, 0, 0, 0}};

// The pixels are handed over at four bytes each whatever the layout, even for Gray8, hence the row
// length of width x 4. Only a pointer is passed on, so the vector must hold at least width x
// height entries.
std::shared_ptr<platform::Image> imageOf(RawPixelLayout layout, int width, int height,
                                         const std::vector<Rgba>& pixels) {
    return platform::Image::fromPixels(layout, size_t(width), size_t(height), pixels.data(),
                                       size_t(width) * 4);
}

// Colours go top-left, top-right, bottom-left, bottom-right, the order expectPlacement looks them
// up in.
std::shared_ptr<platform::Image> quartersImage(int width, int height,
                                               const std::array<Rgba, 4>& colours) {
    return imageOf(RawPixelLayout::RGBA8888, width, height, quarters(width, height, colours));
}

// The picture's quarters inside the content area (away from their seams, which scaling blurs) and
// nothing at all outside it.
void expectPlacement(const std::vector<Rgba>& texels, int textureWidth, int contentWidth,
                     int contentHeight, const std::array<Rgba, 4>& colours, int tolerance) {
    // Leaves out the three columns and three rows around the middle: for a content width of 750
    // the seam is at 375, and columns 374 to 376 are not compared.
    const int margin = 2;
    int wrongInside = 0, wrongOutside = 0;
    // One message serves both counts and keeps the earliest wrong texel, so a badly placed picture
    // of a million texels gives one readable line.
    std::string first;
    for (size_t i = 0; i < texels.size(); ++i) {
        // readTexels returns rows one after another, texture row 0 first, so the index splits into
        // column and row by the texture's width, not the content's.
        const int x = int(i) % textureWidth, y = int(i) / textureWidth;
        if (x >= contentWidth || y >= contentHeight) {
            // No tolerance out here: scaling may blur the picture's inside, but the padding must
            // be exactly zero.
            if (texels[i] != kZero) {
                // The increment runs for each wrong texel, while the test on its old value lets
                // just the first one write the message.
                if (!wrongOutside++ && first.empty())
                    first = "outside at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                            str(texels[i]);
            }
            continue;
        }
        if (std::abs(x - contentWidth / 2) < margin || std::abs(y - contentHeight / 2) < margin)
            continue;
        // Picks the quarter from the two halves: in content of 750 x 250, the texel at 400,10 is
        // in the top half (0) and the right half (1), so it takes colour 1, the top-right one.
        const Rgba want = colours[(y < contentHeight / 2 ? 0 : 2) + (x < contentWidth / 2 ? 0 : 1)];
        // The order of the conditions matters: near has to fail before the count goes up, or good
        // texels would be counted as wrong.
        if (!near(texels[i], want, tolerance) && !wrongInside++ && first.empty())
            first = "inside at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                    str(texels[i]) + ", want " + str(want);
    }
    EXPECT_EQ(wrongInside, 0) << first;
    EXPECT_EQ(wrongOutside, 0) << first;
}

using ImageConversion = GLTest;

TEST_F(ImageConversion, TextureSidesArePowersOfTwoAboveOrWithFitBelow) {
    // Without fit a side goes up to the next power of two, 100 to 128; with fit it goes down, 100
    // to 64. A side that is already a power of two stays the same both ways, as 1 and 128 do.
    const struct {
        int width;
        bool fit;
        UInteger expected;
    } cases[] = {{100, false, 128}, {128, false, 128}, {300, false, 512}, {1, false, 1},
                 {100, true, 64},   {128, true, 128},  {300, true, 256},  {1, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.fit ? " fit" : ""));
        const auto image = quartersImage(c.width, 3, {kRed, kGreen, kBlue, kWhite});
        auto texture =
            Texture2D::initWithImageRef(texturetest::handle(image).get(), ImageOrientation::Up,
                                        c.fit, kTexture2DPixelFormat_RGBA8888);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->pixelsWide(), c.expected);
        // The height is 3 in each case: down to 2 when fitted, up to 4 otherwise.
        EXPECT_EQ(texture->pixelsHigh(), c.fit ? 2u : 4u);
        if (c.fit) {
            // The picture is stretched over the whole texture, which is then all content.
            EXPECT_EQ(texture->contentSize(), (Size{float(c.expected), 2}));
            EXPECT_EQ(texture->maxS(), 1.0f);
            EXPECT_EQ(texture->maxT(), 1.0f);
        } else {
            EXPECT_EQ(texture->contentSize(), (Size{float(c.width), 3}));
            // The share of the texture the picture covers, such as 100 / 128 = 0.78125. Dividing
            // by a power of two is exact in a float, so plain equality holds.
            EXPECT_EQ(texture->maxS(), float(c.width) / float(c.expected));
            EXPECT_EQ(texture->maxT(), 0.75f);
        }
    }
}

TEST_F(ImageConversion, LargeImagesAreHalvedUntilTheyFitIn1024) {
    const std::array<Rgba, 4> colours{kRed, kGreen, kBlue, kWhite};
    // clang-format off
    const struct {
        // 1500 x 100 is halved once to 750 x 50, then padded to 1024 x 64, which gives maxS 750 /
        // 1024 = 0.732421875 and maxT 50 / 64 = 0.78125. 3000 x 1000 needs two halvings, 1500 x
        // 500 and then 750 x 250, in a 1024 x 256 texture. Both sides are halved together, so the
        // proportions hold.
        int width, height;
        ImageOrientation orientation;
        bool fit;
        UInteger textureWidth, textureHeight;
        Size content;
        float maxS, maxT;
        std::array<Rgba, 4> upright;  // the quarters as they must show
    } cases[] = {
        {1500, 100, ImageOrientation::Up, false, 1024, 64, {750, 50}, 0.732421875f, 0.78125f,
         colours},
        {2048, 2048, ImageOrientation::Up, false, 1024, 1024, {1024, 1024}, 1, 1, colours},
        {2048, 2048, ImageOrientation::Up, true, 1024, 1024, {1024, 1024}, 1, 1, colours},
        // Turned half a revolution: stored bottom-right shows top-left.
        {3000, 1000, ImageOrientation::Down, false, 1024, 256, {750, 250}, 0.732421875f,
         0.9765625f, {kWhite, kBlue, kGreen, kRed}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.fit ? " fit" : ""));
        const auto image = quartersImage(c.width, c.height, colours);
        auto texture = Texture2D::initWithImageRef(texturetest::handle(image).get(), c.orientation,
                                                   c.fit, kTexture2DPixelFormat_RGBA8888);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->pixelsWide(), c.textureWidth);
        EXPECT_EQ(texture->pixelsHigh(), c.textureHeight);
        EXPECT_EQ(texture->contentSize(), c.content);
        EXPECT_EQ(texture->maxS(), c.maxS);
        EXPECT_EQ(texture->maxT(), c.maxT);
        // The content size is in whole pixels in these cases, so the casts lose nothing. The
        // tolerance of 2 leaves room for the rounding of the downscale.
        expectPlacement(readTexels(*texture), int(c.textureWidth), int(c.content.width),
                        int(c.content.height), c.upright, 2);
    }
}

// The handle's hasAlpha is the answer the layout choice goes by.
TEST_F(ImageConversion, AutomaticLayoutFollowsColourSpaceAlphaAndDepth) {
    // Four equal opaque pixels fill the 2 x 2 image. They are the same for each row of the table,
    // so the layout alone decides the outcome.
    const std::vector<Rgba> pixels(4, Rgba{{100, 150, 200, 255}});
    // Having no alpha does not settle the choice by itself: RGBX8888 goes to RGB565, but RGB555
    // goes to RGBA5551, whose colour channels are also five bits wide. Gray and alpha-only
    // pictures keep to the one- and two-channel formats.
    const struct {
        RawPixelLayout layout;
        Texture2DPixelFormat expected;
        bool alpha;
    } cases[] = {
        {RawPixelLayout::RGBX8888, kTexture2DPixelFormat_RGB565, false},
        {RawPixelLayout::RGB555, kTexture2DPixelFormat_RGBA5551, false},
        {RawPixelLayout::RGBA8888, kTexture2DPixelFormat_RGBA8888, true},
        {RawPixelLayout::Gray8, kTexture2DPixelFormat_L8, false},
        {RawPixelLayout::GrayAlpha88, kTexture2DPixelFormat_LA88, true},
        {RawPixelLayout::Alpha8, kTexture2DPixelFormat_A8, true},
    };
    for (const auto& c : cases) {
        const auto image = imageOf(c.layout, 2, 2, pixels);
        ASSERT_TRUE(image);
        const auto imageHandle = texturetest::handle(image);
        EXPECT_EQ(imageHandle->hasAlpha(), c.alpha) << int(c.layout);
        auto texture = Texture2D::initWithImageRef(imageHandle.get(), ImageOrientation::Up, false,
                                                   kTexture2DPixelFormat_Automatic);
        ASSERT_TRUE(texture);
        // Compares names rather than enum values, so a failure prints the two formats in words.
        EXPECT_STREQ(texture2DPixelFormatName(texture->pixelFormat()),
                     texture2DPixelFormatName(c.expected));
    }
}

// Orange, azure, half-transparent white (premultiplied: 128 gray at alpha 128), transparent.
// Channels are cut by shifting; GL widens them back on sampling, to within 1.
TEST_F(ImageConversion, EachLayoutHoldsTheRepackedPixels) {
    const std::vector<Rgba> source = {
        {{255, 128, 0, 255}}, {{0, 64, 255, 255}}, {{255, 255, 255, 128}}, {{0, 0, 0, 0}}};
    // 128 shows the cut best. In 4 bits it is 8, read back as 8 x 17 = 136; in 5 bits it is 16,
    // read as 16 x 255 / 31 = 132; in 6 bits it is 32, read as 32 x 255 / 63 = 130. RGBA5551 has
    // its alpha bit set even for the transparent pixel, which therefore reads as opaque black. For
    // L8 the orange gives 0.299 x 255 + 0.587 x 128 = 151.
    const struct {
        Texture2DPixelFormat format;
        std::array<Rgba, 4> expected;
    } cases[] = {
        {kTexture2DPixelFormat_RGBA8888,
         {{{255, 128, 0, 255}, {0, 64, 255, 255}, {128, 128, 128, 128}, {0, 0, 0, 0}}}},
        {kTexture2DPixelFormat_RGBA4444,
         {{{255, 136, 0, 255}, {0, 68, 255, 255}, {136, 136, 136, 136}, {0, 0, 0, 0}}}},
        {kTexture2DPixelFormat_RGBA5551,
         {{{255, 132, 0, 255}, {0, 66, 255, 255}, {132, 132, 132, 255}, {0, 0, 0, 255}}}},
        {kTexture2DPixelFormat_RGB565,
         {{{255, 130, 0, 255}, {0, 65, 255, 255}, {132, 130, 132, 255}, {0, 0, 0, 255}}}},
        {kTexture2DPixelFormat_RGB888,
         {{{255, 128, 0, 255}, {0, 64, 255, 255}, {128, 128, 128, 255}, {0, 0, 0, 255}}}},
        // Rec.601 luminance of the colour over black.
        {kTexture2DPixelFormat_L8,
         {{{151, 151, 151, 255}, {67, 67, 67, 255}, {128, 128, 128, 255}, {0, 0, 0, 255}}}},
        {kTexture2DPixelFormat_A8,
         {{{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 128}, {0, 0, 0, 0}}}},
        // The red byte stands for the luminance.
        {kTexture2DPixelFormat_LA88,
         {{{255, 255, 255, 255}, {0, 0, 0, 255}, {128, 128, 128, 128}, {0, 0, 0, 0}}}},
    };
    const auto image = imageOf(RawPixelLayout::RGBA8888, 2, 2, source);
    for (const auto& c : cases) {
        SCOPED_TRACE(texture2DPixelFormatName(c.format));
        auto texture = Texture2D::initWithImageRef(texturetest::handle(image).get(),
                                                   ImageOrientation::Up, false, c.format);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->pixelFormat(), c.format);
        const auto texels = readTexels(*texture);
        // readTexels returns an empty vector when its framebuffer is incomplete, so the size is
        // settled before indexing.
        ASSERT_EQ(texels.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(near(texels[i], c.expected[i], 1))
                << "texel " << i << ": " << str(texels[i]) << ", want " << str(c.expected[i]);
    }
}

// Packing into 4, 5 and 6 bits cuts the low bits off: 15 in 4 bits, 7 in 5 and 3 in 6 bits become
// 0, where rounding would give one step (17, 8 and 4 once GL widens them back). The row is long
// enough to pass through the bitmap's eight-pixel runs as well as its single pixels.
TEST_F(ImageConversion, PackingCutsLowBitsRatherThanRounding) {
    // The third pixel tests the order of the steps: white at alpha 15 is premultiplied to 15, 15,
    // 15, 15 before it is packed. If it were packed first, its colour would stay at full strength.
    const std::vector<Rgba> straight = {
        {{7, 3, 7, 255}}, {{15, 15, 15, 255}}, {{255, 255, 255, 15}}, {{255, 255, 255, 255}}};
    // The value 15 becomes 15 >> 4 = 0 in 4 bits, 15 >> 3 = 1 in 5 bits, widened to 8, and 15 >> 2
    // = 3 in 6 bits, widened to 12. That is why green differs from red and blue in RGB565.
    const struct {
        Texture2DPixelFormat format;
        std::array<Rgba, 4> expected;  // for the four pixels above, premultiplied
    } cases[] = {
        {kTexture2DPixelFormat_RGBA4444,
         {{{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 0}, {255, 255, 255, 255}}}},
        {kTexture2DPixelFormat_RGBA5551,
         {{{0, 0, 0, 255}, {8, 8, 8, 255}, {8, 8, 8, 255}, {255, 255, 255, 255}}}},
        {kTexture2DPixelFormat_RGB565,
         {{{0, 0, 0, 255}, {8, 12, 8, 255}, {8, 12, 8, 255}, {255, 255, 255, 255}}}},
    };
    // Twelve is one run of eight and four more, and the pattern of four repeats evenly in it.
    constexpr int kWidth = 12;  // the four pixels three times over
    std::vector<Rgba> row;
    for (int i = 0; i < kWidth; ++i) row.push_back(straight[size_t(i % 4)]);
    const auto image = imageOf(RawPixelLayout::RGBA8888, kWidth, 1, row);
    for (const auto& c : cases) {
        SCOPED_TRACE(texture2DPixelFormatName(c.format));
        auto texture = Texture2D::initWithImageRef(texturetest::handle(image).get(),
                                                   ImageOrientation::Up, false, c.format);
        ASSERT_TRUE(texture);
        const auto texels = readTexels(*texture);
        // The row of 12 is padded to a 16-wide texture one texel high. The loop below compares the
        // 12 picture texels and leaves the padding to other tests.
        ASSERT_EQ(texels.size(), 16u);
        for (int i = 0; i < kWidth; ++i)
            EXPECT_TRUE(near(texels[size_t(i)], c.expected[size_t(i % 4)], 1))
                << "texel " << i << ": " << str(texels[size_t(i)]) << ", want "
                << str(c.expected[size_t(i % 4)]);
    }
}

// Every repacked byte against the drawn RGBA8888 bytes of the same picture, at lengths that go
// through the plain per-pixel code only (under eight pixels), whole runs only, and both. Channels
// are cut: 4, 5 and 6 bits keep the top bits, RGB888 and LA88 the bytes themselves.
TEST_F(ImageConversion, RepackedBytesAreTheDrawnBytesCutAtEveryLength) {
    using Pack = uint32_t (*)(const uint8_t*);  // one texel from four premultiplied bytes
    // Each entry restates the packing on its own, one pixel at a time, as the yardstick for the
    // library's output. The byte count is also the step from one texel to the next in the packed
    // buffer.
    const struct {
        Texture2DPixelFormat format;
        size_t bytes;
        Pack pack;
    } layouts[] = {
        {kTexture2DPixelFormat_RGBA4444, 2,
         [](const uint8_t* p) {
             // Red takes the top four bits and alpha the lowest: 255, 128, 0, 255 packs to F80F in
             // hex.
             return uint32_t((p[0] >> 4) << 12 | (p[1] >> 4) << 8 | (p[2] >> 4) << 4 | p[3] >> 4);
         }},
        {kTexture2DPixelFormat_RGBA5551, 2,
         [](const uint8_t* p) {
             // The alpha bit is a constant 1 and p[3] is not looked at, so black packs to 0001 in
             // hex.
             return uint32_t((p[0] >> 3) << 11 | (p[1] >> 3) << 6 | (p[2] >> 3) << 1 | 1);
         }},
        {kTexture2DPixelFormat_RGB565, 2,
         [](const uint8_t* p) {
             // Green gets six bits: 255, 128, 0 packs as 31 << 11 | 32 << 5, which is FC00 in hex.
             return uint32_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
         }},
        {kTexture2DPixelFormat_RGB888, 3,
         [](const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16); }},
        {kTexture2DPixelFormat_LA88, 2,
         [](const uint8_t* p) { return uint32_t(p[0] | p[3] << 8); }},
    };
    // All sides are powers of two, so the textures have no padding: pixel i of the picture is
    // texel i of both buffers, and width x height covers them whole.
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {2, 2}, {4, 1}, {8, 1}, {4, 4}, {32, 1}, {16, 8}};
    // Opaque pixels for the layouts without alpha, which draw over nothing; every byte value
    // somewhere, with low bits set that rounding would carry.
    for (const bool opaque : {true, false})
        for (const auto& size : sizes) {
            std::vector<Rgba> pixels;
            // The odd multipliers keep neighbouring pixels unlike each other, so a pixel written
            // to the wrong place shows. The casts wrap modulo 256, also for the negative values of
            // 255 - i x 53: i = 5 gives -10, stored as 246.
            for (int i = 0; i < size.width * size.height; ++i)
                pixels.push_back({uint8_t(i * 37 + 7), uint8_t(i * 101 + 3), uint8_t(255 - i * 53),
                                  uint8_t(opaque ? 255 : i * 71 + 15)});
            const auto image = texturetest::handle(
                imageOf(RawPixelLayout::RGBA8888, size.width, size.height, pixels));
            // The RGBA8888 result is the reference rather than the source pixels, so
            // premultiplying and drawing are common to both sides and a difference points to the
            // repacking.
            const auto drawn = Texture2D::convertImage(*image, ImageOrientation::Up, false,
                                                       kTexture2DPixelFormat_RGBA8888);
            ASSERT_TRUE(drawn);
            const size_t count = size_t(size.width) * size_t(size.height);
            for (const auto& layout : layouts) {
                // Sends each layout through one of the two passes: RGB565, RGB888 and RGBA5551 get
                // the opaque pixels, RGBA4444 and LA88 the ones with varying alpha.
                if (opaque != (layout.format == kTexture2DPixelFormat_RGB565 ||
                               layout.format == kTexture2DPixelFormat_RGB888 ||
                               layout.format == kTexture2DPixelFormat_RGBA5551))
                    continue;
                SCOPED_TRACE(std::string(texture2DPixelFormatName(layout.format)) + " at " +
                             std::to_string(size.width) + "x" + std::to_string(size.height));
                const auto packed =
                    Texture2D::convertImage(*image, ImageOrientation::Up, false, layout.format);
                ASSERT_TRUE(packed);
                int wrong = 0;
                // Stops after four wrong pixels, enough to show a pattern without flooding the
                // log.
                for (size_t i = 0; i < count && wrong < 4; ++i) {
                    // Cleared first because just two or three of its four bytes are filled. The
                    // packed values above expect those to be the low bytes, as on a little-endian
                    // machine.
                    uint32_t texel = 0;
                    // Copied rather than read through a pointer, since a three-byte texel is not
                    // aligned for a wider read.
                    std::memcpy(&texel, packed->pixels.get() + i * layout.bytes, layout.bytes);
                    const uint32_t want = layout.pack(drawn->pixels.get() + i * 4);
                    if (texel != want) {
                        ++wrong;
                        ADD_FAILURE()
                            << "pixel " << i << ": " << std::hex << texel << ", want " << want;
                    }
                }
            }
        }
}

TEST_F(ImageConversion, WithoutFitThePictureSitsTopLeftAndTheRestIsZero) {
    // 5 x 3 goes into an 8 x 4 texture, which leaves three spare columns on the right and one
    // spare row below.
    constexpr int kWidth = 5, kHeight = 3;
    std::vector<Rgba> pixels;
    for (int i = 0; i < kWidth * kHeight; ++i)
        pixels.push_back({uint8_t(10 + i * 15), uint8_t(250 - i * 7), uint8_t(i * 3), 255});
    const auto image = imageOf(RawPixelLayout::RGBA8888, kWidth, kHeight, pixels);
    auto texture =
        Texture2D::initWithImageRef(texturetest::handle(image).get(), ImageOrientation::Up, false,
                                    kTexture2DPixelFormat_RGBA8888);
    ASSERT_TRUE(texture);
    // The sizes are asserted, not just expected, because the index arithmetic below has 8 and 4
    // written into it.
    ASSERT_EQ(texture->pixelsWide(), 8u);
    ASSERT_EQ(texture->pixelsHigh(), 4u);
    const auto texels = readTexels(*texture);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // The picture is indexed by its own width and the texture by 8: texel 4,2 is pixel 2 x
            // 5 + 4 = 14, the last one, and texel 5,2 is already padding.
            const Rgba want = x < kWidth && y < kHeight ? pixels[size_t(y * kWidth + x)] : kZero;
            // Exact equality holds because the pixels are opaque and drawn at their own size, so
            // neither premultiplying nor scaling changes them.
            EXPECT_EQ(texels[size_t(y * 8 + x)], want) << x << "," << y;
        }
}

// Where a stretched picture is transparent, the texels are zero whatever the memory held before.
TEST_F(ImageConversion, WithFitTransparentPixelsAreZero) {
    constexpr int kSide = 48;  // fitted into 32 x 32
    // Several rounds, because whether the allocator hands the same block out again is a matter of
    // chance.
    for (int round = 0; round < 3; ++round) {
        // Memory the conversion's buffer is likely to reuse, dirtied.
        std::unique_ptr<uint8_t[]> dirt(new uint8_t[32 * 32 * 4]);
        // Any value but zero serves; 32 x 32 x 4 = 4096 bytes is the size of the fitted RGBA8888
        // picture.
        std::memset(dirt.get(), 0xAB, 32 * 32 * 4);
        // Released before the conversion starts, since a block still held could not be reused by
        // it.
        dirt.reset();
        // The vector's pixels are zero-initialised, so the whole source is transparent and drawing
        // it adds nothing to the buffer. Any nonzero texel is then left-over memory.
        const auto image =
            imageOf(RawPixelLayout::RGBA8888, kSide, kSide, std::vector<Rgba>(kSide * kSide));
        auto texture =
            Texture2D::initWithImageRef(texturetest::handle(image).get(), ImageOrientation::Up,
                                        true, kTexture2DPixelFormat_RGBA8888);
        ASSERT_TRUE(texture);
        for (const Rgba& t : readTexels(*texture)) ASSERT_EQ(t, kZero);
    }
}

TEST_F(ImageConversion, CompressedLayoutsAndUnknownOrientationsAreRefusedWithALine) {
    const auto image = quartersImage(4, 4, {kRed, kGreen, kBlue, kWhite});
    // Counted before the refusals and again at the end: an equal count shows that none of them
    // left a texture object behind.
    const int names = liveTextureNames();
    // Each row has one thing wrong with it. The compressed formats come with orientation 0, and
    // the orientations 8 and -1 come with formats that are accepted elsewhere in these tests, so
    // the reason can have one source.
    const struct {
        Texture2DPixelFormat format;
        int orientation;
        const char* reason;
    } cases[] = {
        {kTexture2DPixelFormat_RGB_PVRTC2, 0, "Invalid pixel format"},
        {kTexture2DPixelFormat_RGB_PVRTC4, 0, "Invalid pixel format"},
        {kTexture2DPixelFormat_RGBA_PVRTC2, 0, "Invalid pixel format"},
        {kTexture2DPixelFormat_RGBA_PVRTC4, 0, "Invalid pixel format"},
        {kTexture2DPixelFormat_RGBA8888, 8, "Invalid image orientation"},
        {kTexture2DPixelFormat_Automatic, -1, "Invalid image orientation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Nothing is thrown across the library's boundary: a line, an error value and null.
        testing::internal::CaptureStdout();
        Error error;
        EXPECT_FALSE(Texture2D::initWithImageRef(texturetest::handle(image).get(),
                                                 static_cast<ImageOrientation>(c.orientation),
                                                 false, c.format, TextureOptions{}, &error));
        // The whole output is compared, so a second line or a changed prefix fails too. The
        // error's message holds the bare reason, without the prefix and the newline.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("-[Texture2D(Image) initWithImageRef:orientation:sizeToFit:"
                              "pixelFormat:]: ") +
                      c.reason + "\n");
        EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
        EXPECT_EQ(error.message, c.reason);
    }
    EXPECT_EQ(liveTextureNames(), names);
}

// Halving both sides under the 1024 cap drove the short side of a long, thin picture to zero and
// no bitmap could be made: a side down to one pixel stays one pixel.
TEST_F(ImageConversion, LongThinPicturesKeepEverySide) {
    // A side of one pixel stays at 1 while the other is halved. 1025 becomes 512.5, and the
    // content size keeps the half, while the texture side goes up to 1024. 3 x 16384 is halved
    // four times to bring the long side to 1024, and the short side ends at 1.
    const struct {
        int width, height;
        bool fit;
        UInteger texWidth, texHeight;
        Size content;
    } cases[] = {
        {1, 2048, false, 1, 1024, {1, 1024}},   {2048, 1, false, 1024, 1, {1024, 1}},
        {1, 1025, false, 1, 1024, {1, 512.5f}}, {3, 16384, true, 1, 1024, {1, 1024}},
        {16384, 3, true, 1024, 1, {1024, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::vector<Rgba> red(size_t(c.width) * size_t(c.height), kRed);
        const auto image = imageOf(RawPixelLayout::RGBA8888, c.width, c.height, red);
        ASSERT_TRUE(image);
        testing::internal::CaptureStdout();
        // Called below the texture level: the result is the buffer and its sizes, with no texture
        // made, so the bytes can be checked without drawing.
        auto converted = detail::convertImage(*image, platform::ImageOrientation::Up, c.fit,
                                              kTexture2DPixelFormat_RGBA8888, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_TRUE(converted);
        EXPECT_EQ(converted->pixelsWide, c.texWidth);
        EXPECT_EQ(converted->pixelsHigh, c.texHeight);
        EXPECT_EQ(converted->contentSize, c.content);
        // The one-pixel side is drawn whole: every texel wholly inside the content is red.
        const auto rows = size_t(c.content.height), columns = size_t(c.content.width);
        for (size_t y = 0; y < rows; ++y)
            for (size_t x = 0; x < columns; ++x) {
                // Rows are texWidth pixels apart, padding included, at four bytes a pixel.
                const uint8_t* p = converted->pixels.get() + (y * c.texWidth + x) * 4;
                ASSERT_EQ((Rgba{{p[0], p[1], p[2], p[3]}}), kRed) << x << ", " << y;
            }
    }
}

// An upright picture at its own size is its pixels as they are: premultiplied where it has alpha,
// opaque where it has none (whatever its fourth bytes hold), the padding transparent black.
TEST_F(ImageConversion, UprightPicturesKeepTheirPixelsExactly) {
    // 3 x 5 pads on both sides, to 4 x 8. 4 x 4 fills its texture exactly, so the copy is also
    // tested with no padding at all.
    const struct {
        RawPixelLayout layout;
        int width, height;
        UInteger texWidth, texHeight;
    } cases[] = {
        {RawPixelLayout::RGBA8888, 3, 5, 4, 8},
        {RawPixelLayout::RGBX8888, 3, 5, 4, 8},
        {RawPixelLayout::RGBX8888, 4, 4, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.layout)) + ": " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        std::vector<Rgba> pixels(size_t(c.width) * size_t(c.height));
        // The formulas stay within a byte for up to 16 pixels: red peaks at 40 + 9 x 15 = 175 and
        // green falls no lower than 95. RGBX8888 gets a 7 as fourth byte, which would show up if
        // it were taken for alpha.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = Rgba{{uint8_t(40 + 9 * i), uint8_t(200 - 7 * i), uint8_t(3 * i),
                              uint8_t(c.layout == RawPixelLayout::RGBX8888 ? 7 : 60 + 8 * i)}};
        const auto image = imageOf(c.layout, c.width, c.height, pixels);
        ASSERT_TRUE(image);
        auto converted = detail::convertImage(*image, platform::ImageOrientation::Up, false,
                                              kTexture2DPixelFormat_RGBA8888, nullptr);
        ASSERT_TRUE(converted);
        ASSERT_EQ(converted->pixelsWide, c.texWidth);
        ASSERT_EQ(converted->pixelsHigh, c.texHeight);
        for (size_t y = 0; y < c.texHeight; ++y)
            for (size_t x = 0; x < c.texWidth; ++x) {
                const uint8_t* p = converted->pixels.get() + (y * c.texWidth + x) * 4;
                Rgba expected = kZero;
                if (x < size_t(c.width) && y < size_t(c.height)) {
                    const Rgba& s = pixels[y * size_t(c.width) + x];
                    if (c.layout == RawPixelLayout::RGBX8888) {
                        expected = Rgba{{s[0], s[1], s[2], 255}};
                    } else {
                        // Adding 127 before dividing rounds to the nearest value. Pixel 1 has blue
                        // 3 and alpha 68: (204 + 127) / 255 = 1, where a plain division would give
                        // 0. The library must round the same way, as the comparison below is
                        // exact.
                        const auto pm = [&](uint8_t v) { return uint8_t((v * s[3] + 127) / 255); };
                        expected = Rgba{{pm(s[0]), pm(s[1]), pm(s[2]), s[3]}};
                    }
                }
                ASSERT_EQ((Rgba{{p[0], p[1], p[2], p[3]}}), expected) << x << ", " << y;
            }
    }
}

// A null image is no error worth a line: the caller gets null and stdout stays empty, unlike the
// refusals above, which print.
TEST_F(ImageConversion, NullImageAnswersNullQuietly) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Texture2D::initWithImageRef(nullptr, ImageOrientation::Up, false,
                                             kTexture2DPixelFormat_Automatic));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Gives each test its own folder with one good and one broken picture, and makes that folder the
// main bundle, so a bare file name resolves to it.
class ImageFiles : public GLTest {
protected:
    void SetUp() override {
        // The base version must still run: it makes sure there is a context and clears old GL
        // errors, which its TearDown would otherwise blame on this test.
        GLTest::SetUp();
        writeFile(dir_.path() / "tile.png",
                  encodePng(3, 2, quarters(3, 2, {kRed, kGreen, kBlue, kWhite})));
        // The full eight-byte PNG signature and one more byte: recognised as a PNG, so the failure
        // is Corrupt and not Unsupported.
        writeFile(dir_.path() / "broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0});
        // Set again for each test, because the folder is new each time and the setting belongs to
        // the program, not to the fixture.
        platform::Bundle::setMainBundlePath(dir_.path().string());
    }
    TempDir dir_;
};

// Lines name the path as the caller gave it; the error value says why, by kind.
TEST_F(ImageFiles, FailuresNameThePathAsGivenAndSayWhy) {
    const std::string prefix =
        "-[Texture2D(Image) initWithImagePath:sizeToFit:pixelFormat:]: Failed loading image at "
        "path ";
    // Bare names are looked up in the bundle, and ../tile.png must not reach the tile.png there.
    // The last path is built with its length, 8 + 1 + 4 = 13, because a plain literal would end at
    // the NUL and name the good file.
    const struct {
        std::string path;
        ErrorKind kind;
        const char* reason;
    } cases[] = {
        {dir_.file("missing.png"), ErrorKind::NotFound, "No such file or directory"},
        {"missing.png", ErrorKind::NotFound, "No such file or directory"},
        {"../tile.png", ErrorKind::NotFound, "No such file or directory"},
        {dir_.file("broken.png"), ErrorKind::Corrupt, "PNG: "},
        {"broken.png", ErrorKind::Corrupt, "PNG: "},
        {dir_.path().string(), ErrorKind::Unreadable, "is a directory"},
        {std::string("tile.png\0../x", 13), ErrorKind::InvalidArgument, "NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStdout();
        Error error;
        EXPECT_FALSE(Texture2D::initWithImagePath(c.path, false, kTexture2DPixelFormat_Automatic,
                                                  TextureOptions{}, &error));
        // c_str() ends at the first NUL, so for the last case the line is expected to show just
        // tile.png.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), prefix + "\"" + c.path.c_str() + "\"\n");
        EXPECT_EQ(error.kind, c.kind) << errorKindName(error.kind);
        // Looks for a part of the message, since after the PNG prefix the decoder's own words may
        // vary.
        EXPECT_NE(error.message.find(c.reason), std::string::npos) << error.message;
    }
}

// A relative path with a folder is taken from the working directory, as every loader does.
TEST_F(ImageFiles, RelativePathsWithAFolderAreFromTheWorkingDirectory) {
    // The working directory belongs to the whole process, so it is kept here and put back straight
    // after the load.
    const auto previous = std::filesystem::current_path();
    std::filesystem::create_directory(dir_.path() / "assets");
    writeFile(dir_.path() / "assets" / "a.png",
              encodePng(3, 2, quarters(3, 2, {kRed, kGreen, kBlue, kWhite})));
    std::filesystem::current_path(dir_.path());
    auto texture = Texture2D::initWithImagePath("assets/a.png");
    std::filesystem::current_path(previous);
    // Asserted after the directory is restored: a failed assertion returns at once and would
    // otherwise leave later tests in this test's folder.
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->contentSize(), (Size{3, 2}));
}

// A failure inside the conversion prints its own line, then the path line.
TEST_F(ImageFiles, FailuresPrintTheirLineThenThePathLine) {
    // 24 x 20: a 32 x 32 texture, whose buffers (4096 bytes drawn, 2048 repacked) no other
    // allocation here asks for.
    const std::string path = dir_.file("wide.png");
    writeFile(path, encodePng(24, 20, quarters(24, 20, {kRed, kGreen, kBlue, kWhite})));
    const std::string pathLine =
        "-[Texture2D(Image) initWithImagePath:sizeToFit:pixelFormat:]: Failed loading image at "
        "path \"" +
        path + "\"\n";
    const std::string noBitmap =
        "-[Texture2D(Image) initWithImageRef:orientation:sizeToFit:pixelFormat:]: Failed creating "
        "BitmapContext\n";
    const struct {
        const char* what;
        Texture2DPixelFormat format;
        // An exact byte count picks which step fails. In the RGB565 case the 4096-byte drawing
        // buffer is granted and the 2048-byte one for repacking is refused, so the first buffer is
        // already held when the failure comes.
        size_t failAllocation;  // 0: none
        std::string out;
    } cases[] = {
        {"no memory to draw into", kTexture2DPixelFormat_RGBA8888, 32 * 32 * 4,
         noBitmap + pathLine},
        {"no memory to repack into", kTexture2DPixelFormat_RGB565, 32 * 32 * 2,
         noBitmap + pathLine},
    };
    const int names = liveTextureNames();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        // Armed as late as possible, so that no allocation made while preparing the case can use
        // it up.
        failNextArrayOfSize = c.failAllocation;
        auto texture = Texture2D::initWithImagePath(path, false, c.format);
        // The allocator sets the variable back to 0 when it refuses, so 0 here proves the failure
        // took place. It has to be read before the next line clears it.
        const bool allocationFailed = failNextArrayOfSize == 0;
        // Disarms in case the buffer was not asked for, so the failure cannot hit a later case or
        // test.
        failNextArrayOfSize = 0;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_TRUE(allocationFailed) << "the buffer was never asked for";
        EXPECT_FALSE(texture);
        EXPECT_EQ(liveTextureNames(), names);
    }
    // Nothing is left behind: the same file loads once memory is there again.
    EXPECT_TRUE(Texture2D::initWithImagePath(path, false, kTexture2DPixelFormat_RGB565));
}

TEST_F(ImageFiles, AbsolutePathsAndBundleResourcesLoad) {
    // The same file by two routes: its full path, and its bare name through the bundle set in
    // SetUp.
    for (const std::string& path : {dir_.file("tile.png"), std::string("tile.png")}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStdout();
        auto texture = Texture2D::initWithImagePath(path, false, kTexture2DPixelFormat_RGBA8888);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->contentSize(), (Size{3, 2}));
        // The 3 x 2 picture sits in a 4 x 2 texture. Half of 3 is 1 in whole numbers, so red is
        // one pixel wide and green two: texel 2 is green, texel 3 is padding, and texel 4 starts
        // the second row with blue.
        const auto texels = readTexels(*texture);
        EXPECT_EQ(texels[0], kRed);
        EXPECT_EQ(texels[2], kGreen);
        EXPECT_EQ(texels[4], kBlue);
        EXPECT_EQ(texels[3], kZero);
    }
    // The short forms: no fit, automatic layout (a PNG with an alpha channel: RGBA8888).
    auto texture = Texture2D::initWithImagePath("tile.png");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelFormat(), kTexture2DPixelFormat_RGBA8888);
    EXPECT_EQ(texture->pixelsWide(), 4u);
    // With fit the width of 3 goes down to 2, where it went up to 4 without, and the picture then
    // covers the texture's full width.
    texture = Texture2D::initWithImagePath("tile.png", true);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelsWide(), 2u);
    EXPECT_EQ(texture->maxS(), 1.0f);
}

}  // namespace
