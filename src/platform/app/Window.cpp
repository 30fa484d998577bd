/*
 * Links a window to the shared application, which registers it once when first shown and counts
 * its presents as frames.
 */
#include "platform/app/Window.h"

#include "platform/app/Application.h"

namespace platform {

void Window::makeKeyAndVisible() {
    if (visible_) return;
    visible_ = true;
    if (Application* app = Application::sharedApplication()) app->windowDidBecomeVisible(*this);
}

void Window::layerDidPresent() {
    if (Application* app = Application::sharedApplication()) app->windowDidPresent(*this);
}

}  // namespace platform
