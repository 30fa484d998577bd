#include "platform/app/Application.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/app/TouchRouter.h"
#include "platform/app/Window.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/ReplaceFile.h"
#include "platform/core/RunLoop.h"
#include "platform/gl/GLContext.h"

namespace platform {
namespace {

Application* shared = nullptr;
constexpr const char* kInterfaceFileName = "MainWindow.json";

// SIGINT, SIGTERM and SIGHUP end the run loop after the current turn; the program then tears
// down and exits as after any other end (screenshot, teardown, status 0), so no temporary file is
// left behind.
void stopOnSignal(int) {
    RunLoop::requestStopFromSignal();
}

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = stopOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // A log reader that goes away (`| head -c1`) must not cost the run its screenshot: the log's
    // writes fail quietly instead.
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, nullptr);
    failWritesPastTheFileSizeLimit();
}

// Why no GL context can be made here, or nothing when one can. The game's view makes its own
// context without asking why one failed, so the application asks again when that view is missing.
std::string glProblem() {
    std::string reason;
    GLContext::initWithAPI(RenderingAPI::OpenGLES1, &reason);
    return reason;
}

}  // namespace

void reportProgramLine(const std::string& text) {
    std::fprintf(stderr, "Zintra: %s\n", text.c_str());
}

Application::Application(LaunchOptions options, ScreenFactory makeScreen)
    : options_(std::move(options)),
      makeScreen_(std::move(makeScreen)),
      touches_(std::make_unique<TouchRouter>()) {
    shared = this;
}

void Application::touchesBegan(const std::vector<TouchRouter::Contact>& contacts) {
    touches_->began(contacts);
}
void Application::touchesMoved(const std::vector<TouchRouter::Contact>& contacts) {
    touches_->moved(contacts);
}
void Application::touchesEnded(const std::vector<TouchRouter::Contact>& contacts) {
    touches_->ended(contacts);
}
void Application::touchesCancelled() {
    touches_->cancelAll();
}

Application::~Application() {
    if (shared == this) shared = nullptr;
}

Application* Application::sharedApplication() {
    return shared;
}

void Application::resignActive() {
    if (!active_) return;
    active_ = false;
    if (delegate_) delegate_->applicationWillResignActive(this);
}

void Application::becomeActive() {
    if (active_) return;
    active_ = true;
    if (delegate_) delegate_->applicationDidBecomeActive(this);
}

void Application::terminate() {
    RunLoop::main().stop();
}

void Application::windowDidBecomeVisible(Window& window) {
    windows_.push_back(&window);
    touches_->setWindow(&window);
    if (screen_) screen_->show(window);
    // The first layout pass comes in the run loop's first turn, like every later one.
    window.setNeedsLayoutRecursively();
    RunLoop::main().perform([this] { layoutWindows(); });
}

void Application::layoutWindows() {
    for (Window* window : windows_) window->layoutIfNeeded();
}

bool Application::writeScreenshot(const std::string& path) {
    std::string error;
    if (!screen_ || !screen_->writeScreenshot(path, &error)) {
        reportProgramLine("screenshot " + path +
                          " not written: " + (error.empty() ? "no screen" : error));
        return false;
    }
    return true;
}

// Every present of a shown window is a frame; before launch and after teardown there are none.
void Application::windowDidPresent(Window& window) {
    if (std::find(windows_.begin(), windows_.end(), &window) == windows_.end()) return;
    ++frames_;
    if (screen_) screen_->layerDidPresent();
    deliverScriptedEvents(frames_);
    if (frameObserver_) frameObserver_(*this, frames_);
    if (options_.frames && frames_ >= *options_.frames)
        RunLoop::main().perform([this] { terminate(); });
}

void Application::deliverScriptedEvents(uint64_t frame) {
    while (nextScripted_ < script_.events.size() && script_.events[nextScripted_].frame <= frame) {
        const ScriptedEvent& event = script_.events[nextScripted_++];
        RunLoop::main().perform([this, &event] { deliver(event); });
    }
}

void Application::deliver(const ScriptedEvent& event) {
    std::vector<TouchRouter::Contact> contacts;
    const auto points = script_.pointsOf(event);
    for (size_t i = 0; i < points.size(); ++i)
        contacts.push_back({static_cast<TouchRouter::FingerId>(i), points[i]});
    switch (event.action) {
        case ScriptedEvent::Action::Began:
            touches_->began(contacts);
            break;
        case ScriptedEvent::Action::Moved:
            touches_->moved(contacts);
            break;
        case ScriptedEvent::Action::Ended:
            touches_->ended(contacts);
            break;
        case ScriptedEvent::Action::Resign:
            resignActive();
            break;
        case ScriptedEvent::Action::Activate:
            becomeActive();
            break;
        case ScriptedEvent::Action::Layout:
            for (Window* window : windows_) window->setNeedsLayoutRecursively();
            layoutWindows();
            break;
        case ScriptedEvent::Action::Screenshot:
            if (!writeScreenshot(script_.path(event))) exitStatus_ = 1;
            break;
        case ScriptedEvent::Action::Quit:
            terminate();
            break;
    }
}

