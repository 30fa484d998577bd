// Touch routing, tap counting and the window's letterbox.

#include <gtest/gtest.h>

#include "core/RunLoop.h"
#include "shell/app/TouchRouter.h"
#include "shell/app/Window.h"
#include "shell/display/Letterbox.h"

using namespace platform;

namespace {

// A view that records what reaches it.
class Recorder : public View {
public:
    // One delivery to the view. Entry i of points and entry i of taps belong to the same touch,
    // and both are copied on arrival, so later changes to the touch do not alter them.
    struct Call {
        char kind;  // b, m, e, c
        std::vector<Point> points;
        std::vector<unsigned> taps;
    };
    void touchesBegan(const TouchSet& t, const Event*) override { record('b', t); }
    void touchesMoved(const TouchSet& t, const Event*) override { record('m', t); }
    void touchesEnded(const TouchSet& t, const Event*) override { record('e', t); }
    void touchesCancelled(const TouchSet& t, const Event*) override { record('c', t); }
    std::vector<Call> calls;

private:
    void record(char kind, const TouchSet& touches) {
        Call call{kind, {}, {}};
        for (const auto& touch : touches) {
            // Converted to this view's coordinates: with the view's corner at 20,40, a finger at
            // 30,50 in the window is stored as 10,10.
            call.points.push_back(touch->locationInView(this));
            call.taps.push_back(touch->tapCount());
        }
        calls.push_back(call);
    }
};

class Touches : public ::testing::Test {
protected:
    void SetUp() override {
        // The main run loop is shared by the whole process, so each test gives it a new virtual
        // clock, and the waits in after() need no real time.
        RunLoop::main().setClock(makeVirtualClock());
        window = std::make_shared<Window>();
        window->setFrame(makeRect(0, 0, 320, 480));
        view = std::make_shared<Recorder>();
        view->setFrame(makeRect(20, 40, 100, 100));
        window->addSubview(view);
        // The router is given a bare pointer, while the fixture's shared_ptr keeps the window
        // alive. The router is declared last and so is destroyed before the window.
        router.setWindow(window.get());
    }
    void after(double seconds) {
        // waitUntil takes a point in time, not a duration, hence the addition to now().
        RunLoop::main().clock().waitUntil(RunLoop::main().now() + seconds);
    }
    // The clock does not move between press and release, so the wait before the next tap counts
    // from this release.
    void tap(Point p) {
        router.pressFingers({{1, p}});
        router.liftFingers({{1, p}});
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Recorder> view;
    TouchRouter router;
};

TEST_F(Touches, AFingerStaysWithItsViewInThatViewsCoordinates) {
    router.pressFingers({{7, {30, 50}}});
    router.moveFingers({{7, {200, 300}}});  // far outside the view: still its finger
    router.liftFingers({{7, {210, 310}}});
    ASSERT_EQ(view->calls.size(), 3u);
    EXPECT_EQ(view->calls[0].points[0], (Point{10, 10}));
    EXPECT_EQ(view->calls[1].points[0], (Point{180, 260}));
    EXPECT_EQ(view->calls[2].kind, 'e');
    EXPECT_EQ(router.activeTouches(), 0u);
}

// The second call keeps the order in which the fingers were lifted, 2 before 1: 61,91 becomes
// 41,51 and 31,51 becomes 11,11.
TEST_F(Touches, FingersThatChangeTogetherArriveInOneEvent) {
    router.pressFingers({{1, {30, 50}}, {2, {60, 90}}});
    router.liftFingers({{2, {61, 91}}, {1, {31, 51}}});
    ASSERT_EQ(view->calls.size(), 2u);
    EXPECT_EQ(view->calls[0].points.size(), 2u);
    EXPECT_EQ(view->calls[1].points, (std::vector<Point>{{41, 51}, {11, 11}}));
}

// Covers a press that hits no view, moves and lifts of fingers that were never pressed, and a
// press while the router has no window.
TEST_F(Touches, TouchesOutsideEveryViewOrUnknownFingersAreDropped) {
    router.pressFingers({{1, {-5, 600}}});  // outside the window
    EXPECT_EQ(router.activeTouches(), 0u);
    router.moveFingers({{99, {30, 50}}});
    router.liftFingers({{98, {30, 50}}});
    EXPECT_TRUE(view->calls.empty());
    router.setWindow(nullptr);
    router.pressFingers({{3, {30, 50}}});
    EXPECT_TRUE(view->calls.empty());
}

// The steps build on each other, so their order matters. A tap that comes too late or too far away
// counts as 1 and starts a new run, which is why the last step, close to the far tap, expects 2.
TEST_F(Touches, TapCountFollowsTimeAndDistance) {
    struct Step {
        double wait;  // seconds since the previous release
        Point at;
        unsigned expected;
    };
    const Step steps[] = {
        {1.0, {50, 50}, 1},
        {0.10, {52, 51}, 2},                                 // quick, close
        {TapCounter::kMaxInterval - 0.001, {50, 50}, 3},     // just inside the limit
        {TapCounter::kMaxInterval + 0.01, {50, 50}, 1},      // too slow
        {0.05, {50 + TapCounter::kMaxDistance + 1, 50}, 1},  // too far
        {0.05, {76, 50}, 2},
    };
    for (const auto& s : steps) {
        after(s.wait);
        tap(s.at);
        // Stops the test when nothing arrived, since back() on an empty vector is undefined.
        ASSERT_FALSE(view->calls.empty());
        EXPECT_EQ(view->calls.back().taps[0], s.expected) << s.at.x << " after " << s.wait;
    }
}

TEST(Letterbox, FitsCentresAndInvertsExactly) {
    struct Case {
        float w, h;
        float scale, x, y;
        bool whole;
    } cases[] = {
        {320, 480, 1, 0, 0, true},    {640, 960, 2, 0, 0, true},  {1000, 960, 2, 180, 0, true},
        {640, 1200, 2, 0, 120, true}, {400, 480, 1, 40, 0, true}, {480, 720, 1.5f, 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto box = Letterbox::fit({320, 480}, c.w, c.h);
        EXPECT_FLOAT_EQ(box.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(box.x, c.x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(box.y, c.y) << c.w << "x" << c.h;
        EXPECT_EQ(box.isWholeNumberScale(), c.whole);
        // The last point lies half a point inside the far corner, so its pixel is still within the
        // picture at each scale in the table.
        for (Point p : {Point{0, 0}, Point{100, 280}, Point{319.5f, 479.5f}}) {
            const Point px = box.toPixels(p);
            EXPECT_TRUE(box.contains(px.x, px.y));
            EXPECT_EQ(box.toPoints(px.x, px.y), p);
        }
        // One pixel left of the picture, on a row the picture does cover, so only the horizontal
        // bound can refuse it.
        EXPECT_FALSE(box.contains(c.x - 1, c.y + 10));
    }
}

}  // namespace
