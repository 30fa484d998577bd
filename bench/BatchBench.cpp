// texture2d over a folder of 1000 small PNGs: one batch run (one GL context, decoding on every
// core) against 1000 runs of one file each, per file. Timed as the children's CPU time (all their
// threads), the figure a shared machine measures fairly, with wall time beside it. Beside it, the
// peak memory of `texture2d convert --mipmaps` of an 8192 x 8192 RGBA picture, as a multiple of
// its level 0's bytes (ru_maxrss of the child): at most 2.5.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Ratio.h"
#include "formats/pictures/PngWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr uint32_t kSide = 24;
// Both are filled by writeFolder before the benchmarks run. BM_ConvertMipmapsMemory also puts its
// large pictures in gFolder, so removing that one folder in main clears everything.
fs::path gFolder;
std::vector<std::string> gFiles;

// RUSAGE_CHILDREN counts children that have ended and been waited for, so a reading covers a run
// only once std::system has returned. The total only grows, which is why callers subtract two
// readings. The microsecond sums may pass one million: 0.7 s of user and 0.6 s of system time
// simply add up to 1.3.
double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The shell splits args into words, so the paths in it must hold no spaces or shell characters. A
// child killed by a signal counts as a failure, just like a nonzero exit code.
bool runTexture2d(const std::string& args) {
    const std::string command = std::string(ZINTRA_BIN_DIR) + "/texture2d " + args + " >/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool writeFolder() {
    // The process id keeps two benches running at once out of each other's folder.
    gFolder = fs::temp_directory_path() / ("texture2d-batch-bench-" + std::to_string(::getpid()));
    fs::create_directories(gFolder);
    bench::Noise noise(11);
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (int i = 0; i < kFiles; ++i) {
        // The noise runs on from file to file instead of restarting, so each picture gets its own
        // stretch of it.
        for (auto& byte : rgba) byte = uint8_t(noise.next());
        char name[32];
        std::snprintf(name, sizeof name, "p%04d.png", i);
        const std::string path = (gFolder / name).string();
        std::string error;
        if (!platform::writePng(path, rgba.data(), kSide, kSide, kSide * 4, &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
            return false;
        }
        gFiles.push_back(path);
    }
    return true;
}

void BM_BatchAgainstSingleRuns(benchmark::State& state) {
    for (auto _ : state) {
        double cpu = childrenCpuSeconds(), wall = bench::now();
        if (!runTexture2d("--json " + gFolder.string()))
            state.SkipWithError("the batch run failed");
        // The batch's single process start is spread over all 1000 files here, while each single
        // run below pays for its own.
        const double batchCpu = (childrenCpuSeconds() - cpu) / kFiles;
        const double batchWall = (bench::now() - wall) / kFiles;

        cpu = childrenCpuSeconds();
        wall = bench::now();
        for (const auto& file : gFiles)
            if (!runTexture2d(file)) state.SkipWithError("a single run failed");
        const double singleCpu = (childrenCpuSeconds() - cpu) / kFiles;
        const double singleWall = (bench::now() - wall) / kFiles;

        // The reported time is the batch's whole wall time, in seconds, so the division by kFiles
        // is undone. The single runs are left out of it.
        state.SetIterationTime(batchWall * kFiles);
        // There is one measurement per side, so it fills both values of each timing.
        bench::reportRatio(state, "texture2d_batch_per_file", {batchCpu, batchCpu},
                           {singleCpu, singleCpu}, 0.1);
        bench::reportFigure(state, "texture2d_batch_speedup_cpu", singleCpu / batchCpu, "x");
        bench::reportFigure(state, "texture2d_batch_speedup_wall", singleWall / batchWall, "x");
    }
}
// 1000 runs of 0.3 s each: one iteration is plenty.
BENCHMARK(BM_BatchAgainstSingleRuns)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The child's peak resident memory in bytes, 0 when it fails.
double peakOfConvert(const std::string& input, const std::string& output) {
    const std::string program = std::string(ZINTRA_BIN_DIR) + "/texture2d";
    // wait4 gives the usage of this one child. RUSAGE_CHILDREN would give the largest peak of all
    // children so far, and the second conversion could then hide behind the first.
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), "convert", input.c_str(), "-o", output.c_str(),
              "--mipmaps", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves without running the parent's exit handlers
        // or flushing its copied stdio buffers, and 127 makes the parent answer 0.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // The pid test must come first: wait4 with -1 would wait for any child.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return 0;
    // Linux gives ru_maxrss in units of 1024 bytes.
    return double(usage.ru_maxrss) * 1024;
}

void BM_ConvertMipmapsMemory(benchmark::State& state) {
    constexpr uint32_t kLarge = 8192;
    const std::string input = (gFolder / "large.png").string();
    std::vector<uint8_t> rgba(size_t(kLarge) * kLarge * 4);
    bench::Noise noise(5);
    for (size_t i = 0; i < rgba.size(); i += 4096) rgba[i] = uint8_t(noise.next());
    std::string error;
    if (!platform::writePng(input, rgba.data(), kLarge, kLarge, size_t(kLarge) * 4, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Taken before the vector is emptied, when its size still is 8192 * 8192 * 4 = 268435456
    // bytes.
    const double level = double(rgba.size());
    rgba = {};
    for (auto _ : state) {
        const double wall = bench::now();
        const double ktx1 = peakOfConvert(input, (gFolder / "large.ktx").string());
        const double ktx2 = peakOfConvert(input, (gFolder / "large.ktx2").string());
        state.SetIterationTime(bench::now() - wall);
        // A failed conversion reports a peak of 0, which would pass the bound below, so it needs
        // its own test.
        if (ktx1 == 0 || ktx2 == 0) state.SkipWithError("texture2d convert failed");
        bench::reportFigure(state, "convert_mipmaps_8192_peak_ktx1", ktx1 / level, "x level 0");
        bench::reportFigure(state, "convert_mipmaps_8192_peak_ktx2", ktx2 / level, "x level 0");
        // The larger of the two peaks counts: 2.5 * 268435456 is 671088640 bytes, or 640 MiB.
        if (std::max(ktx1, ktx2) > 2.5 * level)
            state.SkipWithError("convert --mipmaps holds more than 2.5 times its level 0");
    }
}
BENCHMARK(BM_ConvertMipmapsMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int status = bench::runBenchmarks(argc, argv, writeFolder);
    std::error_code ec;
    // With an error_code, a folder that can't be deleted raises no exception, and the benchmarks'
    // status is still returned.
    fs::remove_all(gFolder, ec);
    return status;
}
