// The game's frame and the program's start.
//  - frame: a real headless game view with all nine sprites shown (step, draw, present, compose)
//    against a bare frame (clear, present, compose) on the same context and framebuffer; an
//    empty board beside them tells the frame's own work from the sprites' pixels.
//  - headless-frame: the nine-sprite frame as a headless run draws it, in a process of its own
//    with the driver's threads as the program chooses them for the virtual clock, against the
//    least a GL program does for it (bench_minimal_sprites: the nine sprites drawn with raw GL
//    calls, read back, copied once) in another process with the driver's defaults; wall time per
//    frame, best of several runs of each.
//  - startup: `Zintra --headless --frames 1` against bench_minimal_gl, wall time of each process,
//    best of several (their CPU time beside it).
//  - peak memory of `Zintra --headless --frames 3600` (ru_maxrss of the child).

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Tovrin.h"
#include "Ratio.h"
#include "core/Bundle.h"
#include "shell/app/DriverThreads.h"
#include "shell/app/InterfaceFile.h"
#include "shell/app/Window.h"
#include "shell/display/Compositor.h"

namespace {

constexpr double kFrameBound = 1.5;
constexpr double kHeadlessFrameBound = 1.1;
constexpr int kHeadlessFrames = 600;  // ten seconds of game time
constexpr int kHeadlessRuns = 5;
constexpr double kStartupBound = 1.5;
constexpr int kStartupRuns = 15;

const std::string kBinDir = ZINTRA_BIN_DIR;

// One window holding the game view, as the real interface file has it (without the label).
constexpr const char* kInterface = R"({
  "objects": [
    { "id": "window", "class": "Window", "frame": [0, 0, 320, 480], "subviews": ["game"] },
    { "id": "game", "class": "Tovrin", "frame": [0, 0, 320, 480] }
  ]
})";

// A seed whose first nine draws all show a sprite (each does with odds of one in five), or all
// leave the cell empty: reseeded just before a spawn frame, it fills or empties the whole board.
// Found by search, since nothing outside the game sets a cell.
unsigned seedShowing(bool all) {
    for (unsigned seed = 1;; ++seed) {
        std::srand(seed);
        int matching = 0;
        while (matching < 9 && (std::rand() % 5 == 0) == all) ++matching;
        if (matching == 9) return seed;
    }
}

int shownCells(const Tovrin& view) {
    int n = 0;
    for (int k = 0; k < 9; ++k) n += view.cellState(k) == 1;
    return n;
}

// A window and game view made from the interface file, and its board held full or empty.
struct Scene {
    std::optional<platform::InterfaceContents> contents;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<Tovrin> game;
    unsigned seed = 0;
    platform::Compositor compositor;
    platform::RgbaImage picture;

    bool load(bool allShown, std::string* error) {
        contents = platform::loadInterfaceText(kInterface, "bench interface", error);
        if (!contents) return false;
        window = std::dynamic_pointer_cast<platform::Window>(contents->objects["window"]);
        game = std::dynamic_pointer_cast<Tovrin>(contents->objects["game"]);
        if (!window || !game) return false;
        seed = seedShowing(allShown);
        while (game->frameCounter() != 180) game->stepGame();
        gameFrame();
        return shownCells(*game) == (allShown ? 9 : 0);
    }
    // Step, draw, present, compose; the board refilled at every spawn.
    void gameFrame() {
        if (game->frameCounter() == 180) std::srand(seed);
        game->drawView();
        compositor.compose(*window, picture);
    }
    // Clear, present, compose on the same context and framebuffer.
    void bareFrame() {
        platform::GLContext* context = game->context().get();
        platform::GLContext::setCurrentContext(context);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, game->framebuffer());
        glClear(GL_COLOR_BUFFER_BIT);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, game->renderbuffer());
        context->presentRenderbuffer(GL_RENDERBUFFER_OES);
        compositor.compose(*window, picture);
    }
};

void BM_Frame(benchmark::State& state) {
    std::string error;
    Scene full, empty;
    if (!full.load(true, &error) || !empty.load(false, &error)) {
        state.SkipWithError(("cannot set up the game view: " + error).c_str());
        return;
    }
    // The sprites must reach the composed picture.
    full.bareFrame();
    const std::vector<uint8_t> bare = full.picture.pixels;
    full.gameFrame();
    size_t spritePixels = 0;
    for (size_t i = 0; i < bare.size(); i += 4)
        spritePixels += std::memcmp(&bare[i], &full.picture.pixels[i], 3) != 0;
    if (spritePixels < 9 * 400) {
        state.SkipWithError("the sprites did not reach the composed picture");
        return;
    }

    // The empty board shows where the time goes: the frame's own work, or the sprites' pixels.
    const auto timings = bench::timeParts(state, {{"nine sprites", [&] { full.gameFrame(); }},
                                                  {"bare frame", [&] { full.bareFrame(); }},
                                                  {"no sprites", [&] { empty.gameFrame(); }}});
    if (shownCells(*full.game) != 9 || shownCells(*empty.game) != 0)
        state.SkipWithError("a board lost its state");
    state.counters["sprite_pixels"] = static_cast<double>(spritePixels);
    bench::reportRatio(state, "frame", timings[0], timings[1], kFrameBound);
    bench::reportRatio(state, "frame-no-sprites", timings[2], timings[1], 0, "empty_");
}
BENCHMARK(BM_Frame)->UseManualTime()->Unit(benchmark::kMicrosecond);

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;  // user and system, all threads
    long maxRssKiB = 0;
    std::string output;  // what it wrote on standard output
};

