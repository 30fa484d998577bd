// The game in a real desktop window on an X server of the test's own (Xvfb), driven by xdotool:
// clicks arrive as touches in view points, a resized window letterboxes, focus moves activity, F11
// and closing the window behave.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "raster/Image.h"
#include "support/ChildProcess.h"
#include "support/WaitFor.h"
#include "window/VirtualDisplay.h"

namespace window_test {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);  // first frame, sanitised, on a busy CI
constexpr auto kEventTimeout = std::chrono::seconds(10);

// A running Zintra and the messages of its log lines, read from its standard error.
class Game {
public:
    // `runner`: the words of a program that starts the game (test_support::boundByFileModes).
    static std::unique_ptr<Game> launch(const VirtualDisplay& display,
                                        std::vector<std::string> args, std::string* error,
                                        const std::vector<std::string>& environment = {},
                                        const std::vector<std::string>& runner = {}) {
        args.insert(args.begin(), std::string(ZINTRA_BIN_DIR) + "/Zintra");
        args.insert(args.begin(), runner.begin(), runner.end());
        std::vector<std::string> variables = display.environment();
        variables.insert(variables.end(), environment.begin(), environment.end());
        auto process = ChildProcess::start(args, variables, ChildProcess::Capture::Stderr, error);
        if (!process) return nullptr;
        std::unique_ptr<Game> game(new Game(std::move(process)));
        // Launched: the delegate has its window, view and timers, so input has somewhere to go.
        if (!game->waitFor("DidDinish", 0, Clock::now() + kStartTimeout)) {
            *error = "the game did not finish launching; its output:\n" + game->transcript();
            return nullptr;
        }
        game->window_ = display.findWindow("^Zintra$");
        if (game->window_.empty()) {
            *error = "no window titled Zintra appeared";
            return nullptr;
        }
        // The window takes input once it holds the focus, which it is given as it appears; the
        // tests click at once then, when a press is likeliest to be lost to the focus change.
        if (!::waitFor([&] { return display.hasFocus(game->window_); }, kEventTimeout)) {
            *error = "the Zintra window never got the input focus";
            return nullptr;
        }
        return game;
    }

    ChildProcess& process() { return *process_; }
    const std::string& window() const { return window_; }
    const std::vector<std::string>& messages() const { return messages_; }
    // Where the next message will go: a mark to wait from.
    size_t mark() const { return messages_.size(); }
    // Every log line so far carried this process and thread id.
    bool allLinesFrom(pid_t pid) const { return foreignLines_ == 0 && pidSeen_ == pid; }

    // The index of the first message at or after `from` that is `message`.
    std::optional<size_t> waitFor(const std::string& message, size_t from,
                                  Clock::time_point deadline) {
        for (size_t i = from;; ++i) {
            if (!waitForCount(i + 1, deadline)) return std::nullopt;
            if (messages_[i] == message) return i;
        }
    }

    // The lines that are not log lines: the program's own ("Zintra: ..."), and where the next
    // will go.
    const std::vector<std::string>& otherLines() const { return otherLines_; }
    size_t otherMark() const { return otherLines_.size(); }
    // The `index`-th of those lines, once it is written.
    std::optional<std::string> waitForOtherLine(size_t index, Clock::time_point deadline) {
        while (otherLines_.size() <= index) {
            const auto line = process_->readLine(deadline);
            if (!line) return std::nullopt;
            record(*line);
        }
        return otherLines_[index];
    }

    // The next release at or after `from`: where its lines start and the view point they log.
    struct Release {
        size_t index;
        std::string x, y;
        size_t next() const { return index + 3; }  // past its point; more lines may follow
    };
    std::optional<Release> nextRelease(size_t from) {
        const auto deadline = Clock::now() + kEventTimeout;
        const auto index = waitFor("No Touch Event", from, deadline);
        if (!index || !waitForCount(*index + 3, deadline)) return std::nullopt;
        return Release{*index, messages_[*index + 1], messages_[*index + 2]};
    }
    // How many presses were logged in [from, to).
    long pressesBetween(size_t from, size_t to) const {
        return std::count(messages_.begin() + static_cast<long>(from),
                          messages_.begin() + static_cast<long>(to), "Touches Began");
    }

    // The exit status, with everything the game wrote until then kept for the transcript.
    std::optional<int> waitForExit() {
        const auto deadline = Clock::now() + kEventTimeout;
        while (auto line = process_->readLine(deadline)) record(*line);
        return process_->waitForExit(deadline);
    }

