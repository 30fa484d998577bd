/*
 * Provides two interchangeable clocks: one follows the system's steady clock and really sleeps,
 * the other moves forward only when waited on, so timed code runs without delay.
 */
#include "core/Clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {
namespace {

class RealClock final : public Clock {
public:
    TimeInterval now() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    void waitUntil(TimeInterval deadline) override {
        std::unique_lock lock(mutex_);
        const TimeInterval delay = deadline - now();
        if (delay <= 0 || woken_) {
            // A wake that came before the wait is remembered in woken_ and used up here, so it is
            // not lost.
            woken_ = false;
            return;
        }
        // The cap keeps a huge delay from overflowing the wait's conversion to clock ticks. A
        // deadline two hours away returns after one, so callers must check now() again.
        wakeup_.wait_for(lock, std::chrono::duration<double>(std::min(delay, 3600.0)),
                         [this] { return woken_; });
        woken_ = false;
    }
    void wake() override {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        wakeup_.notify_one();
    }
    bool isVirtual() const override { return false; }

private:
    std::mutex mutex_;
    std::condition_variable wakeup_;
    bool woken_ = false;
};

class VirtualClock final : public Clock {
public:
    TimeInterval now() const override { return now_; }
    // Time never runs backwards: at 5, a deadline of 3 leaves it at 5.
    void waitUntil(TimeInterval deadline) override { now_ = std::max(now_, deadline); }
    bool isVirtual() const override { return true; }

private:
    TimeInterval now_ = 0;
};

}  // namespace

std::unique_ptr<Clock> makeRealClock() {
    return std::make_unique<RealClock>();
}
std::unique_ptr<Clock> makeVirtualClock() {
    return std::make_unique<VirtualClock>();
}

}  // namespace platform
