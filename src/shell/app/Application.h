#pragma once
// The application object: loads the interface file, shows its windows, sends the delegate its
// handlers and runs the main run loop until the program ends.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "shell/app/InterfaceFile.h"
#include "shell/app/Object.h"
#include "shell/app/Screen.h"
#include "shell/app/Window.h"
#include "shell/services/EventScript.h"
#include "shell/services/FrameWatchdog.h"
#include "shell/services/PicturesScreenshots.h"
#include "shell/services/ProgramLines.h"
#include "shell/services/ScriptPlayer.h"

namespace platform {

class Application;
class EventRecorder;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(Application*) {}
    virtual void applicationWillResignActive(Application*) {}
    virtual void applicationDidBecomeActive(Application*) {}
};

// What the command line asks of a run, and what the program says of itself.
struct LaunchOptions {
    std::string programName;  // before the program's own lines, and in screenshot file names
    bool headless = false;
    std::optional<uint64_t> frames;  // end after this many frames
    std::string eventsPath;
    std::string screenshotPath;  // written at the end
    int scale = 2;               // window pixels per point at start
    bool fullscreen = false;
    bool realtime = false;  // headless on the wall clock instead of the virtual one
    std::string bundlePath;
    std::string recordPath;  // the run's input, written as an events file
    std::string version;     // the program's, for a recording's header
};

// The program hands in how to make its screen; the application makes it when the run starts.
// Signals are the program's to set up (StopSignals.h).
class Application : public Object, private ScreenEvents, private WindowHost {
public:
    Application(LaunchOptions options, ScreenFactory makeScreen);
    ~Application() override;

    ApplicationDelegate* delegate() const { return delegate_; }

    // Activity changes from the window system or a script; only real changes reach the delegate.
    void resignActive();
    void becomeActive();
    // Ends the run loop after the current turn.
    void terminate();

    // Runs a layout pass over every shown window now.
    void layoutWindows();
    bool writeScreenshot(const std::string& path);

    // The whole life of the application; answers the process's exit status.
    int run();

    // Called after every frame is presented, with the frame's number (for tools and tests).
    using FrameObserver = std::function<void(Application&, uint64_t frame)>;
    void setFrameObserver(FrameObserver observer) { frameObserver_ = std::move(observer); }

private:
    // What the windows say (WindowHost).
    void windowDidBecomeVisible(Window& window) override;
    void windowDidPresent(Window& window) override;

    // What the screen says (ScreenEvents).
    void fingersDown(const std::vector<TouchRouter::Contact>& contacts) override;
    void fingersMoved(const std::vector<TouchRouter::Contact>& contacts) override;
    void fingersUp(const std::vector<TouchRouter::Contact>& contacts) override;
    void fingersLost() override;
    void screenResignedActive() override { resignActive(); }
    void screenBecameActive() override { becomeActive(); }
    void screenClosed() override { terminate(); }
    void screenshotRequested() override;

    // The steps of run().
    bool loadScript();
    bool openScreen();
    bool loadInterface();
    void launch();
    void tearDown();

    bool openRecording();
    void finishRecording();
    void deliverScriptedEvents(uint64_t frame);
    void deliver(const ScriptedEvent& event);
    bool pastTheLastFrame(uint64_t postedAt) const;
    void fromScreen(std::function<void()> input);
    void deliverPendingInput();
    void fromScreenFingers(ScriptedEvent::Action phase,
                           const std::vector<TouchRouter::Contact>& contacts);
    void touch(ScriptedEvent::Action phase, const std::vector<TouchRouter::Contact>& contacts,
               std::optional<double> time);
    void cancelTouches();
    void saveScreenshotToPictures();

    LaunchOptions options_;
    ScreenFactory makeScreen_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<TouchRouter> touches_;
    std::optional<InterfaceContents> interface_;
    std::shared_ptr<Object> delegateObject_;
    ApplicationDelegate* delegate_ = nullptr;
    std::vector<Window*> windows_;
    ProgramLines lines_;
    PicturesScreenshots pictures_;
    ScriptPlayer player_;
    std::unique_ptr<EventRecorder> recorder_;
    uint64_t deliveryFrame_ = 0;  // the frame whose end the event being delivered waited for
    double runStart_ = 0;         // the clock when the run began: touch times count from it
    std::vector<std::function<void()>> pendingInput_;  // screen input waiting for a frame's end
    std::map<TouchRouter::FingerId, TouchRouter::FingerId> screenFingers_;  // to fingers 0 to 19
    uint64_t frames_ = 0;
    FrameObserver frameObserver_;
    FrameWatchdog watchdog_;
    bool active_ = true;
    int exitStatus_ = 0;
};

// The program's outermost scope, which main opens and closes around the application. Nothing in
// the program hands it objects to hold (shared pointers free them), so it holds none.
class AutoreleasePool {
public:
    AutoreleasePool() = default;
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;
};

}  // namespace platform
