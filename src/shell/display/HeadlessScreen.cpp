// The screen of a headless run: nothing is shown; the picture is composed when asked for.

#include "shell/app/Window.h"
#include "shell/display/Compositor.h"
#include "shell/display/Screens.h"

namespace platform {
namespace {

class HeadlessScreen final : public Screen {
public:
    void show(Window& window) override { window_ = &window; }

    bool writeScreenshot(const std::string& path, std::string* error) override {
        return compositor_.writeScreenshot(window_, picture_, path, error);
    }

private:
    Window* window_ = nullptr;
    Compositor compositor_;
    RgbaImage picture_;
};

}  // namespace

std::unique_ptr<Screen> makeHeadlessScreen() {
    return std::make_unique<HeadlessScreen>();
}

}  // namespace platform
