// Hostile files and options: each is refused with one clear line, in bounded memory and time, and
// nothing the user had is overwritten.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>

#include "support/ChildProcess.h"
#include "support/ProgramRun.h"
#include "support/Sanitized.h"
#include "support/ShellWords.h"
#include "support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

using testsupport::kSanitized;

// Any refusal must stay far below what the faults took (1.6 to 3.9 GB).
constexpr long kMaxPeakKiB = 300 * 1024;
constexpr double kMaxSeconds = kSanitized ? 30.0 : 10.0;

struct BoundedRun {
    int exitStatus = -1;  // -1: killed by a signal
    std::vector<std::string> stderrLines;
    long peakKiB = 0;
    double seconds = 0;
};

// Runs `shellPrefix; exec RUNNER Zintra args` in a child shell with at most 2 GB of address space
// (so a runaway allocation fails instead of swapping), and measures the program's peak resident
// memory. `runner` is the words of a program that starts Zintra (boundByFileModes).
BoundedRun runBounded(const std::string& args, const std::string& shellPrefix = ":",
                      const std::vector<std::string>& runner = {}) {
    const auto dir = scratchDir("bounded");
    const auto err = dir / "stderr.txt";
    std::string command = shellPrefix + "; exec ";
    for (const auto& word : runner) command += testsupport::shellQuoted(word) + " ";
    command += std::string(ZINTRA_BIN_DIR) + "/Zintra " + args + " >/dev/null 2>" + err.string() +
               " </dev/null";
    // The cap on address space bounds what the input makes the program allocate. The GL driver's
    // worker threads (two a core) reserve 64 MiB of address space each for their heaps, 2.2 GB on
    // 15 cores, whatever the input: the driver draws on the program's thread here.
    if (!kSanitized) command = "ulimit -v 2000000; export LP_NUM_THREADS=0; " + command;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    BoundedRun run;
    int status = 0;
    rusage usage{};
    if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakKiB = usage.ru_maxrss;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(err);
    for (std::string line; std::getline(in, line);) run.stderrLines.push_back(line);
    fs::remove_all(dir);
    return run;
}

