// The least a program showing one GL frame must do: an OpenGL ES 1.1 context on surfaceless EGL,
// one 320x480 framebuffer cleared and read back. The floor for the game's start-up.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdio>
#include <vector>

// Exits with 0 when the clear reached the pixels, 2 when the context or an entry point is not to
// be had, and 3 when the pixels are wrong. BM_Startup and BM_PeakMemory reject the run on anything
// but 0.
int main() {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return 2;
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return 2;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    // No config is given, as there is no surface whose format the context would have to match.
    EGLContext context = eglCreateContext(display, nullptr, EGL_NO_CONTEXT, contextAttributes);
    // Current without a surface, the context has no default framebuffer, so there is nothing to
    // draw into until the one below is set up.
    if (context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return 2;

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
        return 2;

    constexpr int kWidth = 320, kHeight = 480;
    GLuint framebuffer = 0, renderbuffer = 0;
    genFramebuffers(1, &framebuffer);
    genRenderbuffers(1, &renderbuffer);
    // The storage and attachment calls act on whatever is bound, so both objects are bound first.
    bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    bindRenderbuffer(GL_RENDERBUFFER_OES, renderbuffer);
    renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, kWidth, kHeight);
    framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                            renderbuffer);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.5f, 0.7f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<unsigned char> pixels(size_t{kWidth} * kHeight * 4);
    // Reading back makes the driver finish the clear, which it could otherwise put off. Rows of
    // 320 * 4 = 1280 bytes are a multiple of the default pack alignment of 4, so they lie without
    // gaps.
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // 0.5, 0.7 and 0.8 of 255, give or take the driver's rounding.
    const auto near = [](int value, int wanted) {
        return value >= wanted - 1 && value <= wanted + 1;
    };
    // The products are 127.5, 178.5 and 204, so rounding either way passes. The first pixel stands
    // for all, since a clear gives them one colour.
    const bool cleared = near(pixels[0], 128) && near(pixels[1], 179) && near(pixels[2], 204);

    // A context that is still current is not destroyed until it is released, so it is released
    // first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    if (!cleared) std::fprintf(stderr, "bench_minimal_gl: the clear did not reach the pixels\n");
    return cleared ? 0 : 3;
}
