#pragma once
// Time for the run loop: real (monotonic) or virtual (jumps to whatever is due next, so headless
// runs take no wall time and are the same every time).

#include <memory>

namespace platform {

// Seconds since an arbitrary origin.
using TimeInterval = double;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimeInterval now() const = 0;
    // Waits until `deadline`, or until `wake` is called from another thread or a signal.
    virtual void waitUntil(TimeInterval deadline) = 0;
    virtual void wake() {}
    virtual bool isVirtual() const = 0;
};

std::unique_ptr<Clock> makeRealClock();
std::unique_ptr<Clock> makeVirtualClock();

}  // namespace platform