// The one line a refusal prints, checked for what it must say, and its cost.
void expectRefusal(const BoundedRun& run, int status, const std::vector<std::string>& says,
                   const std::string& what) {
    EXPECT_EQ(run.exitStatus, status) << what;
    ASSERT_EQ(run.stderrLines.size(), 1u)
        << what << (run.stderrLines.empty() ? "" : ": " + run.stderrLines[0]);
    for (const auto& text : says)
        EXPECT_NE(run.stderrLines[0].find(text), std::string::npos)
            << what << ": " << run.stderrLines[0];
    EXPECT_LT(run.stderrLines[0].size(), 300u) << what;
    EXPECT_LT(run.seconds, kMaxSeconds) << what;
    if (!kSanitized) {
        EXPECT_LT(run.peakKiB, kMaxPeakKiB) << what;
    }
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The game's own interface file with one piece replaced.
std::string edited(const std::string& from, const std::string& to) {
    std::string text = readText(fs::path(ZINTRA_SOURCE_DIR) / "resources/MainWindow.json");
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A window holding a chain of `depth` nested views.
std::string nestedViews(int depth) {
    std::string objects =
        R"({"id": "w", "class": "Window", "frame": [0, 0, 320, 480], "visible": true, "subviews": ["v0"]})";
    for (int i = 0; i < depth; ++i)
        objects += ",\n{\"id\": \"v" + std::to_string(i) +
                   "\", \"class\": \"View\", \"frame\": [0, 0, 1, 1]" +
                   (i + 1 < depth ? ", \"subviews\": [\"v" + std::to_string(i + 1) + "\"]}" : "}");
    return "{\"objects\": [" + objects + "]}";
}

// The game with `count` more game views, each a full screen unless `size` says otherwise.
std::string extraGameViews(int count, const std::string& size = "320, 480") {
    std::string more;
    for (int i = 0; i < count; ++i)
        more += R"({ "id": "g)" + std::to_string(i) + R"(", "class": "Tovrin", "frame": [0, 0, )" +
                size + " ] },";
    return edited(R"({ "id": "glView")", more + R"({ "id": "glView")");
}

class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(bundle());
        fs::copy(fs::path(ZINTRA_RESOURCE_DIR), bundle());
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path bundle() const { return dir / "bundle"; }
    fs::path interfaceFile() const { return bundle() / "MainWindow.json"; }

    fs::path dir;
};

TEST_F(Hostile, InterfaceFilesAreRefusedWholeBeforeAnyObjectIsMade) {
    using Setup = std::function<void(const fs::path&)>;
    auto text = [](std::string contents) -> Setup {
        return [contents](const fs::path& path) { writeFile(path, contents); };
    };
    const struct {
        const char* name;
        Setup setup;
        std::vector<std::string> says;
    } cases[] = {
        {"window inside its own view",
         text(edited(R"("class": "Tovrin",)", R"("class": "Tovrin", "subviews": ["window"],)")),
         {"cycle"}},
        {"view inside itself",
         text(edited(R"(["glView", "label"])", R"(["glView", "label", "window"])")),
         {"\"window\" lists itself"}},
        {"view listed twice",
         text(edited(R"(["glView", "label"])", R"(["glView", "label", "glView"])")),
         {"\"glView\" is listed as a subview twice"}},
        {"17 levels of views", text(nestedViews(16)), {"nested deeper than 16"}},
        {"100000 nested views", text(nestedViews(100000)), {"too large"}},
        {"1000 more game views", text(extraGameViews(1000)), {"more than 64 objects"}},
        {"65 objects", text(extraGameViews(61)), {"more than 64 objects"}},
        // Each frame within its own cap, but together past what the file may cost.
        {"8 more game views of 4096 x 2048",
         text(extraGameViews(8, "4096, 2048")),
         {"the frames add up to 67", "points, more than 16 Mi in all"}},
        {"window of 8192 x 4096 around the game",
         text(edited(R"("Window", "frame": [0, 0, 320, 480])",
                     R"("Window", "frame": [0, 0, 8192, 4096])")),
         {"the frames add up to", "more than 16 Mi"}},
        {"label 1e7 x 1e7",
         text(edited("[16, 28, 288, 48]", "[16, 28, 1e7, 1e7]")),
         {"\"label\"", "\"frame\" is too large", "16384"}},
        {"window 100000 x 100000",
         text(edited(R"("Window", "frame": [0, 0, 320, 480])",
                     R"("Window", "frame": [0, 0, 100000, 100000])")),
         {"\"window\"", "too large"}},
        {"window 16384 x 16384 (too many pixels)",
         text(edited(R"("Window", "frame": [0, 0, 320, 480])",
                     R"("Window", "frame": [0, 0, 16384, 16384])")),
         {"\"window\"", "too large"}},
        {"window 0 x 0",
         text(edited(R"("Window", "frame": [0, 0, 320, 480])",
                     R"("Window", "frame": [0, 0, 0, 0])")),
         {"\"window\"", "at least 1 x 1"}},
        {"game view 0 x 0",
         text(edited(R"("Tovrin", "frame": [0, 0, 320, 480])",
                     R"("Tovrin", "frame": [0, 0, 0, 0])")),
         {"\"glView\"", "at least 1 x 1"}},
        {"game view 1e9 x 1e9",
         text(edited(R"("Tovrin", "frame": [0, 0, 320, 480])",
                     R"("Tovrin", "frame": [0, 0, 1e9, 1e9])")),
         {"\"glView\"", "too large"}},
        {"origin beyond float",
         text(edited("[16, 28, 288, 48]", "[1e39, 28, 288, 48]")),
         {"\"label\"", "finite"}},
        {"duplicate key",
         text(edited(R"("visible": true)", R"("visible": true, "visible": false)")),
         {"\"visible\" appears twice"}},
        {"2 MiB of spaces", text(std::string(2 << 20, ' ') + "{}"), {"file too large"}},
        {"FIFO",
         [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); },
         {"not a regular file"}},
        {"link to /dev/zero",
         [](const fs::path& path) { fs::create_symlink("/dev/zero", path); },
         {"not a regular file"}},
        {"directory", [](const fs::path& path) { fs::create_directory(path); }, {"is a directory"}},
    };
    for (const auto& c : cases) {
        fs::remove_all(interfaceFile());
        c.setup(interfaceFile());
        const auto shot = dir / "shot.png";
        const auto run = runBounded("--headless --frames 5 --screenshot " + shot.string() +
                                    " --bundle " + bundle().string());
        auto says = c.says;
        says.push_back("MainWindow.json: ");
        expectRefusal(run, 1, says, c.name);
        EXPECT_FALSE(fs::exists(shot)) << c.name;
    }
}