// Runs a program to its end, its standard error thrown away. The child finds the driver as a fresh
// shell would, without an LP_NUM_THREADS of the benchmark's caller: what is measured is the
// program's own choice and the driver's defaults.
ChildRun runChild(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ChildRun result;
    int out[2];
    if (pipe(out) != 0) return result;
    const double start = bench::now();
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(out[1], STDOUT_FILENO);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        unsetenv("LP_NUM_THREADS");
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return result;
    result.seconds = bench::now() - start;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.maxRssKiB = usage.ru_maxrss;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return result;
}

bench::Timing bestAndMedian(const std::vector<double>& runs) {
    return bench::Timing{*std::min_element(runs.begin(), runs.end()), bench::median(runs)};
}

// The child side of BM_HeadlessFrame: `bench_frame --headless-frames N` draws the full board N
// times as a headless run would, after one untimed frame, and prints the wall seconds per frame.
int runHeadlessFrames(const char* count) {
    const long frames = std::strtol(count, nullptr, 10);
    if (frames < 1) return 2;
    platform::chooseDriverThreads(true);
    platform::Bundle::setMainBundlePath(kBinDir + "/../share/zintra");
    Scene full;
    std::string error;
    if (!full.load(true, &error)) {
        std::fprintf(stderr, "cannot set up the game view: %s\n", error.c_str());
        return 3;
    }
    const double start = bench::now();
    for (long i = 0; i < frames; ++i) full.gameFrame();
    const double took = bench::now() - start;
    if (shownCells(*full.game) != 9) return 3;
    std::printf("%.9g\n", took / static_cast<double>(frames));
    return 0;
}

void BM_HeadlessFrame(benchmark::State& state) {
    const std::string frames = std::to_string(kHeadlessFrames);
    const std::vector<std::string> game = {kBinDir + "/bench_frame", "--headless-frames", frames};
    const std::vector<std::string> minimal = {kBinDir + "/bench_minimal_sprites", frames};
    for (auto _ : state) {
        std::vector<double> gameRuns, minimalRuns;
        for (int i = 0; i < kHeadlessRuns; ++i) {
            const ChildRun a = runChild(game), b = runChild(minimal);
            if (!a.ok || !b.ok) {
                state.SkipWithError(!a.ok ? "bench_frame --headless-frames failed"
                                          : "bench_minimal_sprites failed");
                return;
            }
            gameRuns.push_back(std::strtod(a.output.c_str(), nullptr));
            minimalRuns.push_back(std::strtod(b.output.c_str(), nullptr));
        }
        state.SetIterationTime(bestAndMedian(gameRuns).best);
        bench::reportRatio(state, "headless-frame", bestAndMedian(gameRuns),
                           bestAndMedian(minimalRuns), kHeadlessFrameBound);
    }
}
BENCHMARK(BM_HeadlessFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_Startup(benchmark::State& state) {
    const std::vector<std::string> game = {kBinDir + "/Zintra", "--headless", "--frames", "1"};
    const std::vector<std::string> minimal = {kBinDir + "/bench_minimal_gl"};
    for (auto _ : state) {
        std::vector<double> gameRuns, minimalRuns, gameCpu, minimalCpu;
        for (int i = 0; i < kStartupRuns; ++i) {
            const ChildRun a = runChild(game), b = runChild(minimal);
            if (!a.ok || !b.ok) {
                state.SkipWithError(!a.ok ? "Zintra --headless --frames 1 failed"
                                          : "bench_minimal_gl failed");
                return;
            }
            gameRuns.push_back(a.seconds);
            minimalRuns.push_back(b.seconds);
            gameCpu.push_back(a.cpuSeconds);
            minimalCpu.push_back(b.cpuSeconds);
        }
        const auto timing = bestAndMedian;
        state.SetIterationTime(timing(gameRuns).best);
        bench::reportRatio(state, "startup", timing(gameRuns), timing(minimalRuns), kStartupBound);
        // The same runs in CPU time, which other processes on the machine do not inflate.
        bench::reportRatio(state, "startup-cpu", timing(gameCpu), timing(minimalCpu), 0, "cpu_");
    }
}
BENCHMARK(BM_Startup)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        const ChildRun run = runChild({kBinDir + "/Zintra", "--headless", "--frames", "3600"});
        const ChildRun floor = runChild({kBinDir + "/bench_minimal_gl"});
        if (!run.ok || !floor.ok) {
            state.SkipWithError("a child run failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        bench::reportFigure(state, "peak_rss_3600_frames",
                            static_cast<double>(run.maxRssKiB) / 1024, "MiB");
        bench::reportFigure(state, "peak_rss_minimal_gl",
                            static_cast<double>(floor.maxRssKiB) / 1024, "MiB");
        bench::reportFigure(state, "wall_3600_frames", run.seconds * 1e3, "ms");
    }
}
BENCHMARK(BM_PeakMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--headless-frames") == 0)
        return runHeadlessFrames(argv[2]);
    return bench::runBenchmarks(argc, argv, [] {
        platform::Bundle::setMainBundlePath(kBinDir + "/../share/zintra");
        return true;
    });
}
