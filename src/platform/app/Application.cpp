#include "platform/app/Application.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/app/TouchRouter.h"
#include "platform/app/Window.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/gl/DrawableLayer.h"
#include "platform/gl/GLContext.h"

namespace platform {
namespace {

Application* shared = nullptr;
constexpr const char* kInterfaceFileName = "MainWindow.json";

// SIGINT and SIGTERM end the run loop after the current turn; the program then tears down and
// exits as after any other end (screenshot, teardown, status 0).
void stopOnSignal(int) {
    RunLoop::requestStopFromSignal();
}

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = stopOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Past a file-size limit a write should fail with EFBIG and be reported like a full disk,
    // not kill the program halfway through a screenshot and leave its temporary file behind.
    action.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace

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
    DrawableLayer::setPresentObserver(nullptr);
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
        std::fprintf(stderr, "Zintra: screenshot %s not written: %s\n", path.c_str(),
                     error.empty() ? "no screen" : error.c_str());
        return false;
    }
    return true;
}

void Application::layerDidPresent(DrawableLayer&) {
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

int Application::run() {
    // First of all: a signal that comes while GL and the interface file load must end the run
    // cleanly too, not kill the process (the loop stops at its first turn).
    installSignalHandlers();
    if (!options_.eventsPath.empty()) {
        std::string error;
        auto script = loadEventScript(options_.eventsPath, &error);
        if (!script) {
            std::fprintf(stderr, "Zintra: %s\n", error.c_str());
            return 1;
        }
        script_ = std::move(*script);
    }

    RunLoop& loop = RunLoop::main();
    loop.setClock(options_.headless && !options_.realtime ? makeVirtualClock() : makeRealClock());

    Bundle::setMainBundlePath(options_.bundlePath);
    {
        std::string error;
        if (makeScreen_) screen_ = makeScreen_(*this, &error);
        if (!screen_) {
            if (options_.headless)
                std::fprintf(stderr, "Zintra: %s\n", error.empty() ? "no screen" : error.c_str());
            else
                std::fprintf(stderr, "Zintra: %s; run with --headless to play without a window\n",
                             error.c_str());
            return 1;
        }
    }
    if (InputSource* input = screen_->inputSource()) loop.addInputSource(input);

    const auto interfacePath = Bundle::mainBundle().pathForResource(kInterfaceFileName);
    std::string error;
    interface_ = loadInterfaceFile(
        interfacePath.value_or(options_.bundlePath + "/" + kInterfaceFileName), &error);
    if (!interface_) {
        std::fprintf(stderr, "Zintra: %s\n", error.c_str());
        return 1;
    }
    // An object whose initialiser failed is missing from the game: without the GL view there is
    // nothing to play or to draw, so say why and stop rather than run an empty window.
    for (const std::string& id : interface_->failedObjects) {
        const std::string gl = GLContext::lastError();
        std::fprintf(stderr, "Zintra: \"%s\" could not be made%s%s\n", id.c_str(),
                     gl.empty() ? "" : ": no usable OpenGL ES 1.1 (",
                     gl.empty() ? "" : (gl + ")").c_str());
        return 1;
    }
    delegateObject_ = interface_->delegate;
    delegate_ = dynamic_cast<ApplicationDelegate*>(delegateObject_.get());
    if (delegateObject_ && !delegate_) {
        std::fprintf(stderr, "Zintra: %s: the delegate is not an application delegate\n",
                     interfacePath.value_or(kInterfaceFileName).c_str());
        return 1;
    }

    DrawableLayer::setPresentObserver([this](DrawableLayer& layer) { layerDidPresent(layer); });
    for (auto& window : interface_->visibleWindows) window->makeKeyAndVisible();
    if (delegate_) delegate_->applicationDidFinishLaunching(this);
    deliverScriptedEvents(0);

    // On the virtual clock time costs nothing, so a run whose frames never come (no GL view)
    // would never end: give up once even the slowest frame pace would have drawn them all.
    Timer* watchdog = nullptr;
    if (loop.clock().isVirtual() && options_.frames) {
        const double limit = static_cast<double>(*options_.frames) * 0.2 + 10.0;
        // A one-shot timer is freed by the loop once it has fired: forget it then.
        watchdog = loop.scheduleTimer(
            limit,
            [this, &watchdog] {
                watchdog = nullptr;
                if (options_.frames && frames_ < *options_.frames) {
                    std::fprintf(stderr, "Zintra: only %llu of %llu frames were drawn; stopping\n",
                                 static_cast<unsigned long long>(frames_),
                                 static_cast<unsigned long long>(*options_.frames));
                    exitStatus_ = 1;
                    terminate();
                }
            },
            false);
    }

    loop.run();
    if (watchdog && watchdog->isValid()) watchdog->invalidate();

    if (!options_.screenshotPath.empty() && !writeScreenshot(options_.screenshotPath))
        exitStatus_ = 1;

    // Teardown: fingers first (they point at views), then the objects of the interface file.
    touches_->cancelAll();
    touches_->setWindow(nullptr);
    windows_.clear();
    if (InputSource* input = screen_->inputSource()) loop.removeInputSource(input);
    DrawableLayer::setPresentObserver(nullptr);
    delegate_ = nullptr;
    delegateObject_.reset();
    interface_.reset();
    screen_.reset();
    return exitStatus_;
}

AutoreleasePool* currentPool = nullptr;

AutoreleasePool::AutoreleasePool() : outer_(currentPool) {
    currentPool = this;
}

AutoreleasePool::~AutoreleasePool() {
    objects_.clear();
    currentPool = outer_;
}

void AutoreleasePool::autorelease(std::shared_ptr<void> object) {
    if (currentPool) currentPool->objects_.push_back(std::move(object));
}

}  // namespace platform
