// What a screen shows: labels composed into the picture, and the picture letterboxed into a
// desktop window's pixels.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "gl/DrawableLayer.h"
#include "shell/app/InterfaceFile.h"
#include "shell/app/Label.h"
#include "shell/app/Window.h"
#include "shell/display/Compositor.h"
#include "shell/display/Letterbox.h"
#include "support/Sanitized.h"

using namespace platform;

namespace {

using Rgb = std::array<int, 3>;

// A view shown by a drawable layer, as the game view is, fed by presents without a context.
class SurfaceView : public View {
public:
    std::unique_ptr<Layer> layerClass() const override { return std::make_unique<DrawableLayer>(); }
};

// A picture is composed again only when something in it changed: a present that brought other
// pixels (anywhere, the last row included), a label's text, or another picture to compose into.
TEST(Display, OnlyChangedPicturesAreComposed) {
    auto window = std::make_shared<Window>();
    window->setFrame(makeRect(0, 0, 320, 480));
    auto surface = std::make_shared<SurfaceView>();
    surface->setFrame(makeRect(0, 0, 320, 480));
    auto label = std::make_shared<Label>();
    label->setFrame(makeRect(0, 0, 320, 40));
    window->addSubview(surface);
    window->addSubview(label);
    auto& layer = static_cast<DrawableLayer&>(surface->layer());
    layer.setOpaque(true);
    std::vector<uint8_t> presented(size_t{320} * 480 * 4, 90);  // alpha 90: opaque forces 255
    layer.takePresentedPixels(presented.data(), 320, 480);

    Compositor compositor;
    RgbaImage picture, other;
    ASSERT_TRUE(compositor.compose(*window, picture));
    EXPECT_EQ(picture.pixels[3], 255);
    // Bottom-up rows: the last one read back is the picture's top row.
    const size_t topRow = size_t{320} * 479 * 4;
    const struct {
        const char* what;
        std::function<void()> change;
        bool composed;
    } steps[] = {
        {"the same pixels again", [&] { layer.takePresentedPixels(presented.data(), 320, 480); },
         false},
        {"one pixel of the top row",
         [&] {
             presented[topRow + 4 * 7] = 200;
             layer.takePresentedPixels(presented.data(), 320, 480);
         },
         true},
        {"one pixel of the bottom row",
         [&] {
             presented[4 * 9 + 1] = 10;
             layer.takePresentedPixels(presented.data(), 320, 480);
         },
         true},
        {"nothing", [] {}, false},
        {"the label's text", [&] { label->setText("1"); }, true},
        {"the label's frame", [&] { label->setFrame(makeRect(0, 10, 320, 40)); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(compositor.compose(*window, picture), step.composed);
    }
    EXPECT_EQ(picture.pixels[7 * 4], 200);
    EXPECT_EQ(picture.pixels[(size_t{479} * 320 + 9) * 4 + 1], 10);
    EXPECT_EQ(picture.pixels[(size_t{479} * 320 + 9) * 4 + 3], 255);
    EXPECT_TRUE(compositor.compose(*window, other));
    EXPECT_EQ(other.pixels, picture.pixels);
}

// Layers are told apart by who they are, not by where they lie or how often they changed: the
// label of another window, in the same place and drawn as often, is a picture of its own.
TEST(Display, AnotherWindowsLayersAreComposedAnew) {
    std::shared_ptr<Window> windows[2];
    const char* texts[2] = {"1", "7"};
    for (int i = 0; i < 2; ++i) {
        windows[i] = std::make_shared<Window>();
        windows[i]->setFrame(makeRect(0, 0, 64, 48));
        auto label = std::make_shared<Label>();
        label->setFrame(makeRect(8, 8, 48, 32));
        label->setTextColor({1, 1, 1, 1});
        label->setText(texts[i]);
        windows[i]->addSubview(label);
    }
    Compositor compositor;
    RgbaImage picture;
    ASSERT_TRUE(compositor.compose(*windows[0], picture));
    const std::vector<uint8_t> first = picture.pixels;
    EXPECT_TRUE(compositor.compose(*windows[1], picture));
    EXPECT_NE(picture.pixels, first);
}

// An opaque layer's present is new when any colour byte differs, in any column of a row (the
// compare takes four pixels a step and the rest one by one), never for its alpha alone.
TEST(Display, OpaquePresentsAreNewForAnyColourByteOnly) {
    const struct {
        int width, column, byte;
        bool changed;
    } cases[] = {
        {320, 0, 0, true},  {320, 3, 1, true}, {320, 4, 2, true}, {320, 319, 0, true},
        {320, 5, 3, false}, {7, 3, 2, true},   {7, 4, 0, true},   {7, 6, 1, true},
        {7, 6, 3, false},   {7, 0, 3, false},  {7, 5, 2, true},   {3, 2, 2, true},
        {3, 1, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + ", column " + std::to_string(c.column) +
                     ", byte " + std::to_string(c.byte));
        DrawableLayer layer;
        layer.setOpaque(true);
        const int height = 3;
        std::vector<uint8_t> presented(size_t(c.width) * height * 4, 90);
        layer.takePresentedPixels(presented.data(), c.width, height);
        const uint64_t version = layer.contentsVersion();
        presented[(size_t(c.width) + size_t(c.column)) * 4 + size_t(c.byte)] ^= 0x10;
        layer.takePresentedPixels(presented.data(), c.width, height);
        EXPECT_EQ(layer.contentsVersion() != version, c.changed);
        EXPECT_EQ(layer.contents()[(size_t(c.width) + size_t(c.column)) * 4 + size_t(c.byte)],
                  c.byte == 3 ? 255 : (90 ^ 0x10));
    }
}

// A label's text sits centred in its frame, in its colour with that colour's alpha.
TEST(Display, LabelTextIsCentredInItsFrameInItsColour) {
    std::string error;
    auto contents = loadInterfaceText(R"({"objects": [
        {"id": "w", "class": "Window", "frame": [0, 0, 320, 480], "subviews": ["l"]},
        {"id": "l", "class": "Label", "frame": [40, 100, 240, 200], "font": "DejaVu Sans Bold",
         "fontSize": 30, "textColor": [1, 1, 1, 0.5], "alignment": "center"}]})",
                                      "test", &error);
    ASSERT_TRUE(contents) << error;
    auto window = std::dynamic_pointer_cast<Window>(contents->objects["w"]);
    auto label = std::dynamic_pointer_cast<Label>(contents->objects["l"]);
    ASSERT_TRUE(window && label);
    label->setText("88");
    Compositor compositor;
    RgbaImage picture;
    compositor.compose(*window, picture);
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 480);

    int top = picture.height, bottom = -1, left = picture.width, right = -1, brightest = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p =
                picture.pixels.data() + (static_cast<size_t>(y) * picture.width + x) * 4;
            if (p[0] == 0) continue;
            top = std::min(top, y), bottom = std::max(bottom, y);
            left = std::min(left, x), right = std::max(right, x);
            brightest = std::max(brightest, int{p[0]});
        }
    ASSERT_GE(bottom, 0) << "no text drawn";
    // White at half alpha over black: fully covered pixels are half bright.
    EXPECT_NEAR(brightest, 128, 1);
    // Inside the frame, with the space above and below the ink alike (a line's descent leaves a
    // little more below) and the same on either side.
    EXPECT_GE(top, 100);
    EXPECT_LT(bottom, 300);
    EXPECT_GE(left, 40);
    EXPECT_LT(right, 280);
    EXPECT_NEAR(top - 100, 299 - bottom, 12);
    EXPECT_NEAR(left - 40, 279 - right, 3);
}