// With no game view connected no frame is ever drawn: the watchdog ends the run soon after the
// frames stop, however many were asked for, and its timer is gone by then.
TEST_F(Hostile, TheFrameWatchdogEndsARunWithoutFrames) {
    writeFile(
        interfaceFile(),
        edited(R"({ "object": "appDelegate", "outlet": "glView", "target": "glView" },)", ""));
    for (const std::string frames : {"50", "1000000000"}) {
        const auto run =
            runBounded("--headless --frames " + frames + " --bundle " + bundle().string());
        EXPECT_EQ(run.exitStatus, 1);
        ASSERT_FALSE(run.stderrLines.empty());
        EXPECT_NE(run.stderrLines.back().find(" of " + frames + " frames were drawn; stopping"),
                  std::string::npos)
            << run.stderrLines.back();
        EXPECT_LT(run.seconds, kMaxSeconds) << frames;
    }
}

// Slow frames are not missing frames: inactive, the game draws five a second, and a run of 100
// frames (about 20 s on the virtual clock) still ends well.
TEST_F(Hostile, TheFrameWatchdogLetsSlowFramesRun) {
    const auto events = writeFile(dir / "events.txt", "2 resign\n");
    const auto run = runBounded("--headless --frames 100 --events " + events.string());
    EXPECT_EQ(run.exitStatus, 0) << ::testing::PrintToString(run.stderrLines);
}

TEST_F(Hostile, AFailedScreenshotKeepsTheOldFileAndTheRunFails) {
    const auto shot = dir / "shot.png";
    const auto events = writeFile(dir / "events.txt", "3 screenshot " + shot.string() + "\n");
    const std::string old(5000, 'o');
    for (const std::string& how :
         {"--screenshot " + shot.string(), "--events " + events.string()}) {
        writeFile(shot, old);
        // Writes past 2 KiB fail with EFBIG: the program ignores SIGXFSZ itself.
        const auto run = runBounded("--headless --frames 5 " + how, "ulimit -f 2");
        EXPECT_EQ(run.exitStatus, 1) << how;
        // The path once and the system's reason.
        EXPECT_NE(std::find(run.stderrLines.begin(), run.stderrLines.end(),
                            "Zintra: screenshot " + shot.string() + " not written: File too large"),
                  run.stderrLines.end())
            << how << ": " << ::testing::PrintToString(run.stderrLines);
        EXPECT_EQ(readText(shot), old) << how;
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
        EXPECT_EQ(files, 2u) << how << ": a temporary file was left behind";
    }
}

