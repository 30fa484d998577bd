// The game view on a real GL context: its surface, scene and frames, read back pixel by pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <type_traits>

#include "Classes/Tovrin.h"
#include "core/Bundle.h"
#include "gl/DrawableLayer.h"
#include "shell/app/Coder.h"
#include "shell/app/InterfaceFile.h"
#include "support/EncodedImages.h"
#include "support/LogCapture.h"
#include "texture2d/Texture2D.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Views come from the coder initialiser, or without a context for the board alone; a default
// constructed one would have no context yet be drawable.
static_assert(!std::is_default_constructible_v<Tovrin>);

namespace {

class GameView : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = fs::temp_directory_path() / ("zintra-gameview-" + std::to_string(::getpid()));
        fs::remove_all(bundle);
        fs::copy(fs::path(ZINTRA_RESOURCE_DIR), bundle);
        platform::Bundle::setMainBundlePath(bundle.string());
        std::srand(1);
        std::fill(std::begin(spriteEventCount), std::end(spriteEventCount), 0.0f);
        for (int k = 0; k < 9; ++k) spriteEventDir[k] = k % 2 == 0 ? 1.0f : -1.0f;
    }
    void TearDown() override {
        view.reset();
        contents.reset();
        platform::GLContext::setCurrentContext(nullptr);
        fs::remove_all(bundle);
    }

    // Makes a view the way the interface file does.
    std::shared_ptr<Tovrin> make(const std::string& frame = "0, 0, 320, 480") {
        std::string error;
        contents = platform::loadInterfaceText(
            R"({"objects": [{"id": "v", "class": "Tovrin", "frame": [)" + frame + "]}]}", "test",
            &error);
        EXPECT_TRUE(contents) << error;
        if (!contents) return nullptr;
        return std::dynamic_pointer_cast<Tovrin>(contents->objects["v"]);
    }

    const platform::DrawableLayer& layer() const {
        return static_cast<const platform::DrawableLayer&>(view->layer());
    }
    // RGBA at (x, y) in points from the top left of the last presented frame.
    std::array<int, 4> at(int x, int y) const {
        const auto& px = layer().contents();
        const size_t i = (static_cast<size_t>(y) * layer().contentsWidth() + x) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }
    static bool isClear(std::array<int, 4> p) {
        return std::abs(p[0] - 128) <= 1 && std::abs(p[1] - 179) <= 1 && std::abs(p[2] - 204) <= 1;
    }
    static bool isWhite(std::array<int, 4> p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
    int countPixels(bool (*pred)(std::array<int, 4>)) const {
        int n = 0;
        for (int y = 0; y < layer().contentsHeight(); ++y)
            for (int x = 0; x < layer().contentsWidth(); ++x) n += pred(at(x, y));
        return n;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) view->drawView();
    }

    fs::path bundle;
    std::optional<platform::InterfaceContents> contents;
    std::shared_ptr<Tovrin> view;
    LogCapture log;
};

