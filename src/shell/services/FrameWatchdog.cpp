/*
 * Reads the frame count every ten seconds of virtual time and reports a stall when two readings in
 * a row are equal.
 */
#include "shell/services/FrameWatchdog.h"

#include "core/RunLoop.h"

namespace platform {

void FrameWatchdog::start(RunLoop& loop) {
    if (!loop.clock().isVirtual()) return;
    framesAtLastWatch_ = framesDrawn_();
    timer_ = loop.scheduleTimer(
        10.0,
        [this] {
            const uint64_t frames = framesDrawn_();
            if (frames != framesAtLastWatch_) {
                framesAtLastWatch_ = frames;
                return;
            }
            // Stopped before the callback, so stalled_ already finds the watchdog without a timer.
            stop();
            stalled_();
        },
        true);
}

void FrameWatchdog::stop() {
    if (timer_ && timer_->isValid()) timer_->invalidate();
    timer_ = nullptr;
}

}  // namespace platform
