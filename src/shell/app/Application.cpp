#include "shell/app/Application.h"

#include <algorithm>
#include <ctime>

#include "core/Bundle.h"
#include "core/RunLoop.h"
#include "gl/GLContext.h"
#include "shell/app/DriverThreads.h"
#include "shell/app/TouchRouter.h"
#include "shell/services/EventRecorder.h"

namespace platform {
namespace {

constexpr const char* kInterfaceFileName = "MainWindow.json";

// Why no GL context can be made here, or nothing when one can. The game's view makes its own
// context without asking why one failed, so the application asks again when that view is missing.
std::string glProblem() {
    std::string reason;
    GLContext::initWithAPI(RenderingAPI::OpenGLES1, &reason);
    return reason;
}

}  // namespace

Application::Application(LaunchOptions options, ScreenFactory makeScreen)
    : options_(std::move(options)),
      makeScreen_(std::move(makeScreen)),
      touches_(std::make_unique<TouchRouter>()),
      lines_(options_.programName),
      pictures_(options_.programName),
      watchdog_([this] { return frames_; },
                [this] {
                    lines_.report("only " + std::to_string(frames_) + " of " +
                                  std::to_string(*options_.frames) +
                                  " frames were drawn; stopping");
                    exitStatus_ = 1;
                    terminate();
                }) {}

// Input from the screen. While recording, it waits for the end of the frame it came during and is
// delivered right after, where a replay of the recording delivers it: the replay then meets the
// same game at every step, the score label included.
void Application::fromScreen(std::function<void()> input) {
    if (recorder_)
        pendingInput_.push_back(std::move(input));
    else
        input();
}

void Application::deliverPendingInput() {
    if (pendingInput_.empty()) return;
    const uint64_t postedAt = frames_;
    RunLoop::main().perform([this, postedAt, batch = std::move(pendingInput_)] {
        for (const auto& input : batch) {
            if (RunLoop::main().isStopped() || pastTheLastFrame(postedAt)) return;
            deliveryFrame_ = postedAt;
            input();
        }
    });
    pendingInput_.clear();
}

void Application::fingersDown(const std::vector<TouchRouter::Contact>& contacts) {
    fromScreen([this, contacts] { fromScreenFingers(ScriptedEvent::Action::Began, contacts); });
}
void Application::fingersMoved(const std::vector<TouchRouter::Contact>& contacts) {
    fromScreen([this, contacts] { fromScreenFingers(ScriptedEvent::Action::Moved, contacts); });
}
void Application::fingersUp(const std::vector<TouchRouter::Contact>& contacts) {
    fromScreen([this, contacts] { fromScreenFingers(ScriptedEvent::Action::Ended, contacts); });
}
void Application::fingersLost() {
    fromScreen([this] {
        screenFingers_.clear();
        cancelTouches();
    });
}
void Application::screenshotRequested() {
    fromScreen([this] { saveScreenshotToPictures(); });
}

// The screen's fingers become fingers 0 to 19, as an events file numbers them: a finger takes the
// lowest number free when it lands, and a finger past the twentieth is ignored for its whole
// course. A finger twice in one batch (two moves polled together) makes two events.
void Application::fromScreenFingers(ScriptedEvent::Action phase,
                                    const std::vector<TouchRouter::Contact>& contacts) {
    std::vector<TouchRouter::Contact> event;
    const auto send = [&] {
        if (!event.empty()) touch(phase, event, std::nullopt);
        event.clear();
    };
    for (const TouchRouter::Contact& c : contacts) {
        auto it = screenFingers_.find(c.finger);
        if (it == screenFingers_.end()) {
            if (phase != ScriptedEvent::Action::Began) continue;
            TouchRouter::FingerId free = 0;
            const auto taken = [&](TouchRouter::FingerId f) {
                if (touches_->isDown(f)) return true;
                for (const auto& [screen, finger] : screenFingers_)
                    if (finger == f) return true;
                return false;
            };
            while (free < kMaxFingers && taken(free)) ++free;
            if (free == kMaxFingers) continue;
            it = screenFingers_.emplace(c.finger, free).first;
        }
        const TouchRouter::FingerId finger = it->second;
        if (phase == ScriptedEvent::Action::Ended) screenFingers_.erase(it);
        if (std::any_of(event.begin(), event.end(),
                        [&](const TouchRouter::Contact& e) { return e.finger == finger; }))
            send();
        event.push_back({finger, c.location});
    }
    send();
}

// One touch event, from the screen or a script, recorded with the time that counts its taps.
void Application::touch(ScriptedEvent::Action phase,
                        const std::vector<TouchRouter::Contact>& contacts,
                        std::optional<double> time) {
    const double at = time.value_or(RunLoop::main().now() - runStart_);
    switch (phase) {
        case ScriptedEvent::Action::Began:
            if (recorder_) recorder_->touches(deliveryFrame_, "began", contacts, at);
            touches_->pressFingers(contacts, at);
            break;
        case ScriptedEvent::Action::Moved:
            if (recorder_) recorder_->touches(deliveryFrame_, "moved", contacts, at);
            touches_->moveFingers(contacts, at);
            break;
        default:
            if (recorder_) recorder_->touches(deliveryFrame_, "ended", contacts, at);
            touches_->liftFingers(contacts, at);
            break;
    }
}

void Application::cancelTouches() {
    if (recorder_) recorder_->event(deliveryFrame_, "cancel");
    touches_->cancelAll();
}

Application::~Application() = default;

void Application::resignActive() {
    if (!active_) return;
    active_ = false;
    if (recorder_) recorder_->event(deliveryFrame_, "resign");
    if (delegate_) delegate_->applicationWillResignActive(this);
}

void Application::becomeActive() {
    if (active_) return;
    active_ = true;
    if (recorder_) recorder_->event(deliveryFrame_, "activate");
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
    if (recorder_) recorder_->screenshot(deliveryFrame_, path);
    std::string error;
    if (!screen_ || !screen_->writeScreenshot(path, &error)) {
        lines_.report("screenshot " + path +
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
    deliverPendingInput();
    if (frameObserver_) frameObserver_(*this, frames_);
    if (options_.frames && frames_ >= *options_.frames)
        RunLoop::main().perform([this] { terminate(); });
}

// With --frames N, once the N-th frame is drawn only the events due at that frame still come;
// the rest of a batch due earlier (a layout pass draws a frame) is dropped.
bool Application::pastTheLastFrame(uint64_t postedAt) const {
    return options_.frames &&
           (frames_ > *options_.frames || (frames_ == *options_.frames && postedAt < frames_));
}

void Application::deliverScriptedEvents(uint64_t frame) {
    // Events due at launch come after the first layout pass, which draws frame 1.
    const uint64_t postedAt = std::max<uint64_t>(frame, 1);
    player_.takeDue(frame, [this, postedAt](const ScriptedEvent& event) {
        RunLoop::main().perform([this, &event, postedAt] {
            if (pastTheLastFrame(postedAt)) return;
            deliveryFrame_ = event.frame;
            deliver(event);
        });
    });
}

void Application::deliver(const ScriptedEvent& event) {
    std::vector<TouchRouter::Contact> contacts;
    const EventScript& script = player_.script();
    const auto points = script.pointsOf(event);
    for (size_t i = 0; i < points.size(); ++i)
        if (!isLeftOut(points[i]))
            contacts.push_back({static_cast<TouchRouter::FingerId>(i), points[i]});
    switch (event.action) {
        case ScriptedEvent::Action::Began:
        case ScriptedEvent::Action::Moved:
        case ScriptedEvent::Action::Ended:
            touch(event.action, contacts, script.timeOf(event));
            break;
        case ScriptedEvent::Action::Cancel:
            cancelTouches();
            break;
        case ScriptedEvent::Action::Resign:
            resignActive();
            break;
        case ScriptedEvent::Action::Activate:
            becomeActive();
            break;
        case ScriptedEvent::Action::Layout:
            if (recorder_) recorder_->event(deliveryFrame_, "layout");
            for (Window* window : windows_) window->setNeedsLayoutRecursively();
            layoutWindows();
            break;
        case ScriptedEvent::Action::Screenshot:
            if (!writeScreenshot(script.path(event))) exitStatus_ = 1;
            break;
        case ScriptedEvent::Action::Quit:
            terminate();
            break;
    }
}

bool Application::loadScript() {
    std::string error;
    if (player_.load(options_.eventsPath, &error)) return true;
    lines_.report(error);
    return false;
}

bool Application::openScreen() {
    std::string error;
    if (makeScreen_) screen_ = makeScreen_(*this, &error);
    if (!screen_) {
        if (options_.headless)
            lines_.report(error.empty() ? "no screen" : error);
        else
            lines_.report(error + "; run with --headless to play without a window");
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
        lines_.report(error);
        return false;
    }
    // An object whose initialiser failed is missing from the game: without the GL view there is
    // nothing to play or to draw, so say why and stop rather than run an empty window.
    if (!interface_->failedObjects.empty()) {
        const std::string gl = glProblem();
        lines_.report("\"" + interface_->failedObjects.front() + "\" could not be made" +
                      (gl.empty() ? "" : ": no usable OpenGL ES 1.1 (" + gl + ")"));
        return false;
    }
    delegateObject_ = interface_->delegate;
    delegate_ = dynamic_cast<ApplicationDelegate*>(delegateObject_.get());
    if (delegateObject_ && !delegate_) {
        lines_.report(interfacePath.value_or(kInterfaceFileName) +
                      ": the delegate is not an application delegate");
        return false;
    }
    return true;
}

bool Application::openRecording() {
    if (options_.recordPath.empty()) return true;
    std::string error;
    recorder_ = EventRecorder::make(options_.recordPath, &error);
    if (!recorder_) lines_.report("cannot record: " + error);
    return recorder_ != nullptr;
}

void Application::finishRecording() {
    if (!recorder_) return;
    std::string error;
    if (!recorder_->finish(frames_, &error)) {
        lines_.report("recording " + error);
        exitStatus_ = 1;
    }
    recorder_.reset();
}

// F12: a picture of the screen in the user's pictures folder.
void Application::saveScreenshotToPictures() {
    std::string error;
    const auto path = pictures_.nextPath(&error);
    if (!path) {
        lines_.report("screenshot not written: " + error);
        return;
    }
    if (writeScreenshot(*path)) lines_.report("screenshot saved to " + *path);
}

void Application::launch() {
    // Every window of the interface file is shown here, whenever it asks to be.
    for (const auto& [id, object] : interface_->objects)
        if (auto* window = dynamic_cast<Window*>(object.get())) window->setHost(this);
    for (auto& window : interface_->visibleWindows) window->makeKeyAndVisible();
    if (recorder_) {
        char date[64] = "";
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (::localtime_r(&now, &local))
            std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %z", &local);
        const std::string& name = options_.programName;
        recorder_->comment(name + " events file, recorded by " + name + " " + options_.version +
                           " on " + date + " (" + screen_->description() + ")");
        recorder_->comment("replay: " + name + " --headless --frames 1000000000 --events FILE");
    }
    if (delegate_) delegate_->applicationDidFinishLaunching(this);
    deliverScriptedEvents(0);
}

// Fingers first (they point at views), then the objects of the interface file.
void Application::tearDown() {
    touches_->cancelAll();
    touches_->setWindow(nullptr);
    windows_.clear();
    for (const auto& [id, object] : interface_->objects)
        if (auto* window = dynamic_cast<Window*>(object.get())) window->setHost(nullptr);
    if (InputSource* input = screen_->inputSource()) RunLoop::main().removeInputSource(input);
    delegate_ = nullptr;
    delegateObject_.reset();
    interface_.reset();
    screen_.reset();
}

int Application::run() {
    if (!loadScript() || !openRecording()) return 1;
    RunLoop& loop = RunLoop::main();
    const bool virtualClock = options_.headless && !options_.realtime;
    loop.setClock(virtualClock ? makeVirtualClock() : makeRealClock());
    chooseDriverThreads(virtualClock);  // before the first context
    runStart_ = loop.now();
    Bundle::setMainBundlePath(options_.bundlePath);
    if (!openScreen() || !loadInterface()) return 1;

    launch();
    if (options_.frames) watchdog_.start(loop);
    loop.run();
    watchdog_.stop();
    deliveryFrame_ = frames_;
    if (!options_.screenshotPath.empty() && !writeScreenshot(options_.screenshotPath))
        exitStatus_ = 1;
    finishRecording();
    tearDown();
    return exitStatus_;
}

}  // namespace platform
