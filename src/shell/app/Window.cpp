/*
 * Passes a window's first showing and its GL presents to its host, if any.
 */
#include "shell/app/Window.h"

namespace platform {

void Window::makeKeyAndVisible() {
    if (visible_) return;
    visible_ = true;
    if (host_) host_->windowDidBecomeVisible(*this);
}

void Window::layerInTreeDidPresent() {
    if (host_) host_->windowDidPresent(*this);
}

}  // namespace platform