TEST_F(GameView, InitialiserMakesTheSurfaceAndTheScene) {
    view = make();
    ASSERT_TRUE(view);
    EXPECT_EQ(log.take(), (Lines{"initWithCode"}));
    EXPECT_EQ(platform::GLContext::currentContext(), view->context().get());
    EXPECT_EQ(view->pixelWidth(), 320);
    EXPECT_EQ(view->pixelHeight(), 480);
    EXPECT_EQ(view->depthbuffer(), 0u);
    EXPECT_EQ(view->animationInterval(), 1.0 / 60.0);
    EXPECT_EQ(view->animationTimer(), nullptr);
    EXPECT_EQ(view->scores(), 0);
    ASSERT_NE(view->background(), nullptr);  // the 320x480 wallpaper, in a 512x512 texture
    EXPECT_EQ(view->background()->pixelsWide(), 512u);
    EXPECT_EQ(view->background()->pixelsHigh(), 512u);
    const GLuint* t = view->spriteTextures();
    EXPECT_TRUE(t[0] && t[1] && t[2] && t[0] != t[1] && t[1] != t[2] && t[0] != t[2]);

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::vector<GLint>(viewport, viewport + 4)), (std::vector<GLint>{0, 0, 320, 480}));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.5f);
    EXPECT_FLOAT_EQ(clear[1], 0.7f);
    EXPECT_FLOAT_EQ(clear[2], 0.8f);
    // The frustum (-s, s, -s/aspect, s/aspect, 0.1, 1000) with s = 0.057735026.
    GLfloat p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    const float s = 0.057735026f, top = 0.086602539f;
    EXPECT_NEAR(p[0], 0.2f / (2 * s), 1e-4);
    EXPECT_NEAR(p[5], 0.2f / (2 * top), 1e-4);
    EXPECT_NEAR(p[10], -(1000.0f + 0.1f) / (1000.0f - 0.1f), 1e-5);
    EXPECT_NEAR(p[14], -2 * 1000.0f * 0.1f / (1000.0f - 0.1f), 1e-5);
    EXPECT_FLOAT_EQ(p[11], -1.0f);
}

TEST_F(GameView, ViewportTruncatesFractionalBounds) {
    view = make("0, 0, 320.7, 480.9");
    ASSERT_TRUE(view);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 480);
}

TEST_F(GameView, FramesShowTheFieldThenTheSpritesWhereTheProjectionPutsThem) {
    // Without the sprite images the sprites are plain white squares, easy to measure.
    fs::remove(bundle / "00-1.png");
    view = make();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->spriteTextures()[0], 0u);
    log.take();

    frames(180);
    EXPECT_EQ(countPixels(isClear), 320 * 480);
    frames(1);  // the first spawn: cells 3 and 5
    EXPECT_TRUE(log.lines.empty());
    const int white = countPixels(isWhite);
    EXPECT_NEAR(std::sqrt(white / 2.0), 138.6, 1.5);  // two squares about 138.6 points wide
    for (auto [x, y] :
         {std::pair{70, 282}, {250, 282}, {10, 282}, {310, 282}, {70, 215}, {70, 348}})
        EXPECT_TRUE(isWhite(at(x, y))) << x << "," << y;
    for (auto [x, y] : {std::pair{160, 282}, {70, 185}, {70, 379}, {0, 200}, {319, 282}})
        EXPECT_TRUE(isClear(at(x, y))) << x << "," << y;

    // A hit: cell 3's first spin comes toward the viewer, turning as it grows...
    const int oneSquare = white / 2;
    view->hitSpriteAtPoint({70, 282});
    frames(20);  // progress 1.0: z = -1, twice as large, turned 60 degrees
    EXPECT_GT(countPixels(isWhite), white + oneSquare / 2);
    EXPECT_TRUE(isWhite(at(0, 200)));
    // ...until it passes the near plane and is clipped away entirely, from its 39th frame on.
    frames(19);
    EXPECT_EQ(countPixels(isWhite), white - oneSquare);
    EXPECT_TRUE(isClear(at(70, 282)));
}

TEST_F(GameView, SpritesAreDrawnFromTheirImageWithTransparency) {
    view = make();
    ASSERT_TRUE(view);
    frames(181);
    // The sprite's own colours at its centre, the field through its transparent corners.
    EXPECT_FALSE(isClear(at(70, 282)));
    EXPECT_FALSE(isWhite(at(70, 282)));
    EXPECT_TRUE(isClear(at(3, 215)));
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 320; x += 7) EXPECT_EQ(at(x, y)[3], 255);
}