// A reader of the log that goes away (`Zintra ... 2>&1 | head -c1`) costs the log, not the run:
// the screenshot is written and the run ends as usual.
TEST_F(Hostile, ALostLogReaderDoesNotLoseTheScreenshot) {
    const auto shot = dir / "shot.png";
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);  // no reader, ever: the first write meets a broken pipe
    const std::string program = std::string(ZINTRA_BIN_DIR) + "/Zintra";
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever this test process does
        ::dup2(pipeEnds[1], 1);
        ::dup2(pipeEnds[1], 2);
        ::execl(program.c_str(), program.c_str(), "--headless", "--frames", "5", "--screenshot",
                shot.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readText(shot).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(Hostile, EventScriptsAreBoundedAndShownSafely) {
    const auto events = dir / "events.txt";
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> says;
    } cases[] = {
        {"NUL byte", std::string("1 be\0gan 1,2\n", 13), {":1: ", R"(unknown action "be\x00gan")"}},
        {"invalid UTF-8 and control bytes",
         "\n1 \xff\xc3\x28\x1b[2J 1,2\n",
         {":2: ", R"(unknown action "\xff\xc3(\x1b[2J")"}},
        {"1 MB token",
         "1 began " + std::string(1 << 20, '7') + "\n",
         {":1: ", "7777...\" is not a point"}},
        {"BOM before a bad line",
         "\xEF\xBB\xBF"
         "x quit\n",
         {":1: ", "\"x\" is not a frame number"}},
        {"17 MiB of comments", std::string(17 << 20, '#'), {"file too large", "16 MiB"}},
        {"two million fingers in one event",
         [] {
             std::string line = "0 began";
             for (int i = 0; i < 2'000'000; ++i) line += " 1,2";
             return line + "\n";
         }(),
         {":1: ", "began has more than 20 fingers (a touch event holds at most 20)"}},
        {"FIFO", "", {"not a regular file"}},
    };
    for (const auto& c : cases) {
        fs::remove(events);
        if (std::string(c.name) == "FIFO")
            ::mkfifo(events.c_str(), 0600);
        else
            writeFile(events, c.script);
        auto says = c.says;
        says.push_back(events.string() + ":");
        expectRefusal(runBounded("--headless --frames 5 --events " + events.string()), 1, says,
                      c.name);
    }
}

TEST_F(Hostile, ABomIsSkippedAndLargeScriptsStayCompact) {
    const auto events = dir / "events.txt";
    writeFile(events,
              "\xEF\xBB\xBF"
              "2 quit\n");
    const auto bom = runBounded("--headless --frames 100 --events " + events.string());
    EXPECT_EQ(bom.exitStatus, 0);
    EXPECT_TRUE(bom.stderrLines.empty() || bom.stderrLines[0].find("events") == std::string::npos);

    // Nearly 16 MiB of moves, due after the run ends: parsed and kept, never delivered.
    const auto baseline = runBounded("--headless --frames 2");
    std::string script;
    const std::string line = "999999 moved 1,2\n";
    while (script.size() + line.size() < (size_t{16} << 20)) script += line;
    writeFile(events, script);
    const auto run = runBounded("--headless --frames 2 --events " + events.string());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_LT(run.seconds, kMaxSeconds);
    // The text itself (16 MiB), 24 bytes an event and 8 a point.
    if (!kSanitized) {
        EXPECT_LT(run.peakKiB - baseline.peakKiB, 80 * 1024);
    }
}

// Thousands of events due at one frame are one batch of run-loop work: the end of the run (the
// frame count, a signal) must still come between two of them, not after the last.
TEST_F(Hostile, ABatchOfEventsAtOneFrameStopsAtTheEndOfTheRun) {
    const auto events = dir / "events.txt";
    const auto shot = dir / "shot.png";
    const struct {
        const char* name;
        std::string script;
        bool written;
    } cases[] = {
        // The first layout pass draws frame 1, these nine frames 2 to 10, and the run is over.
        {"layout passes past --frames",
         [&] {
             std::string script;
             for (int i = 0; i < 20000; ++i) script += "0 layout\n";
             return script + "0 screenshot " + shot.string() + "\n";
         }(),
         false},
        {"an event due at the last frame", "10 screenshot " + shot.string() + "\n", true},
    };
    for (const auto& c : cases) {
        fs::remove(shot);
        writeFile(events, c.script);
        const auto run = runBounded("--headless --frames 10 --events " + events.string());
        EXPECT_EQ(run.exitStatus, 0) << c.name;
        EXPECT_EQ(fs::exists(shot), c.written) << c.name;
        EXPECT_LT(run.seconds, kMaxSeconds) << c.name;
    }

    // Two thousand screenshots at frame 0, each to its own file: SIGTERM once the first is there.
    std::string script;
    for (int i = 0; i < 2000; ++i)
        script += "0 screenshot " + (dir / ("s-" + std::to_string(i) + ".png")).string() + "\n";
    writeFile(events, script);
    std::string error;
    auto game = test_support::ChildProcess::start(
        {std::string(ZINTRA_BIN_DIR) + "/Zintra", "--headless", "--events", events.string()}, {},
        test_support::ChildProcess::Capture::None, &error);
    ASSERT_TRUE(game) << error;
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir / "s-0.png"); }, std::chrono::seconds(60)));
    ::kill(game->pid(), SIGTERM);
    EXPECT_EQ(game->waitForExit(test_support::Clock::now() + std::chrono::seconds(60)), 0);
    size_t written = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        written += entry.path().filename().string().starts_with("s-");
    EXPECT_LT(written, 1000u) << "the signal waited for the batch";
}

