/*
 * Keeps one shared Touch for each finger that is down and delivers changes grouped by view.
 * Pressing enters a finger in the map, moving and lifting look it up there, and lifting or
 * cancelling takes it out. The map and the touches are brought up to date before the first view is
 * called, so a handler that asks the router sees the state after the change.
 */
#include "shell/app/TouchRouter.h"

#include <utility>

#include "core/RunLoop.h"
#include "shell/app/View.h"
#include "shell/app/Window.h"

namespace platform {
namespace {

// Groups touches by the view they belong to, keeping the order in which views first appear.
using Groups = std::vector<std::pair<View*, std::vector<std::shared_ptr<Touch>>>>;

void add(Groups& groups, View* view, std::shared_ptr<Touch> touch) {
    for (auto& [v, touches] : groups)
        if (v == view) {
            touches.push_back(std::move(touch));
            return;
        }
    groups.push_back({view, {std::move(touch)}});
}

}  // namespace

void TouchRouter::pressFingers(const std::vector<Contact>& contacts,
                               std::optional<TimeInterval> time) {
    if (!window_) return;
    const TimeInterval now = time.value_or(RunLoop::main().now());
    Groups groups;
    for (const Contact& c : contacts) {
        // Also catches a finger listed twice in one call, since its first entry is in the map by
        // then.
        if (fingers_.count(c.finger)) continue;  // already down
        View* view = window_->hitTest(c.location);
        if (!view) continue;
        // pressed() leaves the counter unchanged, so fingers landing together are each measured
        // against the same last release.
        auto touch = std::make_shared<Touch>(c.location, taps_.pressed(c.location, now), now);
        touch->setView(view);
        fingers_[c.finger] = touch;
        add(groups, view, touch);
    }
    const Event event(now);
    for (auto& [view, touches] : groups) view->touchesBegan(TouchSet(std::move(touches)), &event);
}

void TouchRouter::moveFingers(const std::vector<Contact>& contacts,
                              std::optional<TimeInterval> time) {
    dispatch(contacts, Phase::Moved, time.value_or(RunLoop::main().now()));
}

void TouchRouter::liftFingers(const std::vector<Contact>& contacts,
                              std::optional<TimeInterval> time) {
    dispatch(contacts, Phase::Ended, time.value_or(RunLoop::main().now()));
}

void TouchRouter::dispatch(const std::vector<Contact>& contacts, Phase phase, TimeInterval now) {
    Groups groups;
    for (const Contact& c : contacts) {
        auto it = fingers_.find(c.finger);
        if (it == fingers_.end()) continue;
        // Shares ownership, because the erase below drops the map's hold and the touch must last
        // until its view is called.
        std::shared_ptr<Touch> touch = it->second;
        touch->update(c.location, phase == Phase::Moved ? TouchPhase::Moved : TouchPhase::Ended,
                      now);
        if (phase == Phase::Ended) {
            // When several fingers lift together, the last one listed is what the next press is
            // measured against.
            taps_.released(c.location, now, touch->tapCount());
            fingers_.erase(it);
        }
        View* view = touch->view();
        add(groups, view, std::move(touch));
    }
    const Event event(now);
    for (auto& [view, touches] : groups) {
        TouchSet set(std::move(touches));
        if (phase == Phase::Moved)
            view->touchesMoved(set, &event);
        else
            view->touchesEnded(set, &event);
    }
}

void TouchRouter::cancelAll() {
    const Event event(RunLoop::main().now());
    Groups groups;
    for (auto& [finger, touch] : fingers_) {
        // The finger keeps its last known place. The tap counter is not told, so a cancelled touch
        // cannot be continued as a tap.
        touch->update(touch->windowLocation(), TouchPhase::Cancelled, event.timestamp());
        add(groups, touch->view(), touch);
    }
    fingers_.clear();
    for (auto& [view, touches] : groups)
        view->touchesCancelled(TouchSet(std::move(touches)), &event);
}

}  // namespace platform
