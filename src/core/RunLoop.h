#pragma once
// The main thread's run loop: repeating timers, posted tasks and input sources, delivered one at a
// time. Timers keep their phase: the next fire date follows from the previous due time, and ticks
// missed while the loop was busy are skipped, never delivered in a burst.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/Clock.h"

namespace platform {

class RunLoop;

// A timer lives in its run loop until it is invalidated; holders keep a plain pointer to it and
// drop that pointer once they invalidate it.
class Timer {
public:
    using Action = std::function<void()>;

    // A timer scheduled on the main run loop, first firing one interval from now.
    static Timer* scheduledTimer(TimeInterval interval, Action action, bool repeats);

    void invalidate();
    bool isValid() const { return valid_; }
    TimeInterval timeInterval() const { return interval_; }
    TimeInterval fireDate() const { return fireDate_; }

private:
    friend class RunLoop;
    Timer(TimeInterval interval, Action action, bool repeats, TimeInterval fireDate,
          uint64_t sequence);

    TimeInterval interval_;
    Action action_;
    bool repeats_;
    TimeInterval fireDate_;
    uint64_t sequence_;  // ties between equal fire dates go to the older timer
    bool valid_ = true;
};

// Something outside the loop that produces input (a window system): polled every turn; when the
// loop has nothing to do it may block in waitUntil instead of the clock.
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual void poll() = 0;
    // Blocks until input arrives, `deadline` passes (deadline < 0: no deadline) or wake is called.
    virtual void waitUntil(TimeInterval deadline, Clock& clock) = 0;
    // Ends a waitUntil that is under way, or the next one if none is; called from any thread.
    virtual void wake() = 0;
};

class RunLoop {
public:
    explicit RunLoop(std::unique_ptr<Clock> clock);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The process's main run loop (real clock until the program installs another).
    static RunLoop& main();

    Clock& clock() { return *clock_; }
    TimeInterval now() const { return clock_->now(); }
    // Only while no timer is scheduled (at start-up).
    void setClock(std::unique_ptr<Clock> clock);

    Timer* scheduleTimer(TimeInterval interval, Timer::Action action, bool repeats);
    // Runs `task` in a later turn, in posting order. Safe from any thread.
    void perform(std::function<void()> task);

    void addInputSource(InputSource* source);
    void removeInputSource(InputSource* source);

    // Runs until stop(). With a virtual clock the loop also ends when nothing is left that could
    // ever happen (no timer, no task).
    void run();
    // Runs turns until `deadline` on the loop's clock (for tests).
    void runUntil(TimeInterval deadline);
    void stop();  // safe from any thread
    // Asks every run loop to stop at its next turn; safe in a signal handler.
    static void requestStopFromSignal();
    bool isStopped() const { return stopped_.load(std::memory_order_acquire); }

    size_t validTimerCount() const;

private:
    friend class Timer;
    bool turn(TimeInterval deadline);  // one turn; false when the loop should end
    bool runPostedTasks();
    bool fireOneDueTimer();
    Timer* nextTimer() const;
    void dropInvalidTimers();

    std::unique_ptr<Clock> clock_;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::mutex sourcesMutex_;  // stop() reaches the sources from other threads
    std::vector<InputSource*> sources_;
    std::mutex tasksMutex_;
    std::deque<std::function<void()>> tasks_;
    uint64_t nextSequence_ = 0;
    std::atomic<bool> stopped_{false};
};

}  // namespace platform
