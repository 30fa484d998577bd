// One hour of game time (216,000 frames) headless, with a seeded random stream of touches, layout
// passes and activity changes: memory stays flat, one frame timer runs at the end, and the score
// is 20 for every hit logged.

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "Classes/Tovrin.h"
#include "Classes/ZintraAppDelegate.h"
#include "core/Log.h"
#include "core/RunLoop.h"
#include "shell/app/Application.h"
#include "shell/display/Screens.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kFrames = 216000;
constexpr uint64_t kFirstMinute = 3600;
constexpr uint64_t kTenthMinute = 36000;

long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string randomScript(uint64_t frames) {
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> gap(1, 40), x(-20, 340), y(-20, 500), kind(0, 99);
    std::string script;
    bool active = true;
    for (uint64_t f = 1; f < frames;) {
        const std::string at = std::to_string(f) + " ";
        const int k = kind(random);
        if (k < 80) {
            // A gesture: press, a few moves, lift, over consecutive frames.
            auto point = [&] {
                return std::to_string(x(random)) + "," + std::to_string(y(random));
            };
            script += at + "began " + point() + "\n";
            const int moves = k % 4;
            for (int m = 1; m <= moves; ++m)
                script += std::to_string(f + m) + " moved " + point() + "\n";
            script += std::to_string(f + moves + 1) + " ended " + point() + "\n";
            f += moves + 2;
        } else if (k < 90) {
            script += at + "layout\n";
        } else {
            script += at + (active ? "resign\n" : "activate\n");
            active = !active;
        }
        f += gap(random);
    }
    return script;
}

TEST(Soak, AnHourOfPlayKeepsMemoryFlatAndOneFrameTimer) {
    // The driver draws on the game's thread here: its worker threads' heaps (one for each of two
    // threads a core) settle in at their own pace, on a busy machine late in the hour, and say
    // nothing of the game's own memory, which this measures.
    setenv("LP_NUM_THREADS", "0", 1);
    const fs::path dir = fs::temp_directory_path() / ("zintra-soak-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path events = dir / "events.txt";
    std::ofstream(events) << randomScript(kFrames);

    platform::LaunchOptions options;
    options.headless = true;
    options.frames = kFrames;
    options.eventsPath = events.string();
    options.bundlePath = fs::path(ZINTRA_RESOURCE_DIR).string();

    // Resident memory: the GL driver and the allocator settle in over the first minutes (by one to
    // two and a half MiB, seen here), so growth counts from the eleventh.
    long firstMinute = 0, tenthMinute = 0, lastMinute = 0;
    // Bytes the allocator has handed out and not had back: after the first minutes (the GL driver
    // and the allocator settle in then, by about 1 MiB) they must not grow at all.
    size_t heapFirst = 0, heapTenth = 0, heapLast = 0;
    int frameTimers = -1;
    int finalScore = -1;
    // Count hits as they are logged: keeping an hour of log lines would itself grow memory.
    long hits = 0;
    auto previousSink = platform::setLogSink([&hits](std::string_view line) {
        if (line.rfind("scores end touch: ", 0) == 0) ++hits;
    });
    platform::Application app(options, [](platform::ScreenEvents&, std::string*) {
        return platform::makeHeadlessScreen();
    });
    // Chunks malloc hands out by mmap count as well: a buffer of the same size, freed and made
    // again, moves between the two as malloc's mmap threshold adapts.
    const auto heapInUse = [] {
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    app.setFrameObserver([&](platform::Application& a, uint64_t frame) {
        if (frame % (kFrames / 6) == 0)
            std::printf("frame %llu: resident %ld KiB, heap in use %zu KiB\n",
                        static_cast<unsigned long long>(frame), residentKilobytes(),
                        heapInUse() / 1024);
        // What stays in use is the least seen over a minute: a buffer that lives for a few frames
        // now and then is no growth.
        const auto heapNow = heapInUse();
        if (frame >= kTenthMinute && frame < kTenthMinute + kFirstMinute)
            heapTenth = heapTenth ? std::min(heapTenth, heapNow) : heapNow;
        if (frame > kFrames - kFirstMinute)
            heapLast = heapLast ? std::min(heapLast, heapNow) : heapNow;
        if (frame == kTenthMinute) tenthMinute = residentKilobytes();
        if (frame == kFirstMinute) {
            firstMinute = residentKilobytes();
            heapFirst = heapInUse();
        }
        if (frame != kFrames) return;
        lastMinute = residentKilobytes();
        auto* delegate = dynamic_cast<ZintraAppDelegate*>(a.delegate());
        ASSERT_TRUE(delegate && delegate->glView());
        const platform::Timer* timer = delegate->glView()->animationTimer();
        // The score refresh, the run's own frame limit guard, and exactly one frame timer.
        frameTimers = timer && timer->isValid() ? 1 : 0;
        EXPECT_EQ(platform::RunLoop::main().validTimerCount(), 3u);
        finalScore = delegate->glView()->scores();
    });
    const int status = app.run();
    platform::setLogSink(std::move(previousSink));
    ASSERT_EQ(status, 0);

    EXPECT_GT(hits, 100);
    EXPECT_EQ(finalScore, 20 * hits);
    EXPECT_EQ(frameTimers, 1);
    std::printf(
        "resident memory after the first minute: %ld KiB, the tenth: %ld KiB, the last: %ld KiB; "
        "heap in use %zu KiB, at least %zu KiB in the eleventh minute and %zu KiB in the last; %ld "
        "hits\n",
        firstMinute, tenthMinute, lastMinute, heapFirst / 1024, heapTenth / 1024, heapLast / 1024,
        hits);
    // Resident pages move by a few hundred KiB with the machine's load (pages of code and of the
    // driver touched late, malloc's trimming); a leak of one small block a frame over those fifty
    // minutes (180000 blocks of 48 bytes and more) is twice this.
    EXPECT_LE(lastMinute - tenthMinute, 4096) << "memory grew over the last fifty minutes";
    EXPECT_LE(static_cast<long>(heapLast) - static_cast<long>(heapTenth), 64 * 1024)
        << "the heap grew over the last fifty minutes";
    fs::remove_all(dir);
}

}  // namespace
