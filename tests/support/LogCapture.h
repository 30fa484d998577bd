/*
 * Swaps in a log sink that appends to `lines` and restores the previous sink on destruction, so
 * nested captures must end in reverse order.
 */
#pragma once
// Captures the log's messages for the life of the object.

#include <string>
#include <vector>

#include "core/Log.h"

class LogCapture {
public:
    LogCapture() {
        previous_ = platform::setLogSink([this](std::string_view m) { lines.emplace_back(m); });
    }
    ~LogCapture() { platform::setLogSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> take() {
        auto out = std::move(lines);
        // A moved-from vector has unspecified contents; clearing makes the next capture start
        // empty.
        lines.clear();
        return out;
    }

    std::vector<std::string> lines;

private:
    platform::LogSink previous_;
};
