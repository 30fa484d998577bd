#pragma once
// Speed as ratios: every benchmark times what it measures and its floor (a memcpy of the same
// bytes, a bare frame, the raw library) back to back in each iteration, so both see the same
// machine, and reports their ratio against a bound. Never a timed test.
//
// Parts are timed in CPU time of the whole process (GL's worker threads included), and the ratio
// is of the best times, the ratio of the medians beside it: on a shared machine wall time counts
// other processes' time slices, and a long part loses more of them than a short floor does (a
// PNG decode of 21 ms CPU showed 30 to 40 ms of wall time at best under load).
//
// Each program prints, after Google Benchmark's own table, one tab-separated line per result:
//   RATIO  name  subject_ms  floor_ms  ratio  median_ratio  bound  ok|MISS|-
//   FIGURE name  value  unit
// which bench/run gathers into one table.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

// One timed piece of an iteration.
struct Part {
    std::string name;
    std::function<void()> run;
};

// CPU seconds one part took: its best and its median run.
struct Timing {
    double best = 0;
    double median = 0;
};
inline Timing operator-(Timing a, Timing b) {
    return {a.best - b.best, a.median - b.median};
}

// Runs every part once per iteration, rotating which goes first so no part always finds the
// caches warmed (or cooled) by another; `untimed` runs after each iteration (releasing what the
// parts made). The benchmark's own time is parts[subject]'s, so use UseManualTime(). Answers the
// timing of each part, in order.
std::vector<Timing> timeParts(benchmark::State& state, const std::vector<Part>& parts,
                              size_t subject = 0, const std::function<void()>& untimed = {});

// Sets the counters subject_ms, floor_ms, ratio, median_ratio, bound (each after
// `counterPrefix`, for a second ratio from one benchmark) and keeps the summary line. A bound of
// 0 means "report only".
void reportRatio(benchmark::State& state, const std::string& name, Timing subject, Timing floor,
                 double bound, const std::string& counterPrefix = {});
// A figure without a floor (peak memory, a breakdown).
void reportFigure(benchmark::State& state, const std::string& name, double value,
                  const std::string& unit);

// Milliseconds to fault in `bytes` of fresh memory (mmap, write, munmap): what every new buffer
// costs before the allocator has pages to reuse.
double freshMemoryMilliseconds(size_t bytes);

// Seconds on the monotonic clock, and CPU seconds of this process (all its threads).
double now();
double processCpuNow();
double median(std::vector<double> values);

// The shared main: Google Benchmark's flags, then `setUp` (false ends the program with status 1),
// the benchmarks, and the summary lines. Before anything else it makes the allocator keep and
// reuse freed memory: faulting in fresh pages costs this machine ~30 us a page (a 4 MiB buffer
// ~30 ms, a hundred times its memcpy), which would swamp whatever a benchmark that allocates
// measures, and would come and go with the allocator's trimming.
int runBenchmarks(int argc, char** argv, const std::function<bool()>& setUp = {});

// A deterministic stream of bytes for test pictures and compressed data.
class Noise {
public:
    explicit Noise(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 16);
    }

private:
    uint64_t state_;
};

}  // namespace bench
