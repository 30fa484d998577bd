#include "window/VirtualDisplay.h"

#include <dlfcn.h>

// Only for Xlib's types: the library itself is opened at run time, since the test program does not
// link it. Xlib's macros (None, Bool, Status) stay in this file.
#include <X11/Xlib.h>

#include <cstdlib>

namespace window_test {

std::unique_ptr<VirtualDisplay> VirtualDisplay::start(std::string* error) {
    // -displayfd: Xvfb picks a free display number and writes it to our pipe once it is ready.
    // -noreset: the server stays as it is between the clients of one test.
    auto server = ChildProcess::start(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        {}, ChildProcess::Capture::Stdout, error);
    if (!server) return nullptr;
    const auto line = server->readLine(Clock::now() + std::chrono::seconds(20));
    if (!line || line->empty() || line->find_first_not_of("0123456789") != std::string::npos) {
        *error = "Xvfb did not report a display within 20 s";
        return nullptr;
    }
    return std::unique_ptr<VirtualDisplay>(new VirtualDisplay(std::move(server), ":" + *line));
}

VirtualDisplay::~VirtualDisplay() {
    server_->stop();
}

std::vector<std::string> VirtualDisplay::environment() const {
    // SDL would quietly fall back to another video driver; this display or nothing.
    return {"DISPLAY=" + name_, "SDL_VIDEODRIVER=x11"};
}

ToolResult VirtualDisplay::xdotool(const std::vector<std::string>& args,
                                   std::chrono::milliseconds timeout) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runTool(argv, environment(), timeout);
}

std::string VirtualDisplay::findWindow(const std::string& titlePattern) const {
    const ToolResult found = xdotool({"search", "--sync", "--onlyvisible", "--name", titlePattern});
    if (found.status != 0) return {};
    return found.output.substr(0, found.output.find('\n'));
}

bool VirtualDisplay::requestClose(const std::string& window, std::string* error) const {
    std::unique_ptr<void, int (*)(void*)> library(::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL),
                                                  ::dlclose);
    if (!library) {
        *error = std::string("cannot load Xlib: ") + ::dlerror();
        return false;
    }
    auto symbol = [&](const char* name) { return ::dlsym(library.get(), name); };
    auto openDisplay = reinterpret_cast<decltype(&XOpenDisplay)>(symbol("XOpenDisplay"));
    auto internAtom = reinterpret_cast<decltype(&XInternAtom)>(symbol("XInternAtom"));
    auto sendEvent = reinterpret_cast<decltype(&XSendEvent)>(symbol("XSendEvent"));
    auto sync = reinterpret_cast<decltype(&XSync)>(symbol("XSync"));
    auto closeDisplay = reinterpret_cast<decltype(&XCloseDisplay)>(symbol("XCloseDisplay"));
    if (!openDisplay || !internAtom || !sendEvent || !sync || !closeDisplay) {
        *error = "Xlib lacks a function we need";
        return false;
    }
    Display* display = openDisplay(name_.c_str());
    if (!display) {
        *error = "cannot connect to " + name_;
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::strtoul(window.c_str(), nullptr, 10);
    event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(internAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = sendEvent(display, event.xclient.window, False, NoEventMask, &event);
    sync(display, False);
    closeDisplay(display);
    if (!sent) *error = "XSendEvent failed";
    return sent != 0;
}

}  // namespace window_test