    // Whether any message from `from` on is `message`.
    bool saw(const std::string& message, size_t from = 0) const {
        return std::find(messages_.begin() + static_cast<long>(from), messages_.end(), message) !=
               messages_.end();
    }

    std::string transcript() const {
        std::string text;
        for (const auto& m : messages_) text += "  " + m + "\n";
        for (const auto& line : otherLines_) text += "  (other) " + line + "\n";
        return text;
    }

private:
    explicit Game(std::unique_ptr<ChildProcess> process) : process_(std::move(process)) {}

    bool waitForCount(size_t count, Clock::time_point deadline) {
        while (messages_.size() < count) {
            const auto line = process_->readLine(deadline);
            if (!line) return false;
            record(*line);
        }
        return true;
    }

    void record(const std::string& line) {
        static const std::regex logLine(
            R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} Zintra\[(\d+):(\d+)\] (.*)$)");
        std::smatch m;
        if (!std::regex_match(line, m, logLine)) {
            otherLines_.push_back(line);
            return;
        }
        const pid_t pid = std::stoi(m[1]), tid = std::stoi(m[2]);
        if (pid != tid || (pidSeen_ && pidSeen_ != pid)) ++foreignLines_;
        pidSeen_ = pid;
        messages_.push_back(m[3]);
    }

    std::unique_ptr<ChildProcess> process_;
    std::string window_;
    std::vector<std::string> messages_;
    std::vector<std::string> otherLines_;
    pid_t pidSeen_ = 0;
    int foreignLines_ = 0;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!onPath(tool))
                GTEST_SKIP() << tool << " is not installed (Debian packages xvfb and xdotool)";
        std::string error;
        display_ = VirtualDisplay::start(&error);
        ASSERT_TRUE(display_) << error;
    }

    std::unique_ptr<Game> launch(std::vector<std::string> args,
                                 const std::vector<std::string>& environment = {},
                                 const std::vector<std::string>& runner = {}) {
        std::string error;
        auto game = Game::launch(*display_, std::move(args), &error, environment, runner);
        EXPECT_TRUE(game) << error;
        return game;
    }

    void xdo(const std::vector<std::string>& args) {
        const ToolResult result = display_->xdotool(args);
        std::string command = "xdotool";
        for (const auto& a : args) command += " " + a;
        EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    }

    void click(Game& game, int x, int y) {
        xdo({"mousemove", "--window", game.window(), std::to_string(x), std::to_string(y), "click",
             "1"});
    }

    std::unique_ptr<VirtualDisplay> display_;
};

