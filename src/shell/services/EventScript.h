#pragma once
// Scripted input for headless runs and tests: a text file, one event a line, '#' starts a comment.
//
//   F ACTION ARGS
//
// delivered in the first run-loop turn after the F-th frame has been drawn (F = 0: as soon as the
// run loop starts); lines with the same F in file order. Actions:
//   began|moved|ended X,Y [X,Y ...] [@T]   one touch per point, finger i at the i-th, in window
//                                        points; "-" for a finger the event leaves out; @T the
//                                        time of the event in seconds since the run began,
//                                        never earlier than the time delivered before it
//   resign | activate | layout | cancel | quit
//   screenshot FILE.png
//
// A UTF-8 byte-order mark at the start is skipped. Files above kMaxEventScriptBytes are refused.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Geometry.h"

namespace platform {

inline constexpr size_t kMaxEventScriptBytes = size_t{16} << 20;
// More fingers than any touch screen reports: a line with more is bad input, not a gesture.
inline constexpr uint32_t kMaxFingers = 20;
inline constexpr uint64_t kMaxFrameNumber = 999'999'999'999;

// One line of a script, kept small: a script may hold millions.
struct ScriptedEvent {
    enum class Action : uint8_t {
        Began,
        Moved,
        Ended,
        Resign,
        Activate,
        Layout,
        Cancel,
        Screenshot,
        Quit
    };
    uint64_t frame = 0;
    Action action = Action::Quit;
    // Touch actions: `count` points of the script from `first` (a finger left out is a point of
    // NaNs). Screenshot: path number `first`.
    uint32_t first = 0;
    uint32_t count = 0;
    // Touch actions: 1 + the index of the event's time in `times`, or 0 for none.
    uint32_t time = 0;
};

struct EventScript {
    std::vector<ScriptedEvent> events;  // in delivery order
    std::vector<Point> points;
    std::vector<std::string> paths;
    std::vector<double> times;

    std::span<const Point> pointsOf(const ScriptedEvent& e) const {
        return std::span<const Point>(points).subspan(e.first, e.count);
    }
    const std::string& path(const ScriptedEvent& e) const { return paths[e.first]; }
    std::optional<double> timeOf(const ScriptedEvent& e) const {
        if (e.time == 0) return std::nullopt;
        return times[e.time - 1];
    }
};

// Whether a touch event's point stands for a finger it leaves out.
inline bool isLeftOut(Point p) {
    return p.x != p.x;
}
// The shortest text that reads back as the same number, for writing events files.
std::string exactNumber(double value);
std::string exactNumber(float value);

// Parses a whole script; nothing and "FILE:LINE: what is wrong" on the first bad line.
std::optional<EventScript> parseEventScript(std::string_view text, const std::string& nameForErrors,
                                            std::string* error);
std::optional<EventScript> loadEventScript(const std::string& path, std::string* error);

// `text` as it may be shown in a one-line message: control bytes and bytes that are not UTF-8 as
// \xNN, cut after `limit` bytes with "...".
std::string printable(std::string_view text, size_t limit = 40);

}  // namespace platform
