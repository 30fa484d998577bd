// The board's rules: the frame step, the hit rule and the touch handlers that feed it. They draw
// nothing, so they run on views made without a context, with GL switched off as on a machine that
// has none.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "Classes/Tovrin.h"
#include "support/LogCapture.h"

namespace {

using Lines = std::vector<std::string>;

// The spin directions as the program starts, taken before any test changes them.
const std::array<GLfloat, 9> startingDirections = [] {
    std::array<GLfloat, 9> d{};
    std::copy(std::begin(spriteEventDir), std::end(spriteEventDir), d.begin());
    return d;
}();

// The program's view frame: the hit rule's bands are in its points.
std::shared_ptr<Tovrin> makeView() {
    auto view = Tovrin::initWithoutContext(platform::makeRect(0, 0, 320, 480));
    EXPECT_TRUE(view);
    return view;
}

class Board : public ::testing::Test {
protected:
    // As ZINTRA_DISABLE_GL=1 does for the program: nothing here can make a context.
    static void SetUpTestSuite() { platform::GLContext::setSwitchedOff(true); }

    void SetUp() override {
        std::fill(std::begin(spriteEventCount), std::end(spriteEventCount), 0.0f);
        std::copy(startingDirections.begin(), startingDirections.end(), std::begin(spriteEventDir));
        ASSERT_TRUE(view);
        ASSERT_FALSE(view->context());
        log.take();
        std::srand(1);  // the generator's unseeded start, as a fresh process has it
    }
    void TearDown() override {
        EXPECT_EQ(platform::GLContext::currentContext(), nullptr);
        EXPECT_FALSE(view->context());
        view.reset();
    }

    void step(int frames) {
        for (int i = 0; i < frames; ++i) view->stepGame();
    }
    int shownCount() const {
        int n = 0;
        for (int k = 0; k < 9; ++k) n += view->cellState(k) == 1;
        return n;
    }
    // A point in the middle of cell k, in view coordinates.
    static platform::Point centre(int k) {
        return {100.0f + 80.0f * static_cast<float>(k % 3),
                180.0f + 100.0f * static_cast<float>(k / 3)};
    }
    // Steps to the first spawn frame that shows at least one sprite; answers a shown cell.
    int firstShownCell() {
        for (int spawn = 0; spawn < 50; ++spawn) {
            step(181);
            for (int k = 0; k < 9; ++k)
                if (view->cellState(k) == 1) return k;
        }
        ADD_FAILURE() << "no sprite was ever shown";
        return -1;
    }

