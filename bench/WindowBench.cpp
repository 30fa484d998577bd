// The program in a desktop window under Xvfb against the same frames headless, in CPU time of the
// Zintra process: at scales 1, 2, 3 and full screen on a 3840x2160 screen (1440x2160, scale 4.5),
// with the board still and with sprites spinning (every cell tapped again and again). Both runs
// take the wall clock's 60 frames a second, so the ratio is what the window itself costs. Each is
// also set against the headless frames on the virtual clock, which never wait between frames.
// Beside them, a flood of touches against none, in wall time of headless runs on the wall clock.
// BENCH_WINDOW_VERBOSE=1 shows the program's own output.
//   bench_window [--frames N]

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Ratio.h"

namespace {

constexpr double kBound = 1.5;
// A frame paced by the wall clock against the same frame on the virtual clock.
constexpr double kWallClockBound = 1.2;
constexpr int kRuns = 2;  // best of
const std::string kBinDir = ZINTRA_BIN_DIR;

int gFrames = 200;
std::string gDisplay;
std::string gSpinEvents;
std::string gFloodEvents;

struct Run {
    bool ok = false;
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

// Runs a program to its end, output thrown away; its CPU time (all threads).
Run runChild(const std::vector<std::string>& command, const std::vector<std::string>& env) {
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            if (!std::getenv("BENCH_WINDOW_VERBOSE")) dup2(devnull, STDERR_FILENO);
        }
        for (const auto& entry : env) putenv(const_cast<char*>(entry.c_str()));
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0,
            seconds(usage.ru_utime) + seconds(usage.ru_stime),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()};
}

// Xvfb on a display number of its own choosing, large enough for a 3840x2160 full screen.
pid_t startServer(std::string* name) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        close(fds[0]);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "3840x2160x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The number comes in more than one write: read to the end of its line, or a server that
    // finds the pipe closed before its newline gives up.
    std::string number;
    char c = 0;
    while (number.size() < 16 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (c != '\n' || number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    *name = ":" + number;
    return pid;
}

std::vector<std::string> zintra(std::vector<std::string> args, bool spinning, int frames) {
    args.insert(args.begin(), {kBinDir + "/Zintra", "--frames", std::to_string(frames)});
    if (spinning) args.insert(args.end(), {"--events", gSpinEvents});
    return args;
}

// CPU per frame of the frames after the first few, so start-up and window creation are left out:
// a run of a few frames is taken from a full run.
bench::Timing best(std::vector<std::string> args, bool spinning,
                   const std::vector<std::string>& env, bool* ok) {
    constexpr int kShort = 20;
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        const Run full = runChild(zintra(args, spinning, gFrames), env);
        const Run start = runChild(zintra(args, spinning, kShort), env);
        if (!full.ok || !start.ok) *ok = false;
        runs.push_back((full.cpuSeconds - start.cpuSeconds) / (gFrames - kShort));
    }
    double least = runs[0];
    for (double r : runs) least = std::min(least, r);
    return {least, bench::median(runs)};
}

