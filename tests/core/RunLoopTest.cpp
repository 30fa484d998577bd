/*
 * Runs RunLoop through timers, posted tasks, stop() and an input source, recording what each
 * action saw. Most tests use a virtual clock, where waiting moves loop.now(), so firing times can
 * be predicted; the last two use the real clock and check bounds instead. A loop ends here when
 * runUntil reaches its time, when run() has nothing left to do, or when stop() is called.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/RunLoop.h"

using namespace platform;

TEST(RunLoop, RepeatingTimerKeepsItsPhase) {
    RunLoop loop(makeVirtualClock());
    std::vector<double> fired;
    loop.scheduleTimer(
        0.25, [&] { fired.push_back(loop.now()); }, true);
    // The end time is inclusive: the tick due at exactly 1.0 must still fire.
    loop.runUntil(1.0);
    // Multiples of 0.25 are exact in binary floating point, so the times can be compared with
    // plain equality.
    EXPECT_EQ(fired, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
}

TEST(RunLoop, MissedTicksAreSkippedNotBurst) {
    RunLoop loop(makeVirtualClock());
    std::vector<double> fired;
    loop.scheduleTimer(
        0.1,
        [&] {
            fired.push_back(loop.now());
            // The second tick keeps the loop busy for 0.35 s: the ticks due at 0.3, 0.4 and 0.5
            // are skipped and the next one keeps the original phase.
            if (fired.size() == 2) loop.clock().waitUntil(loop.now() + 0.35);
        },
        true);
    // Ticks at 0.1, 0.2, 0.6 and 0.7 fit before 0.75. Catching up on the three missed ones would
    // give seven entries.
    loop.runUntil(0.75);
    ASSERT_EQ(fired.size(), 4u) << ::testing::PrintToString(fired);
    EXPECT_DOUBLE_EQ(fired[0], 0.1);
    EXPECT_DOUBLE_EQ(fired[1], 0.2);
    EXPECT_NEAR(fired[2], 0.6, 1e-9);  // busy until 0.55
    EXPECT_NEAR(fired[3], 0.7, 1e-9);
}

TEST(RunLoop, TimersFireInDueOrderAndOlderFirstOnTies) {
    RunLoop loop(makeVirtualClock());
    std::vector<char> order;
    loop.scheduleTimer(
        0.5, [&] { order.push_back('a'); }, false);
    loop.scheduleTimer(
        0.2, [&] { order.push_back('b'); }, false);
    loop.scheduleTimer(
        0.5, [&] { order.push_back('c'); }, false);
    loop.run();  // ends on its own: nothing is left to happen
    // b was scheduled second but is due first; a and c tie at 0.5, so the one scheduled earlier
    // goes first.
    EXPECT_EQ(order, (std::vector<char>{'b', 'a', 'c'}));
    EXPECT_EQ(loop.validTimerCount(), 0u);
}

TEST(RunLoop, InvalidatedTimerNeverFiresAgainEvenFromItsOwnAction) {
    RunLoop loop(makeVirtualClock());
    int count = 0;
    // Declared ahead of the action, which captures it by reference and reads it once the loop
    // runs, after scheduleTimer has filled it in.
    Timer* timer = nullptr;
    timer = loop.scheduleTimer(
        0.1,
        [&] {
            if (++count == 3) timer->invalidate();
        },
        true);
    // About twenty ticks would fit in 2 seconds, so a count of 3 shows that the invalidation held.
    loop.runUntil(2.0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(loop.validTimerCount(), 0u);
}

TEST(RunLoop, PostedTasksRunInOrderBeforeTheNextTimer) {
    RunLoop loop(makeVirtualClock());
    std::vector<int> order;
    loop.scheduleTimer(
        0.1,
        [&] {
            order.push_back(0);
            loop.perform([&] { order.push_back(2); });
            loop.perform([&] { order.push_back(3); });
        },
        false);
    loop.perform([&] { order.push_back(1); });
    loop.run();
    // 1 was posted before run() and goes ahead of the timer's 0. 2 and 3 are posted from inside
    // the timer's action, so run() has to carry on after its last timer until they are done.
    EXPECT_EQ(order, (std::vector<int>{1, 0, 2, 3}));
}

TEST(RunLoop, StopEndsTheLoopFromATimer) {
    RunLoop loop(makeVirtualClock());
    int ticks = 0;
    loop.scheduleTimer(
        1.0 / 60.0,
        [&] {
            if (++ticks == 10) loop.stop();
        },
        true);
    loop.run();
    EXPECT_EQ(ticks, 10);
    // The due times are built from 1/60, which is not exact in binary, hence the tolerance.
    EXPECT_NEAR(loop.now(), 10.0 / 60.0, 1e-9);
}

TEST(RunLoop, RealClockWaitsForTheDueTime) {
    RunLoop loop(makeRealClock());
    const double start = loop.now();
    double firedAt = 0;
    loop.scheduleTimer(
        0.02,
        [&] {
            firedAt = loop.now();
            loop.stop();
        },
        false);
    loop.run();
    // Just a lower bound: a busy machine may fire the timer late, but firing early is an error.
    EXPECT_GE(firedAt - start, 0.02);
}

// stop() from another thread ends a loop that waits for a timer a minute away, whether it waits in
// its clock or in an input source (a window system's wait).
TEST(RunLoop, StopFromAnotherThreadEndsAWaitForADistantTimer) {
    class BlockingSource final : public InputSource {
    public:
        void poll() override {}
        void waitUntil(TimeInterval deadline, Clock& clock) override {
            std::unique_lock lock(mutex_);
            // The deadline is on the loop's clock, so it is turned into a time left to wait. The
            // predicate ignores spurious wakeups and returns at once if wake() came before the
            // wait began.
            wakeup_.wait_for(lock, std::chrono::duration<double>(deadline - clock.now()),
                             [this] { return woken_; });
            // Uses up the wake, so that the next wait blocks again.
            woken_ = false;
        }
        void wake() override {
            {
                // Setting the flag under the mutex keeps it from slipping in between the waiter's
                // check and its sleep, which would lose the wake.
                std::lock_guard lock(mutex_);
                woken_ = true;
            }
            wakeup_.notify_one();
        }

    private:
        std::mutex mutex_;
        std::condition_variable wakeup_;
        bool woken_ = false;
    };
    for (bool withSource : {false, true}) {
        SCOPED_TRACE(withSource ? "waiting in a source" : "waiting in the clock");
        RunLoop loop(makeRealClock());
        BlockingSource source;
        if (withSource) loop.addInputSource(&source);
        bool fired = false;
        loop.scheduleTimer(
            60, [&] { fired = true; }, false);
        std::promise<void> running;
        auto started = running.get_future();
        // Runs inside the loop, so the other thread calls stop() after run() has begun.
        loop.perform([&] { running.set_value(); });
        std::thread stopper([&] {
            started.wait();
            loop.stop();
        });
        const auto start = std::chrono::steady_clock::now();
        loop.run();
        const auto took = std::chrono::steady_clock::now() - start;
        stopper.join();
        EXPECT_FALSE(fired);
        // Far more than a wakeup needs, yet well short of the 60 second timer.
        EXPECT_LT(took, std::chrono::seconds(30));
        EXPECT_TRUE(loop.isStopped());
        // The source is declared after the loop and so destroyed before it; it is taken out while
        // both still exist.
        if (withSource) loop.removeInputSource(&source);
    }
}