// Whole pixels map to points by the window's scale, edges included.
TEST_F(WindowTest, ClicksReachTheViewInPointsAtEachScale) {
    struct Click {
        int x, y;
        const char* pointX;
        const char* pointY;
    };
    struct Case {
        int scale;
        std::vector<Click> clicks;
    };
    const Case cases[] = {
        {1, {{0, 0, "0.00", "0.00"}, {37, 411, "37.00", "411.00"}, {319, 479, "319.00", "479.00"}}},
        {2, {{0, 0, "0.00", "0.00"}, {75, 411, "37.50", "205.50"}, {639, 959, "319.50", "479.50"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("--scale " + std::to_string(c.scale));
        auto game = launch({"--scale", std::to_string(c.scale)});
        ASSERT_TRUE(game);
        const ToolResult geometry =
            display_->xdotool({"getwindowgeometry", "--shell", game->window()});
        EXPECT_NE(geometry.output.find("WIDTH=" + std::to_string(320 * c.scale) + "\n"),
                  std::string::npos)
            << geometry.output;
        EXPECT_NE(geometry.output.find("HEIGHT=" + std::to_string(480 * c.scale) + "\n"),
                  std::string::npos)
            << geometry.output;

        size_t from = game->mark();
        for (const Click& k : c.clicks) {
            SCOPED_TRACE("window pixel " + std::to_string(k.x) + "," + std::to_string(k.y));
            click(*game, k.x, k.y);
            const auto release = game->nextRelease(from);
            ASSERT_TRUE(release) << game->transcript();
            EXPECT_EQ(release->x, k.pointX);
            EXPECT_EQ(release->y, k.pointY);
            EXPECT_EQ(game->pressesBetween(from, release->index), 1);
            from = release->next();
        }
        EXPECT_TRUE(game->allLinesFrom(game->process().pid())) << game->transcript();
        game->process().stop();
    }
}

// The window shows what a headless run composes: pixel for pixel at whole-number scales, smoothly
// at others, right up to the picture's edges (no fading into the black beyond them), with black
// bars outside. The points checked show the background in every frame (sprites keep clear of the
// sides and corners), so the headless run's first frame serves as the reference.
TEST_F(WindowTest, WindowShowsTheHeadlessPictureUpToItsEdges) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("zintra-window-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string shotPath = (dir / "reference.png").string();
    const ToolResult headless = runTool({std::string(ZINTRA_BIN_DIR) + "/Zintra", "--headless",
                                         "--frames", "1", "--screenshot", shotPath},
                                        {}, kStartTimeout);
    ASSERT_EQ(headless.status, 0) << headless.output;
    std::string error;
    const auto reference = platform::Image::decodeFile(shotPath, &error);
    fs::remove_all(dir);
    ASSERT_TRUE(reference) << error;
    auto referencePixel = [&](int x, int y) {
        const uint8_t* p = reference->pixels() + static_cast<size_t>(y) * reference->bytesPerRow() +
                           static_cast<size_t>(x) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };

    struct Case {
        int scale;
        int width, height;  // 0: the size --scale gives
        bool fullscreen;    // the whole screen (1440x2160), with no window manager to help
    };
    const Case cases[] = {
        {1, 0, 0, false}, {2, 0, 0, false}, {1, 400, 1000, false}, {2, 1440, 2160, true}};
    const int points[][2] = {{0, 0},   {319, 0},   {0, 479},   {319, 479}, {160, 0},
                             {0, 240}, {319, 240}, {160, 479}, {100, 100}};
    for (const Case& c : cases) {
        const int width = c.width ? c.width : 320 * c.scale;
        const int height = c.height ? c.height : 480 * c.scale;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        std::vector<std::string> args{"--scale", std::to_string(c.scale)};
        if (c.fullscreen) args.push_back("--fullscreen");
        auto game = launch(args);
        ASSERT_TRUE(game);
        if (c.width && !c.fullscreen) {
            // All of it on the screen: the X server has no pixels for what lies beyond.
            xdo({"windowmove", "--sync", game->window(), "0", "0"});
            xdo({"windowsize", "--sync", game->window(), std::to_string(width),
                 std::to_string(height)});
        }
        // Where the screen lies in the window: as large as fits, centred on whole pixels.
        const double scale = std::min(width / 320.0, height / 480.0);
        const int shownWidth = static_cast<int>(std::lround(320 * scale));
        const int shownHeight = static_cast<int>(std::lround(480 * scale));
        const int left = (width - shownWidth) / 2, top = (height - shownHeight) / 2;
        struct Expected {
            int x, y;  // window pixel
            std::array<int, 3> rgb;
        };
        std::vector<Expected> expected;
        for (const auto& p : points) {
            // The window pixel whose centre falls within point p.
            const int x = std::min(static_cast<int>((p[0] + 0.5) * scale), shownWidth - 1);
            const int y = std::min(static_cast<int>((p[1] + 0.5) * scale), shownHeight - 1);
            expected.push_back({left + x, top + y, referencePixel(p[0], p[1])});
        }
        if (top > 0) {
            expected.push_back({width / 2, top - 1, {0, 0, 0}});
            expected.push_back({width / 2, top + shownHeight, {0, 0, 0}});
        }

        VirtualDisplay::Picture shown;
        std::string mismatches;
        auto matches = [&] {
            mismatches.clear();
            if (!display_->capture(game->window(), &shown, &error)) {
                mismatches = error;
                return false;
            }
            if (shown.width != width || shown.height != height) {
                mismatches =
                    "window is " + std::to_string(shown.width) + "x" + std::to_string(shown.height);
                return false;
            }
            for (const Expected& e : expected) {
                const auto rgb = shown.at(e.x, e.y);
                bool close = true;
                for (int i = 0; i < 3; ++i) close = close && std::abs(rgb[i] - e.rgb[i]) <= 2;
                if (!close)
                    mismatches += "\n  pixel " + std::to_string(e.x) + "," + std::to_string(e.y) +
                                  ": " + ::testing::PrintToString(rgb) + ", expected " +
                                  ::testing::PrintToString(e.rgb);
            }
            return mismatches.empty();
        };
        // The picture comes with the first frames after launch or resize: wait until it is shown.
        EXPECT_TRUE(waitFor(matches, kEventTimeout)) << mismatches;
        game->process().stop();
    }
}

// The window takes its size in points from the interface file's window, at the asked scale: a
// 200x300 window at scale 2 opens 400x600 pixels, and its corner point maps back to 199.5,299.5.
TEST_F(WindowTest, WindowTakesItsSizeFromTheInterfaceWindow) {
    namespace fs = std::filesystem;
    const fs::path bundle =
        fs::temp_directory_path() / ("zintra-window-bundle-" + std::to_string(::getpid()));
    fs::remove_all(bundle);
    fs::copy(ZINTRA_RESOURCE_DIR, bundle, fs::copy_options::recursive);
    std::string text;
    {
        std::ifstream in(bundle / "MainWindow.json");
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string from = R"("class": "Window", "frame": [0, 0, 320, 480])";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), R"("class": "Window", "frame": [0, 0, 200, 300])");
    std::ofstream(bundle / "MainWindow.json") << text;

    auto game = launch({"--scale", "2", "--bundle", bundle.string()});
    fs::remove_all(bundle);
    ASSERT_TRUE(game);
    std::string geometry;
    EXPECT_TRUE(waitFor(
        [&] {
            geometry = display_->xdotool({"getwindowgeometry", "--shell", game->window()}).output;
            return geometry.find("WIDTH=400\n") != std::string::npos &&
                   geometry.find("HEIGHT=600\n") != std::string::npos;
        },
        kEventTimeout))
        << geometry;
    click(*game, 399, 599);
    const auto release = game->nextRelease(game->mark());
    ASSERT_TRUE(release) << game->transcript();
    EXPECT_EQ(release->x, "199.50");
    EXPECT_EQ(release->y, "299.50");
    game->process().stop();
}

// A window of another shape shows the screen as large as fits, centred between bars; the bars take
// no touches and the screen maps back through the same scale (1.25 here).
TEST_F(WindowTest, ResizedWindowLetterboxes) {
    struct Case {
        int width, height;
        int barX, barY;
        int screenX, screenY;  // shows point 100,280
    };
    const Case cases[] = {
        {800, 600, 100, 300, 200 + 125, 350},   // bars left and right, screen from x = 200
        {400, 1000, 200, 100, 125, 200 + 350},  // bars above and below, screen from y = 200
    };
    auto game = launch({"--scale", "1"});
    ASSERT_TRUE(game);
    size_t from = game->mark();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        xdo({"windowsize", "--sync", game->window(), std::to_string(c.width),
             std::to_string(c.height)});
        click(*game, c.barX, c.barY);
        click(*game, c.screenX, c.screenY);
        // The first release is the screen click's, and its press the only one: the bar click
        // logged nothing.
        const auto release = game->nextRelease(from);
        ASSERT_TRUE(release) << game->transcript();
        EXPECT_EQ(release->x, "100.00");
        EXPECT_EQ(release->y, "280.00");
        EXPECT_EQ(game->pressesBetween(from, release->index), 1) << game->transcript();
        from = release->next();
    }
}

// Another client taking the focus makes the game resign active; focus back, and it is active again.
TEST_F(WindowTest, FocusMovesTheApplicationsActivity) {
    if (!onPath("xmessage")) GTEST_SKIP() << "xmessage is not installed (Debian package x11-utils)";
    auto game = launch({"--scale", "1"});
    ASSERT_TRUE(game);
    xdo({"windowfocus", "--sync", game->window()});

    std::string error;
    auto other = ChildProcess::start(
        {"xmessage", "-title", "Other Client", "-geometry", "+0+0", "another client"},
        display_->environment(), ChildProcess::Capture::None, &error);
    ASSERT_TRUE(other) << error;
    const std::string otherWindow = display_->findWindow("^Other Client$");
    ASSERT_FALSE(otherWindow.empty());

    size_t from = game->mark();
    xdo({"windowfocus", "--sync", otherWindow});
    const auto resigned = game->waitFor("ResignActive", from, Clock::now() + kEventTimeout);
    ASSERT_TRUE(resigned) << game->transcript();

    from = *resigned + 1;
    xdo({"windowfocus", "--sync", game->window()});
    EXPECT_TRUE(game->waitFor("DidBecomeActive", from, Clock::now() + kEventTimeout))
        << game->transcript();
}

// The press that gives the window the focus counts like any other: a tap game wants every press,
// and a touch screen has no other kind. Each round takes the focus away (the game pauses), then
// gives it back with a click at once, so the focus and the press reach the game together.
TEST_F(WindowTest, APressThatBringsTheWindowForwardCounts) {
    if (!onPath("xmessage")) GTEST_SKIP() << "xmessage is not installed (Debian package x11-utils)";
    auto game = launch({"--scale", "1"});
    ASSERT_TRUE(game);
    std::string error;
    auto other = ChildProcess::start(
        {"xmessage", "-title", "Other Client", "-geometry", "+400+0", "another client"},
        display_->environment(), ChildProcess::Capture::None, &error);
    ASSERT_TRUE(other) << error;
    const std::string otherWindow = display_->findWindow("^Other Client$");
    ASSERT_FALSE(otherWindow.empty());

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        size_t from = game->mark();
        xdo({"windowfocus", "--sync", otherWindow});
        const auto resigned = game->waitFor("ResignActive", from, Clock::now() + kEventTimeout);
        ASSERT_TRUE(resigned) << game->transcript();
        from = *resigned + 1;
        xdo({"windowfocus", "--sync", game->window(), "mousemove", "--window", game->window(), "37",
             "411", "click", "1"});
        const auto release = game->nextRelease(from);
        ASSERT_TRUE(release) << game->transcript();
        EXPECT_EQ(game->pressesBetween(from, release->index), 1) << game->transcript();
        EXPECT_EQ(release->x, "37.00");
        EXPECT_EQ(release->y, "411.00");
    }
}

