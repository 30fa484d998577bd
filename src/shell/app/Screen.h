#pragma once
// Where windows are shown, as the application sees it: a desktop window, or an offscreen picture
// for headless runs. The screens themselves live in the display library, which the program links;
// they report what the user does through ScreenEvents, which the application implements.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app/TouchRouter.h"

namespace platform {

class InputSource;
class Window;

// What a screen tells the application, the way a windowing system pushes its events.
class ScreenEvents {
public:
    virtual ~ScreenEvents() = default;
    // Fingers that went down, moved or came up together, in the screen's points.
    virtual void fingersDown(const std::vector<TouchRouter::Contact>& contacts) = 0;
    virtual void fingersMoved(const std::vector<TouchRouter::Contact>& contacts) = 0;
    virtual void fingersUp(const std::vector<TouchRouter::Contact>& contacts) = 0;
    // Every finger on the screen is lost (the window lost focus).
    virtual void fingersLost() = 0;
    virtual void screenResignedActive() = 0;
    virtual void screenBecameActive() = 0;
    // The user closed the screen: the program ends.
    virtual void screenClosed() = 0;
    // The user asked for a picture of the screen (F12 in the desktop window).
    virtual void screenshotRequested() {}
};

class Screen {
public:
    virtual ~Screen() = default;
    virtual void show(Window& window) = 0;
    // A GL layer presented a new picture.
    virtual void layerDidPresent() {}
    // Writes the composed screen, at its size in points, as PNG.
    virtual bool writeScreenshot(const std::string& path, std::string* error) = 0;
    // The window system's input, polled by the run loop (none when headless).
    virtual InputSource* inputSource() { return nullptr; }
    // What the screen is, for a recording's header ("headless", "a window of 640x960 pixels").
    virtual std::string description() const { return "headless"; }
};

// How the program makes the screen once the application is ready for one (the bundle is known
// then): null and a reason when it cannot.
using ScreenFactory =
    std::function<std::unique_ptr<Screen>(ScreenEvents& events, std::string* error)>;

}  // namespace platform