// The names of the files in `folder`, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A recording that cannot start stops the run before it begins, and harms nothing on the way. A
// destination that could only be found wrong at the end (a link to nothing, a link into a folder
// that takes no file) is found at the start too, and leaves no partial file.
TEST_F(Hostile, RecordingsThatCannotStartAreOneLine) {
    const auto modesBind = test_support::boundByFileModes();
    if (!modesBind) GTEST_SKIP() << "running as root without setpriv or capsh to drop its rights";
    const auto victim = writeFile(dir / "victim.txt", "keep me\n");
    fs::create_directories(dir / "folder");
    fs::create_directories(dir / "locked");
    writeFile(dir / "locked" / "run.txt", "keep me too\n");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_symlink(victim, dir / "linked.txt.partial");
    fs::create_symlink(dir / "nowhere" / "run.txt", dir / "dangling.txt");
    fs::create_symlink(dir / "locked" / "run.txt", dir / "into-locked.txt");
    const auto before = namesIn(dir);
    const struct {
        std::string path;
        std::string line;
        bool boundByModes;
    } cases[] = {
        {(dir / "no-such-folder" / "run.txt").string(),
         (dir / "no-such-folder" / "run.txt").string() + ": No such file or directory", false},
        {(dir / "folder").string(), (dir / "folder").string() + ": is a directory", false},
        {(dir / "linked.txt").string(),
         (dir / "linked.txt").string() + ": Too many levels of symbolic links", false},
        {(dir / "dangling.txt").string(),
         (dir / "dangling.txt").string() + ": a symbolic link to a file that does not exist",
         false},
        {(dir / "into-locked.txt").string(),
         (dir / "into-locked.txt").string() + ": Permission denied", true},
    };
    for (const auto& c : cases) {
        const auto run = runBounded("--headless --frames 5 --record " + c.path, ":",
                                    c.boundByModes ? *modesBind : std::vector<std::string>{});
        expectRefusal(run, 1, {}, c.path);
        EXPECT_EQ(run.stderrLines, std::vector<std::string>{"Zintra: cannot record: " + c.line});
        EXPECT_EQ(readText(victim), "keep me\n") << c.path;
        EXPECT_EQ(namesIn(dir), before) << c.path;
        EXPECT_EQ(namesIn(dir / "locked"), std::vector<std::string>{"run.txt"}) << c.path;
        EXPECT_EQ(readText(dir / "locked" / "run.txt"), "keep me too\n") << c.path;
    }
}

// Names up to the longest a folder takes are recorded: the partial file's name is cut short to
// fit, and never comes out as the recording's own name.
TEST_F(Hostile, TheLongestRecordingNamesAreRecorded) {
    const std::string a247(247, 'a');
    for (const std::string& name : {a247 + "b", a247 + "bcdefghi", a247 + ".partial"}) {
        const auto recording = writeFile(dir / name, "0 quit\n");
        const auto run = runBounded("--headless --frames 5 --record " + recording.string());
        EXPECT_EQ(run.exitStatus, 0)
            << name.size() << " bytes: " << ::testing::PrintToString(run.stderrLines);
        const std::string text = readText(recording);
        EXPECT_TRUE(text.starts_with("# Zintra events file, recorded by Zintra ") &&
                    text.ends_with("\n5 quit\n"))
            << name.size() << " bytes: " << text;
        EXPECT_EQ(namesIn(dir), (std::vector<std::string>{name, "bundle"})) << name.size();
        fs::remove(recording);
    }
}

TEST(HostileOptions, BadValuesGetOneShortLineAndStatusTwo) {
    // `--events /dev/null` makes a run that starts end at once, should a bad count pass.
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"--headless --frames 0", "--frames: a whole number from 1 to 1000000000"},
        {"--headless --events /dev/null --frames 1000000001",
         "--frames: a whole number from 1 to 1000000000"},
        {"--headless --events /dev/null --frames 18446744073709551616",
         "--frames: a whole number from 1 to"},
        {"--headless --events /dev/null --frames 36893488147419103232",
         "--frames: a whole number from 1 to"},
        {"--headless --frames 5 --screenshot ''", "--screenshot: needs a file name"},
        {"--realtime --frames 5", "--realtime requires --headless"},
    };
    for (const auto& c : cases) {
        const auto run = runBounded(c.args);
        EXPECT_EQ(run.exitStatus, 2) << c.args;
        ASSERT_FALSE(run.stderrLines.empty()) << c.args;
        EXPECT_EQ(run.stderrLines[0].rfind(std::string("Zintra: ") + c.says, 0), 0u)
            << c.args << ": " << run.stderrLines[0];
    }
}

}  // namespace
