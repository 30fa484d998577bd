/*
 * Times pieces of work in turn, sets the best and median of one against those of a floor, and
 * prints the results after the benchmarks have run. timeParts returns its timings in the order of
 * the parts; reportRatio and reportFigure turn such numbers into benchmark counters and a line of
 * text in a shared list. runBenchmarks prints that list last. The list has no lock, so reports
 * must come from one thread at a time.
 */
#include "Ratio.h"

#include <malloc.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace bench {
namespace {

struct Line {
    std::string name;
    std::string text;
};

// Google Benchmark calls a benchmark several times while it settles the iteration count: keep
// the last result of each name, in first-seen order.
std::vector<Line>& lines() {
    static std::vector<Line> all;
    return all;
}

// Two reports under one name leave a single line, so each figure to be printed needs a name of its
// own.
void keep(const std::string& name, std::string text) {
    for (auto& line : lines())
        if (line.name == name) {
            line.text = std::move(text);
            return;
        }
    lines().push_back({name, std::move(text)});
}

}  // namespace

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// CPU time of all threads in the process: waiting and the load of other processes do not count,
// but parallel work adds up.
double processCpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<Timing> timeParts(benchmark::State& state, const std::vector<Part>& parts,
                              size_t subject, const std::function<void()>& untimed) {
    std::vector<std::vector<double>> samples(parts.size());
    size_t first = 0;
    for (auto _ : state) {
        for (size_t n = 0; n < parts.size(); ++n) {
            // The starting part moves on with each iteration: three parts run as 0 1 2, 1 2 0, 2 0
            // 1, so none always bears the cost of going first.
            const size_t i = (first + n) % parts.size();
            const double start = processCpuNow();
            parts[i].run();
            benchmark::ClobberMemory();
            samples[i].push_back(processCpuNow() - start);
        }
        state.SetIterationTime(samples[subject].back());
        if (untimed) untimed();
        first = (first + 1) % parts.size();
    }
    std::vector<Timing> timings;
    for (auto& s : samples) {
        // Taken before the next line moves the samples away.
        const double best = s.empty() ? 0 : *std::min_element(s.begin(), s.end());
        timings.push_back({best, median(std::move(s))});
    }
    return timings;
}

void reportRatio(benchmark::State& state, const std::string& name, Timing subject, Timing floor,
                 double bound, const std::string& prefix) {
    const double ratio = floor.best > 0 ? subject.best / floor.best : 0;
    const double medianRatio = floor.median > 0 ? subject.median / floor.median : 0;
    state.counters[prefix + "subject_ms"] = subject.best * 1e3;
    state.counters[prefix + "floor_ms"] = floor.best * 1e3;
    state.counters[prefix + "ratio"] = ratio;
    state.counters[prefix + "median_ratio"] = medianRatio;
    state.counters[prefix + "bound"] = bound;
    // Judged on the best times, not the medians; a bound of 0 or less reports without a verdict. 3
    // ms against 2 ms is 1.5, which still meets a bound of 1.5.
    const char* verdict = bound <= 0 ? "-" : ratio <= bound ? "ok" : "MISS";
    char figures[160];
    std::snprintf(figures, sizeof figures, "\t%.4f\t%.4f\t%.2f\t%.2f\t%g\t%s", subject.best * 1e3,
                  floor.best * 1e3, ratio, medianRatio, bound, verdict);
    keep(name, "RATIO\t" + name + figures);
}

void reportFigure(benchmark::State& state, const std::string& name, double value,
                  const std::string& unit) {
    state.counters[name] = value;
    char figure[64];
    std::snprintf(figure, sizeof figure, "\t%.4g\t", value);
    keep(name, "FIGURE\t" + name + figure + unit);
}

double freshMemoryMilliseconds(size_t bytes) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const double start = now();
        // A new mapping in each round, so the memset touches every page for the first time and
        // pays for its page faults.
        void* memory =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return 0;
        std::memset(memory, 1, bytes);
        benchmark::DoNotOptimize(memory);
        munmap(memory, bytes);
        times.push_back(now() - start);
    }
    return median(times) * 1e3;
}

int runBenchmarks(int argc, char** argv, const std::function<bool()>& setUp) {
    // Large blocks from the heap, and the heap never handed back (the default gives blocks above
    // 128 KiB their own mapping and trims freed memory, so every texture-sized buffer faults anew).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Comes after the argument check, so a mistyped option ends the program before the set-up does
    // its work.
    if (setUp && !setUp()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stderr);
    for (const auto& line : lines()) std::printf("%s\n", line.text.c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace bench
