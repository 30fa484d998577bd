// The application delegate with a real game view and label, on the main run loop's virtual clock.

#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Tovrin.h"
#include "Classes/ZintraAppDelegate.h"
#include "core/Bundle.h"
#include "shell/app/InterfaceFile.h"
#include "shell/display/Compositor.h"
#include "support/LogCapture.h"

namespace fs = std::filesystem;
using namespace platform;
using Lines = std::vector<std::string>;

namespace {

// The ids are the keys the tests use to look up contents->objects, so renaming "d", "w", "v" or
// "l" here means changing those lookups too.
constexpr const char* kInterface = R"({
  "objects": [
    {"id": "d", "class": "ZintraAppDelegate"},
    {"id": "w", "class": "Window", "frame": [0, 0, 320, 480], "subviews": ["v", "l"]},
    {"id": "v", "class": "Tovrin", "frame": [0, 0, 320, 480]},
    {"id": "l", "class": "Label", "frame": [16, 28, 288, 48], "font": "DejaVu Sans Bold",
     "fontSize": 30, "alignment": "center"}
  ],
  "connections": [
    {"object": "d", "outlet": "window", "target": "w"},
    {"object": "d", "outlet": "glView", "target": "v"},
    {"object": "d", "outlet": "label", "target": "l"}
  ]
})";

// Tests share the process-wide main run loop, so each one gets a new virtual clock in SetUp, and
// timer counts are compared with a baseline, not with fixed numbers.
class Delegate : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().setClock(makeVirtualClock());
        Bundle::setMainBundlePath(fs::path(ZINTRA_RESOURCE_DIR).string());
    }
    void TearDown() override {
        // Contents goes first, so whatever it alone still owns is destroyed before the current GL
        // context is cleared.
        contents.reset();
        GLContext::setCurrentContext(nullptr);
    }
    // An ASSERT here returns only from load, not from the calling test, which would carry on with
    // a null delegate.
    void load(const std::string& text) {
        std::string error;
        contents = loadInterfaceText(text, "test", &error);
        ASSERT_TRUE(contents) << error;
        delegate = std::dynamic_pointer_cast<ZintraAppDelegate>(contents->objects["d"]);
        ASSERT_TRUE(delegate);
    }
    // The end time is relative to the clock's present reading, so successive calls add up.
    void runFor(double seconds) { RunLoop::main().runUntil(RunLoop::main().now() + seconds); }

    std::optional<InterfaceContents> contents;
    std::shared_ptr<ZintraAppDelegate> delegate;
    LogCapture log;
};

TEST_F(Delegate, OutletsAreConnectedThroughTheSetters) {
    load(kInterface);
    EXPECT_EQ(delegate->window(), contents->objects["w"]);
    EXPECT_EQ(delegate->glView(), contents->objects["v"]);
    EXPECT_EQ(delegate->label(), contents->objects["l"]);
}

TEST_F(Delegate, LaunchStartsOneFrameTimerAndTheLabelFollowsTheScore) {
    load(kInterface);
    const size_t timersBefore = RunLoop::main().validTimerCount();
    // Discards whatever loading logged, leaving only the launch's own line for the next check.
    log.take();
    delegate->applicationDidFinishLaunching(nullptr);
    EXPECT_EQ(log.take(), (Lines{"DidDinish"}));
    ASSERT_TRUE(delegate->glView()->animationTimer());
    EXPECT_EQ(delegate->glView()->animationTimer()->timeInterval(), 1.0 / 60.0);
    EXPECT_EQ(RunLoop::main().validTimerCount(), timersBefore + 2);  // frames and the score

    runFor(1.0 / 60.0);
    EXPECT_EQ(delegate->label()->text(), "0");
    // Frame 181 shows a sprite in cells 3 and 5 from the generator's unseeded start.
    std::srand(1);
    runFor(181.0 / 60.0);
    // Stays -1 if no cell is in state 1; otherwise the loop stops at the lowest such cell, so 3 is
    // found before 5.
    int shown = -1;
    for (int k = 0; k < 9 && shown < 0; ++k)
        if (delegate->glView()->cellState(k) == 1) shown = k;
    ASSERT_EQ(shown, 3);
    // Cells lie three to a row, 80 apart across and 100 down: cell 3 is column 0, row 1, giving
    // the point (100, 280).
    delegate->glView()->hitSpriteAtPoint({100.0f + 80.0f * static_cast<float>(shown % 3),
                                          180.0f + 100.0f * static_cast<float>(shown / 3)});
    // The hit alone is not expected to change the label; one more 1/60 s lets the score timer
    // fire.
    runFor(1.0 / 60.0);
    EXPECT_EQ(delegate->label()->text(), "20");
    // Drops the fixture's reference, so the delegate does not outlive contents in TearDown.
    delegate.reset();
}

