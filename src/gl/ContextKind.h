#pragma once
// Which kind of GL context is current: OpenGL ES 1.1 (fixed function), OpenGL ES 2.0 or 3.x, or
// desktop GL in its compatibility or core profile. The texture code draws with the fixed-function
// pipeline in the first and with a shader program (QuadProgram.h) in the others.
//
// We link only the OpenGL ES 1.1 and EGL libraries. Their entry points dispatch to whichever
// context is current, EGL or GLX; anything OpenGL ES 1.1 lacks is fetched through
// eglGetProcAddress.

#include <GLES/gl.h>

#include <cstdint>

namespace platform {

enum class ContextKind { None, GLES1, GLES2, GLES3, DesktopCompatibility, DesktopCore };

// "GLES2", "DesktopCore", ...: for messages and test names.
const char* contextKindName(ContextKind kind);

// The decision from what the context says of itself: its GL_VERSION string (null: no context),
// its GL_CONTEXT_PROFILE_MASK (asked only of desktop 3.2 and later, 0 otherwise) and whether it
// lists GL_ARB_compatibility. From 3.2 the profile mask decides; a 3.1 context is core unless it
// lists GL_ARB_compatibility; anything older is compatibility.
ContextKind contextKindFor(const char* version, GLint profileMask, bool listsArbCompatibility);

// The current context's kind (None when no context is current).
ContextKind currentContextKind();

// The desktop or ES version the current context reports, as major * 10 + minor (45 for 4.5,
// 11 for ES-CM 1.1); 0 without a context.
int currentContextVersion();

// An entry point beyond OpenGL ES 1.1, null where the driver has none. libglvnd's stubs dispatch to
// whichever context is current, so one fetch serves every context.
using EntryPoint = void (*)();
EntryPoint glEntryPoint(const char* name);
template <typename F>
bool fetchEntryPoint(F& slot, const char* name) {
    slot = reinterpret_cast<F>(glEntryPoint(name));
    return slot != nullptr;
}

// Whether the current context lists the extension. Desktop 3.0 and later are asked one name at a
// time (glGetStringi), since the core profile refuses glGetString(GL_EXTENSIONS).
bool currentContextHasExtension(const char* name);

// What the current context takes, read once for a whole load.
struct GLLimits {
    uint32_t largestSide = UINT32_MAX;  // GL_MAX_TEXTURE_SIZE; no limit when GL gives none

    // Whether GL takes a texture of width x height: past the largest side it answers
    // GL_INVALID_VALUE (and Mesa's software driver crashes on some sides instead).
    bool holds(uint32_t width, uint32_t height) const {
        return width <= largestSide && height <= largestSide;
    }
};
GLLimits currentContextLimits();

// Something that tells the current context apart from the others alive in the process: the EGL
// context, else the GLX one (looked up in the process, we never link GLX), else null. A context
// made after another was destroyed may get the same identity.
const void* currentContextIdentity();

// Whether the current context has glGenerateMipmap: OpenGL ES 2.0 and later, desktop 3.0 and
// later or with GL_ARB_framebuffer_object / GL_EXT_framebuffer_object. OpenGL ES 1.1 builds
// mipmaps through GL_GENERATE_MIPMAP instead.
bool currentContextOffersGenerateMipmap();

// Builds the mipmaps of the texture bound to `target` through the context's glGenerateMipmap
// (the EXT one where only GL_EXT_framebuffer_object offers it); false when the context has none.
bool generateMipmap(GLenum target);

}  // namespace platform
