#pragma once
// The screens the display library offers the program.

#include <memory>
#include <string>

#include "shell/app/Screen.h"

namespace platform {

std::unique_ptr<Screen> makeHeadlessScreen();

// A desktop window `scale` window pixels per point, or full screen; it takes its size in points
// from the window it shows. Null and a reason when there is no display to open one on.
struct DesktopOptions {
    int scale = 2;
    bool fullscreen = false;
    std::string title;  // the window's, the program's name
};
std::unique_ptr<Screen> makeDesktopScreen(ScreenEvents& events, const DesktopOptions& options,
                                          std::string* error);

}  // namespace platform
