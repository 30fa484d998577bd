#include "shell/display/X11Errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

namespace platform {
namespace {

XErrorHandler previousHandler = nullptr;

int handleError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return previousHandler ? previousHandler(display, error) : 0;
}

}  // namespace

void ignoreMessagesToClosedWindows() {
    // SDL opened Xlib itself, privately: find it among the loaded libraries, never load it.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return;
    using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
    if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"))) {
        const XErrorHandler before = set(handleError);
        if (before != handleError) previousHandler = before;
    }
    dlclose(xlib);
}

}  // namespace platform
