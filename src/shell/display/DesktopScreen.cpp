// The screen as a desktop window (SDL2): the composed picture letterboxed into the window, the
// mouse and touch screen as fingers, focus and minimising as the application's activity, F11 for
// full screen, F12 for a screenshot, and closing the window as the end of the program, all reported
// through ScreenEvents.

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/Bundle.h"
#include "core/RunLoop.h"
#include "formats/pictures/ImageFile.h"
#include "raster/BitmapContext.h"
#include "shell/app/TouchRouter.h"
#include "shell/app/Window.h"
#include "shell/display/ChangedParts.h"
#include "shell/display/Compositor.h"
#include "shell/display/Letterbox.h"
#include "shell/display/Screens.h"
#include "shell/display/X11Errors.h"

namespace platform {
namespace {

constexpr TouchRouter::FingerId kMouseFinger = -1;
// The window's size in points before a window is shown in it.
constexpr int kDefaultWidth = 320, kDefaultHeight = 480;

Uint32 registeredEventType() {
    const Uint32 type = SDL_RegisterEvents(1);
    return type == static_cast<Uint32>(-1) ? static_cast<Uint32>(SDL_USEREVENT) : type;
}

// Full screen is a request to the window manager, and without one (a bare X server) nothing would
// happen: the window is first made borderless and as large as its display itself, which a window
// manager then keeps as full screen.
void enterFullscreen(SDL_Window* window) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) == 0) {
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
    }
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// The window formats drawLetterboxed writes; false for any other.
bool windowPixelFormat(Uint32 sdlFormat, WindowPixelFormat* format) {
    switch (sdlFormat) {
        case SDL_PIXELFORMAT_RGB888:
        case SDL_PIXELFORMAT_ARGB8888:
            *format = WindowPixelFormat::XRGB8888;
            return true;
        case SDL_PIXELFORMAT_BGR888:
        case SDL_PIXELFORMAT_ABGR8888:
            *format = WindowPixelFormat::XBGR8888;
            return true;
        case SDL_PIXELFORMAT_RGB565:
            *format = WindowPixelFormat::RGB565;
            return true;
        default:
            return false;
    }
}

class DesktopScreen final : public Screen, public InputSource {
public:
    DesktopScreen(ScreenEvents& events, SDL_Window* window, int scale)
        : events_(events),
          sdlWindow_(window),
          scale_(scale),
          windowedWidth_(kDefaultWidth * scale),
          windowedHeight_(kDefaultHeight * scale) {}

