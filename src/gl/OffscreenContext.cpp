/*
 * Makes a context of a requested kind with no window, gives it an RGBA8 framebuffer to draw into,
 * and reads the result back. make() runs the whole sequence: choose attributes, create the
 * context, make it current, check that the driver gave the kind asked for, then build the
 * framebuffer. On success the context is left current with its framebuffer bound. Resizing,
 * clearing and reading act on the current context without switching to it, so call makeCurrent()
 * first if another has been used since.
 */
#include "gl/OffscreenContext.h"

#include <EGL/eglext.h>
#include <GLES/glext.h>

#include <cstdio>

#include "gl/FramebufferCalls.h"

namespace platform {
namespace {

using platform::ContextKind;

// The same values under both names.
constexpr GLenum kFramebuffer = GL_FRAMEBUFFER_OES;
constexpr GLenum kRenderbuffer = GL_RENDERBUFFER_OES;
constexpr GLenum kColorAttachment0 = GL_COLOR_ATTACHMENT0_OES;
constexpr GLenum kFramebufferComplete = GL_FRAMEBUFFER_COMPLETE_OES;
constexpr GLenum kRgba8 = GL_RGBA8_OES;

// The process's surfaceless display, shared with the platform's own contexts (EGL answers the
// same display for the same request; initialising it again is harmless). Never terminated.
EGLDisplay display() {
    // A failure is remembered as well, so the display is not tried again in this process.
    static const EGLDisplay shared = [] {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return EGL_NO_DISPLAY;
        EGLDisplay d =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return EGL_NO_DISPLAY;
        return d;
    }();
    return shared;
}

// eglGetError() also resets the error, so call this once, straight after the call that failed.
// Text past 95 characters is cut off.
std::string eglError(const char* what) {
    char text[96];
    std::snprintf(text, sizeof text, "%s (EGL error 0x%04X)", what, unsigned(eglGetError()));
    return text;
}

// Spaces around both the list and the name make only whole names match: "EGL_KHR_image" is not
// found in a list that has just "EGL_KHR_image_base". The padding lets the first and last names
// match too.
bool hasEglExtension(EGLDisplay d, const char* name) {
    const char* list = eglQueryString(d, EGL_EXTENSIONS);
    if (!list) return false;
    const std::string padded = " " + std::string(list) + " ";
    return padded.find(" " + std::string(name) + " ") != std::string::npos;
}

}  // namespace

// Returns null on failure and, if `refusal` is given, fills in the reason. Its second value is
// true where EGL or the driver does not offer this kind, and false for other failures, such as a
// missing display or an incomplete framebuffer.
std::unique_ptr<OffscreenContext> OffscreenContext::make(ContextKind kind, int width, int height,
                                                         Refusal* refusal) {
    auto refuse = [&](std::string reason, bool unsupported) {
        if (refusal) *refusal = {std::move(reason), unsupported};
        return nullptr;
    };
    EGLDisplay d = display();
    if (d == EGL_NO_DISPLAY) return refuse("no surfaceless EGL display", false);

    const bool desktop =
        kind == ContextKind::DesktopCompatibility || kind == ContextKind::DesktopCore;
    EGLint renderable = EGL_OPENGL_ES_BIT;
    std::vector<EGLint> attributes;
    switch (kind) {
        case ContextKind::GLES1:
            attributes = {EGL_CONTEXT_MAJOR_VERSION, 1};
            break;
        case ContextKind::GLES2:
            renderable = EGL_OPENGL_ES2_BIT;
            attributes = {EGL_CONTEXT_MAJOR_VERSION, 2};
            break;
        case ContextKind::GLES3:
            renderable = EGL_OPENGL_ES3_BIT;
            attributes = {EGL_CONTEXT_MAJOR_VERSION, 3};
            break;
        // No version is named, so the driver chooses which one to give; the kind check further
        // down judges the outcome.
        case ContextKind::DesktopCompatibility:
            renderable = EGL_OPENGL_BIT;
            attributes = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                          EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT};
            break;
        case ContextKind::DesktopCore:
            renderable = EGL_OPENGL_BIT;
            attributes = {EGL_CONTEXT_MAJOR_VERSION,       3,
                          EGL_CONTEXT_MINOR_VERSION,       3,
                          EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT};
            break;
        case ContextKind::None:
            return refuse("no context of kind None", false);
    }
    // EGL reads the list up to this terminator, so it must come after the attributes of every
    // kind.
    attributes.push_back(EGL_NONE);
    if (!eglBindAPI(desktop ? EGL_OPENGL_API : EGL_OPENGL_ES_API))
        return refuse(eglError(desktop ? "EGL has no desktop GL" : "EGL has no OpenGL ES"), true);

