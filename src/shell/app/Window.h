#pragma once
// The top-level view that a screen shows. Touches enter the view tree here. A window tells what
// happens to it through WindowHost, which whoever shows it (the application) implements and hands
// it.

#include "shell/app/View.h"

namespace platform {

class Window;

class WindowHost {
public:
    virtual ~WindowHost() = default;
    // The window asked to be shown.
    virtual void windowDidBecomeVisible(Window& window) = 0;
    // A GL layer in the window presented a new picture.
    virtual void windowDidPresent(Window& window) = 0;
};

class Window : public View {
public:
    // Who shows this window; none: showing it and its presents go nowhere.
    void setHost(WindowHost* host) { host_ = host; }

    // Shows the window on its host's screen (the interface file asks for this with
    // "visible": true; the application does it before launch finishes).
    void makeKeyAndVisible();

    Window* asWindow() override { return this; }

protected:
    void layerInTreeDidPresent() override;

private:
    WindowHost* host_ = nullptr;
    bool visible_ = false;
};

}  // namespace platform
