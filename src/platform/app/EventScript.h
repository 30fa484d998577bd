#pragma once
// Scripted input for headless runs and tests: a text file, one event a line, '#' starts a comment.
//
//   F ACTION ARGS
//
// delivered in the first run-loop turn after the F-th frame has been drawn (F = 0: as soon as the
// run loop starts); lines with the same F in file order. Actions:
//   began|moved|ended X,Y [X,Y ...]   one touch per point (finger i is the i-th point), in window points
//   resign | activate | layout | quit
//   screenshot FILE.png

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Geometry.h"

namespace platform {

struct ScriptedEvent {
    enum class Action { Began, Moved, Ended, Resign, Activate, Layout, Screenshot, Quit };
    uint64_t frame = 0;
    Action action = Action::Quit;
    std::vector<Point> points;  // touch actions
    std::string path;           // screenshot
    int line = 0;
};

// Parses a whole script; nothing and "FILE:LINE: what is wrong" on the first bad line.
std::optional<std::vector<ScriptedEvent>> parseEventScript(const std::string& text,
                                                           const std::string& nameForErrors,
                                                           std::string* error);
std::optional<std::vector<ScriptedEvent>> loadEventScript(const std::string& path,
                                                          std::string* error);

}  // namespace platform
