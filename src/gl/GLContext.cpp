/*
 * Creates OpenGL ES 1.1 contexts on a shared surfaceless display, tracks which one is current on
 * each thread, and moves rendered pixels into layers. With the context current and a renderbuffer
 * bound, renderbufferStorage() sizes it from a layer and records the pair in storage_.
 * presentRenderbuffer() later finds the layer through that record, reads the pixels into readback_
 * and passes them on. Both refuse to work unless this context is the thread's current one.
 */
#include "gl/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <cstdlib>

#include "gl/DrawableLayer.h"
#include "gl/GLExtensions.h"
#include "gl/QuadProgram.h"
#include "gl/TextureRelease.h"

namespace platform {
namespace {

// Non-owning and separate for each thread, as EGL's own current context is. The destructor clears
// it when it points to the dying object, so it does not dangle there.
thread_local GLContext* current = nullptr;

std::shared_ptr<GLContext> refuse(const char* reason, std::string* error) {
    if (error) *error = reason;
    return nullptr;
}

// One surfaceless display for the process, initialised on first use.
EGLDisplay display() {
    // The result is kept even when opening fails, so a process that once got EGL_NO_DISPLAY gets
    // it on later calls too.
    static EGLDisplay shared = [] {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return EGL_NO_DISPLAY;
        EGLDisplay d =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY) return d;
        EGLint major = 0, minor = 0;
        if (!eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
        return d;
    }();
    return shared;
}

}  // namespace

GLContext::GLContext(void* eglContext) : eglContext_(eglContext) {}

// The order matters: GL objects go while the context still exists, then what is kept under its
// handle, then the context itself.
GLContext::~GLContext() {
    if (current == this) setCurrentContext(nullptr);
    if (readFramebuffer_ != 0 && eglContext_ != nullptr) {
        // The scratch framebuffer lives in this context: delete it there, then put back whatever
        // was current.
        EGLContext previous = eglGetCurrentContext();
        if (eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext_)) {
            glDeleteFramebuffersOES(1, &readFramebuffer_);
            eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE,
                           previous ? previous : EGL_NO_CONTEXT);
        }
    }
    // A later context may get the same handle, so records kept under this one must go before EGL
    // frees it.
    forgetContextTextureNames(eglContext_);
    forgetQuadProgram(eglContext_);
    eglDestroyContext(display(), static_cast<EGLContext>(eglContext_));
}

namespace {
std::atomic<bool> switchedOff{false};
}  // namespace

// Affects later initWithAPI() calls only; contexts already made go on working.
void GLContext::setSwitchedOff(bool off) {
    switchedOff.store(off);
}

// Each failing step returns null with its own reason. The new context is not made current here, so
// the caller must call setCurrentContext() before drawing or giving storage.
std::shared_ptr<GLContext> GLContext::initWithAPI(RenderingAPI api, std::string* error) {
    if (api != RenderingAPI::OpenGLES1) return refuse("only OpenGL ES 1.1 is offered", error);
    if (switchedOff.load()) return refuse("OpenGL ES 1.1 is switched off", error);
    EGLDisplay d = display();
    if (d == EGL_NO_DISPLAY)
        return refuse("no EGL display (surfaceless Mesa) could be opened", error);
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return refuse("EGL cannot bind the OpenGL ES API", error);
    // EGL asks for window support when EGL_SURFACE_TYPE is left out; 0 drops that demand, as
    // nothing here draws to a surface.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, 0,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(d, configAttributes, &config, 1, &count) || count == 0)
        config = nullptr;  // surfaceless contexts need no config where the driver allows it
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(d, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return refuse("EGL cannot make an OpenGL ES 1.1 context", error);
    // No GLContext owns the handle yet, so it has to be destroyed by hand on this path.
    if (!loadGLExtensions()) {
        eglDestroyContext(d, context);
        return refuse("the driver lacks GL_OES_framebuffer_object", error);
    }
    return std::shared_ptr<GLContext>(new GLContext(context));
}

// `current` changes only after EGL has agreed, so a failed switch leaves it naming the earlier
// context. Passing null succeeds even without a display.
bool GLContext::setCurrentContext(GLContext* context) {
    EGLDisplay d = display();
    if (!context) {
        if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        current = nullptr;
        return true;
    }
    if (!eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE,
                        static_cast<EGLContext>(context->eglContext_)))
        return false;
    current = context;
    return true;
}

