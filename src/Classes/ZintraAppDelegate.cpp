/*
 * Drives the game view from application events: at launch it starts the view's frame timer and a
 * second repeating timer that polls the view's score and writes it into the label. The window,
 * view and label arrive through setters registered as outlets; the view or label may be empty, so
 * each use of them is guarded, and without a view the score shown is 0. Going inactive slows only
 * the frames, from 60 to 5 a second; the score timer keeps its pace.
 */
#include "Classes/ZintraAppDelegate.h"

#include "Classes/Tovrin.h"
#include "core/Log.h"
#include "shell/app/ClassRegistry.h"

namespace {

std::shared_ptr<ZintraAppDelegate> makeDelegate(platform::Coder&) {
    return std::make_shared<ZintraAppDelegate>();
}

// The constant exists for its initialiser, which registers the outlets during static
// initialisation.
const bool outletsRegistered = [] {
    auto& registry = platform::ClassRegistry::shared();
    registry.registerOutlet("ZintraAppDelegate", "window", &ZintraAppDelegate::setWindow);
    registry.registerOutlet("ZintraAppDelegate", "glView", &ZintraAppDelegate::setGlView);
    registry.registerOutlet("ZintraAppDelegate", "label", &ZintraAppDelegate::setLabel);
    return true;
}();

}  // namespace

PLATFORM_REGISTER_CLASS(ZintraAppDelegate, makeDelegate);

void ZintraAppDelegate::applicationDidFinishLaunching(platform::Application*) {
    platform::log("DidDinish");
    if (glView_) glView_->setAnimationInterval(1.0 / 60.0);
    animationInterval_ = 1.0 / 60.0;
    animationTimer_ = platform::Timer::scheduledTimer(
        animationInterval_, [this] { getScores(); }, true);
    if (glView_) glView_->startAnimation();
}

void ZintraAppDelegate::getScores() {
    const int scores = glView_ ? glView_->scores() : 0;
    if (label_) label_->setText(platform::format("%d", scores));
}

void ZintraAppDelegate::applicationWillResignActive(platform::Application*) {
    platform::log("ResignActive");
    if (glView_) glView_->setAnimationInterval(0.2);
}

void ZintraAppDelegate::applicationDidBecomeActive(platform::Application*) {
    platform::log("DidBecomeActive");
    if (glView_) glView_->setAnimationInterval(1.0 / 60.0);
}

ZintraAppDelegate::~ZintraAppDelegate() {
    // The score timer is left to the run loop; it must not call a delegate that is gone, so it is
    // invalidated here (the process ends right after, either way).
    if (animationTimer_) animationTimer_->invalidate();
    window_.reset();
    glView_.reset();
    label_.reset();
}