    LogCapture log;
    std::shared_ptr<Tovrin> view = makeView();
};

TEST_F(Board, SpawnsOnlyOnEvery181stFrameWithOneDrawPerCellInOrder) {
    step(180);
    EXPECT_EQ(shownCount(), 0);
    EXPECT_EQ(view->frameCounter(), 180);

    // Replay the generator: frame 181 draws one number per cell, in index order.
    std::srand(1);
    int expected[9];
    for (int& e : expected) e = (std::rand() % 5 == 0) ? 1 : 0;
    std::srand(1);
    step(1);
    EXPECT_EQ(view->frameCounter(), 0);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(view->cellState(k), expected[k]) << "cell " << k;

    // Nothing changes until the next spawn frame.
    const int before = std::rand();
    std::srand(1);
    for (int i = 0; i < 9; ++i) std::rand();
    step(180);
    EXPECT_EQ(std::rand(), before) << "frames between spawns drew random numbers";
}

TEST_F(Board, HitSpinsForSixtyFramesThenTheCellIsIdle) {
    const int k = firstShownCell();
    ASSERT_GE(k, 0);
    view->hitSpriteAtPoint(centre(k));
    EXPECT_EQ(view->scores(), 20);
    EXPECT_EQ(view->cellState(k), 2);
    EXPECT_EQ(log.take(), (Lines{"showStatus 1", "scores end touch: 20"}));

    const float progress[] = {0.05f, 0.1f};
    for (float p : progress) {
        step(1);
        EXPECT_FLOAT_EQ(spriteEventCount[k], p);
    }
    step(18);
    EXPECT_EQ(spriteEventCount[k], 1.0000001f);  // frame 20
    step(20);
    EXPECT_EQ(spriteEventCount[k], 1.9999992f);  // frame 40
    step(20);
    EXPECT_EQ(spriteEventCount[k], 2.9999983f);  // frame 60: still spinning
    EXPECT_EQ(view->cellState(k), 2);

    // A spinning cell cannot be hit again.
    view->hitSpriteAtPoint(centre(k));
    EXPECT_EQ(log.take(), (Lines{"showStatus 2"}));
    EXPECT_EQ(view->scores(), 20);

    step(1);  // frame 61
    EXPECT_EQ(view->cellState(k), 0);
    EXPECT_EQ(spriteEventCount[k], 0.0f);
    EXPECT_TRUE(spriteEventDir[k] == 1.0f || spriteEventDir[k] == -1.0f);
}

TEST_F(Board, SpawnSkipsSpinningCellsAndDrawsForTheOthers) {
    const int k = firstShownCell();
    ASSERT_GE(k, 0);
    // Bring the board to one frame before the next spawn frame, then hit.
    step(180 - view->frameCounter());
    if (view->cellState(k) != 1) GTEST_SKIP();
    view->hitSpriteAtPoint(centre(k));
    log.take();

    // Replay: the spawn draws 8 numbers (cell k is skipped); then cell k advances.
    const unsigned seedCheck = 12345;
    std::srand(seedCheck);
    int expected[9];
    for (int c = 0; c < 9; ++c) expected[c] = c == k ? 2 : (std::rand() % 5 == 0);
    const int next = std::rand();
    std::srand(seedCheck);
    step(1);
    EXPECT_EQ(view->frameCounter(), 0);
    for (int c = 0; c < 9; ++c) EXPECT_EQ(view->cellState(c), expected[c]) << "cell " << c;
    EXPECT_EQ(std::rand(), next) << "the spawn drew a number for the spinning cell";
}

// Which spawn (counted from a fresh generator) first shows a sprite in every row and column.
int spawnsUntilEveryRowAndColumnShows() {
    std::srand(1);
    auto probe = makeView();
    std::srand(1);
    for (int spawns = 1; spawns < 500; ++spawns) {
        for (int i = 0; i < 181; ++i) probe->stepGame();
        bool rows[3] = {}, columns[3] = {};
        for (int k = 0; k < 9; ++k)
            if (probe->cellState(k) == 1) rows[k / 3] = columns[k % 3] = true;
        if (rows[0] && rows[1] && rows[2] && columns[0] && columns[1] && columns[2]) return spawns;
    }
    return -1;
}

TEST_F(Board, HitBandsRoundHalvesToEvenAndTruncateTowardZero) {
    const int spawns = spawnsUntilEveryRowAndColumnShows();
    ASSERT_GT(spawns, 0);
    // Each case hits a fresh copy of that board: a point scores exactly when its band holds a
    // shown cell, and logs 0 when off the board.
    auto boardAfterSpawns = [&](Tovrin& board) {
        std::srand(1);
        for (int i = 0; i < 181 * spawns; ++i) board.stepGame();
    };
    auto shownIn = [](const Tovrin& board, bool byColumn, int index) {
        for (int k = 0; k < 9; ++k)
            if (board.cellState(k) == 1 && (byColumn ? k % 3 : k / 3) == index) return k;
        return -1;
    };
    struct Case {
        bool isX;
        float value;
        int band;  // column or row; -1 off the board
    };
    const Case cases[] = {
        {true, 19, 0},       {true, 20, 0},     {true, 59, 0},      {true, 60, 0},
        {true, 139, 0},      {true, 139.5f, 1}, {true, 140, 1},     {true, 219, 1},
        {true, 219.5f, 2},   {true, 220, 2},    {true, 299, 2},     {true, 299.5f, -1},
        {true, 300, -1},     {true, -19, 0},    {true, -19.5f, -1}, {true, -20, -1},
        {false, 29, -1},     {false, 30, -1},   {false, 30.5f, -1}, {false, 31, 0},
        {false, 129, 0},     {false, 130, 0},   {false, 229, 0},    {false, 229.5f, 1},
        {false, 230, 1},     {false, 329, 1},   {false, 329.5f, 2}, {false, 429, 2},
        {false, 429.5f, -1}, {false, 430, -1},
    };
    for (const Case& c : cases) {
        auto fresh = makeView();
        Tovrin& board = *fresh;
        boardAfterSpawns(board);
        log.take();
        // Aim the other coordinate at a shown cell; the tested coordinate decides the band.
        const int target = shownIn(board, c.isX, c.band >= 0 ? c.band : 0);
        ASSERT_GE(target, 0);
        const platform::Point p = c.isX ? platform::Point{c.value, centre(target).y}
                                        : platform::Point{centre(target).x, c.value};
        board.hitSpriteAtPoint(p);
        const bool onBoard = c.band >= 0;
        EXPECT_EQ(log.lines.at(0), onBoard ? "showStatus 1" : "showStatus 0")
            << (c.isX ? "x " : "y ") << c.value;
        EXPECT_EQ(board.scores(), onBoard ? 20 : 0) << (c.isX ? "x " : "y ") << c.value;
    }
}

TEST_F(Board, OffBoardAndStrangePointsChangeNothing) {
    const int k = firstShownCell();
    ASSERT_GE(k, 0);
    const platform::Point points[] = {{-1e30f, 180}, {100, 1e30f}, {NAN, 180}, {INFINITY, 0}};
    for (auto p : points) {
        view->hitSpriteAtPoint(p);
        EXPECT_EQ(log.take(), (Lines{"showStatus 0"}));
    }
    EXPECT_EQ(view->scores(), 0);
    EXPECT_EQ(view->cellState(k), 1);
}

TEST_F(Board, FirstSpinDirectionsAlternateByCell) {
    for (int k = 0; k < 9; ++k) EXPECT_EQ(startingDirections[k], k % 2 == 0 ? 1.0f : -1.0f);
}

TEST_F(Board, TouchingAnIdleCellChangesNothing) {
    ASSERT_GE(firstShownCell(), 0);
    int states[9], idle = 0;
    for (int k = 0; k < 9; ++k) states[k] = view->cellState(k);
    for (int k = 0; k < 9; ++k) {
        if (states[k] != 0) continue;
        ++idle;
        view->hitSpriteAtPoint(centre(k));
        EXPECT_EQ(log.take(), (Lines{"showStatus 0"})) << "cell " << k;
    }
    ASSERT_GT(idle, 0);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(view->cellState(k), states[k]) << "cell " << k;
    EXPECT_EQ(view->scores(), 0);
}

TEST_F(Board, EndingSpinsDrawTheirNextDirectionsInIndexOrderOddForward) {
    ASSERT_GE(firstShownCell(), 0);
    std::vector<int> shown;
    for (int k = 0; k < 9; ++k)
        if (view->cellState(k) == 1) shown.push_back(k);
    ASSERT_GE(shown.size(), 2u);
    for (int k : shown) view->hitSpriteAtPoint(centre(k));
    step(60);  // the last spinning frame, far from a spawn frame
    // A seed whose numbers run odd, even, odd, ...: the first ending spin goes forward (+1).
    unsigned seed = 1;
    for (bool alternates = false; !alternates; seed += alternates ? 0 : 1) {
        std::srand(seed);
        alternates = true;
        for (size_t i = 0; i < shown.size(); ++i)
            alternates &= (std::rand() % 2 == 1) == (i % 2 == 0);
    }
    std::srand(seed);
    step(1);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(view->cellState(shown[i]), 0);
        EXPECT_EQ(spriteEventDir[shown[i]], i % 2 == 0 ? 1.0f : -1.0f) << "cell " << shown[i];
    }
}