    ~DesktopScreen() override {
        SDL_DestroyWindow(sdlWindow_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void show(Window& window) override {
        window_ = &window;
        // The screen is as large as the window shown on it, in points.
        const Size size = window.bounds().size;
        if (size.width >= 1 && size.height >= 1 && size != screenSize_) {
            screenSize_ = size;
            windowedWidth_ = static_cast<int>(std::lround(size.width)) * scale_;
            windowedHeight_ = static_cast<int>(std::lround(size.height)) * scale_;
            SDL_SetWindowMinimumSize(sdlWindow_, std::max(1, static_cast<int>(size.width) / 2),
                                     std::max(1, static_cast<int>(size.height) / 2));
            if (!(SDL_GetWindowFlags(sdlWindow_) & SDL_WINDOW_FULLSCREEN_DESKTOP))
                SDL_SetWindowSize(sdlWindow_, windowedWidth_, windowedHeight_);
        }
        dirty_ = true;
        redraw();
    }

    void layerDidPresent() override { redraw(); }

    bool writeScreenshot(const std::string& path, std::string* error) override;

    InputSource* inputSource() override { return this; }

    std::string description() const override {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(sdlWindow_, &w, &h);
        return "a window of " + std::to_string(w) + "x" + std::to_string(h) + " pixels, " +
               std::to_string(std::lround(screenSize_.width)) + "x" +
               std::to_string(std::lround(screenSize_.height)) + " points at scale " +
               std::to_string(scale_);
    }

    void poll() override {
        SDL_Event event;
        std::vector<TouchRouter::Contact> batch;
        Uint32 batchType = 0;
        auto flush = [&] {
            if (batch.empty()) return;
            if (batchType == SDL_FINGERDOWN)
                events_.fingersDown(batch);
            else if (batchType == SDL_FINGERMOTION)
                events_.fingersMoved(batch);
            else
                events_.fingersUp(batch);
            batch.clear();
        };
        while (SDL_PollEvent(&event)) {
            const bool finger = event.type == SDL_FINGERDOWN || event.type == SDL_FINGERMOTION ||
                                event.type == SDL_FINGERUP;
            if (!finger || event.type != batchType) flush();
            if (finger) {
                // Fingers that change together arrive back to back: one touch event for them all.
                batchType = event.type;
                const Point p = fingerPoint(event.tfinger.x, event.tfinger.y);
                if (event.type != SDL_FINGERDOWN || insideScreen(p))
                    batch.push_back(
                        {static_cast<TouchRouter::FingerId>(event.tfinger.fingerId), p});
                continue;
            }
            batchType = 0;
            handle(event);
            if (RunLoop::main().isStopped()) break;
        }
        flush();
        // A label's text may change between frames (a timer of the program's sets it): show it
        // without waiting for the next frame, which may come only a few times a second.
        redraw();
    }

    void waitUntil(TimeInterval deadline, Clock& clock) override {
        int timeout = -1;
        if (deadline >= 0) {
            const double ms = std::ceil((deadline - clock.now()) * 1000.0);
            if (ms <= 0) return;
            timeout = static_cast<int>(std::fmin(ms, 1000.0));
        }
        SDL_WaitEventTimeout(nullptr, timeout);
    }

    void wake() override {
        // An event of our own ends the wait; poll passes it by like any event it does not use.
        SDL_Event event{};
        event.type = wakeEvent_;
        SDL_PushEvent(&event);
    }

private:
    void handle(const SDL_Event& event);
    void handleWindowEvent(const SDL_WindowEvent& event);
    void handleMouse(const SDL_Event& event);
    void toggleFullscreen();
    void redraw();
    Letterbox letterbox() const;
    Point fingerPoint(float nx, float ny) const;
    Point mousePoint(int x, int y) const;
    bool insideScreen(Point p) const {
        return p.x >= 0 && p.y >= 0 && p.x < screenSize_.width && p.y < screenSize_.height;
    }

    ScreenEvents& events_;
    SDL_Window* sdlWindow_;
    const int scale_;
    Size screenSize_{kDefaultWidth, kDefaultHeight};
    Window* window_ = nullptr;
    Compositor compositor_;
    RgbaImage picture_;
    std::vector<uint8_t> shown_;     // the picture as last drawn into the window
    std::vector<uint32_t> scratch_;  // drawLetterboxed's, kept from frame to frame
    bool mouseDown_ = false;
    bool dirty_ = false;
    int windowedWidth_;  // the window's size and place out of full screen
    int windowedHeight_;
    int windowedX_ = SDL_WINDOWPOS_CENTERED;
    int windowedY_ = SDL_WINDOWPOS_CENTERED;
    const Uint32 wakeEvent_ = registeredEventType();
};

Letterbox DesktopScreen::letterbox() const {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(sdlWindow_, &w, &h);
    return Letterbox::fit(screenSize_, static_cast<float>(w), static_cast<float>(h));
}

Point DesktopScreen::mousePoint(int x, int y) const {
    // Mouse positions come in window coordinates, which a high-density display scales.
    int ww = 1, wh = 1, pw = 1, ph = 1;
    SDL_GetWindowSize(sdlWindow_, &ww, &wh);
    SDL_GetWindowSizeInPixels(sdlWindow_, &pw, &ph);
    const float px = static_cast<float>(x) * static_cast<float>(pw) / static_cast<float>(ww);
    const float py = static_cast<float>(y) * static_cast<float>(ph) / static_cast<float>(wh);
    return letterbox().toPoints(px, py);
}

Point DesktopScreen::fingerPoint(float nx, float ny) const {
    int pw = 1, ph = 1;
    SDL_GetWindowSizeInPixels(sdlWindow_, &pw, &ph);
    return letterbox().toPoints(nx * static_cast<float>(pw), ny * static_cast<float>(ph));
}

void DesktopScreen::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            events_.screenClosed();
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(event.window);
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_F11 && !event.key.repeat) toggleFullscreen();
            if (event.key.keysym.sym == SDLK_F12 && !event.key.repeat)
                events_.screenshotRequested();
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONUP:
            handleMouse(event);
            break;
        default:
            break;
    }
}