bool Application::loadScript() {
    if (options_.eventsPath.empty()) return true;
    std::string error;
    auto script = loadEventScript(options_.eventsPath, &error);
    if (!script) {
        reportProgramLine(error);
        return false;
    }
    script_ = std::move(*script);
    return true;
}

bool Application::openScreen() {
    std::string error;
    if (makeScreen_) screen_ = makeScreen_(*this, &error);
    if (!screen_) {
        if (options_.headless)
            reportProgramLine(error.empty() ? "no screen" : error);
        else
            reportProgramLine(error + "; run with --headless to play without a window");
        return false;
    }
    if (InputSource* input = screen_->inputSource()) RunLoop::main().addInputSource(input);
    return true;
}

bool Application::loadInterface() {
    const auto interfacePath = Bundle::mainBundle().pathForResource(kInterfaceFileName);
    std::string error;
    interface_ = loadInterfaceFile(
        interfacePath.value_or(options_.bundlePath + "/" + kInterfaceFileName), &error);
    if (!interface_) {
        reportProgramLine(error);
        return false;
    }
    // An object whose initialiser failed is missing from the game: without the GL view there is
    // nothing to play or to draw, so say why and stop rather than run an empty window.
    if (!interface_->failedObjects.empty()) {
        const std::string gl = glProblem();
        reportProgramLine("\"" + interface_->failedObjects.front() + "\" could not be made" +
                          (gl.empty() ? "" : ": no usable OpenGL ES 1.1 (" + gl + ")"));
        return false;
    }
    delegateObject_ = interface_->delegate;
    delegate_ = dynamic_cast<ApplicationDelegate*>(delegateObject_.get());
    if (delegateObject_ && !delegate_) {
        reportProgramLine(interfacePath.value_or(kInterfaceFileName) +
                          ": the delegate is not an application delegate");
        return false;
    }
    return true;
}

void Application::launch() {
    for (auto& window : interface_->visibleWindows) window->makeKeyAndVisible();
    if (delegate_) delegate_->applicationDidFinishLaunching(this);
    deliverScriptedEvents(0);
}

// On the virtual clock time costs nothing, so a run whose frames stop coming (no GL view) would
// never end: give up when ten seconds go by without a frame, which even the slowest frame pace
// (one every 0.2 s) never does. Waiting for the whole count instead would let other timers (the
// label's, 60 a second) turn for as long as a billion frames take.
void Application::startWatchdog() {
    RunLoop& loop = RunLoop::main();
    if (!loop.clock().isVirtual() || !options_.frames) return;
    framesAtLastWatch_ = frames_;
    watchdog_ = loop.scheduleTimer(
        10.0,
        [this] {
            if (frames_ != framesAtLastWatch_) {
                framesAtLastWatch_ = frames_;
                return;
            }
            stopWatchdog();
            reportProgramLine("only " + std::to_string(frames_) + " of " +
                              std::to_string(*options_.frames) + " frames were drawn; stopping");
            exitStatus_ = 1;
            terminate();
        },
        true);
}

void Application::stopWatchdog() {
    if (watchdog_ && watchdog_->isValid()) watchdog_->invalidate();
    watchdog_ = nullptr;
}

// Fingers first (they point at views), then the objects of the interface file.
void Application::tearDown() {
    touches_->cancelAll();
    touches_->setWindow(nullptr);
    windows_.clear();
    if (InputSource* input = screen_->inputSource()) RunLoop::main().removeInputSource(input);
    delegate_ = nullptr;
    delegateObject_.reset();
    interface_.reset();
    screen_.reset();
}

int Application::run() {
    // First of all: a signal that comes while GL and the interface file load must end the run
    // cleanly too, not kill the process (the loop stops at its first turn).
    installSignalHandlers();
    if (!loadScript()) return 1;
    RunLoop& loop = RunLoop::main();
    loop.setClock(options_.headless && !options_.realtime ? makeVirtualClock() : makeRealClock());
    Bundle::setMainBundlePath(options_.bundlePath);
    if (!openScreen() || !loadInterface()) return 1;

    launch();
    startWatchdog();
    loop.run();
    stopWatchdog();
    if (!options_.screenshotPath.empty() && !writeScreenshot(options_.screenshotPath))
        exitStatus_ = 1;
    tearDown();
    return exitStatus_;
}

}  // namespace platform
