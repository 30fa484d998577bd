// The whole program, headless, driven by event scripts: what players' actions produce in the log,
// on the screen and in the exit status.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "raster/Image.h"
#include "support/ProgramRun.h"

namespace fs = std::filesystem;

namespace {

// Cells 3 and 5 (the middle row's left and right cells) are the first spawn's sprites: the
// generator is never seeded, so every run is the same. (70, 282) lies on cell 3's sprite.
constexpr const char* kShownSprite = "70,282";

// Each test plays one or more scripts through the built program as a child process, then judges
// the finished run by its exit status, its log messages and the screenshots it left. The scratch
// folder carries the test's name, so tests do not share scripts or pictures, and it is removed
// afterwards even when an assertion stopped the test early.
class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the program to its end before returning. The script goes to the same events.txt on each
    // call, so a later call in one test replaces the earlier script. `extra` is pasted in as
    // further command-line options.
    ProgramRun play(const std::string& script, const std::string& extra) {
        return runZintra("--headless --events " + writeFile(dir / "events.txt", script).string() +
                         " " + extra);
    }

    // Returns null when the picture cannot be decoded, and the EXPECT does not stop the caller.
    // Tests must assert the pointer before they use it.
    std::shared_ptr<platform::Image> shot(const std::string& name) {
        std::string error;
        auto image = platform::Image::decodeFile((dir / name).string(), &error);
        EXPECT_TRUE(image) << error;
        return image;
    }

    fs::path dir;
};

