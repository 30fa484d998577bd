#pragma once
// Turns finger contacts (from the mouse, a touch screen or a script) into touch events for views.
// A finger belongs to the view it first landed on for its whole course; fingers that change
// together reach a view as one event. Fingers landing outside every view, and fingers the router
// never saw land, are dropped.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "shell/app/Touch.h"

namespace platform {

class Window;

class TouchRouter {
public:
    using FingerId = int64_t;
    struct Contact {
        FingerId finger;
        Point location;  // window points
    };

    void setWindow(Window* window) { window_ = window; }
    // `time` (seconds) stamps the touches and counts taps; without it, the run loop's clock.
    // Fingers that land start touches on the views under them; moving and lifting fingers go to
    // the views their touches belong to.
    void pressFingers(const std::vector<Contact>& contacts, std::optional<TimeInterval> time = {});
    void moveFingers(const std::vector<Contact>& contacts, std::optional<TimeInterval> time = {});
    void liftFingers(const std::vector<Contact>& contacts, std::optional<TimeInterval> time = {});
    // Ends every finger without a lift (the window lost them).
    void cancelAll();
    size_t activeTouches() const { return fingers_.size(); }
    bool isDown(FingerId finger) const { return fingers_.count(finger) != 0; }

private:
    enum class Phase { Moved, Ended };
    void dispatch(const std::vector<Contact>& contacts, Phase phase, TimeInterval now);

    Window* window_ = nullptr;
    std::map<FingerId, std::shared_ptr<Touch>> fingers_;
    TapCounter taps_;
};

}  // namespace platform