void BM_Window(benchmark::State& state) {
    const std::vector<std::string> env = {"DISPLAY=" + gDisplay, "SDL_VIDEODRIVER=x11"};
    struct Size {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Size> sizes = {{"scale1", {"--scale", "1"}},
                                     {"scale2", {"--scale", "2"}},
                                     {"scale3", {"--scale", "3"}},
                                     {"1440x2160", {"--fullscreen"}}};
    for (auto _ : state) {
        for (bool spinning : {false, true}) {
            bool ok = true;
            const std::string motion = spinning ? "-spinning" : "-still";
            const bench::Timing headless = best({"--headless", "--realtime"}, spinning, env, &ok);
            // The same frames back to back on the virtual clock: what a frame costs with no
            // waiting between frames, so the ratios below show what the wall clock adds.
            const bench::Timing virtualClock = best({"--headless"}, spinning, env, &ok);
            bench::reportRatio(state, "wall-clock-headless" + motion, headless, virtualClock,
                               kWallClockBound, "virtual_headless_");
            for (const auto& size : sizes) {
                const bench::Timing window = best(size.args, spinning, env, &ok);
                if (!ok) {
                    state.SkipWithError("a run of Zintra failed");
                    return;
                }
                state.SetIterationTime(window.best);
                bench::reportRatio(state, std::string("window-") + size.name + motion, window,
                                   headless, kBound, std::string(size.name) + "_");
                bench::reportRatio(state, std::string("wall-clock-window-") + size.name + motion,
                                   window, virtualClock,
                                   std::string(size.name) == "scale2" ? kWallClockBound : 0,
                                   std::string("virtual_") + size.name + "_");
            }
            bench::reportFigure(
                state,
                spinning ? "headless_cpu_ms_per_frame_spinning" : "headless_cpu_ms_per_frame_still",
                headless.best * 1e3, "ms");
        }
    }
}
BENCHMARK(BM_Window)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A flood of touches (50 moves a frame) must not hold the frames back: 120 frames on the wall
// clock take as long with it as without.
void BM_TouchFlood(benchmark::State& state) {
    constexpr int kFrames = 120;
    const std::vector<std::string> plain = {kBinDir + "/Zintra", "--headless", "--realtime",
                                            "--frames", std::to_string(kFrames)};
    std::vector<std::string> flooded = plain;
    flooded.insert(flooded.end(), {"--events", gFloodEvents});
    for (auto _ : state) {
        std::vector<double> floods, floors;
        for (int i = 0; i < kRuns; ++i) {
            const Run flood = runChild(flooded, {});
            const Run floor = runChild(plain, {});
            if (!flood.ok || !floor.ok) {
                state.SkipWithError("a run of Zintra failed");
                return;
            }
            floods.push_back(flood.wallSeconds);
            floors.push_back(floor.wallSeconds);
        }
        const bench::Timing subject{*std::min_element(floods.begin(), floods.end()),
                                    bench::median(floods)};
        const bench::Timing floor{*std::min_element(floors.begin(), floors.end()),
                                  bench::median(floors)};
        state.SetIterationTime(subject.best);
        bench::reportRatio(state, "touch-flood-wall-time", subject, floor, 1.1);
    }
}
BENCHMARK(BM_TouchFlood)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--frames") == 0) {
            gFrames = std::max(60, std::atoi(argv[++i]));
            continue;
        }
        rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    // Every cell's sprite tapped every ten frames: whichever is shown spins.
    char events[] = "/tmp/bench_window_XXXXXX";
    const int fd = mkstemp(events);
    if (fd < 0) return 1;
    std::string script;
    for (int frame = 1; frame < gFrames; frame += 10)
        for (int y : {180, 280, 380})
            for (int x : {100, 180, 260})
                script += std::to_string(frame) + " began " + std::to_string(x) + "," +
                          std::to_string(y) + "\n" + std::to_string(frame) + " ended " +
                          std::to_string(x) + "," + std::to_string(y) + "\n";
    if (write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) return 1;
    close(fd);
    gSpinEvents = events;
    char flood[] = "/tmp/bench_flood_XXXXXX";
    const int floodFd = mkstemp(flood);
    if (floodFd < 0) return 1;
    script.clear();
    for (int frame = 1; frame <= 90; ++frame) {
        const std::string f = std::to_string(frame);
        script += f + " began 160,20\n";
        for (int i = 0; i < 50; ++i) script += f + " moved 160," + std::to_string(20 + i) + "\n";
        script += f + " ended 160,70\n";
    }
    const bool written =
        write(floodFd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
    close(floodFd);
    gFloodEvents = flood;
    if (!written) {
        unlink(events);
        unlink(flood);
        return 1;
    }
    const pid_t server = startServer(&gDisplay);
    if (server < 0) {
        std::fprintf(stderr, "bench_window: Xvfb did not start\n");
        unlink(events);
        unlink(flood);
        return 1;
    }
    const int status = bench::runBenchmarks(restCount, rest.data());
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    unlink(events);
    unlink(flood);
    return status;
}
