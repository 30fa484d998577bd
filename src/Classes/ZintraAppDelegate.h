#pragma once
// The application delegate: starts the game view's frame timer at launch, copies the score into the
// label 60 times a second, and slows the frames while the application is inactive.

#include <memory>

#include "core/RunLoop.h"
#include "shell/app/Application.h"
#include "shell/app/Label.h"
#include "shell/app/Object.h"
#include "shell/app/Window.h"

class Tovrin;

class ZintraAppDelegate : public platform::Object, public platform::ApplicationDelegate {
public:
    ~ZintraAppDelegate() override;  // the teardown

    void applicationDidFinishLaunching(platform::Application* application) override;
    void applicationWillResignActive(platform::Application* application) override;
    void applicationDidBecomeActive(platform::Application* application) override;

    // The action of the delegate's own timer.
    void getScores();

    std::shared_ptr<platform::Window> window() const { return window_; }
    void setWindow(std::shared_ptr<platform::Window> window) { window_ = std::move(window); }
    std::shared_ptr<Tovrin> glView() const { return glView_; }
    void setGlView(std::shared_ptr<Tovrin> glView) { glView_ = std::move(glView); }
    std::shared_ptr<platform::Label> label() const { return label_; }
    void setLabel(std::shared_ptr<platform::Label> label) { label_ = std::move(label); }

private:
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<Tovrin> glView_;
    std::shared_ptr<platform::Label> label_;
    platform::Timer* animationTimer_ = nullptr;  // not owned: the run loop keeps it
    platform::TimeInterval animationInterval_ = 0;
};
