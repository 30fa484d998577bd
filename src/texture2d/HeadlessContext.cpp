// Headless contexts: OpenGL ES 1.1 through the library's own contexts, as the game makes them;
// every other kind through an offscreen context of that kind.
#include "texture2d/HeadlessContext.h"

#include "gl/ContextKind.h"
#include "gl/GLContext.h"
#include "gl/OffscreenContext.h"
#include "texture2d/QuietCalls.h"

namespace texture2d {

// make casts the public kind straight to the platform's, so both enumerations must number the
// kinds alike. A mismatch at either of these two stops the build instead of making a context of
// the wrong kind.
static_assert(static_cast<int>(ContextKind::GLES1) ==
              static_cast<int>(platform::ContextKind::GLES1));
static_assert(static_cast<int>(ContextKind::DesktopCore) ==
              static_cast<int>(platform::ContextKind::DesktopCore));

// In an object that make hands out, one of the two pointers is set: context for GLES1, offscreen
// for the other kinds.
struct HeadlessContext::Impl {
    ContextKind kind = ContextKind::GLES1;
    std::shared_ptr<platform::GLContext> context;
    std::unique_ptr<platform::OffscreenContext> offscreen;
};

HeadlessContext::HeadlessContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The body runs before impl_ is destroyed, so a GLES1 context stops being current while this
// object still holds it. An offscreen context is left to its own destructor.
HeadlessContext::~HeadlessContext() {
    if (impl_->context) platform::GLContext::setCurrentContext(nullptr);
}

ContextKind HeadlessContext::kind() const {
    return impl_->kind;
}

std::unique_ptr<HeadlessContext> HeadlessContext::make(ContextKind kind, Error* error) {
    return quiet::reporting(error, [&](Error* why) -> std::unique_ptr<HeadlessContext> {
        auto impl = std::make_unique<Impl>();
        impl->kind = kind;
        // This wording stands when a GLES1 context is made but setCurrentContext refuses it;
        // initWithAPI is given the string to put its own reason in.
        std::string reason = "it cannot be made current";
        switch (kind) {
            case ContextKind::GLES1:
                impl->context =
                    platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1, &reason);
                if (impl->context && platform::GLContext::setCurrentContext(impl->context.get()))
                    return std::unique_ptr<HeadlessContext>(new HeadlessContext(std::move(impl)));
                impl->context.reset();
                break;
            case ContextKind::GLES2:
            case ContextKind::GLES3:
            case ContextKind::DesktopCompatibility:
            case ContextKind::DesktopCore: {
                platform::OffscreenContext::Refusal refusal;
                impl->offscreen = platform::OffscreenContext::make(
                    static_cast<platform::ContextKind>(kind), 1, 1, &refusal);
                if (impl->offscreen)
                    return std::unique_ptr<HeadlessContext>(new HeadlessContext(std::move(impl)));
                reason = refusal.reason;
                break;
            }
            // Reached only by a number cast to ContextKind that matches none of the cases above.
            // It returns at once, so the caller sees InvalidArgument and not the NoContext
            // reported below.
            default:
                quiet::setError(why, ErrorKind::InvalidArgument, "no such kind of context");
                return nullptr;
        }
        quiet::setError(why, ErrorKind::NoContext, reason);
        return nullptr;
    });
}

}  // namespace texture2d