TEST_F(GameView, LayoutPassRebuildsTheFramebufferAndDrawsOneFrame) {
    view = make();
    ASSERT_TRUE(view);
    const auto presents = layer().presentCount();
    const int counter = view->frameCounter();
    view->layoutSubviews();
    EXPECT_EQ(layer().presentCount(), presents + 1);
    EXPECT_EQ(view->frameCounter(), counter + 1);
    EXPECT_EQ(view->pixelWidth(), 320);
    EXPECT_EQ(view->pixelHeight(), 480);
    EXPECT_EQ(view->depthbuffer(), 0u);
    EXPECT_TRUE(glIsFramebufferOES(view->framebuffer()));

    // A failed rebuild is logged, with the status of a second query, and the frame is still run.
    log.take();
    view->setFrame(platform::makeRect(0, 0, 0, 0));
    view->layoutSubviews();
    EXPECT_EQ(log.take(), (Lines{"failed to make complete framebuffer object 8cd6"}));
    EXPECT_EQ(view->frameCounter(), counter + 2);
}

// Live GL objects of each kind among the first names, in the current context.
struct LiveNames {
    int textures = 0, framebuffers = 0, renderbuffers = 0;
    static LiveNames count() {
        LiveNames n;
        for (GLuint name = 1; name <= 64; ++name) {
            n.textures += glIsTexture(name) == GL_TRUE;
            n.framebuffers += glIsFramebufferOES(name) == GL_TRUE;
            n.renderbuffers += glIsRenderbufferOES(name) == GL_TRUE;
        }
        return n;
    }
    bool operator==(const LiveNames&) const = default;
};

TEST_F(GameView, LayoutPassesKeepTheSceneAndReplaceRatherThanAddNames) {
    view = make();
    ASSERT_TRUE(view);
    const LiveNames before = LiveNames::count();
    EXPECT_EQ(before.framebuffers, 1);
    EXPECT_EQ(before.renderbuffers, 1);
    const std::vector<GLuint> textures(view->spriteTextures(), view->spriteTextures() + 3);
    for (int i = 0; i < 5; ++i) view->layoutSubviews();
    EXPECT_TRUE(LiveNames::count() == before);
    EXPECT_EQ(std::vector<GLuint>(view->spriteTextures(), view->spriteTextures() + 3), textures);

    // New bounds give new storage, but the viewport stays the one the scene was set up with.
    view->setFrame(platform::makeRect(0, 0, 160, 240));
    view->layoutSubviews();
    EXPECT_EQ(view->pixelWidth(), 160);
    EXPECT_EQ(view->pixelHeight(), 240);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::vector<GLint>(viewport, viewport + 4)), (std::vector<GLint>{0, 0, 320, 480}));
    EXPECT_TRUE(LiveNames::count() == before);
}

TEST_F(GameView, FramesAndLayoutPassesDrawInTheViewsOwnContextWhateverIsCurrent) {
    view = make();
    ASSERT_TRUE(view);
    const LiveNames names = LiveNames::count();
    auto other = platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1);
    ASSERT_TRUE(other);
    log.take();
    struct Case {
        const char* what;
        void (Tovrin::*run)();
    } cases[] = {{"frame", &Tovrin::drawView}, {"layout pass", &Tovrin::layoutSubviews}};
    for (const Case& c : cases) {
        platform::GLContext::setCurrentContext(other.get());
        glClearColor(1, 0, 0, 1);  // the other context's own state, which must not show
        const auto presents = layer().presentCount();
        ((*view).*c.run)();
        EXPECT_EQ(platform::GLContext::currentContext(), view->context().get()) << c.what;
        EXPECT_EQ(layer().presentCount(), presents + 1) << c.what;
        EXPECT_TRUE(isClear(at(0, 0)) && isClear(at(319, 479))) << c.what;
        EXPECT_TRUE(LiveNames::count() == names) << c.what;
        EXPECT_TRUE(log.take().empty()) << c.what;
    }
    platform::GLContext::setCurrentContext(nullptr);
}

