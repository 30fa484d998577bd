#pragma once
// A headless GL context of any kind (OpenGL ES 1.1, 2.0, 3.x, desktop compatibility or core
// profile) over EGL's surfaceless platform, current on the calling thread and drawing into an
// RGBA8 framebuffer object of its own.
//
// Mesa answers a request for OpenGL ES 2.0 with the highest OpenGL ES it has (3.2 here); only
// MESA_GLES_VERSION_OVERRIDE=2.0 in the environment caps it, for the whole process. Without it a
// GLES2 context cannot be made, and make() says so.

#include <EGL/egl.h>
#include <GLES/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl/ContextKind.h"

namespace platform {

using Rgba = std::array<uint8_t, 4>;  // one pixel read back

class OffscreenContext {
public:
    struct Refusal {
        std::string reason;
        // The driver cannot make this kind at all (a test skips), as against a fault on our side
        // or in setting the context up (a test fails).
        bool unsupported = false;
    };

    // A context of `kind` with a width x height framebuffer bound, the viewport covering it; null
    // and why when it cannot be made.
    static std::unique_ptr<OffscreenContext> make(ContextKind kind, int width, int height,
                                                  Refusal* refusal);
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // Makes this context current again (its framebuffer stays bound in it).
    bool makeCurrent() const;
    // New storage of width x height for the framebuffer, bound, the viewport covering it; false
    // (the old size kept) when the driver refuses.
    bool resizeFramebuffer(int width, int height);

    ContextKind kind() const { return kind_; }
    const void* identity() const { return context_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void clear(float r, float g, float b, float a) const;
    // The framebuffer's pixels, bottom row first (row 0 is GL's y = 0).
    std::vector<Rgba> read() const;
    Rgba pixel(int x, int y) const { return read()[size_t(y * width_ + x)]; }

    // An entry point beyond OpenGL ES 1.1, for the tests' own use.
    template <typename F>
    static F proc(const char* name) {
        return reinterpret_cast<F>(glEntryPoint(name));
    }

private:
    OffscreenContext(ContextKind kind, EGLContext context, int width, int height)
        : kind_(kind), context_(context), width_(width), height_(height) {}
    bool makeFramebuffer(std::string* error);

    ContextKind kind_;
    EGLContext context_;
    int width_, height_;
    GLuint framebuffer_ = 0, renderbuffer_ = 0;
};

// The kinds of context, for tests that run over each.
inline constexpr ContextKind kAllContextKinds[] = {
    ContextKind::GLES1, ContextKind::GLES2, ContextKind::GLES3, ContextKind::DesktopCompatibility,
    ContextKind::DesktopCore};

}  // namespace platform
