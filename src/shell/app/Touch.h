#pragma once
// Touches: one object per finger for the whole course of its gesture, and the sets of touches that
// views receive. The location is kept in window points and converted for whichever view asks.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Clock.h"
#include "core/Geometry.h"

namespace platform {

class View;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class Touch {
public:
    Touch(Point windowLocation, unsigned tapCount, TimeInterval timestamp)
        : location_(windowLocation), tapCount_(tapCount), timestamp_(timestamp) {}

    // The touch's current position in `view`'s coordinates (top-left origin, y down); in window
    // points for a null view.
    Point locationInView(const View* view) const;
    unsigned tapCount() const { return tapCount_; }
    TouchPhase phase() const { return phase_; }
    TimeInterval timestamp() const { return timestamp_; }
    View* view() const { return view_; }

    // For the platform's touch source.
    void update(Point windowLocation, TouchPhase phase, TimeInterval timestamp) {
        location_ = windowLocation;
        phase_ = phase;
        timestamp_ = timestamp;
    }
    void setView(View* view) { view_ = view; }
    Point windowLocation() const { return location_; }

private:
    Point location_;
    unsigned tapCount_;
    TimeInterval timestamp_;
    TouchPhase phase_ = TouchPhase::Began;
    View* view_ = nullptr;
};

// The touches of one event, in the order their fingers arrived.
class TouchSet {
public:
    TouchSet() = default;
    explicit TouchSet(std::vector<std::shared_ptr<Touch>> touches) : touches_(std::move(touches)) {}

    // One member of the set (the first), or null for an empty set.
    Touch* anyObject() const { return touches_.empty() ? nullptr : touches_.front().get(); }
    size_t count() const { return touches_.size(); }
    bool empty() const { return touches_.empty(); }
    auto begin() const { return touches_.begin(); }
    auto end() const { return touches_.end(); }

private:
    std::vector<std::shared_ptr<Touch>> touches_;
};

class Event {
public:
    explicit Event(TimeInterval timestamp) : timestamp_(timestamp) {}
    TimeInterval timestamp() const { return timestamp_; }

private:
    TimeInterval timestamp_;
};

// Counts taps: a press that comes soon after the previous release, near where it was, continues
// that tap sequence; anything else starts a new one at 1.
class TapCounter {
public:
    static constexpr TimeInterval kMaxInterval = 0.35;  // seconds from release to the next press
    static constexpr float kMaxDistance = 25.0f;        // points between the two places

    unsigned pressed(Point location, TimeInterval time);
    void released(Point location, TimeInterval time, unsigned tapCount);

private:
    bool hasRelease_ = false;
    Point lastRelease_{};
    TimeInterval lastReleaseTime_ = 0;
    unsigned lastCount_ = 0;
};

}  // namespace platform