// A coder holding only a frame: the interface file refuses frames larger than images may be before
// any view is made, so a renderbuffer GL cannot hold only reaches the initialiser this way.
class FrameOnlyCoder : public platform::Coder {
public:
    explicit FrameOnlyCoder(platform::Rect frame) : frame_(frame) {}
    bool containsValueForKey(const std::string& key) const override { return key == "frame"; }
    std::optional<platform::Rect> decodeRect(const std::string& key) const override {
        if (key == "frame") return frame_;
        return std::nullopt;
    }
    std::optional<std::string> decodeString(const std::string&) const override { return {}; }
    std::optional<double> decodeDouble(const std::string&) const override { return {}; }
    std::optional<std::array<float, 4>> decodeColor(const std::string&) const override {
        return {};
    }
    void reportBadValue(const std::string&, const std::string&) override {}

private:
    platform::Rect frame_;
};

TEST_F(GameView, FailedInitialisersAnswerNilAndLeaveNoContextCurrent) {
    FrameOnlyCoder tooTall(platform::makeRect(0, 0, 1, 20000));  // past GL's 16384
    view = Tovrin::initWithCoder(tooTall);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(log.take(), (Lines{"failed to make complete framebuffer object 8cd6"}));
    EXPECT_EQ(platform::GLContext::currentContext(), nullptr);

    platform::GLContext::setSwitchedOff(true);  // as ZINTRA_DISABLE_GL=1 does for the program
    view = make();
    platform::GLContext::setSwitchedOff(false);
    EXPECT_EQ(view, nullptr);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(GameView, TeardownLeavesAnotherCurrentContextCurrent) {
    view = make();
    ASSERT_TRUE(view);
    auto other = platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1);
    platform::GLContext::setCurrentContext(other.get());
    view.reset();
    contents.reset();
    EXPECT_EQ(platform::GLContext::currentContext(), other.get());

    view = make();
    view.reset();
    contents.reset();
    EXPECT_EQ(platform::GLContext::currentContext(), nullptr);
}

TEST_F(GameView, AContextKeptAfterItsViewIsGoneDoesNotPresentIntoTheFreedLayer) {
    view = make();
    ASSERT_TRUE(view);
    auto context = view->context();
    const GLuint renderbuffer = view->renderbuffer();
    view.reset();
    contents.reset();
    ASSERT_TRUE(platform::GLContext::setCurrentContext(context.get()));
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    platform::GLContext::setCurrentContext(nullptr);
}

TEST_F(GameView, FrameTimerRunsAtMostOneTimerWhateverTheIntervalChanges) {
    view = make();
    ASSERT_TRUE(view);
    auto& loop = platform::RunLoop::main();
    const size_t before = loop.validTimerCount();
    view->setAnimationInterval(0.5);  // no timer yet: only stored
    EXPECT_EQ(view->animationTimer(), nullptr);
    view->startAnimation();
    EXPECT_EQ(view->animationTimer()->timeInterval(), 0.5);
    for (int i = 0; i < 300; ++i) view->setAnimationInterval(i % 2 ? 0.2 : 1.0 / 60.0);
    EXPECT_EQ(loop.validTimerCount(), before + 1);
    EXPECT_EQ(view->animationTimer()->timeInterval(), 0.2);
    view->stopAnimation();
    view->stopAnimation();
    EXPECT_EQ(view->animationTimer(), nullptr);
    EXPECT_EQ(loop.validTimerCount(), before);
}

// ---------------------------------------------------------------------------------------------
// Frames compared pixel by pixel with a small model of the scene: the projection, each cell's pose,
// the texture coordinates and the blending, worked out here from the cell table and the frustum.

