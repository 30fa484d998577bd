#pragma once
// What the minimal GL programs share: an OpenGL ES 1.1 context on surfaceless EGL with the driver's
// defaults, and one RGBA8 framebuffer of its own bound for drawing. Raw EGL and GL, nothing of
// ours.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

namespace minimal {

struct Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    ~Context() {
        if (context == EGL_NO_CONTEXT) return;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        eglTerminate(display);
    }
};

// Makes the context current and a width x height framebuffer bound; false if any step fails.
inline bool start(Context& c, int width, int height) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return false;
    c.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (c.display == EGL_NO_DISPLAY || !eglInitialize(c.display, nullptr, nullptr)) return false;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    c.context = eglCreateContext(c.display, nullptr, EGL_NO_CONTEXT, attributes);
    if (c.context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context))
        return false;

    // The framebuffer entry points are not exported by the library.
    auto genFramebuffers =
        reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(eglGetProcAddress("glGenFramebuffersOES"));
    auto bindFramebuffer =
        reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(eglGetProcAddress("glBindFramebufferOES"));
    auto genRenderbuffers =
        reinterpret_cast<PFNGLGENRENDERBUFFERSOESPROC>(eglGetProcAddress("glGenRenderbuffersOES"));
    auto bindRenderbuffer =
        reinterpret_cast<PFNGLBINDRENDERBUFFEROESPROC>(eglGetProcAddress("glBindRenderbufferOES"));
    auto renderbufferStorage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEOESPROC>(
        eglGetProcAddress("glRenderbufferStorageOES"));
    auto framebufferRenderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>(
        eglGetProcAddress("glFramebufferRenderbufferOES"));
    if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer ||
        !renderbufferStorage || !framebufferRenderbuffer)
        return false;
    GLuint framebuffer = 0, renderbuffer = 0;
    genFramebuffers(1, &framebuffer);
    genRenderbuffers(1, &renderbuffer);
    bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    bindRenderbuffer(GL_RENDERBUFFER_OES, renderbuffer);
    renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                            renderbuffer);
    glViewport(0, 0, width, height);
    return true;
}

}  // namespace minimal
