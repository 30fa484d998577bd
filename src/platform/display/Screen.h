#pragma once
// Where windows are shown: a desktop window, or an offscreen picture for headless runs. Both
// compose the same picture of the window (its GL layers and its labels).

#include <memory>
#include <string>

namespace platform {

class Application;
class InputSource;
class Window;
struct LaunchOptions;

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
};

std::unique_ptr<Screen> makeHeadlessScreen();
// A desktop window; null and a reason when there is no display to open one on.
std::unique_ptr<Screen> makeDesktopScreen(Application& app, const LaunchOptions& options,
                                          std::string* error);

}  // namespace platform
