#include "window/VirtualDisplay.h"

#include <dlfcn.h>

// Only for Xlib's types: the library itself is opened at run time, since the test program does not
// link it. Xlib's macros (None, Bool, Status) stay in this file.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace window_test {

std::unique_ptr<VirtualDisplay> VirtualDisplay::start(std::string* error) {
    // -displayfd: Xvfb picks a free display number and writes it to our pipe once it is ready.
    // -noreset: the server stays as it is between the clients of one test. The screen is what a
    // full-screen window gets on a 3840x2160 monitor (scale 4.5), on its side.
    auto server = ChildProcess::start(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1440x2160x24", "-nolisten", "tcp", "-noreset"},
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

bool VirtualDisplay::hasFocus(const std::string& window) const {
    const ToolResult focused = xdotool({"getwindowfocus", "-f"});
    return focused.status == 0 && focused.output.substr(0, focused.output.find('\n')) == window;
}

namespace {

// The few Xlib functions the tests call, from the library opened at run time.
class Xlib {
public:
    explicit Xlib(std::string* error) : library_(::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) {
        if (!library_) {
            *error = std::string("cannot load Xlib: ") + ::dlerror();
            return;
        }
        load(openDisplay, "XOpenDisplay");
        load(closeDisplay, "XCloseDisplay");
        load(internAtom, "XInternAtom");
        load(sendEvent, "XSendEvent");
        load(sync, "XSync");
        load(getWindowAttributes, "XGetWindowAttributes");
        load(getImage, "XGetImage");
        load(setErrorHandler, "XSetErrorHandler");
        if (!complete_) *error = "Xlib lacks a function we need";
    }
    ~Xlib() {
        if (library_) ::dlclose(library_);
    }
    Xlib(const Xlib&) = delete;
    Xlib& operator=(const Xlib&) = delete;
    explicit operator bool() const { return library_ && complete_; }

    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XSendEvent) sendEvent = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype(&XGetImage) getImage = nullptr;
    decltype(&XSetErrorHandler) setErrorHandler = nullptr;

private:
    template <class F>
    void load(F& function, const char* name) {
        function = reinterpret_cast<F>(::dlsym(library_, name));
        if (!function) complete_ = false;
    }

    void* library_;
    bool complete_ = true;
};

// The bits of `pixel` under `mask`, scaled to 0..255.
int channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<int>((((pixel & mask) >> shift) * 255 + max / 2) / max);
}

}  // namespace

bool VirtualDisplay::requestClose(const std::string& window, std::string* error) const {
    Xlib x(error);
    if (!x) return false;
    Display* display = x.openDisplay(name_.c_str());
    if (!display) {
        *error = "cannot connect to " + name_;
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::strtoul(window.c_str(), nullptr, 10);
    event.xclient.message_type = x.internAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(x.internAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = x.sendEvent(display, event.xclient.window, False, NoEventMask, &event);
    x.sync(display, False);
    x.closeDisplay(display);
    if (!sent) *error = "XSendEvent failed";
    return sent != 0;
}

bool VirtualDisplay::capture(const std::string& window, Picture* picture,
                             std::string* error) const {
    Xlib x(error);
    if (!x) return false;
    Display* display = x.openDisplay(name_.c_str());
    if (!display) {
        *error = "cannot connect to " + name_;
        return false;
    }
    // Xlib's default answer to an X error (a window partly off the screen) ends the process.
    const auto previous = x.setErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window id = std::strtoul(window.c_str(), nullptr, 10);
    XWindowAttributes attributes{};
    XImage* image = nullptr;
    if (x.getWindowAttributes(display, id, &attributes))
        image = x.getImage(display, id, 0, 0, static_cast<unsigned>(attributes.width),
                           static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    x.setErrorHandler(previous);
    if (!image) {
        *error = "cannot read the pixels of window " + window;
        x.closeDisplay(display);
        return false;
    }
    picture->width = image->width;
    picture->height = image->height;
    picture->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
    uint8_t* out = picture->rgb.data();
    for (int y = 0; y < image->height; ++y)
        for (int px = 0; px < image->width; ++px) {
            const unsigned long pixel = XGetPixel(image, px, y);
            *out++ = static_cast<uint8_t>(channel(pixel, image->red_mask));
            *out++ = static_cast<uint8_t>(channel(pixel, image->green_mask));
            *out++ = static_cast<uint8_t>(channel(pixel, image->blue_mask));
        }
    XDestroyImage(image);
    x.closeDisplay(display);
    return true;
}

}  // namespace window_test
