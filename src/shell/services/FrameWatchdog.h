#pragma once
// On the virtual clock time costs nothing, so a run whose frames stop coming (no GL view) would
// never end: the watchdog gives up when ten seconds go by without a frame, which even the slowest
// frame pace (one every 0.2 s) never does. Waiting for the whole count instead would let other
// timers (a label's, 60 a second) turn for as long as a billion frames take.

#include <cstdint>
#include <functional>

namespace platform {

class RunLoop;
class Timer;

class FrameWatchdog {
public:
    // `framesDrawn` answers how many frames there are so far; `stalled` runs once when none came
    // for ten seconds, and the watchdog stops then.
    FrameWatchdog(std::function<uint64_t()> framesDrawn, std::function<void()> stalled)
        : framesDrawn_(std::move(framesDrawn)), stalled_(std::move(stalled)) {}
    ~FrameWatchdog() { stop(); }
    FrameWatchdog(const FrameWatchdog&) = delete;
    FrameWatchdog& operator=(const FrameWatchdog&) = delete;

    // Watches `loop` when it runs on the virtual clock; on the wall clock nothing is done.
    void start(RunLoop& loop);
    void stop();

private:
    std::function<uint64_t()> framesDrawn_;
    std::function<void()> stalled_;
    Timer* timer_ = nullptr;
    uint64_t framesAtLastWatch_ = 0;
};

}  // namespace platform
