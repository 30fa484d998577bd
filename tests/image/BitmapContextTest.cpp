// Bitmap contexts: the memory bytes of every supported layout, placement through the CTM and the
// y flip, clears, fills, and that nothing outside the buffer is ever written.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "BitmapInfoNames.h"
#include "raster/BitmapContext.h"

using namespace platform;

namespace {

// As a float this lies slightly above pi, so a turn by kPi / 2 has a cosine of about -4e-8 instead
// of 0. The quarter-turn tests rely on that error to show that placement tolerates it.
constexpr float kPi = 3.1415927f;

// Takes straight-alpha RGBA, top row first, with no padding between rows, so the vector must hold
// width * height * 4 bytes.
std::shared_ptr<Image> rgbaImage(size_t width, size_t height, std::vector<uint8_t> rgba) {
    return Image::fromPixels(RawPixelLayout::RGBA8888, width, height, rgba.data(), width * 4);
}

// Top row red, green; bottom row blue, half-transparent white.
std::shared_ptr<Image> quad() {
    // The last pixel is straight (255, 255, 255, 128). Drawn over zeros it becomes 128 in all four
    // premultiplied channels, which is where the 128s in kLayouts come from.
    return rgbaImage(2, 2,
                     {255, 0, 0, 255, 0, 255, 0, 255,  //
                      0, 0, 255, 255, 255, 255, 255, 128});
}

// The two flags choose the colour space: gray is tested first, then rgb. With both false the
// context gets a null colour space, as the alpha-only layout needs.
struct LayoutCase {
    const char* name;
    size_t bitsPerComponent;
    size_t pixelBytes;
    bool gray;
    bool rgb;
    uint32_t info;
    std::vector<uint8_t> bytes;  // the 2 x 2 buffer after drawing quad() over zeros
};

// The last pixel shows how each layout stores half coverage. RGBA keeps (128, 128, 128, 128).
// RGB555 drops the low three bits of each channel, 128 >> 3 = 16, and 16 << 10 | 16 << 5 | 16 is
// 0x4210. For gray, red gives (299 * 255 + 500) / 1000 = 76.
const LayoutCase kLayouts[] = {
    {"rgba_premultiplied_32big",
     8,
     4,
     false,
     true,
     bitmapinfo::kPremultipliedLast32Big,
     {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 128}},
    {"rgba_premultiplied_no_order",
     8,
     4,
     false,
     true,
     bitmapinfo::kPremultipliedLast,
     {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 128}},
    // No alpha: colour lands over what was there (black), the skipped byte written 255.
    {"rgbx_32big",
     8,
     4,
     false,
     true,
     bitmapinfo::kNoneSkipLast32Big,
     {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 255}},
    // Little-endian words 0x7C00, 0x03E0, 0x001F, 0x4210 (128 is 16 of 31).
    {"rgb555_16little",
     5,
     2,
     false,
     true,
     bitmapinfo::kNoneSkipFirst16Little,
     {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42}},
    // Rec.601: red 76, green 150, blue 29.
    {"gray", 8, 1, true, false, bitmapinfo::kNone, {76, 150, 29, 128}},
    {"alpha_only", 8, 1, false, false, bitmapinfo::kAlphaOnly, {255, 255, 255, 128}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase. Without it a failing case would be printed as a dump of the struct's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

class BitmapLayouts : public testing::TestWithParam<LayoutCase> {};

// Draws the 2 x 2 image at its own size into a zeroed 2 x 2 buffer with unpadded rows. Each source
// pixel therefore meets exactly one destination pixel, and the whole buffer can be compared at
// once.
TEST_P(BitmapLayouts, DrawnImageBytes) {
    const LayoutCase& c = GetParam();
    std::vector<uint8_t> buffer(c.bytes.size(), 0);
    const auto space = c.gray  ? ColorSpace::createDeviceGray()
                       : c.rgb ? ColorSpace::createDeviceRGB()
                               : nullptr;
    auto context = BitmapContext::create(buffer.data(), 2, 2, c.bitsPerComponent, 2 * c.pixelBytes,
                                         space.get(), c.info);
    ASSERT_TRUE(context);
    // The pixel size is never passed to create; the context has to work it out from the component
    // depth, the colour space and the flags.
    EXPECT_EQ(context->bytesPerPixel(), c.pixelBytes);
    context->drawImage(makeRect(0, 0, 2, 2), *quad());
    EXPECT_EQ(buffer, c.bytes);
}

// The layout's name becomes part of the test's name. GoogleTest accepts only letters, digits and
// underscores there and wants each name to be unique, so new entries in kLayouts must follow that.
INSTANTIATE_TEST_SUITE_P(Supported, BitmapLayouts, testing::ValuesIn(kLayouts),
                         [](const auto& test) { return std::string(test.param.name); });

// Every case must both return no context and explain itself through the error string. Only "rows
// too short" has a stride below its pixels' needs: 2 pixels of 4 bytes take 8 bytes and it passes
// 7. The other cases keep wide enough rows, so the stride is not the ground for refusing them.
TEST(BitmapContext, UnsupportedCombinationsAreRefusedWithAReason) {
    using bitmapinfo::alpha;
    uint8_t buffer[64] = {};
    const auto rgb = ColorSpace::createDeviceRGB();
    const auto gray = ColorSpace::createDeviceGray();
    const struct {
        const char* what;
        void* data;
        size_t width, height, bpc, bytesPerRow;
        const ColorSpace* space;
        uint32_t info;
    } cases[] = {
        {"RGB without alpha or skip", buffer, 2, 2, 8, 8, rgb.get(), bitmapinfo::kNone},
        {"premultiplied first", buffer, 2, 2, 8, 8, rgb.get(),
         alpha(ImageAlphaInfo::PremultipliedFirst) | kBitmapByteOrder32Big},
        {"straight alpha", buffer, 2, 2, 8, 8, rgb.get(),
         alpha(ImageAlphaInfo::Last) | kBitmapByteOrder32Big},
        {"skip last without byte order", buffer, 2, 2, 8, 8, rgb.get(),
         alpha(ImageAlphaInfo::NoneSkipLast)},
        {"5 bits with 32-bit order", buffer, 2, 2, 5, 4, rgb.get(),
         alpha(ImageAlphaInfo::NoneSkipFirst) | kBitmapByteOrder32Big},
        {"16 bits per component", buffer, 2, 2, 16, 16, rgb.get(),
         bitmapinfo::kPremultipliedLast32Big},
        {"gray with alpha", buffer, 2, 2, 8, 2, gray.get(), bitmapinfo::kPremultipliedLast},
        {"alpha only with a colour space", buffer, 2, 2, 8, 2, rgb.get(), bitmapinfo::kAlphaOnly},
        {"no colour space with colour", buffer, 2, 2, 8, 8, nullptr,
         bitmapinfo::kPremultipliedLast32Big},
        {"rows too short", buffer, 2, 2, 8, 7, rgb.get(), bitmapinfo::kPremultipliedLast32Big},
        {"zero width", buffer, 0, 2, 8, 8, rgb.get(), bitmapinfo::kPremultipliedLast32Big},
        {"zero height", buffer, 2, 0, 8, 8, rgb.get(), bitmapinfo::kPremultipliedLast32Big},
        {"null data", nullptr, 2, 2, 8, 8, rgb.get(), bitmapinfo::kPremultipliedLast32Big},
        {"unknown flag bits", buffer, 2, 2, 8, 8, rgb.get(),
         bitmapinfo::kPremultipliedLast32Big | 0x100},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a message left by an earlier case cannot satisfy the
        // check for this one.
        std::string error;
        EXPECT_FALSE(BitmapContext::create(c.data, c.width, c.height, c.bpc, c.bytesPerRow, c.space,
                                           c.info, &error))
            << c.what;
        // The prefix "BitmapContext: " is 15 characters long, so a size above 15 means that some
        // reason follows it.
        EXPECT_TRUE(error.starts_with("BitmapContext: ") && error.size() > 15)
            << c.what << ": " << error;
    }
}

// A w x h RGBA context over its own buffer, with helpers to read pixels by buffer row.
struct RgbaCanvas {
    size_t width, height;
    // The context draws straight into this storage through the pointer taken in the constructor,
    // so the vector must never be resized or reassigned while the context is in use. Being
    // declared before the context, it is also destroyed after it.
    std::vector<uint8_t> buffer;
    std::unique_ptr<BitmapContext> context;

    // The fill value goes into every byte. Tests of clearing pass a nonzero one, so that a zeroed
    // pixel can be told from one that was left alone.
    RgbaCanvas(size_t w, size_t h, uint8_t fill = 0)
        : width(w), height(h), buffer(w * h * 4, fill) {
        context = BitmapContext::create(buffer.data(), w, h, 8, w * 4,
                                        ColorSpace::createDeviceRGB().get(),
                                        bitmapinfo::kPremultipliedLast32Big);
    }
    // Row 0 is the top of the picture, while the drawing space counts y upwards: the pixel whose
    // lower edge is at y sits in row height - 1 - y. Nothing is range-checked, so x and row must
    // lie inside the canvas.
    std::vector<uint8_t> at(size_t x, size_t row) const {
        const uint8_t* p = buffer.data() + (row * width + x) * 4;
        return {p, p + 4};
    }
};

const std::vector<uint8_t> kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kClear{0, 0, 0, 0};

// The same arrangement as quad() but with every pixel opaque, so that any alpha other than 255 in
// a result comes from the drawing and not from the source.
std::shared_ptr<Image> opaqueQuad() {
    return rgbaImage(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
}

// The three colours of the top row differ, so a left-right mirror would show up as well as a
// vertical flip.
TEST(BitmapContext, ImageTopRowLandsInBufferRowZero) {
    // 3 x 2: top row red, green, blue; bottom row white.
    const auto image =
        rgbaImage(3, 2, {255, 0,   0,   255, 0,   255, 0,   255, 0,   0,   255, 255,  //
                         255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255});
    RgbaCanvas canvas(3, 2);
    canvas.context->drawImage(makeRect(0, 0, 3, 2), *image);
    EXPECT_EQ(canvas.at(0, 0), kRed);
    EXPECT_EQ(canvas.at(1, 0), kGreen);
    EXPECT_EQ(canvas.at(2, 0), kBlue);
    for (size_t x = 0; x < 3; ++x) EXPECT_EQ(canvas.at(x, 1), kWhite);
}

// A 2-high image on a 4-high canvas has its top row in buffer row 4 - 2 - ty. Moving up by 1 gives
// row 1, and with no translation it is row 2.
TEST(BitmapContext, TranslationPlacesTheImageInTheYUpSpace) {
    const auto image = opaqueQuad();
    const struct {
        const char* what;
        float tx, ty;
        size_t column, row;  // where the image's top-left pixel lands in the buffer
    } cases[] = {
        {"origin: bottom-left", 0, 0, 0, 2},
        {"up by 2: top-left", 0, 2, 0, 0},
        {"right 2, up 1", 2, 1, 2, 1},
    };
    for (const auto& c : cases) {
        RgbaCanvas canvas(4, 4);
        canvas.context->translateCTM(c.tx, c.ty);
        canvas.context->drawImage(makeRect(0, 0, 2, 2), *image);
        EXPECT_EQ(canvas.at(c.column, c.row), kRed) << c.what;
        EXPECT_EQ(canvas.at(c.column + 1, c.row), kGreen) << c.what;
        EXPECT_EQ(canvas.at(c.column, c.row + 1), kBlue) << c.what;
        EXPECT_EQ(canvas.at(c.column + 1, c.row + 1), kWhite) << c.what;
        size_t painted = 0;
        // Looks at the alpha bytes only, which start at offset 3. The canvas began at zero and the
        // image is opaque, so exactly four nonzero alphas mean that no neighbour was painted.
        for (size_t i = 3; i < canvas.buffer.size(); i += 4) painted += canvas.buffer[i] != 0;
        EXPECT_EQ(painted, 4u) << c.what << ": pixels outside the image were touched";
    }
}

// Scaled up, alone or after a float quarter turn (an oriented texture being fitted): the corners
// keep their pixels and the whole rectangle is opaque, its edges not faded into transparency.
TEST(BitmapContext, ScaledImagesKeepCornersAndFillTheRect) {
    // The rotation acts first and the translation second, taking (x, y) to (2 - y, x). The red
    // pixel's centre (0.5, 1.5) goes to (0.5, 0.5), the bottom-left, and the green one (1.5, 1.5)
    // goes to (0.5, 1.5), the top-left.
    const auto right = AffineTransform::rotate(AffineTransform::makeTranslation(2, 0), kPi / 2);
    const struct {
        const char* what;
        AffineTransform orientation;
        std::vector<uint8_t> topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {"scaled", AffineTransform::identity(), kRed, kGreen, kBlue, kWhite},
        {"turned right and scaled", right, kGreen, kWhite, kRed, kBlue},
    };
    for (const auto& c : cases) {
        RgbaCanvas canvas(8, 8);
        // The scale is set before the orientation so that it acts after it: the image is turned
        // within its own 2 x 2 square, which is then enlarged to fill the 8 x 8 canvas.
        canvas.context->scaleCTM(4, 4);
        canvas.context->concatCTM(c.orientation);
        canvas.context->drawImage(makeRect(0, 0, 2, 2), *opaqueQuad());
        EXPECT_EQ(canvas.at(0, 0), c.topLeft) << c.what;
        EXPECT_EQ(canvas.at(7, 0), c.topRight) << c.what;
        EXPECT_EQ(canvas.at(0, 7), c.bottomLeft) << c.what;
        EXPECT_EQ(canvas.at(7, 7), c.bottomRight) << c.what;
        for (size_t i = 3; i < canvas.buffer.size(); i += 4)
            ASSERT_EQ(canvas.buffer[i], 255) << c.what << " pixel " << i / 4;
        // This pixel's centre is 3.5 / 4 = 0.875 source pixels from the left and the top, between
        // the source centres at 0.5 and 1.5. Picking the nearest pixel would give pure red or pure
        // green here and fail the check.
        const auto middle = canvas.at(3, 3);  // filtered: a mix of all four
        EXPECT_TRUE(middle[0] > 0 && middle[1] > 0 && middle[2] > 0) << c.what;
    }
}

// The image orientations as the texture code builds them (float quarter turns included) copy
// every pixel exactly to where the orientation puts it, even far from the origin where the
// angles' rounding is largest.
TEST(BitmapContext, QuarterTurnsAndMirrorsAreExact) {
    // The width is above 256 so that a column needs two bytes: u = 1029 is stored as 5 in red and
    // 4 in green. Blue is 1, 51 or 101 for the row. Full alpha keeps premultiplying from changing
    // these values.
    const size_t W = 1030, H = 3;  // each pixel tells its own position
    std::vector<uint8_t> rgba;
    for (size_t v = 0; v < H; ++v)
        for (size_t u = 0; u < W; ++u)
            rgba.insert(rgba.end(), {uint8_t(u), uint8_t(u >> 8), uint8_t(v * 50 + 1), 255});
    const auto image = rgbaImage(W, H, rgba);
    const float w = float(W), h = float(H);
    using T = AffineTransform;
    // Each transform, carrying the rounding of its float angles, is paired with the exact mapping
    // it stands for. With a cosine off by about 4e-8, a pixel 1030 columns out drifts by roughly
    // 4.5e-5 of a pixel, which must not blend in a neighbour.
    const struct {
        const char* what;
        T transform;
        bool swapped;
        // The two floats are the width and height of the image before it is turned, even for the
        // orientations that swap the sides.
        Point (*maps)(Point, float, float);  // the orientation's intended (x, y) -> (x', y')
    } cases[] = {
        {"up", T::identity(), false, [](Point p, float, float) { return p; }},
        {"down", T::rotate(T::makeTranslation(w, h), kPi), false,
         [](Point p, float width, float height) {
             return Point{width - p.x, height - p.y};
         }},
        {"left", T::rotate(T::makeTranslation(0, w), 3 * kPi / 2), true,
         [](Point p, float width, float) {
             // Three quarter turns take (x, y) to (y, -x), and the translation by (0, w) brings
             // the result back above zero.
             return Point{p.y, width - p.x};
         }},
        {"right", T::rotate(T::makeTranslation(h, 0), kPi / 2), true,
         [](Point p, float, float height) {
             return Point{height - p.y, p.x};
         }},
        {"up mirrored", T::scale(T::makeTranslation(w, 0), -1, 1), false,
         [](Point p, float width, float) {
             return Point{width - p.x, p.y};
         }},
        {"down mirrored", T::scale(T::makeTranslation(0, h), 1, -1), false,
         [](Point p, float, float height) {
             return Point{p.x, height - p.y};
         }},
        {"left mirrored", T::rotate(T::scale(T::makeTranslation(h, w), -1, 1), 3 * kPi / 2), true,
         [](Point p, float width, float height) {
             // Read the transform from the inside out: the rotation gives (y, -x), the mirror (-y,
             // -x), and the translation by (h, w) gives (h - y, w - x).
             return Point{height - p.y, width - p.x};
         }},
        {"right mirrored", T::rotate(T::makeScale(-1, 1), kPi / 2), true,
         [](Point p, float, float) {
             // The rotation gives (-y, x) and the mirror turns that into (y, x), a plain swap of
             // the axes that already lies in the positive quadrant, so no translation is needed.
             return Point{p.y, p.x};
         }},
    };
    for (const auto& c : cases) {
        // Orientations that swap the axes need a canvas 3 wide and 1030 high; the others keep the
        // image's own shape.
        const size_t bw = c.swapped ? H : W, bh = c.swapped ? W : H;
        RgbaCanvas canvas(bw, bh);
        if (!c.transform.isIdentity()) canvas.context->concatCTM(c.transform);
        canvas.context->drawImage(makeRect(0, 0, w, h), *image);
        // Mismatches are counted over all 3090 pixels and reported once per orientation, so that
        // one wrong transform does not produce thousands of failures.
        size_t wrong = 0;
        for (size_t v = 0; v < H; ++v) {
            for (size_t u = 0; u < W; ++u) {
                // The pixel's centre in the y-up drawing space, moved as the orientation says.
                const Point to =
                    c.maps({static_cast<float>(u) + 0.5f, h - static_cast<float>(v) - 0.5f}, w, h);
                // Centres lie half a pixel away from any edge, so the cast to an integer finds the
                // right cell. For "up", the top-left pixel has its centre at (0.5, 2.5) and lands
                // in column 0, row 3 - 2.5 = 0.5, cut to 0.
                const auto got = canvas.at(size_t(to.x), size_t(float(bh) - to.y));
                const uint8_t* want = &rgba[(v * W + u) * 4];
                wrong += !std::equal(got.begin(), got.end(), want);
            }
        }
        EXPECT_EQ(wrong, 0u) << c.what;
    }
}

TEST(BitmapContext, ClearRectZeroesExactlyTheRectThroughTheCtm) {
    // The nonzero background reveals both kinds of error: a pixel cleared outside the rectangle,
    // and one inside it that kept some of its bytes, alpha included.
    RgbaCanvas canvas(4, 3, 0xAB);
    canvas.context->translateCTM(1, 0);
    canvas.context->scaleCTM(1, 2);
    canvas.context->clearRect(makeRect(0, 0.5f, 2, 0.5f));  // device x 1..3, y 1..2: buffer row 1
    for (size_t row = 0; row < 3; ++row)
        for (size_t x = 0; x < 4; ++x) {
            const bool inside = row == 1 && (x == 1 || x == 2);
            EXPECT_EQ(canvas.at(x, row), inside ? kClear : std::vector<uint8_t>(4, 0xAB))
                << x << "," << row;
        }
}

TEST(BitmapContext, RotatedClearRectZeroesThePixelsWhoseCentresAreInside) {
    RgbaCanvas canvas(8, 8, 0xAB);
    canvas.context->translateCTM(4, 4);
    canvas.context->rotateCTM(kPi / 4);
    canvas.context->clearRect(makeRect(-2, -2, 4, 4));  // a diamond around (4, 4)
    for (size_t row = 0; row < 8; ++row)
        for (size_t x = 0; x < 8; ++x) {
            const double dx = static_cast<double>(x) + 0.5 - 4,
                         dy = (static_cast<double>(8 - row) - 0.5) - 4;
            // A square of side 4 turned by 45 degrees is the set where |dx| + |dy| is below 2 *
            // sqrt(2), about 2.83. For pixel centres that sum is a whole number, so 1 and 2 are
            // inside and 3 is outside. No centre lies on the edge, where rounding could decide.
            const bool inside = std::abs(dx) + std::abs(dy) < 2 * std::sqrt(2.0);
            EXPECT_EQ(canvas.at(x, row), inside ? kClear : std::vector<uint8_t>(4, 0xAB))
                << x << "," << row;
        }
}

TEST(BitmapContext, TexturePlacementClearsThenDrawsTopLeft) {
    // What the texture code does without sizeToFit: 3 x 2 picture into a 4 x 4 texture.
    RgbaCanvas canvas(4, 4, 0xCD);
    const auto image = rgbaImage(3, 2, std::vector<uint8_t>(24, 255));
    // Clearing comes before the translation because the rectangle goes through the CTM. After
    // moving up by 2 the same rectangle would span y 2 to 6 and leave the two bottom rows at 0xCD.
    canvas.context->clearRect(makeRect(0, 0, 4, 4));
    canvas.context->translateCTM(0, 4 - 2);
    canvas.context->drawImage(makeRect(0, 0, 3, 2), *image);
    for (size_t row = 0; row < 4; ++row)
        for (size_t x = 0; x < 4; ++x)
            EXPECT_EQ(canvas.at(x, row), (row < 2 && x < 3) ? kWhite : kClear) << x << "," << row;
}

TEST(BitmapContext, EachSourceLayoutDrawsAsPremultipliedRgba) {
    // Five bits are widened by repeating the top bits below: 16 becomes 16 << 3 | 16 >> 2 = 132, 1
    // becomes 8, and 31 becomes 255.
    const uint16_t rgb555 = 0x7C00 | (16 << 5) | 1;  // R 31, G 16, B 1
    const uint8_t gray[] = {100}, grayAlpha[] = {200, 128}, alpha[] = {64};
    // The 77 sits in the byte that RGBX ignores, so the result must show alpha 255. For RGBA the
    // colours are multiplied by alpha: 200 * 128 / 255 is 100 after rounding.
    const uint8_t rgbx[] = {1, 2, 3, 77}, rgba[] = {200, 100, 0, 128};
    const struct {
        const char* what;
        RawPixelLayout layout;
        const void* pixel;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"RGBA straight in", RawPixelLayout::RGBA8888, rgba, {100, 50, 0, 128}},
        {"RGBX", RawPixelLayout::RGBX8888, rgbx, {1, 2, 3, 255}},
        {"RGB555, 5 bits widened", RawPixelLayout::RGB555, &rgb555, {255, 132, 8, 255}},
        {"gray", RawPixelLayout::Gray8, gray, {100, 100, 100, 255}},
        {"gray+alpha", RawPixelLayout::GrayAlpha88, grayAlpha, {100, 100, 100, 128}},
        {"alpha only draws black", RawPixelLayout::Alpha8, alpha, {0, 0, 0, 64}},
    };
    for (const auto& c : cases) {
        // One stride of 4 serves every layout, as it is at least as wide as the largest pixel here
        // and there is only one row.
        const auto image = Image::fromPixels(c.layout, 1, 1, c.pixel, 4);
        ASSERT_TRUE(image) << c.what;
        RgbaCanvas canvas(1, 1);
        canvas.context->drawImage(makeRect(0, 0, 1, 1), *image);
        EXPECT_EQ(canvas.at(0, 0), c.expected) << c.what;
    }
}

TEST(BitmapContext, DrawingCompositesOverWhatIsThere) {
    RgbaCanvas canvas(1, 1);
    canvas.context->drawImage(makeRect(0, 0, 1, 1), *rgbaImage(1, 1, {0, 0, 255, 255}));
    canvas.context->drawImage(makeRect(0, 0, 1, 1), *rgbaImage(1, 1, {255, 0, 0, 128}));
    // The half-transparent red is (128, 0, 0, 128) once premultiplied. The blue below keeps 255 *
    // (255 - 128) / 255 = 127, and alpha is 127 + 128 = 255.
    EXPECT_EQ(canvas.at(0, 0), (std::vector<uint8_t>{128, 0, 127, 255}));
}

TEST(BitmapContext, FillMaskAndFillRectUseTheGrayFillColour) {
    std::vector<uint8_t> buffer(4 * 2, 0);
    const auto gray = ColorSpace::createDeviceGray();
    auto context = BitmapContext::create(buffer.data(), 4, 2, 8, 4, gray.get(), bitmapinfo::kNone);
    ASSERT_TRUE(context);
    context->setGrayFillColor(1, 1);
    const uint8_t coverage[] = {255, 128, 0};
    const auto mask = Image::fromPixels(RawPixelLayout::Alpha8, 3, 1, coverage, 3);
    // With y pointing up, y = 1 in a buffer 2 high is the first row in memory. Coverage 128 of
    // white over black gives 128, and the fourth pixel of that row lies outside the mask and stays
    // 0.
    context->fillMask(makeRect(0, 1, 3, 1), *mask);  // the top row
    // Half gray is 127.5 out of 255 and is stored as 128. Only the last byte changes, since the
    // rectangle covers x 3 to 4 in the bottom row.
    context->setGrayFillColor(0.5f, 1);
    context->fillRect(makeRect(3, 0, 1, 1));  // bottom-right pixel
    EXPECT_EQ(buffer, (std::vector<uint8_t>{255, 128, 0, 0, 0, 0, 0, 128}));
}

TEST(BitmapContext, SingularTransformsDrawNothing) {
    RgbaCanvas canvas(4, 4, 7);
    // A zero scale flattens everything to a line and leaves the matrix without an inverse. Drawing
    // and clearing must both leave the 7s as they are.
    canvas.context->scaleCTM(0, 1);
    canvas.context->drawImage(makeRect(0, 0, 4, 4), *opaqueQuad());
    canvas.context->clearRect(makeRect(0, 0, 4, 4));
    EXPECT_EQ(canvas.buffer, std::vector<uint8_t>(64, 7));
}

// Each new operation is applied to points before those already in the CTM. If they were appended
// instead, (0, 0) would go to (10, 0), then (20, 0), and end at (21, 1) rather than (12, 3).
TEST(BitmapContext, CtmOperationsActBeforeTheCurrentTransform) {
    RgbaCanvas canvas(1, 1);
    auto& c = *canvas.context;
    EXPECT_TRUE(c.getCTM().isIdentity());
    c.translateCTM(10, 0);
    c.scaleCTM(2, 3);
    c.concatCTM(AffineTransform::makeTranslation(1, 1));
    // (0, 0) -> translate (1, 1) -> scale (2, 3) -> translate (12, 3).
    EXPECT_EQ(c.getCTM().apply({0, 0}), (Point{12, 3}));
}

// Images far larger than the buffer, partly outside, rotated, mirrored: the rows' padding and the
// bytes after the buffer keep their canary value, in every layout (in place and staged).
TEST(BitmapContext, NeverWritesOutsideItsPixels) {
    std::vector<uint8_t> big(40 * 30 * 4);
    // The alpha bytes run through the multiples of 4 from 0 to 252, so the source mixes clear
    // pixels with many degrees of translucency.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 31 + 7);
    const auto image = Image::fromPixels(RawPixelLayout::RGBA8888, 40, 30, big.data(), 160);
    const auto rgb = ColorSpace::createDeviceRGB(), gray = ColorSpace::createDeviceGray();
    const struct {
        const char* what;
        size_t bpc, pixelBytes;
        const ColorSpace* space;
        uint32_t info;
        size_t offset;  // of the buffer within its allocation, to unalign it
    } layouts[] = {
        {"rgba", 8, 4, rgb.get(), bitmapinfo::kPremultipliedLast32Big, 0},
        {"rgba unaligned", 8, 4, rgb.get(), bitmapinfo::kPremultipliedLast32Big, 1},
        {"rgbx", 8, 4, rgb.get(), bitmapinfo::kNoneSkipLast32Big, 0},
        {"rgb555", 5, 2, rgb.get(), bitmapinfo::kNoneSkipFirst16Little, 0},
        {"gray", 8, 1, gray.get(), bitmapinfo::kNone, 0},
        {"alpha", 8, 1, nullptr, bitmapinfo::kAlphaOnly, 0},
    };
    // The canary must differ from what the final white fill writes, because the last check takes a
    // changed first byte as proof that the fill arrived.
    constexpr size_t kWidth = 5, kHeight = 3, kPad = 4, kCanary = 0x5C;
    for (const auto& l : layouts) {
        const size_t stride = kWidth * l.pixelBytes + kPad;
        // The 16 extra bytes catch a write past the last row, and the bytes before the offset
        // catch one ahead of the first pixel.
        std::vector<uint8_t> memory(l.offset + stride * kHeight + 16, kCanary);
        uint8_t* data = memory.data() + l.offset;
        auto context = BitmapContext::create(data, kWidth, kHeight, l.bpc, stride, l.space, l.info);
        ASSERT_TRUE(context) << l.what;
        // Now the image spans x -3 to 37 and y -7 to 23, past all four sides of the 5 x 3 buffer.
        // The CTM is never reset, so the rotation and the mirrored scale below add to this
        // translation.
        context->translateCTM(-3, -7);
        context->drawImage(makeRect(0, 0, 40, 30), *image);
        context->rotateCTM(0.5f);
        context->drawImage(makeRect(-2, -2, 40, 30), *image);
        context->scaleCTM(-3, 0.25f);
        context->drawImage(makeRect(-10, 5, 40, 30), *image);
        // The rectangle has to cover the buffer through the whole accumulated CTM. The farthest
        // buffer corner is about 12.8 units from the translated origin, and undoing the 0.25 scale
        // stretches that to at most about 51, well within the 100 allowed on each side.
        context->clearRect(makeRect(-100, -100, 400, 400));
        context->setGrayFillColor(1, 1);
        context->fillRect(makeRect(-100, -100, 400, 400));
        for (size_t i = 0; i < l.offset; ++i) EXPECT_EQ(memory[i], kCanary) << l.what;
        for (size_t row = 0; row < kHeight; ++row)
            for (size_t i = kWidth * l.pixelBytes; i < stride; ++i)
                EXPECT_EQ(data[row * stride + i], kCanary) << l.what << " row " << row;
        for (size_t i = stride * kHeight; i < stride * kHeight + 16; ++i)
            EXPECT_EQ(data[i], kCanary) << l.what << " after the buffer";
        // The fill did reach every pixel, so the draws went where they were meant to.
        EXPECT_NE(data[0], kCanary) << l.what;
    }
}

}  // namespace
