#pragma once
// The top-level view that a screen shows. Touches enter the view tree here.

#include "platform/app/View.h"

namespace platform {

class Window : public View {
public:
    // Shows the window on the application's screen (the interface file asks for this with
    // "visible": true; the application does it before launch finishes).
    void makeKeyAndVisible();
    bool isVisible() const { return visible_; }

    // A GL layer of this window presented a new picture.
    void layerDidPresent();

private:
    bool visible_ = false;
};

}  // namespace platform
