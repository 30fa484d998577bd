// The game's frame and the program's start.
//  - frame: a real headless game view with all nine sprites shown (step, draw, present, compose)
//    against a bare frame (clear, present, compose) on the same context and framebuffer; an
//    empty board beside them tells the frame's own work from the sprites' pixels.
//  - frame-minimal: the same nine-sprite frame against the least a GL program does for it: the
//    nine sprites drawn with raw GL calls into a framebuffer of its own, read back, copied once.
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
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Tovrin.h"
#include "Ratio.h"
#include "platform/app/InterfaceFile.h"
#include "platform/app/Window.h"
#include "platform/core/Bundle.h"
#include "platform/display/Compositor.h"

namespace {

constexpr double kFrameBound = 1.5;
constexpr double kMinimalFrameBound = 1.1;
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

// The nine sprites drawn by hand on the game's context and with its sprite texture, into a
// framebuffer of their own: clear, draw, read back, copy once.
struct MinimalFrame {
    platform::GLContext* context = nullptr;
    GLuint texture = 0, framebuffer = 0, renderbuffer = 0;
    std::vector<uint8_t> readback, copy;

    void setUp(Tovrin& game) {
        context = game.context().get();
        texture = game.spriteTextures()[0];
        platform::GLContext::setCurrentContext(context);
        glGenFramebuffersOES(1, &framebuffer);
        glGenRenderbuffersOES(1, &renderbuffer);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
        glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, 320, 480);
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                     GL_RENDERBUFFER_OES, renderbuffer);
        readback.resize(size_t{320} * 480 * 4);
        copy.resize(readback.size());
    }
    ~MinimalFrame() {
        if (!context) return;
        platform::GLContext::setCurrentContext(context);
        glDeleteFramebuffersOES(1, &framebuffer);
        glDeleteRenderbuffersOES(1, &renderbuffer);
    }
    // The game's projection, vertex and texture-coordinate arrays are the context's state already.
    void frame() {
        static const GLfloat kLocations[18] = {-0.65f, 0.4f,  0.0f, 0.4f,  0.65f, 0.4f,
                                               -0.65f, -0.3f, 0.0f, -0.3f, 0.65f, -0.3f,
                                               -0.65f, -1.0f, 0.0f, -1.0f, 0.65f, -1.0f};
        platform::GLContext::setCurrentContext(context);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
        for (int k = 0; k < 9; ++k) {
            glPushMatrix();
            glTranslatef(kLocations[2 * k], kLocations[2 * k + 1], -2.0f);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glPopMatrix();
        }
        glReadPixels(0, 0, 320, 480, GL_RGBA, GL_UNSIGNED_BYTE, readback.data());
        std::memcpy(copy.data(), readback.data(), readback.size());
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

    MinimalFrame minimal;
    minimal.setUp(*full.game);
    minimal.frame();
    size_t minimalSprites = 0;
    for (size_t i = 0; i < bare.size(); i += 4) {
        const size_t y = i / 4 / 320, x = i / 4 % 320;  // the read-back rows are bottom first
        minimalSprites += std::memcmp(&bare[i], &minimal.copy[((479 - y) * 320 + x) * 4], 3) != 0;
    }
    if (minimalSprites < 9 * 400) {
        state.SkipWithError("the minimal frame drew no sprites");
        return;
    }

    // The empty board shows where the time goes: the frame's own work, or the sprites' pixels.
    const auto timings = bench::timeParts(state, {{"nine sprites", [&] { full.gameFrame(); }},
                                                  {"bare frame", [&] { full.bareFrame(); }},
                                                  {"no sprites", [&] { empty.gameFrame(); }},
                                                  {"minimal", [&] { minimal.frame(); }}});
    if (shownCells(*full.game) != 9 || shownCells(*empty.game) != 0)
        state.SkipWithError("a board lost its state");
    state.counters["sprite_pixels"] = static_cast<double>(spritePixels);
    bench::reportRatio(state, "frame", timings[0], timings[1], kFrameBound);
    bench::reportRatio(state, "frame-no-sprites", timings[2], timings[1], 0, "empty_");
    bench::reportRatio(state, "frame-minimal", timings[0], timings[3], kMinimalFrameBound,
                       "minimal_");
}
BENCHMARK(BM_Frame)->UseManualTime()->Unit(benchmark::kMicrosecond);

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;  // user and system, all threads
    long maxRssKiB = 0;
};

// Runs a program to its end with its output thrown away.
ChildRun runChild(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ChildRun result;
    const double start = bench::now();
    const pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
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
        const auto timing = [](const std::vector<double>& runs) {
            return bench::Timing{*std::min_element(runs.begin(), runs.end()), bench::median(runs)};
        };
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
    return bench::runBenchmarks(argc, argv, [] {
        platform::Bundle::setMainBundlePath(kBinDir + "/../share/zintra");
        return true;
    });
}
