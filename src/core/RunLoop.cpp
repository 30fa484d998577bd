#include "core/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform {
namespace {
// Set from signal handlers: a lock-free atomic is all they may touch.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void RunLoop::requestStopFromSignal() {
    stopRequested.store(true, std::memory_order_relaxed);
}

Timer::Timer(TimeInterval interval, Action action, bool repeats, TimeInterval fireDate,
             uint64_t sequence)
    : interval_(interval),
      action_(std::move(action)),
      repeats_(repeats),
      fireDate_(fireDate),
      sequence_(sequence) {}

Timer* Timer::scheduledTimer(TimeInterval interval, Action action, bool repeats) {
    return RunLoop::main().scheduleTimer(interval, std::move(action), repeats);
}

void Timer::invalidate() {
    // The loop drops the timer at a safe point; a timer may invalidate itself while firing.
    valid_ = false;
}

RunLoop::RunLoop(std::unique_ptr<Clock> clock) : clock_(std::move(clock)) {}
RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    static RunLoop loop(makeRealClock());
    return loop;
}

void RunLoop::setClock(std::unique_ptr<Clock> clock) {
    clock_ = std::move(clock);
}

Timer* RunLoop::scheduleTimer(TimeInterval interval, Timer::Action action, bool repeats) {
    // A non-positive interval would fire without end in one instant; the shortest period is 0.1 ms.
    interval = std::max(interval, 0.0001);
    auto timer = std::shared_ptr<Timer>(
        new Timer(interval, std::move(action), repeats, now() + interval, nextSequence_++));
    timers_.push_back(timer);
    return timer.get();
}

void RunLoop::perform(std::function<void()> task) {
    {
        std::lock_guard lock(tasksMutex_);
        tasks_.push_back(std::move(task));
    }
    clock_->wake();
}

void RunLoop::addInputSource(InputSource* source) {
    std::lock_guard lock(sourcesMutex_);
    sources_.push_back(source);
}

void RunLoop::removeInputSource(InputSource* source) {
    std::lock_guard lock(sourcesMutex_);
    std::erase(sources_, source);
}

size_t RunLoop::validTimerCount() const {
    return static_cast<size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->isValid(); }));
}

void RunLoop::stop() {
    stopped_.store(true, std::memory_order_release);
    // The loop may be blocked in its clock or in a source: wake whichever it is.
    clock_->wake();
    std::lock_guard lock(sourcesMutex_);
    for (InputSource* source : sources_) source->wake();
}

void RunLoop::dropInvalidTimers() {
    std::erase_if(timers_, [](const auto& t) { return !t->isValid(); });
}

Timer* RunLoop::nextTimer() const {
    Timer* best = nullptr;
    for (const auto& t : timers_) {
        if (!t->isValid()) continue;
        if (!best || t->fireDate_ < best->fireDate_ ||
            (t->fireDate_ == best->fireDate_ && t->sequence_ < best->sequence_))
            best = t.get();
    }
    return best;
}

bool RunLoop::runPostedTasks() {
    // Only the tasks present now: a task that posts another leaves it for the next turn.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(tasksMutex_);
        batch.swap(tasks_);
    }
    for (auto& task : batch) {
        // A signal ends a long batch (thousands of scripted events due at one frame) between two
        // tasks, not after the whole batch.
        if (stopRequested.exchange(false, std::memory_order_relaxed)) stopped_ = true;
        if (stopped_) break;
        task();
    }
    return !batch.empty();
}

bool RunLoop::fireOneDueTimer() {
    Timer* timer = nextTimer();
    if (!timer || timer->fireDate_ > now()) return false;
    // Keep it alive while it fires, whatever the action does to it.
    std::shared_ptr<Timer> keep;
    for (const auto& t : timers_)
        if (t.get() == timer) keep = t;
    const TimeInterval due = timer->fireDate_;
    if (!timer->repeats_) timer->valid_ = false;
    keep->action_();
    if (timer->repeats_ && timer->valid_) {
        // Next due time from this one, skipping every period that went by while the loop was busy
        // (this action included): a late tick is never followed by a burst of catch-up ticks.
        const TimeInterval late = now() - due;
        const double periods = std::floor(late / timer->interval_) + 1.0;
        timer->fireDate_ = due + periods * timer->interval_;
    }
    dropInvalidTimers();
    return true;
}

bool RunLoop::turn(TimeInterval deadline) {
    if (stopRequested.exchange(false, std::memory_order_relaxed)) {
        stopped_ = true;
        return false;
    }
    std::vector<InputSource*> sources;
    {
        std::lock_guard lock(sourcesMutex_);
        sources = sources_;
    }
    for (InputSource* source : sources) source->poll();
    if (stopped_) return false;
    const bool ranTasks = runPostedTasks();
    if (stopped_) return false;
    const bool fired = fireOneDueTimer();
    if (stopped_) return false;
    if (ranTasks || fired) return true;
    {
        std::lock_guard lock(tasksMutex_);
        if (!tasks_.empty()) return true;
    }

    // Idle: wait for the next timer (or the deadline, whichever is first).
    Timer* next = nextTimer();
    TimeInterval until = next ? next->fireDate_ : -1;
    if (deadline >= 0 && (until < 0 || deadline < until)) until = deadline;
    if (clock_->isVirtual()) {
        if (until < 0) return false;  // nothing can ever happen again
        clock_->waitUntil(until);
        return true;
    }
    if (!sources.empty())
        sources.front()->waitUntil(until, *clock_);
    else if (until >= 0)
        clock_->waitUntil(until);
    else
        clock_->waitUntil(now() + 3600);
    return true;
}

void RunLoop::run() {
    stopped_ = false;
    while (!stopped_ && turn(-1)) {
    }
}

void RunLoop::runUntil(TimeInterval deadline) {
    stopped_ = false;
    while (!stopped_ && now() < deadline && turn(deadline)) {
    }
    // Timers due exactly at the deadline still fire.
    while (!stopped_ && fireOneDueTimer()) {
    }
}

}  // namespace platform