// The sprite fixture: 128x128 in 4x4 blocks of 32 texels, every block its own colour, so any flip,
// turn, shift or swap shows. Block (0, 0) is half-transparent red, block (3, 3) fully transparent,
// block (1, 2) one-texel black and white stripes, which only a linear filter greys.
constexpr int kSprite = 128, kBlock = 32;
struct Texel {
    float r, g, b, a;  // 0..255, not premultiplied
};
Texel blockColour(int row, int column) {
    if (row == 0 && column == 0) return {255, 0, 0, 128};
    if (row == 3 && column == 3) return {0, 0, 0, 0};
    static const Texel palette[16] = {
        {0, 0, 0, 0},       {0, 200, 0, 255},     {0, 0, 255, 255},     {255, 255, 0, 255},
        {255, 0, 255, 255}, {0, 255, 255, 255},   {0, 0, 0, 0},         {255, 128, 0, 255},
        {128, 0, 255, 255}, {0, 128, 64, 255},    {255, 255, 255, 255}, {64, 64, 64, 255},
        {128, 64, 0, 255},  {255, 160, 200, 255}, {0, 64, 128, 255},    {0, 0, 0, 0}};
    return palette[row * 4 + column];
}
bool isStripes(int row, int column) {
    return row == 1 && column == 2;
}

std::vector<uint8_t> spritePng() {
    std::vector<uint8_t> rows;
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            const int row = y / kBlock, column = x / kBlock;
            const uint8_t stripe = x % 2 ? 255 : 0;
            const Texel t = isStripes(row, column)
                                ? Texel{float(stripe), float(stripe), float(stripe), 255}
                                : blockColour(row, column);
            for (float c : {t.r, t.g, t.b, t.a}) rows.push_back(static_cast<uint8_t>(c));
        }
    imagetest::PngOptions options;
    options.width = options.height = kSprite;
    return imagetest::encodePng(options, rows);
}

// Solid green: drawn anywhere, it stands out against every block.
std::vector<uint8_t> secondImagePng() {
    std::vector<uint8_t> rows;
    for (int i = 0; i < 64 * 32; ++i) rows.insert(rows.end(), {40, 255, 40, 255});
    imagetest::PngOptions options;
    options.width = 64;
    options.height = 32;
    return imagetest::encodePng(options, rows);
}

struct Pose {
    int cell;
    float angle = 0;  // degrees
    float z = -2;
};

// The cell centres, row 0 at the top of the screen.
constexpr float kCentreX[3] = {-0.65f, 0.0f, 0.65f};
constexpr float kCentreY[3] = {0.4f, -0.3f, -1.0f};

struct ModelPixel {
    float rgb[3];
    bool certain;  // away from quad edges and block boundaries, where filtering blurs
    bool stripes;  // the top sprite shows the striped block here
};

// What the frame should hold at pixel (x, y), counted from the top left, for a 320x480 view.
ModelPixel model(int x, int y, const std::vector<Pose>& poses) {
    const float s = 0.057735026f, top = s * 480.0f / 320.0f, near = 0.1f;
    const float ndcX = (static_cast<float>(x) + 0.5f) / 160.0f - 1.0f,
                ndcY = 1.0f - (static_cast<float>(y) + 0.5f) / 240.0f;
    ModelPixel out{{128, 179, 204}, true, false};
    for (const Pose& pose : poses) {
        if (-pose.z <= near) continue;  // behind the near plane: clipped away
        const float eyeX = ndcX * s * -pose.z / near, eyeY = ndcY * top * -pose.z / near;
        const float dx = eyeX - kCentreX[pose.cell % 3], dy = eyeY - kCentreY[pose.cell / 3];
        const float a = pose.angle * 3.14159265f / 180.0f;
        const float lx = std::cos(a) * dx + std::sin(a) * dy;
        const float ly = -std::sin(a) * dx + std::cos(a) * dy;
        const float pixelsPerUnit = 160.0f * near / (s * -pose.z);
        // Pixels within reach of the quad's edge, inside or out, depend on rasterisation.
        const float edge = (0.5f - std::max(std::fabs(lx), std::fabs(ly))) * pixelsPerUnit;
        if (std::fabs(edge) <= 1.5f) out.certain = false;
        if (edge <= 0) continue;
        // Texture coordinates: s runs right to left across the quad, t top to bottom, and row 0
        // of the texture is the image's top row.
        const float u = (0.5f - lx) * kSprite, v = (0.5f - ly) * kSprite;
        const float texelsPerPixel = kSprite / pixelsPerUnit;
        const float margin = 1.5f + texelsPerPixel;
        const float fu = std::fmod(u, float(kBlock)), fv = std::fmod(v, float(kBlock));
        const int row = static_cast<int>(v) / kBlock, column = static_cast<int>(u) / kBlock;
        const bool certain =
            fu > margin && kBlock - fu > margin && fv > margin && kBlock - fv > margin;
        out.stripes = isStripes(row, column) && certain;
        if (isStripes(row, column)) {
            out.certain = false;
            continue;
        }
        out.certain = out.certain && certain;
        const Texel t = blockColour(row, column);
        const float alpha = t.a / 255.0f;
        const float source[3] = {t.r * alpha, t.g * alpha, t.b * alpha};
        for (int c = 0; c < 3; ++c) out.rgb[c] = source[c] + out.rgb[c] * (1.0f - alpha);
    }
    return out;
}

