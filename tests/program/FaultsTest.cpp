// Faults from outside: no GL, signals, displays that cannot be opened, a game view left out.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>

#include "support/ChildProcess.h"
#include "support/ProgramRun.h"

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::Clock;

namespace {

// Stderr lines that are not log lines ("YYYY-MM-DD HH:MM:SS.mmm Zintra[PID:TID] ..."): what the
// program says to its user.
std::vector<std::string> messages(const ProgramRun& run) {
    std::vector<std::string> lines;
    for (const auto& line : run.stderrLines)
        if (!(line.size() > 31 && line[4] == '-' && line.compare(24, 7, "Zintra[") == 0))
            lines.push_back(line);
    return lines;
}

// Events on the files of one folder, as they happen.
class FolderWatch {
public:
    explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC)) {
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, folder.c_str(),
                                IN_CLOSE_NOWRITE | IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~FolderWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Waits until `name` is closed after reading (`written` false), or written or renamed into
    // place (`written` true).
    bool waitFor(const std::string& name, bool written, Clock::time_point deadline) {
        const uint32_t wanted = written ? (IN_CLOSE_WRITE | IN_MOVED_TO) : IN_CLOSE_NOWRITE;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            pollfd p{fd_, POLLIN, 0};
            if (fd_ < 0 || left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & wanted) && event->len > 0 && name == event->name) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
};

}  // namespace

TEST(Faults, WithoutGLTheProgramSaysSoInOneLineAndStops) {
    const auto run = runZintra("--headless --frames 10", "Zintra", "ZINTRA_DISABLE_GL=1");
    EXPECT_EQ(run.exitStatus, 1);
    ASSERT_EQ(run.stderrLines.size(), 1u);
    EXPECT_NE(run.stderrLines[0].find("no usable OpenGL ES 1.1"), std::string::npos)
        << run.stderrLines[0];
    EXPECT_FALSE(run.logged("initWithCode"));
}

// A signal ends the run through the program's normal end (screenshot written, status 0), whether
// it comes while the program is still loading (right after it read its events file, before GL and
// the interface file) or once frames are being drawn. A hang-up too: killed by it, the program
// would leave its screenshot's temporary file behind.
TEST(Faults, SigtermSigintAndSighupEndTheProgramCleanly) {
    const auto dir = scratchDir("signal");
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        for (bool running : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(sig)) +
                         (running ? " while running" : " while loading"));
            const auto shot = dir / "end.png";
            fs::remove(shot);
            const auto events = writeFile(dir / "events.txt",
                                          "1 screenshot " + (dir / "running.png").string() + "\n");
            FolderWatch watch(dir);
            std::string error;
            auto child = ChildProcess::start(
                {std::string(ZINTRA_BIN_DIR) + "/Zintra", "--headless", "--realtime", "--frames",
                 "100000", "--events", events.string(), "--screenshot", shot.string()},
                {}, ChildProcess::Capture::None, &error);
            ASSERT_TRUE(child) << error;
            const auto deadline = Clock::now() + std::chrono::seconds(60);
            ASSERT_TRUE(running ? watch.waitFor("running.png", true, deadline)
                                : watch.waitFor("events.txt", false, deadline));
            ::kill(child->pid(), sig);
            const auto status = child->waitForExit(Clock::now() + std::chrono::seconds(30));
            ASSERT_TRUE(status) << "the signal did not end the program";
            EXPECT_EQ(*status, 0) << "(128 + N: killed by signal N)";
            EXPECT_TRUE(fs::exists(shot));
            for (const auto& entry : fs::directory_iterator(dir))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
                    << entry.path() << " was left behind";
        }
    fs::remove_all(dir);
}

// Without a window to open, one line of ours that names the display that failed (a library's own
// complaint would come first if SDL were let try Wayland without WAYLAND_DISPLAY).
TEST(Faults, DisplayThatCannotBeOpenedIsNamedInOneLine) {
    // An X display number nobody serves, as a socket file or an abstract one.
    std::ifstream unixSockets("/proc/net/unix");
    const std::string sockets{std::istreambuf_iterator<char>(unixSockets), {}};
    int unused = 4000;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused)) ||
           sockets.find("X11-unix/X" + std::to_string(unused) + "\n") != std::string::npos)
        ++unused;
    const auto runtime = scratchDir("runtime");
    const std::string clean =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER";
    struct Case {
        std::string environment;
        std::string says;
    } cases[] = {
        {clean, "(DISPLAY and WAYLAND_DISPLAY are unset)"},
        {clean + " DISPLAY=:" + std::to_string(unused),
         "cannot open X display \":" + std::to_string(unused) + "\""},
        {clean + " XDG_RUNTIME_DIR=" + runtime.string() + " WAYLAND_DISPLAY=zintra-none",
         "cannot open Wayland display \"zintra-none\""},
        // Without a runtime folder the Wayland library would print its own complaint first.
        {clean + " WAYLAND_DISPLAY=zintra-none",
         "Wayland display \"zintra-none\" needs XDG_RUNTIME_DIR, which is unset"},
        {clean + " XDG_RUNTIME_DIR=relative WAYLAND_DISPLAY=zintra-none",
         "needs XDG_RUNTIME_DIR, which is not an absolute path"},
        {clean + " WAYLAND_DISPLAY=" + (runtime / "zintra-none").string(),
         "cannot open Wayland display \"" + (runtime / "zintra-none").string() + "\""},
        {clean + " DISPLAY=:" + std::to_string(unused) + " WAYLAND_DISPLAY=zintra-none",
         "cannot open X display \":" + std::to_string(unused) +
             "\"; Wayland display \"zintra-none\" needs XDG_RUNTIME_DIR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const auto run = runZintra("--frames 5", "Zintra", c.environment);
        EXPECT_EQ(run.exitStatus, 1);
        ASSERT_EQ(run.stderrLines.size(), 1u) << ::testing::PrintToString(run.stderrLines);
        EXPECT_NE(run.stderrLines[0].find(c.says), std::string::npos) << run.stderrLines[0];
        EXPECT_NE(run.stderrLines[0].find("--headless"), std::string::npos) << run.stderrLines[0];
    }
    fs::remove_all(runtime);
}

// The label connected but no game view: nothing draws frames, so a headless run cannot reach its
// frame count; it says so in one line and fails rather than run for ever.
TEST(Faults, WithoutTheGameViewOutletAHeadlessRunStopsWithOneLine) {
    const auto dir = scratchDir("no-glview");
    const fs::path bundle = dir / "bundle";
    fs::copy(fs::path(ZINTRA_RESOURCE_DIR), bundle);
    std::ifstream in(bundle / "MainWindow.json");
    std::string text{std::istreambuf_iterator<char>(in), {}};
    const std::string connection =
        R"(    { "object": "appDelegate", "outlet": "glView", "target": "glView" },)"
        "\n";
    const auto at = text.find(connection);
    ASSERT_NE(at, std::string::npos) << text;
    text.erase(at, connection.size());
    writeFile(bundle / "MainWindow.json", text);

    const auto run = runZintra("--headless --frames 5 --bundle " + bundle.string());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.logged("DidDinish"));
    const auto said = messages(run);
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(run.stderrLines);
    EXPECT_NE(said[0].find(" of 5 frames"), std::string::npos) << said[0];
    fs::remove_all(dir);
}
