// The screen of a headless run: nothing is shown; the picture is composed when asked for.

#include "platform/app/Window.h"
#include "platform/display/Compositor.h"
#include "platform/display/Screens.h"
#include "platform/image/PngWriter.h"

namespace platform {
namespace {

class HeadlessScreen final : public Screen {
public:
    // Keeps a plain pointer and takes no ownership, so the window has to outlive its use here or
    // be replaced by another show before the next screenshot.
    void show(Window& window) override { window_ = &window; }

    bool writeScreenshot(const std::string& path, std::string* error) override {
        if (!window_) {
            if (error) *error = "no window is shown";
            return false;
        }
        compositor_.compose(*window_, picture_);
        return writePng(path, picture_.pixels.data(), static_cast<size_t>(picture_.width),
                        static_cast<size_t>(picture_.height),
                        static_cast<size_t>(picture_.width) * 4, error);
    }

private:
    Window* window_ = nullptr;
    Compositor compositor_;
    // Lives as long as the compositor, which recognises the same image and leaves its pixels ready
    // to write again when nothing has changed.
    RgbaImage picture_;
};

}  // namespace

std::unique_ptr<Screen> makeHeadlessScreen() {
    return std::make_unique<HeadlessScreen>();
}

}  // namespace platform