class GameFrames : public GameView {
protected:
    void SetUp() override {
        GameView::SetUp();
        imagetest::writeFile(bundle / "00-2.png", spritePng());
        imagetest::writeFile(bundle / "00-1.png", secondImagePng());
    }

    // Sets the generator where its next nine numbers all show a sprite, and runs to the first
    // spawn frame: every cell shown.
    void showAllNine() {
        std::srand(1);
        long skip = 0;
        for (long i = 0, run = 0; run < 9; ++i) {
            run = std::rand() % 5 == 0 ? run + 1 : 0;
            if (run == 0) skip = i + 1;
        }
        std::srand(1);
        for (long i = 0; i < skip; ++i) std::rand();
        frames(181);
        for (int k = 0; k < 9; ++k) ASSERT_EQ(view->cellState(k), 1) << "cell " << k;
    }

    // Compares the last frame with the model; answers how many pixels could be checked.
    int expectFrameMatches(const std::vector<Pose>& poses, const std::string& what) {
        int checked = 0, wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 320; ++x) {
                const ModelPixel m = model(x, y, poses);
                if (!m.certain) continue;
                ++checked;
                const auto p = at(x, y);
                bool same = true;
                for (int c = 0; c < 3; ++c)
                    same = same && std::fabs(static_cast<float>(p[c]) - m.rgb[c]) <= 3.0f;
                if (!same && ++wrong <= 5)
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is (" << p[0]
                                  << ", " << p[1] << ", " << p[2] << "), expected (" << m.rgb[0]
                                  << ", " << m.rgb[1] << ", " << m.rgb[2] << ")";
            }
        EXPECT_EQ(wrong, 0) << what << ": of " << checked << " pixels checked";
        return checked;
    }
};

TEST_F(GameFrames, EveryCellShowsTheUprightMirroredSpriteInPaintingOrder) {
    view = make();
    ASSERT_TRUE(view);
    showAllNine();
    std::vector<Pose> poses;
    for (int k = 0; k < 9; ++k) poses.push_back({k});
    EXPECT_GT(expectFrameMatches(poses, "nine resting sprites"), 40000);
    // Two corners over the field, spelled out: the image's half-transparent top-left block at
    // the top right of cell 2, and its clear bottom-right block at the bottom left of cell 6.
    const auto red = at(300, 130);
    EXPECT_NEAR(red[0], 128 + 128 * 127 / 255.0, 3);
    EXPECT_NEAR(red[1], 179 * 127 / 255.0, 3);
    EXPECT_NEAR(red[2], 204 * 127 / 255.0, 3);
    EXPECT_TRUE(isClear(at(18, 430)));
}