// The picture fills as much of the window as its shape allows, centred between black bars; whole
// scales copy each point to a square of pixels, others blend smoothly up to the picture's own edge
// (never towards the black beyond it).
TEST(Display, PictureIsLetterboxedIntoTheWindowUpToItsEdges) {
    const Rgb background{128, 178, 204}, mark{255, 0, 0};
    RgbaImage picture;
    picture.width = 320;
    picture.height = 480;
    picture.pixels.resize(320 * 480 * 4);
    auto paint = [&](int x, int y, Rgb c) {
        uint8_t* p = picture.pixels.data() + (static_cast<size_t>(y) * 320 + x) * 4;
        p[0] = static_cast<uint8_t>(c[0]), p[1] = static_cast<uint8_t>(c[1]);
        p[2] = static_cast<uint8_t>(c[2]), p[3] = 255;
    };
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 320; ++x) paint(x, y, background);
    paint(10, 20, mark);             // shows which way up and round the picture is
    for (int y = 100; y < 104; ++y)  // a checkerboard, which any blending would blur
        for (int x = 100; x < 104; ++x)
            paint(x, y, (x + y) % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0});

    struct Case {
        int width, height;
        WindowPixelFormat format;
        int scale;  // whole-number scale, or 0
        int left, top;
    };
    const Case cases[] = {
        {320, 480, WindowPixelFormat::XRGB8888, 1, 0, 0},
        {640, 960, WindowPixelFormat::XRGB8888, 2, 0, 0},
        {960, 1440, WindowPixelFormat::XBGR8888, 3, 0, 0},
        {320, 480, WindowPixelFormat::XBGR8888, 1, 0, 0},
        {700, 960, WindowPixelFormat::XRGB8888, 2, 30, 0},    // bars left and right
        {400, 1000, WindowPixelFormat::XRGB8888, 0, 0, 200},  // 1.25, bars above and below
        {800, 600, WindowPixelFormat::XRGB8888, 0, 200, 0},   // 1.25, bars left and right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.format == WindowPixelFormat::XBGR8888 ? " XBGR" : " XRGB"));
        const int pitch = c.width * 4 + 12;  // rows padded, as surfaces may be
        std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * c.height, 0x5a);
        std::vector<uint32_t> scratch;
        drawLetterboxed(picture, {pixels.data(), c.width, c.height, pitch, c.format}, scratch);
        auto at = [&](int x, int y) {
            uint32_t word;
            std::memcpy(&word, pixels.data() + static_cast<size_t>(y) * pitch + x * 4, 4);
            const Rgb rgb{int(word >> 16 & 255), int(word >> 8 & 255), int(word & 255)};
            return c.format == WindowPixelFormat::XRGB8888 ? rgb : Rgb{rgb[2], rgb[1], rgb[0]};
        };
        auto near = [](Rgb a, Rgb b) {
            for (int i = 0; i < 3; ++i)
                if (std::abs(a[i] - b[i]) > 1) return false;
            return true;
        };
        const double scale = c.scale ? c.scale : 1.25;
        const int w = static_cast<int>(std::lround(320 * scale));
        const int h = static_cast<int>(std::lround(480 * scale));
        const int x0 = c.left, y0 = c.top, x1 = c.left + w - 1, y1 = c.top + h - 1;
        // The outer ring of the picture, corners and middles of each side.
        for (const auto& [x, y] : {std::pair{x0, y0},
                                   {x1, y0},
                                   {x0, y1},
                                   {x1, y1},
                                   {x0 + w / 2, y0},
                                   {x0 + w / 2, y1},
                                   {x0, y0 + h / 2},
                                   {x1, y0 + h / 2}})
            EXPECT_TRUE(near(at(x, y), background))
                << x << "," << y << ": " << ::testing::PrintToString(at(x, y));
        // Black bars, and nothing of the padding between rows touched.
        const Rgb black{0, 0, 0};
        if (x0 > 0) {
            EXPECT_EQ(at(x0 - 1, y0 + h / 2), black);
        }
        if (x1 < c.width - 1) {
            EXPECT_EQ(at(x1 + 1, y0 + h / 2), black);
        }
        if (y0 > 0) {
            EXPECT_EQ(at(x0 + w / 2, y0 - 1), black);
        }
        if (y1 < c.height - 1) {
            EXPECT_EQ(at(x0 + w / 2, y1 + 1), black);
        }
        EXPECT_EQ(pixels[static_cast<size_t>(pitch) - 1], 0x5a);
        if (x0 > 0) {
            // Redrawn into the same window, the picture changes and the bars are left as drawn.
            const size_t bar = static_cast<size_t>(y0 + h / 2) * pitch;
            pixels[bar] = 0x5a;
            drawLetterboxed(picture, {pixels.data(), c.width, c.height, pitch, c.format}, scratch,
                            false);
            EXPECT_EQ(pixels[bar], 0x5a);
            EXPECT_TRUE(near(at(x0, y0), background));
        }
        // The mark where it belongs: red dominates the pixel whose centre lies in point 10,20.
        const Rgb marked =
            at(x0 + static_cast<int>(10.5 * scale), y0 + static_cast<int>(20.5 * scale));
        EXPECT_GT(marked[0], 2 * marked[1]) << ::testing::PrintToString(marked);
        if (!c.scale) continue;
        // Whole scales: every pixel of a point's square is that point, exactly.
        for (int y = 100 * c.scale; y < 104 * c.scale; ++y)
            for (int x = 100 * c.scale; x < 104 * c.scale; ++x) {
                const int v = (x / c.scale + y / c.scale) % 2 ? 255 : 0;
                ASSERT_EQ(at(x0 + x, y0 + y), (Rgb{v, v, v})) << x << "," << y;
            }
    }
}