TEST_F(Delegate, ActivityChangesLogThenRetimeTheOneFrameTimer) {
    load(kInterface);
    delegate->applicationDidFinishLaunching(nullptr);
    const size_t timers = RunLoop::main().validTimerCount();
    log.take();
    // Many rounds make a timer leaked by any retiming show in the count; two lines a round give
    // the 600 expected below.
    for (int i = 0; i < 300; ++i) {
        delegate->applicationWillResignActive(nullptr);
        EXPECT_EQ(delegate->glView()->animationInterval(), 0.2);
        delegate->applicationDidBecomeActive(nullptr);
    }
    EXPECT_EQ(RunLoop::main().validTimerCount(), timers);
    EXPECT_EQ(delegate->glView()->animationTimer()->timeInterval(), 1.0 / 60.0);
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 600u);
    EXPECT_EQ(lines[0], "ResignActive");
    EXPECT_EQ(lines[1], "DidBecomeActive");

    // While inactive the board steps five times a second; the label still every 1/60 s.
    delegate->applicationWillResignActive(nullptr);
    const int counter = delegate->glView()->frameCounter();
    for (int score : {20, 40, 60}) {
        delegate->glView()->setScores(score);
        runFor(1.0 / 60.0);
        EXPECT_EQ(delegate->label()->text(), std::to_string(score));
    }
    // The loop above used three steps of 1/60 s, so this completes one second: at 0.2 s a frame, 5
    // frames.
    runFor(1.0 - 3.0 / 60.0);
    EXPECT_EQ(delegate->glView()->frameCounter() - counter, 5);
    delegate.reset();
}

TEST_F(Delegate, MissingOutletsAreHarmless) {
    // No connections are listed, so window, view and label all stay unset through launch and both
    // activity changes.
    load(R"({"objects": [{"id": "d", "class": "ZintraAppDelegate"}]})");
    delegate->applicationDidFinishLaunching(nullptr);
    delegate->applicationWillResignActive(nullptr);
    delegate->applicationDidBecomeActive(nullptr);
    // Long enough for several 1/60 s periods, so a timer callback would also meet the missing
    // outlets.
    runFor(0.1);
    EXPECT_EQ(log.take(), (Lines{"DidDinish", "ResignActive", "DidBecomeActive"}));
    delegate.reset();
}

TEST_F(Delegate, TheLabelIsRenderedAgainOnlyWhenItsTextChanges) {
    load(kInterface);
    auto window = std::dynamic_pointer_cast<Window>(contents->objects["w"]);
    Compositor compositor;
    RgbaImage picture;
    // The application is never launched here, so no score timer rewrites the text between
    // composes.
    delegate->label()->setText("0");
    for (int i = 0; i < 10; ++i) compositor.compose(*window, picture);
    EXPECT_EQ(delegate->label()->renders(), 1u);
    delegate->label()->setText("0");
    compositor.compose(*window, picture);
    EXPECT_EQ(delegate->label()->renders(), 1u);
    delegate->label()->setText("20");
    compositor.compose(*window, picture);
    EXPECT_EQ(delegate->label()->renders(), 2u);
}

}  // namespace