void DesktopScreen::handleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            events_.screenClosed();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            // Fingers on the window are lost with it.
            if (mouseDown_) events_.fingersLost();
            mouseDown_ = false;
            events_.screenResignedActive();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
            events_.screenBecameActive();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
            dirty_ = true;
            break;
        default:
            break;
    }
}

// The left mouse button is one finger; mouse events SDL makes from real touches are left out, as
// those touches arrive as fingers themselves.
void DesktopScreen::handleMouse(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
                break;
            if (const Point p = mousePoint(event.button.x, event.button.y); insideScreen(p)) {
                mouseDown_ = true;
                events_.fingersDown({{kMouseFinger, p}});
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_ && event.motion.which != SDL_TOUCH_MOUSEID)
                events_.fingersMoved({{kMouseFinger, mousePoint(event.motion.x, event.motion.y)}});
            break;
        case SDL_MOUSEBUTTONUP:
            if (mouseDown_ && event.button.button == SDL_BUTTON_LEFT &&
                event.button.which != SDL_TOUCH_MOUSEID) {
                mouseDown_ = false;
                events_.fingersUp({{kMouseFinger, mousePoint(event.button.x, event.button.y)}});
            }
            break;
        default:
            break;
    }
}

void DesktopScreen::toggleFullscreen() {
    if (SDL_GetWindowFlags(sdlWindow_) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
        SDL_SetWindowFullscreen(sdlWindow_, 0);
        SDL_SetWindowBordered(sdlWindow_, SDL_TRUE);
        // SDL takes the desktop's size on entering full screen and waits for the window manager
        // to report the size back on leaving; without one it would keep mapping the mouse and
        // drawing through the desktop's size. Asking for the old size puts SDL back in step.
        SDL_SetWindowSize(sdlWindow_, windowedWidth_, windowedHeight_);
        SDL_SetWindowPosition(sdlWindow_, windowedX_, windowedY_);
    } else {
        SDL_GetWindowSize(sdlWindow_, &windowedWidth_, &windowedHeight_);
        SDL_GetWindowPosition(sdlWindow_, &windowedX_, &windowedY_);
        enterFullscreen(sdlWindow_);
    }
    dirty_ = true;
}

void DesktopScreen::redraw() {
    if (!window_) return;
    // A picture equal to the one on screen is not scaled or sent again; the bars around it are
    // drawn and sent only when the window was resized or uncovered.
    const bool whole = dirty_;
    if (!compositor_.compose(*window_, picture_) && !whole) return;
    dirty_ = false;

    SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow_);
    WindowPixelFormat format;
    if (!surface || picture_.width <= 0 || !windowPixelFormat(surface->format->format, &format))
        return;
    // Only the parts of the picture that differ from the one on screen are scaled and sent.
    const std::vector<PixelRect> parts = takeChangedParts(picture_, shown_);
    if (parts.empty() && !whole) return;
    SDL_LockSurface(surface);
    const WindowSurface window{static_cast<uint8_t*>(surface->pixels), surface->w, surface->h,
                               surface->pitch, format};
    const std::vector<PixelRect> drawn =
        drawLetterboxed(picture_, window, scratch_, whole, whole ? nullptr : &parts);
    SDL_UnlockSurface(surface);
    if (whole) {
        SDL_UpdateWindowSurface(sdlWindow_);
        return;
    }
    std::vector<SDL_Rect> rects;
    for (const PixelRect& r : drawn) rects.push_back({r.x, r.y, r.width, r.height});
    if (!rects.empty())
        SDL_UpdateWindowSurfaceRects(sdlWindow_, rects.data(), static_cast<int>(rects.size()));
}

bool DesktopScreen::writeScreenshot(const std::string& path, std::string* error) {
    // Composed apart from the picture on screen, which redraw() compares with what it shows.
    RgbaImage shot;
    return compositor_.writeScreenshot(window_, shot, path, error);
}