using testsupport::kSanitized;

// The process's address space now, in bytes.
size_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
    return 0;
}

// A window allowed on screen whose picture does not fit in memory: the screenshot fails with its
// reason, writes nothing, and the picture is left fit to compose into again.
TEST(Display, AScreenshotPastMemoryFailsWithItsReason) {
    if (kSanitized) GTEST_SKIP() << "no address-space limit under the sanitizers";
    auto window = std::make_shared<Window>();
    window->setFrame(makeRect(0, 0, 4000, 4000));  // 64 MB of picture
    const auto path = std::filesystem::temp_directory_path() / "zintra-display-oom.png";
    std::filesystem::remove(path);

    Compositor compositor;
    RgbaImage picture;
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    const size_t inUse = addressSpaceInUse();
    ASSERT_GT(inUse, 0u);
    rlimit tight = before;
    tight.rlim_cur = inUse + (32u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    std::string error;
    const bool written = compositor.writeScreenshot(window.get(), picture, path.string(), &error);
    setrlimit(RLIMIT_AS, &before);

    EXPECT_FALSE(written);
    EXPECT_EQ(error, "out of memory for a picture of 4000 x 4000 points");
    EXPECT_FALSE(std::filesystem::exists(path));
    // With memory back, the same picture is made whole (not taken as already the right size).
    ASSERT_TRUE(compositor.compose(*window, picture));
    EXPECT_EQ(picture.width, 4000);
    EXPECT_EQ(picture.pixels.size(), size_t{4000} * 4000 * 4);
}

}  // namespace