// The window manager's close request ends the program, cleanly.
TEST_F(WindowTest, ClosingTheWindowEndsTheProgram) {
    auto game = launch({});
    ASSERT_TRUE(game);
    std::string error;
    ASSERT_TRUE(display_->requestClose(game->window(), &error)) << error;
    EXPECT_EQ(game->waitForExit(), 0) << game->transcript();
}

// F11 in and out of full screen; afterwards the window maps clicks at its own size again, and the
// program still closes cleanly. Xvfb has no window manager to resize the window meanwhile.
TEST_F(WindowTest, F11TogglesFullScreen) {
    struct Case {
        std::vector<std::string> args;
        int presses;
    };
    const Case cases[] = {
        {{"--scale", "1"}, 2},
        {{"--scale", "1", "--fullscreen"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 2 ? "started full screen" : "started in a window");
        auto game = launch(c.args);
        ASSERT_TRUE(game);
        xdo({"windowfocus", "--sync", game->window()});
        // Full screen covers the whole screen even without a window manager; out of it, the
        // window has its old size back.
        bool full = c.args.size() > 2;
        auto hasSize = [&](int width, int height) {
            VirtualDisplay::Picture shown;
            std::string error;
            return display_->capture(game->window(), &shown, &error) && shown.width == width &&
                   shown.height == height;
        };
        for (int i = 0; i <= c.presses; ++i) {
            EXPECT_TRUE(waitFor([&] { return full ? hasSize(1440, 2160) : hasSize(320, 480); },
                                kEventTimeout))
                << (full ? "full screen" : "windowed") << " after " << i << " presses";
            if (i == c.presses) break;
            xdo({"key", "F11"});
            full = !full;
        }

        click(*game, 37, 411);
        const auto release = game->nextRelease(game->mark());
        ASSERT_TRUE(release) << game->transcript();
        EXPECT_EQ(release->x, "37.00");
        EXPECT_EQ(release->y, "411.00");

        std::string error;
        ASSERT_TRUE(display_->requestClose(game->window(), &error)) << error;
        EXPECT_EQ(game->waitForExit(), 0) << game->transcript();
    }
}

// Recording and replaying: what a window run records, a headless replay plays back to the same
// game.
namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log messages of a headless replay of `events`, run to its end.
std::vector<std::string> replayMessages(const fs::path& events, const std::string& frames,
                                        int* status) {
    std::string error;
    auto process = ChildProcess::start({std::string(ZINTRA_BIN_DIR) + "/Zintra", "--headless",
                                        "--frames", frames, "--events", events.string()},
                                       {}, ChildProcess::Capture::Stderr, &error);
    EXPECT_TRUE(process) << error;
    if (!process) return {};
    const auto deadline = Clock::now() + kStartTimeout;
    std::vector<std::string> messages;
    static const std::regex logLine(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} Zintra\[\d+:\d+\] (.*)$)");
    while (auto line = process->readLine(deadline)) {
        std::smatch m;
        if (std::regex_match(*line, m, logLine)) messages.push_back(m[1]);
    }
    *status = process->waitForExit(deadline).value_or(-1);
    return messages;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class RecordTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        dir_ = fs::temp_directory_path() / ("zintra-record-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "pictures");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Clicks at a window pixel until a click scores (the first sprites show at frame 181, three
    // seconds in), then once more: a hit, and a click on a spinning sprite that does not score.
    void clickUntilAHit(Game& game, int x, int y) {
        const auto deadline = Clock::now() + std::chrono::seconds(40);
        size_t from = game.mark();
        while (Clock::now() < deadline && !game.saw("scores end touch: 20", from)) {
            click(game, x, y);
            const auto release = game.nextRelease(game.mark());
            ASSERT_TRUE(release) << game.transcript();
        }
        ASSERT_TRUE(game.saw("scores end touch: 20", from)) << game.transcript();
    }

    fs::path dir_;
};

// Clicks, a drag, a double click and F12 in a window at scale 2, recorded; the headless replay logs
// the same lines, scores the same and writes the same screenshots, byte for byte.
TEST_F(RecordTest, AWindowRunReplaysHeadlessToTheSameGame) {
    const fs::path recording = dir_ / "run.txt", liveEnd = dir_ / "live-end.png";
    auto game =
        launch({"--scale", "2", "--record", recording.string(), "--screenshot", liveEnd.string()},
               {"XDG_PICTURES_DIR=" + (dir_ / "pictures").string()});
    ASSERT_TRUE(game);
    xdo({"windowfocus", "--sync", game->window()});
    clickUntilAHit(*game, 140, 564);  // the left cell of the middle row, at (70, 282) points

    // A drag over the board, fingers numbered from the mouse, and a double click counted by time.
    size_t from = game->mark();
    xdo({"mousemove", "--window", game->window(), "100", "300", "mousedown", "1", "mousemove",
         "--window", game->window(), "301", "451", "mousemove", "--window", game->window(), "505",
         "777", "mouseup", "1"});
    ASSERT_TRUE(game->nextRelease(from)) << game->transcript();
    from = game->mark();
    xdo({"mousemove", "--window", game->window(), "321", "91", "click", "--repeat", "2", "--delay",
         "80", "1"});
    ASSERT_TRUE(game->waitFor("Double Tapped", from, Clock::now() + kEventTimeout))
        << game->transcript();

    xdo({"key", "F12"});
    fs::path picture;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& entry : fs::directory_iterator(dir_ / "pictures"))
                if (entry.path().extension() == ".png") picture = entry.path();
            return !picture.empty();
        },
        kEventTimeout));
    EXPECT_TRUE(picture.filename().string().starts_with("Zintra-")) << picture;

    std::string error;
    ASSERT_TRUE(display_->requestClose(game->window(), &error)) << error;
    ASSERT_EQ(game->waitForExit(), 0) << game->transcript();
    ASSERT_TRUE(fs::exists(recording));
    EXPECT_FALSE(fs::exists(recording.string() + ".partial"));

    std::string script = fileText(recording);
    EXPECT_NE(script.find("# Zintra events file, recorded by Zintra "), std::string::npos);
    EXPECT_NE(script.find("a window of 640x960 pixels, 320x480 points at scale 2"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find(" screenshot " + picture.string() + "\n"), std::string::npos) << script;
    // The replay writes its screenshots beside the live ones.
    const fs::path replayed = dir_ / "replay.txt", replayEnd = dir_ / "replay-end.png",
                   replayPicture = dir_ / "replay-f12.png";
    replaceAll(script, picture.string(), replayPicture.string());
    replaceAll(script, liveEnd.string(), replayEnd.string());
    std::ofstream(replayed, std::ios::binary) << script;

    int status = -1;
    const auto messages = replayMessages(replayed, "1000000000", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(messages, game->messages()) << "live:\n" << game->transcript();
    ASSERT_TRUE(fs::exists(replayEnd) && fs::exists(replayPicture)) << script;
    EXPECT_EQ(fileText(replayEnd), fileText(liveEnd));
    EXPECT_EQ(fileText(replayPicture), fileText(picture));
}

// SIGKILL cannot finish a recording: FILE keeps what it held, and FILE.partial holds every event
// delivered before the kill, which a replay plays up to there.
TEST_F(RecordTest, AKilledRecordingReplaysUpToWhereItStopped) {
    const fs::path recording = dir_ / "run.txt";
    std::ofstream(recording) << "0 quit\n";
    auto game = launch({"--scale", "1", "--record", recording.string()});
    ASSERT_TRUE(game);
    xdo({"windowfocus", "--sync", game->window()});
    clickUntilAHit(*game, 70, 282);
    ::kill(game->process().pid(), SIGKILL);
    ASSERT_EQ(game->waitForExit(), 128 + SIGKILL);

    EXPECT_EQ(fileText(recording), "0 quit\n");
    const std::string partial = fileText(recording.string() + ".partial");
    ASSERT_NE(partial.find(" ended "), std::string::npos) << partial;
    EXPECT_EQ(partial.find(" quit"), std::string::npos) << partial;
    // Up to the frame of its last line.
    const size_t lastLine = partial.rfind('\n', partial.size() - 2) + 1;
    const std::string frames = std::to_string(std::stoull(partial.substr(lastLine)) + 1);
    int status = -1;
    const auto messages = replayMessages(recording.string() + ".partial", frames, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(messages, game->messages()) << "live:\n" << game->transcript();
}

// F12 where no screenshot can go is one line, and the game goes on: it takes input, ends with
// status 0 (F12 does not decide the run's result, as --screenshot does) and finishes its
// recording.
TEST_F(RecordTest, AnF12ThatCannotBeSavedIsOneLineAndTheGameGoesOn) {
    const auto modesBind = test_support::boundByFileModes();
    if (!modesBind) GTEST_SKIP() << "running as root without setpriv or capsh to drop its rights";
    // A folder of 4070 bytes can be looked up; a screenshot's name in it is too long to be.
    fs::path deep = dir_;
    while (4070 - deep.string().size() > 250) deep /= std::string(200, 'p');
    deep /= std::string(4070 - deep.string().size() - 1, 'p');
    fs::create_directories(deep);
    // A folder that may be read but not searched.
    const fs::path unsearchable = dir_ / "unsearchable";
    fs::create_directories(unsearchable);
    fs::permissions(unsearchable, fs::perms::owner_read | fs::perms::owner_write);
    const struct {
        fs::path folder;
        std::string reason;
        bool boundByModes;
    } cases[] = {
        {deep, "File name too long", false},
        {unsearchable, "Permission denied", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const fs::path recording = dir_ / "run.txt";
        auto game = launch({"--scale", "1", "--record", recording.string()},
                           {"XDG_PICTURES_DIR=" + c.folder.string()},
                           c.boundByModes ? *modesBind : std::vector<std::string>{});
        ASSERT_TRUE(game);
        xdo({"windowfocus", "--sync", game->window()});
        const size_t from = game->otherMark();
        xdo({"key", "F12"});
        // "Zintra: screenshot not written: FOLDER/Zintra-YYYY-MM-DD-HHMMSS.png: REASON", whole.
        const auto line = game->waitForOtherLine(from, Clock::now() + kEventTimeout);
        ASSERT_TRUE(line) << game->transcript();
        const std::string start =
            "Zintra: screenshot not written: " + c.folder.string() + "/Zintra-";
        static const std::regex rest(R"(^\d{4}-\d\d-\d\d-\d{6}\.png: (.*)$)");
        std::smatch m;
        const std::string tail = line->starts_with(start) ? line->substr(start.size()) : "";
        EXPECT_TRUE(std::regex_match(tail, m, rest) && m[1] == c.reason) << *line;

        click(*game, 70, 282);
        ASSERT_TRUE(game->nextRelease(game->mark())) << game->transcript();
        std::string error;
        ASSERT_TRUE(display_->requestClose(game->window(), &error)) << error;
        ASSERT_EQ(game->waitForExit(), 0) << game->transcript();
        EXPECT_EQ(game->otherLines().size(), from + 1) << game->transcript();
        const std::string script = fileText(recording);
        EXPECT_TRUE(script.find(" ended ") != std::string::npos &&
                    script.find(" screenshot ") == std::string::npos)
            << script;
        EXPECT_FALSE(fs::exists(recording.string() + ".partial"));
    }
}

}  // namespace
}  // namespace window_test