// RGBA of pixel (x, y) of a decoded screenshot.
std::array<int, 4> pixel(const platform::Image& image, int x, int y) {
    // Rows are stepped by bytesPerRow, which may exceed four bytes times the width. With tight
    // rows of 1280 bytes, (70, 282) starts at 282 * 1280 + 280 = 361240. Nothing checks the bounds
    // here, so callers must keep x and y inside the picture.
    const uint8_t* p = image.pixels() + static_cast<size_t>(y) * image.bytesPerRow() + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// One step of tolerance per colour absorbs rounding, so a red of 127 to 129 passes. Alpha has to
// be exactly 255.
bool isClearColour(std::array<int, 4> p) {
    return std::abs(p[0] - 128) <= 1 && std::abs(p[1] - 179) <= 1 && std::abs(p[2] - 204) <= 1 &&
           p[3] == 255;
}

// Columns of the label's area (the top of the screen) that hold ink.
int inkedColumns(const platform::Image& image) {
    // Needs a picture at least 320 wide and 76 high. Anything in rows 28 to 75 that is not the
    // clear colour counts as ink, whether or not the label drew it.
    int columns = 0;
    for (int x = 0; x < 320; ++x)
        for (int y = 28; y < 76; ++y)
            if (!isClearColour(pixel(image, x, y))) {
                // A column counts once however many of its pixels are inked, so the result follows
                // the width of the text and not the weight of its strokes.
                ++columns;
                break;
            }
    return columns;
}

TEST_F(HeadlessRun, ActivityChangesAreLoggedBeforeTheIntervalChanges) {
    const auto run = play("0 screenshot " + (dir / "start.png").string() +
                              "\n100 resign\n150 activate\n200 resign\n250 activate\n",
                          "--frames 400");
    ASSERT_EQ(run.exitStatus, 0) << run.stderrLines.size();
    std::vector<std::string> activity;
    for (const auto& m : run.logMessages)
        if (m == "DidDinish" || m == "ResignActive" || m == "DidBecomeActive" ||
            m == "initWithCode")
            activity.push_back(m);
    // Comparing the whole list checks order and number together: a missing, repeated or swapped
    // message fails. It also fixes that no DidBecomeActive is logged at launch, before the first
    // resign.
    EXPECT_EQ(activity,
              (std::vector<std::string>{"initWithCode", "DidDinish", "ResignActive",
                                        "DidBecomeActive", "ResignActive", "DidBecomeActive"}));
}

TEST_F(HeadlessRun, TheFirstSpritesAppearOnFrame181) {
    // The second screenshot is due on the run's last frame, so this also relies on events of that
    // frame being carried out before the program stops.
    const auto run = play("180 screenshot " + (dir / "180.png").string() + "\n181 screenshot " +
                              (dir / "181.png").string() + "\n",
                          "--frames 181");
    ASSERT_EQ(run.exitStatus, 0);
    auto before = shot("180.png"), after = shot("181.png");
    ASSERT_TRUE(before && after);
    // The fixed coordinates below, and inkedColumns, read pixels without a bounds check, so the
    // size has to be right first.
    ASSERT_EQ(before->width(), 320u);
    ASSERT_EQ(before->height(), 480u);
    // Frame 180: the field and the label, nothing else. Frame 181: the sprites of cells 3 and 5.
    EXPECT_TRUE(isClearColour(pixel(*before, 70, 282)));
    EXPECT_TRUE(isClearColour(pixel(*before, 250, 282)));
    EXPECT_FALSE(isClearColour(pixel(*after, 70, 282)));
    EXPECT_FALSE(isClearColour(pixel(*after, 250, 282)));
    // The middle cell, between the two sprites, must stay empty: the change is two sprites, not a
    // redrawn row.
    EXPECT_TRUE(isClearColour(pixel(*after, 160, 282)));
    EXPECT_EQ(inkedColumns(*before), inkedColumns(*after));  // still "0"
}

TEST_F(HeadlessRun, TapsOnAShownSpriteScoreOnceAndCountTaps) {
    const std::string p = kShownSprite;
    // The frame 170 line stands last on purpose or not, but it must still run first: zero.png has
    // to show the label before any tap, so events go by their frame number and not by their place
    // in the script.
    const auto run = play("181 began " + p + "\n181 ended " + p + "\n183 began " + p +
                              "\n183 ended " + p + "\n185 began " + p + "\n185 ended " + p +
                              "\n190 screenshot " + (dir / "scored.png").string() +
                              "\n170 screenshot " + (dir / "zero.png").string() + "\n",
                          "--frames 190");
    ASSERT_EQ(run.exitStatus, 0);
    // Only the two start-up messages are dropped. Any other unexpected line ends up in the list
    // and fails the comparison.
    std::vector<std::string> touches;
    for (const auto& m : run.logMessages)
        if (m != "initWithCode" && m != "DidDinish") touches.push_back(m);
    EXPECT_EQ(touches, (std::vector<std::string>{
                           "Touches Began", "No Touch Event", "70.00", "282.00", "showStatus 1",
                           "scores end touch: 20",  // the hit
                           "Touches Began", "No Touch Event", "70.00", "282.00", "showStatus 2",
                           "Double Tapped",  // spinning: no score
                           "Touches Began", "No Touch Event", "70.00", "282.00", "showStatus 2",
                           "Tap Count : 3"}));
    // The label went from "0" to "20": two digits of ink instead of one.
    auto zero = shot("zero.png"), scored = shot("scored.png");
    ASSERT_TRUE(zero && scored);
    // The product is taken before the integer division: 21 columns for "0" give 63 / 2 = 31, so
    // "20" needs at least 32. Asking for half as much again, not double, leaves room for digits of
    // different widths.
    EXPECT_GT(inkedColumns(*scored), inkedColumns(*zero) * 3 / 2);
}

TEST_F(HeadlessRun, DraggingAcrossTheBoardScoresInMovedEvents) {
    // The drag passes over cell 3's sprite, the empty middle cell and cell 5's sprite. The logged
    // score is a running total, so the two hits show as 20 and then 40, and the empty cell adds
    // nothing.
    const auto run = play(
        "181 began 20,282\n182 moved 70,282\n183 moved 160,282\n"
        "184 moved 250,282\n185 ended 250,282\n",
        "--frames 190");
    ASSERT_EQ(run.exitStatus, 0);
    EXPECT_EQ(std::count(run.logMessages.begin(), run.logMessages.end(), "Touches Moved"), 3);
    EXPECT_EQ(std::count(run.logMessages.begin(), run.logMessages.end(), "scores end touch: 20"),
              1);
    EXPECT_TRUE(run.logged("scores end touch: 40"));
}

// A touch line's time, not its frame, counts taps; a finger left out keeps the others' numbers.
TEST_F(HeadlessRun, TouchTimesCountTapsAndLeftOutFingersKeepTheirNumbers) {
    const std::string p = kShownSprite;
    // Both rounds tap on the same frames, 181 and 183, and differ only in the stamped time. A gap
    // of 0.3 seconds makes a double tap and one of 0.5 does not.
    for (const auto& [second, doubleTap] : {std::pair{"1.3", true}, std::pair{"1.5", false}}) {
        const auto run = play("181 began " + p + " @1\n181 ended " + p + " @1\n183 began " + p +
                                  " @" + second + "\n183 ended " + p + " @" + second + "\n",
                              "--frames 190");
        ASSERT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.logged("Double Tapped"), doubleTap) << "second tap at " << second;
    }
    // The "-" holds the first finger's place, so 160,282 belongs to the second finger, which came
    // down at 250,282.
    const auto run = play("181 began 20,282 250,282\n182 moved - 160,282\n", "--frames 190");
    ASSERT_EQ(run.exitStatus, 0);
    const auto moved = std::find(run.logMessages.begin(), run.logMessages.end(), "Touches Moved");
    ASSERT_LT(std::distance(moved, run.logMessages.end()), 10);
    // Guards the read of the next element. If the message was never logged, `moved` is the end
    // iterator, the distance is 0 and the test stops here.
    ASSERT_GT(std::distance(moved, run.logMessages.end()), 1);
    EXPECT_EQ(*(moved + 1), "160.00");
    EXPECT_EQ(std::count(run.logMessages.begin(), run.logMessages.end(), "Touches Moved"), 1);
}

