/*
 * Splits a picture's encoding into block rows: encoderThreads picks a thread count,
 * forEachBlockRow runs the rows, and gatherBlock fetches each block's pixels within a row.
 */
#include "texture2d/write/BlockTiles.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

namespace platform {

void gatherBlock(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t bx, uint32_t by,
                 uint32_t blockWidth, uint32_t blockHeight, uint8_t* out) {
    for (uint32_t y = 0; y < blockHeight; ++y) {
        // Height 5 with 4-row blocks: block row 1 wants rows 4 to 7 and gets row 4 each time.
        // Height must be at least 1, or the subtraction wraps and nothing is clamped.
        const uint32_t sy = std::min(by * blockHeight + y, height - 1);
        const uint8_t* row = rgba + size_t(sy) * width * 4;
        for (uint32_t x = 0; x < blockWidth; ++x) {
            const uint32_t sx = std::min(bx * blockWidth + x, width - 1);
            std::memcpy(out + (size_t(y) * blockWidth + x) * 4, row + size_t(sx) * 4, 4);
        }
    }
}

uint32_t encoderThreads(const texture2d::EncodeOptions& options, uint32_t jobs) {
    uint32_t threads = options.threads;
    // hardware_concurrency may return 0 when the count is unknown.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    return std::max(1u, std::min(threads, jobs));
}

void forEachBlockRow(uint32_t threads, uint32_t rows, const std::function<void(uint32_t)>& row) {
    threads = std::max(1u, std::min(threads, rows));
    if (threads == 1) {
        for (uint32_t r = 0; r < rows; ++r) row(r);
        return;
    }
    std::atomic<uint32_t> next{0};
    const auto work = [&] {
        // The atomic increment hands each row to one thread, whichever is free first.
        for (uint32_t r = next++; r < rows; r = next++) row(r);
    };
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(threads - 1);
        for (uint32_t i = 1; i < threads; ++i) helpers.emplace_back(work);
    } catch (const std::exception&) {
        // Fewer threads than asked for (the system is out of them): those started, and this one,
        // take every row between them.
    }
    work();
    // Helpers use `next` and `row` by reference, so they must finish before this returns.
    for (std::thread& t : helpers) t.join();
}

}  // namespace platform
