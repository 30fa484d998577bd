#pragma once
// An X server of our own (Xvfb) for one test, and what the tests do on it: xdotool commands and
// the window manager's close request.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace window_test {

using test_support::ChildProcess;
using test_support::Clock;
using test_support::onPath;
using test_support::runTool;
using test_support::ToolResult;

class VirtualDisplay {
public:
    // Xvfb on a display number it picks itself; answers once it accepts clients.
    static std::unique_ptr<VirtualDisplay> start(std::string* error);
    ~VirtualDisplay();

    const std::string& name() const { return name_; }  // ":N"
    // What a client of this display needs in its environment.
    std::vector<std::string> environment() const;

    // Runs xdotool with these arguments against this display.
    ToolResult xdotool(const std::vector<std::string>& args,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // The first visible window whose title matches the regular expression, waiting for it;
    // empty if none appears in time.
    std::string findWindow(const std::string& titlePattern) const;
    // Whether the X server sends the keyboard focus, and with it the window's first input, to
    // this window now.
    bool hasFocus(const std::string& window) const;

    // Sends WM_DELETE_WINDOW, as a window manager does when the user closes a window. xdotool
    // cannot: its windowclose destroys the window and windowkill disconnects the client.
    bool requestClose(const std::string& window, std::string* error) const;

    // What the window shows now, as the X server holds it.
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgb;  // rows top first, 3 bytes a pixel
        std::array<int, 3> at(int x, int y) const {
            const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            return {p[0], p[1], p[2]};
        }
    };
    bool capture(const std::string& window, Picture* picture, std::string* error) const;

private:
    VirtualDisplay(std::unique_ptr<ChildProcess> server, std::string name)
        : server_(std::move(server)), name_(std::move(name)) {}

    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

}  // namespace window_test