// A recorded run, replayed from its recording alone, is the same run: log, score and pictures.
TEST_F(HeadlessRun, ARecordedRunReplaysToTheSameLogAndPictures) {
    const std::string p = kShownSprite;
    const auto recording = dir / "run.txt";
    const auto live =
        play("181 began " + p + " 250,282\n182 moved - 160,300\n183 ended " + p +
                 " 160,300\n185 began " + p + "\n185 ended " + p + "\n187 began " + p +
                 "\n187 ended " + p + "\n200 resign\n210 activate\n211 layout\n212 cancel\n" +
                 "250 screenshot " + (dir / "mid.png").string() + "\n",
             "--frames 300 --record " + recording.string() + " --screenshot " +
                 (dir / "end.png").string());
    ASSERT_EQ(live.exitStatus, 0);
    EXPECT_TRUE(live.logged("scores end touch: 20"));
    EXPECT_TRUE(live.logged("Double Tapped"));
    EXPECT_FALSE(fs::exists(recording.string() + ".partial"));
    std::ifstream in(recording);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The script gave this move no time. The recording must add one after "@" and keep the "-" of
    // the finger left out.
    EXPECT_NE(text.find("\n182 moved - 160,300 @"), std::string::npos) << text;
    // The --screenshot and --frames options come out as events of frame 300, which is what lets
    // the recording be replayed without them.
    EXPECT_NE(text.find("\n300 screenshot " + (dir / "end.png").string() + "\n300 quit\n"),
              std::string::npos)
        << text;

    // The recording names the same picture paths, so the replay writes to them again. Without the
    // renames it would overwrite the live pictures and each file would be compared with itself.
    fs::rename(dir / "mid.png", dir / "live-mid.png");
    fs::rename(dir / "end.png", dir / "live-end.png");
    // The huge frame count leaves the recorded quit to end the run, and without --screenshot,
    // end.png can come only from the recorded line.
    const auto replay = runZintra("--headless --frames 1000000000 --events " + recording.string());
    ASSERT_EQ(replay.exitStatus, 0);
    EXPECT_EQ(replay.logMessages, live.logMessages);
    for (const char* name : {"mid.png", "end.png"}) {
        std::ifstream a(dir / name, std::ios::binary), b(dir / ("live-" + std::string(name)));
        // Two files that failed to open would both read as empty and compare equal, so opening is
        // checked separately.
        EXPECT_TRUE(a && b) << name;
        EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                               std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>()))
            << name;
    }
}

TEST_F(HeadlessRun, TwoFingersLiftedTogetherLogOneGroupEach) {
    const auto run = play("181 began 70,282 250,282\n182 ended 70,282 250,282\n", "--frames 185");
    ASSERT_EQ(run.exitStatus, 0);
    std::vector<std::string> lines;
    bool from = false;
    for (const auto& m : run.logMessages) {
        if (m == "No Touch Event") from = true;
        if (from) lines.push_back(m);
    }
    // "No Touch Event" comes once for both fingers, followed by four lines for each. Each finger
    // hits its own sprite, so both show status 1 while the total goes from 20 to 40.
    EXPECT_EQ(lines, (std::vector<std::string>{"No Touch Event", "70.00", "282.00", "showStatus 1",
                                               "scores end touch: 20", "250.00", "282.00",
                                               "showStatus 1", "scores end touch: 40"}));
}

TEST_F(HeadlessRun, TouchesOffEveryViewAndLayoutPassesAreSafe) {
    // Both starting points lie outside the 320 x 480 screen, so no view takes the touches. The
    // later move and lift at 10,10 have no touch of their own to continue and must be ignored too.
    const auto run = play(
        "5 began -50,-50 400,900\n6 ended -50,-50 400,900\n"
        "7 moved 10,10\n8 ended 10,10\n9 layout\n10 layout\n",
        "--frames 20");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_FALSE(run.logged("Touches Began"));
    EXPECT_FALSE(run.logged("No Touch Event"));
}

TEST_F(HeadlessRun, QuitEndsTheRunAndTheScreenshotIsWritten) {
    const auto run = play("30 quit\n", "--frames 1000 --screenshot " + (dir / "end.png").string());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(fs::exists(dir / "end.png"));
}

// Every touch of a flood (50 moves a frame) reaches the view, and the frames still keep the wall
// clock's pace. That the flood does not slow them is measured by bench_window (touch-flood).
TEST_F(HeadlessRun, AFloodOfTouchesReachesTheViewAtTheWallClocksPace) {
    // Each frame brings down, moves and lifts its own finger, so every move belongs to a touch in
    // progress. That is 52 lines a frame and 4680 in all.
    std::string script;
    for (int f = 1; f <= 90; ++f) {
        script += std::to_string(f) + " began 160,20\n";
        for (int i = 0; i < 50; ++i)
            script += std::to_string(f) + " moved 160," + std::to_string(20 + i) + "\n";
        script += std::to_string(f) + " ended 160,70\n";
    }
    // The time includes starting and loading the program, so it can show only that the run was not
    // too fast. A slow start cannot fail the test.
    const auto start = std::chrono::steady_clock::now();
    const auto run = play(script, "--realtime --frames 120");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.exitStatus, 0);
    // The count must be exactly 4500. Merging the moves of one frame into a single event would
    // lower it.
    EXPECT_EQ(std::count(run.logMessages.begin(), run.logMessages.end(), "Touches Moved"), 90 * 50);
    // 120 frames at 60 a second cannot take less than two seconds, however fast the machine.
    EXPECT_GT(seconds, 1.9);
}

}  // namespace
