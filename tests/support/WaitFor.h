#pragma once
// Waiting for a condition that nothing announces (a window's pixels): checked again and again, more
// slowly as time goes by, until it holds or a generous deadline passes. Never a fixed wait.

#include <algorithm>
#include <chrono>
#include <thread>

template <class Condition>
bool waitFor(Condition&& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}