GLContext* GLContext::currentContext() {
    return current;
}

// The layer's size is read once, here. A layer that changes size later keeps its old storage until
// this is called again, which also replaces the recorded layer.
bool GLContext::renderbufferStorage(GLenum target, DrawableLayer* layer) {
    if (target != GL_RENDERBUFFER_OES || !layer || current != this) return false;
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &bound);
    const int width = layer->pixelWidth();
    const int height = layer->pixelHeight();
    if (bound == 0 || width <= 0 || height <= 0) return false;
    glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    // Forget renderbuffers and layers that no longer exist, then remember which layer this shows.
    std::erase_if(storage_, [](const auto& entry) {
        return !glIsRenderbufferOES(entry.first) || entry.second.expired();
    });
    // Keeps the weak handle and not the raw pointer, because the layer may be destroyed before
    // this context.
    storage_[static_cast<GLuint>(bound)] = layer->handle();
    return true;
}

bool GLContext::presentRenderbuffer(GLenum target) {
    if (target != GL_RENDERBUFFER_OES || current != this) return false;
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &bound);
    auto it = storage_.find(static_cast<GLuint>(bound));
    if (bound == 0 || it == storage_.end()) return false;
    // The lock yields a shared pointer to the layer's address, not to the layer: it shows that the
    // layer still existed but does not keep it alive.
    const auto layer = it->second.lock();
    if (!layer) {
        storage_.erase(it);
        return false;
    }
    GLint width = 0, height = 0;
    // The size comes from the renderbuffer, not the layer, since the layer may have changed size
    // after the storage was made and the read must match the storage.
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &height);
    if (width <= 0 || height <= 0) return false;
    if (!readRenderbuffer(static_cast<GLuint>(bound), width, height)) return false;
    (*layer)->takePresentedPixels(readback_.data(), width, height);
    return true;
}

// Fills readback_ with tightly packed RGBA, bottom row first, and puts back the framebuffer
// binding and pack alignment it changed. On false, readback_ is left as it was.
bool GLContext::readRenderbuffer(GLuint renderbuffer, int width, int height) {
    // Read through the bound framebuffer when the renderbuffer is its colour attachment (the usual
    // case); otherwise attach it to a scratch framebuffer for the read.
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    // The attachment's name means a renderbuffer only when its type says so; with nothing
    // attached, asking for the name is an error that would stay pending.
    GLint type = 0, attached = 0;  // type 0: nothing attached
    if (framebuffer != 0)
        glGetFramebufferAttachmentParameterivOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                                 GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_OES, &type);
    if (type == GL_RENDERBUFFER_OES)
        glGetFramebufferAttachmentParameterivOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                                 GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_OES,
                                                 &attached);
    const bool direct =
        type == GL_RENDERBUFFER_OES && static_cast<GLuint>(attached) == renderbuffer;
    if (!direct) {
        if (readFramebuffer_ == 0) glGenFramebuffersOES(1, &readFramebuffer_);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, readFramebuffer_);
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                     GL_RENDERBUFFER_OES, renderbuffer);
    }
    bool ok = glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    if (ok) {
        readback_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        GLint alignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        // An alignment of 8 would pad rows of odd width: 3 pixels take 12 bytes but would be
        // stored as 16, overrunning a buffer sized for 12 a row.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, readback_.data());
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    }
    if (!direct) {
        // Detached so that the scratch framebuffer does not hold on to a renderbuffer that is
        // deleted later.
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                     GL_RENDERBUFFER_OES, 0);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(framebuffer));
    }
    return ok;
}

}  // namespace platform