TEST_F(Board, ASpinEndingOnASpawnFrameEndsAfterTheSpawnAndStaysIdle) {
    const int k = firstShownCell();
    ASSERT_GE(k, 0);
    // Hit at counter 120: the 61st frame after the hit, which ends the spin, is the spawn frame.
    step(120);
    view->hitSpriteAtPoint(centre(k));
    step(60);
    ASSERT_EQ(view->frameCounter(), 180);
    ASSERT_EQ(view->cellState(k), 2);

    // A seed under which another order shows: spawning cell k after its spin ended would show it,
    // and the direction would come out otherwise.
    unsigned seed = 1;
    int draws[10];
    for (;; ++seed) {
        std::srand(seed);
        for (int& d : draws) d = std::rand();
        if (draws[k + 1] % 5 == 0 && draws[9] % 5 == 0 && draws[0] % 2 != draws[8] % 2) break;
    }
    // The spawn draws for the eight other cells in index order; then the ending spin draws.
    int expected[9];
    for (int c = 0, i = 0; c < 9; ++c) expected[c] = c == k ? 0 : (draws[i++] % 5 == 0);
    std::srand(seed);
    step(1);
    for (int c = 0; c < 9; ++c) EXPECT_EQ(view->cellState(c), expected[c]) << "cell " << c;
    EXPECT_EQ(spriteEventDir[k], draws[8] % 2 == 1 ? 1.0f : -1.0f);
    EXPECT_EQ(std::rand(), draws[9]) << "the frame drew a different count of numbers";
}

std::shared_ptr<platform::Touch> touchAt(platform::Point p, unsigned taps = 1) {
    return std::make_shared<platform::Touch>(p, taps, 0.0);
}

TEST_F(Board, AMovedEventHitsWithOneOfItsTouchesAndALiftWithEach) {
    ASSERT_GE(firstShownCell(), 0);
    std::vector<int> shown;
    for (int k = 0; k < 9; ++k)
        if (view->cellState(k) == 1) shown.push_back(k);
    ASSERT_GE(shown.size(), 2u);
    const platform::Point a = centre(shown[0]), b = centre(shown[1]);
    const auto format = [](float v) { return platform::format("%0.2f", static_cast<double>(v)); };

    view->touchesMoved(platform::TouchSet({touchAt(a), touchAt(b)}), nullptr);
    EXPECT_EQ(log.take(), (Lines{"Touches Moved", format(a.x), format(a.y), "showStatus 1",
                                 "scores end touch: 20"}));
    EXPECT_EQ(view->cellState(shown[0]), 2);
    EXPECT_EQ(view->cellState(shown[1]), 1);
    EXPECT_EQ(view->scores(), 20);

    view->touchesEnded(platform::TouchSet({touchAt(a, 2), touchAt(b, 3)}), nullptr);
    EXPECT_EQ(log.take(), (Lines{"No Touch Event", format(a.x), format(a.y), "showStatus 2",
                                 "Double Tapped", format(b.x), format(b.y), "showStatus 1",
                                 "scores end touch: 40", "Tap Count : 3"}));
    EXPECT_EQ(view->cellState(shown[1]), 2);
    EXPECT_EQ(view->scores(), 40);
}

}  // namespace