    // Surfaceless contexts need no config where the driver allows it.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!hasEglExtension(d, "EGL_KHR_no_config_context")) {
        // Surface type 0 lifts EGL's default demand for window support, which offscreen drawing
        // does not need.
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, renderable, EGL_SURFACE_TYPE, 0, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(d, wanted, &config, 1, &count) || count == 0)
            return refuse(eglError("EGL has no config for this kind"), true);
    }
    EGLContext context = eglCreateContext(d, config, EGL_NO_CONTEXT, attributes.data());
    if (context == EGL_NO_CONTEXT)
        return refuse(eglError("EGL cannot make this kind of context"), true);
    // From here `made` owns the context, so each later refusal also destroys it. The error text is
    // built before that happens, while the EGL error and the version string can still be read.
    std::unique_ptr<OffscreenContext> made(new OffscreenContext(kind, context, width, height));
    if (!made->makeCurrent()) return refuse(eglError("the context cannot be made current"), false);

    const ContextKind got = platform::currentContextKind();
    // A driver may answer with a newer compatible version: asking for 2 can yield an OpenGL ES 3.x
    // context, which counts as GLES3 and is refused here.
    if (got != kind) {
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        std::string reason = std::string("asked for ") + platform::contextKindName(kind) +
                             ", the driver made \"" + (version ? version : "(none)") + "\"";
        if (kind == ContextKind::GLES2)
            reason += "; MESA_GLES_VERSION_OVERRIDE=2.0 caps Mesa's OpenGL ES at 2.0";
        return refuse(reason, true);
    }
    std::string error;
    if (!made->makeFramebuffer(&error)) return refuse(error, false);
    return made;
}

// Needs this context current. After a failure, any names already generated stay in the members for
// the destructor to delete. Both objects stay bound on success.
bool OffscreenContext::makeFramebuffer(std::string* error) {
    const FramebufferCalls& fb = framebufferCalls(kind_);
    if (!fb.loaded()) {
        *error = "no framebuffer object entry points";
        return false;
    }
    fb.genFramebuffers(1, &framebuffer_);
    fb.bindFramebuffer(kFramebuffer, framebuffer_);
    fb.genRenderbuffers(1, &renderbuffer_);
    fb.bindRenderbuffer(kRenderbuffer, renderbuffer_);
    fb.renderbufferStorage(kRenderbuffer, kRgba8, width_, height_);
    fb.framebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer, renderbuffer_);
    const GLenum status = fb.checkFramebufferStatus(kFramebuffer);
    if (status != kFramebufferComplete) {
        char text[64];
        std::snprintf(text, sizeof text, "the RGBA8 framebuffer is incomplete (0x%04X)", status);
        *error = text;
        return false;
    }
    glViewport(0, 0, width_, height_);
    return true;
}

// Switches to this context first, because the names being deleted mean something only there. No
// context is current on this thread afterwards, even if another one was before.
OffscreenContext::~OffscreenContext() {
    EGLDisplay d = display();
    if (makeCurrent()) {
        const FramebufferCalls& fb = framebufferCalls(kind_);
        if (framebuffer_ != 0) {
            fb.bindFramebuffer(kFramebuffer, 0);
            fb.deleteFramebuffers(1, &framebuffer_);
        }
        if (renderbuffer_ != 0) fb.deleteRenderbuffers(1, &renderbuffer_);
    }
    // EGL puts off destroying a context that is still current, so it is released first.
    eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(d, context_);
}

bool OffscreenContext::makeCurrent() const {
    const bool desktop =
        kind_ == ContextKind::DesktopCompatibility || kind_ == ContextKind::DesktopCore;
    // The bound API decides which context eglGetCurrentContext answers.
    eglBindAPI(desktop ? EGL_OPENGL_API : EGL_OPENGL_ES_API);
    return eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

// Gives the same renderbuffer new storage, so its earlier pixels are lost. On failure the old size
// is allocated again and width_, height_ and the viewport keep their values.
bool OffscreenContext::resizeFramebuffer(int width, int height) {
    const FramebufferCalls& fb = framebufferCalls(kind_);
    fb.bindFramebuffer(kFramebuffer, framebuffer_);
    fb.bindRenderbuffer(kRenderbuffer, renderbuffer_);
    // Errors left from earlier calls are drained so that the check below sees only what the new
    // storage caused.
    while (glGetError() != GL_NO_ERROR) {
    }
    fb.renderbufferStorage(kRenderbuffer, kRgba8, width, height);
    if (glGetError() != GL_NO_ERROR ||
        fb.checkFramebufferStatus(kFramebuffer) != kFramebufferComplete) {
        fb.renderbufferStorage(kRenderbuffer, kRgba8, width_, height_);
        return false;
    }
    width_ = width;
    height_ = height;
    glViewport(0, 0, width_, height_);
    return true;
}

// Clears whichever framebuffer is bound, within the scissor box and colour mask in force.
void OffscreenContext::clear(float r, float g, float b, float a) const {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Returns width_ x height_ pixels with the bottom row first, as GL orders them: in a 4 x 2
// picture, index 4 is the left pixel of the top row. GL writes four bytes a pixel straight into
// the vector, so Rgba must be exactly four bytes, red first.
std::vector<Rgba> OffscreenContext::read() const {
    std::vector<Rgba> pixels(size_t(width_) * size_t(height_));
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return pixels;
}

}  // namespace platform