void setWindowIcon(SDL_Window* window) {
    auto icon = ImageFile::imageNamed("icon.png");
    if (!icon) return;
    const Image& image = *icon->image();
    std::vector<uint8_t> rgba(image.width() * image.height() * 4, 0);
    auto rgbSpace = ColorSpace::createDeviceRGB();
    auto context = BitmapContext::create(
        rgba.data(), image.width(), image.height(), 8, image.width() * 4, rgbSpace.get(),
        static_cast<uint32_t>(ImageAlphaInfo::PremultipliedLast) | kBitmapByteOrder32Big);
    if (!context) return;
    context->drawImage(
        makeRect(0, 0, static_cast<float>(image.width()), static_cast<float>(image.height())),
        image);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        rgba.data(), static_cast<int>(image.width()), static_cast<int>(image.height()), 32,
        static_cast<int>(image.width() * 4), SDL_PIXELFORMAT_ABGR8888);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

std::string environmentValue(const char* name) {
    const char* value = SDL_getenv(name);
    return value ? value : "";
}

// The video drivers SDL may try, as its hint takes them, and what to say if none opens. Only the
// displays the environment names: a Wayland probe without WAYLAND_DISPLAY prints its own complaint,
// and without any display SDL would fall back to drivers that show nothing (those count only when
// SDL_VIDEODRIVER asks for them). With neither, a console driver (KMS) may still open a window.
std::string videoDriversToTry(std::string* unavailable) {
    const std::string x11 = environmentValue("DISPLAY");
    const std::string wayland = environmentValue("WAYLAND_DISPLAY");
    // A Wayland display named relative to the runtime folder cannot be found without one, and the
    // Wayland library would say so itself before our line: leave it out and say it here.
    const std::string runtime = environmentValue("XDG_RUNTIME_DIR");
    const bool waylandFindable = wayland.starts_with('/') || runtime.starts_with('/');
    const std::string waylandProblem =
        waylandFindable ? "cannot open Wayland display \"" + wayland + "\""
                        : "Wayland display \"" + wayland + "\" needs XDG_RUNTIME_DIR, which is " +
                              (runtime.empty() ? "unset" : "not an absolute path");
    std::vector<std::string> drivers;
    if (!x11.empty()) drivers.push_back("x11");
    if (!wayland.empty() && waylandFindable) drivers.push_back("wayland");
    if (!x11.empty() && !wayland.empty())
        *unavailable = "cannot open X display \"" + x11 + "\"; " + waylandProblem;
    else if (!x11.empty())
        *unavailable = "cannot open X display \"" + x11 + "\"";
    else if (!wayland.empty())
        *unavailable = waylandProblem;
    else {
        *unavailable = "DISPLAY and WAYLAND_DISPLAY are unset";
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
            const std::string name = SDL_GetVideoDriver(i);
            if (name != "x11" && name != "wayland" && name != "offscreen" && name != "dummy" &&
                name != "evdev")
                drivers.push_back(name);
        }
    }
    std::string list;
    for (const auto& name : drivers) list += (list.empty() ? "" : ",") + name;
    return list;
}

}  // namespace

std::unique_ptr<Screen> makeDesktopScreen(ScreenEvents& events, const DesktopOptions& options,
                                          std::string* error) {
    // Before any window exists: SDL must not make a GL context of its own next to ours.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Every press counts, the one that brings the window forward too: without this, X11 drops a
    // press that comes within 10 ms of the window gaining focus, and the window gains it as it
    // appears, so a player's (or a script's) first tap could vanish.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // SDL's own reason for a failed start is not worth showing ("not initialized"): say which
    // display could not be opened.
    std::string unavailable;
    if (const std::string asked = environmentValue("SDL_VIDEODRIVER"); !asked.empty()) {
        unavailable = "SDL_VIDEODRIVER \"" + asked + "\" did not start";
    } else {
        const std::string drivers = videoDriversToTry(&unavailable);
        if (drivers.empty()) {
            if (error) *error = "no display to open a window on (" + unavailable + ")";
            return nullptr;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    ignoreMessagesToClosedWindows();  // before SDL takes the handler it puts back as it quits
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = "no display to open a window on (" + unavailable + ")";
        return nullptr;
    }
    const int scale = options.scale < 1 ? 1 : options.scale;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    SDL_Window* window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         kDefaultWidth * scale, kDefaultHeight * scale, flags);
    if (!window) {
        if (error) *error = std::string("cannot open a window (") + SDL_GetError() + ")";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, kDefaultWidth / 2, kDefaultHeight / 2);
    setWindowIcon(window);
    if (options.fullscreen) enterFullscreen(window);
    return std::make_unique<DesktopScreen>(events, window, scale);
}

}  // namespace platform