TEST_F(GameFrames, SpinningSpritesTurnCounterClockwiseAndMoveInDepth) {
    view = make();
    ASSERT_TRUE(view);
    showAllNine();
    // Cells 0, 4 and 8 spin away from the viewer, 1 and 7 toward it (their first directions).
    const int hit[] = {0, 1, 4, 7, 8};
    for (int k : hit)
        view->hitSpriteAtPoint({100.0f + 80.0f * static_cast<float>(k % 3),
                                180.0f + 100.0f * static_cast<float>(k / 3)});
    int done = 0;
    for (int n : {10, 25, 45}) {
        frames(n - done);
        done = n;
        std::vector<Pose> poses;
        for (int k = 0; k < 9; ++k) {
            if (view->cellState(k) != 2) {
                poses.push_back({k});
                continue;
            }
            const float p = spriteEventCount[k];
            poses.push_back({k, 60.0f * p, -2.0f - spriteEventDir[k] * p});
        }
        const std::string what = std::to_string(n) + " frames into the spin";
        EXPECT_GT(expectFrameMatches(poses, what), 20000) << what;

        // Far off, cell 8's sprite (painted last) is minified: a linear filter greys the stripes,
        // another leaves them black and white.
        if (n == 45) {
            int stripes = 0, grey = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 320; ++x)
                    if (model(x, y, {poses[8]}).stripes && model(x, y, poses).stripes) {
                        ++stripes;
                        grey += at(x, y)[0] > 40 && at(x, y)[0] < 215;
                    }
            ASSERT_GT(stripes, 50);
            EXPECT_GT(grey, stripes / 4) << "of " << stripes << " striped pixels";
        }
    }
}

// The board tests run on views made without a context: such a view must play exactly as the
// program's view does while it draws every frame, draw for draw of the generator.
TEST_F(GameView, AViewWithoutAContextPlaysTheBoardAsADrawnOne) {
    struct Play {
        std::vector<int> board;  // each frame: the nine cells, the counter, the score
        Lines lines;
        std::vector<GLfloat> directions;
        int nextRandom;
    };
    auto play = [&](Tovrin& v, bool draw) {
        std::srand(1);
        std::fill(std::begin(spriteEventCount), std::end(spriteEventCount), 0.0f);
        for (int k = 0; k < 9; ++k) spriteEventDir[k] = k % 2 == 0 ? 1.0f : -1.0f;
        log.take();
        Play p;
        for (int frame = 1; frame <= 4 * 181; ++frame) {
            draw ? v.drawView() : v.stepGame();
            // Hits that end their spins before, across and on a spawn frame.
            if (frame % 181 == 60 || frame % 181 == 150 || frame % 181 == 120)
                for (int k = 0; k < 9; ++k)
                    v.hitSpriteAtPoint({100.0f + 80.0f * static_cast<float>(k % 3),
                                        180.0f + 100.0f * static_cast<float>(k / 3)});
            for (int k = 0; k < 9; ++k) p.board.push_back(v.cellState(k));
            p.board.push_back(v.frameCounter());
            p.board.push_back(v.scores());
        }
        p.lines = log.take();
        p.directions.assign(std::begin(spriteEventDir), std::end(spriteEventDir));
        p.nextRandom = std::rand();
        return p;
    };
    view = make();
    ASSERT_TRUE(view);
    const Play drawn = play(*view, true);
    ASSERT_GT(view->scores(), 0);

    auto board = Tovrin::initWithoutContext(view->frame());
    ASSERT_TRUE(board);
    EXPECT_FALSE(board->context());
    EXPECT_EQ(board->framebuffer(), 0u);
    EXPECT_EQ(board->background(), nullptr);
    EXPECT_EQ(board->animationInterval(), view->animationInterval());
    const Play bare = play(*board, false);
    EXPECT_EQ(bare.board, drawn.board);
    EXPECT_EQ(bare.lines, drawn.lines);
    EXPECT_EQ(bare.directions, drawn.directions);
    EXPECT_EQ(bare.nextRandom, drawn.nextRandom);
}

}  // namespace
