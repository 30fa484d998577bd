/*
 * Converts a touch's window position for a view and decides whether a press continues a tap
 * sequence.
 */
#include "shell/app/Touch.h"

#include <cmath>

#include "shell/app/View.h"

namespace platform {

Point Touch::locationInView(const View* view) const {
    return view ? view->convertFromWindow(location_) : location_;
}

unsigned TapCounter::pressed(Point location, TimeInterval time) {
    // After a first tap released at 1.0 s, a nearby press at 1.3 s counts 2, one at 1.4 s counts
    // 1.
    const bool continues =
        hasRelease_ && time - lastReleaseTime_ <= kMaxInterval && time >= lastReleaseTime_ &&
        std::hypot(location.x - lastRelease_.x, location.y - lastRelease_.y) <= kMaxDistance;
    return continues ? lastCount_ + 1 : 1;
}

void TapCounter::released(Point location, TimeInterval time, unsigned tapCount) {
    hasRelease_ = true;
    lastRelease_ = location;
    lastReleaseTime_ = time;
    lastCount_ = tapCount;
}

}  // namespace platform
