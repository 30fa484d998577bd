/*
 * Finds out what the current GL context is: its API and version, its extensions, its largest
 * texture side and its mipmap function. Most answers start from the GL_VERSION string, which is
 * null when no context is current. currentContextKind gathers the version, profile mask and
 * extension answer, and contextKindFor decides from these alone without calling GL. Facts about a
 * context are asked for afresh on each call; only the addresses of glGetStringi and
 * glXGetCurrentContext are kept.
 */
#include "gl/ContextKind.h"

#include <EGL/egl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Desktop-only names, absent from the ES headers we compile with.
constexpr GLenum kContextProfileMask = 0x9126;  // GL_CONTEXT_PROFILE_MASK
constexpr GLint kContextCoreProfileBit = 0x1;
constexpr GLint kContextCompatibilityProfileBit = 0x2;
constexpr GLenum kNumExtensions = 0x821D;  // GL_NUM_EXTENSIONS

using GetStringi = const GLubyte* (*)(GLenum, GLuint);
using GenerateMipmapFunction = void (*)(GLenum);

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// "4.5 (Core Profile) Mesa", "OpenGL ES 3.2 Mesa": major * 10 + minor, 0 when no number leads.
int parseVersion(const char* text) {
    // Needs a non-null text. The digit test also keeps out the leading spaces and signs that
    // strtol would accept.
    if (*text < '0' || *text > '9') return 0;
    char* end = nullptr;
    const long major = std::strtol(text, &end, 10);
    long minor = 0;
    // Takes one digit of the minor version, so it cannot spill into the major: "4.5.0" gives 45
    // and "3" gives 30.
    if (*end == '.' && end[1] >= '0' && end[1] <= '9') minor = end[1] - '0';
    // Also catches the huge value strtol returns on overflow, so the result fits an int, 999 at
    // most.
    if (major <= 0 || major > 99) return 0;
    return static_cast<int>(major * 10 + minor);
}

const char* versionString() {
    return reinterpret_cast<const char*>(glGetString(GL_VERSION));
}

bool isOpenGLES(const char* version) {
    return startsWith(version, "OpenGL ES");
}

// Finds name as a whole word in a space-separated list. "GL_EXT_texture" is not found in
// "GL_EXT_texture3D", because a '3' follows the match, and the search goes on behind it. An empty
// name is refused, as it would never move the search forward.
bool listedIn(const char* list, const char* name) {
    const size_t length = std::strlen(name);
    if (!list || length == 0) return false;
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

}  // namespace

const char* contextKindName(ContextKind kind) {
    switch (kind) {
        case ContextKind::None:
            return "None";
        case ContextKind::GLES1:
            return "GLES1";
        case ContextKind::GLES2:
            return "GLES2";
        case ContextKind::GLES3:
            return "GLES3";
        case ContextKind::DesktopCompatibility:
            return "DesktopCompatibility";
        case ContextKind::DesktopCore:
            return "DesktopCore";
    }
    return "?";
}

// A profileMask of 0 stands for a context that reports no profile. Null or unreadable versions
// give None.
ContextKind contextKindFor(const char* version, GLint profileMask, bool listsArbCompatibility) {
    if (!version) return ContextKind::None;
    if (startsWith(version, "OpenGL ES-CM ") || startsWith(version, "OpenGL ES-CL "))
        return ContextKind::GLES1;
    if (startsWith(version, "OpenGL ES ")) {
        // "OpenGL ES 3.2 Mesa" gives 32 here, hence GLES3.
        const int es = parseVersion(version + std::strlen("OpenGL ES "));
        if (es >= 30) return ContextKind::GLES3;
        if (es >= 20) return ContextKind::GLES2;
        return ContextKind::None;  // no programmable ES below 2.0 says "OpenGL ES <n>"
    }
    const int desktop = parseVersion(version);
    if (desktop == 0) return ContextKind::None;
    // The core bit is tested first, so it wins if both bits are set. With neither set, 3.2 and
    // later fall through to the extension test below: 4.5 with mask 0 and no GL_ARB_compatibility
    // is DesktopCore.
    if (desktop >= 32 && (profileMask & kContextCoreProfileBit)) return ContextKind::DesktopCore;
    if (desktop >= 32 && (profileMask & kContextCompatibilityProfileBit))
        return ContextKind::DesktopCompatibility;
    // 3.1 has no profiles: what was deprecated is gone unless GL_ARB_compatibility brings it back.
    if (desktop >= 31 && !listsArbCompatibility) return ContextKind::DesktopCore;
    // Reached by versions before 3.1, and by later ones without a profile that list the extension.
    return ContextKind::DesktopCompatibility;
}

// Major * 10 + minor for ES and desktop alike, so the caller has to know which of the two it has;
// 0 without a context or a readable number.
int currentContextVersion() {
    const char* version = versionString();
    if (!version) return 0;
    // Both prefixes have the same length, so one offset serves: "OpenGL ES-CM 1.1" gives 11.
    if (startsWith(version, "OpenGL ES-CM ") || startsWith(version, "OpenGL ES-CL "))
        return parseVersion(version + std::strlen("OpenGL ES-CM "));
    if (startsWith(version, "OpenGL ES ")) return parseVersion(version + std::strlen("OpenGL ES "));
    return parseVersion(version);
}

// EGL may return an address even for a function the context does not support, so a non-null answer
// proves nothing; check the version or extension first, as the callers here do.
EntryPoint glEntryPoint(const char* name) {
    return eglGetProcAddress(name);
}

bool currentContextHasExtension(const char* name) {
    const char* version = versionString();
    if (!version) return false;
    // ES and desktop GL before 3.0 give one long string. From desktop 3.0 names are read one by
    // one, since core profiles no longer answer the single-string query.
    if (isOpenGLES(version) || parseVersion(version) < 30)
        return listedIn(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
    // Looked up on the first call that gets this far and kept for the life of the process, a null
    // answer included.
    static const auto getStringi = reinterpret_cast<GetStringi>(glEntryPoint("glGetStringi"));
    if (!getStringi) return false;
    // Stays 0 if the query fails, so the loop finds nothing.
    GLint count = 0;
    glGetIntegerv(kNumExtensions, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* extension =
            reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension && std::strcmp(extension, name) == 0) return true;
    }
    return false;
}

ContextKind currentContextKind() {
    const char* version = versionString();
    if (!version || isOpenGLES(version)) return contextKindFor(version, 0, false);
    const int desktop = parseVersion(version);
    GLint mask = 0;
    // The mask exists only from 3.2; asking an older context would leave a GL error pending for
    // the caller's next glGetError.
    if (desktop >= 32) glGetIntegerv(kContextProfileMask, &mask);
    // Only a profile-less answer needs the extension list.
    const bool askList = desktop >= 31 && (desktop < 32 || mask == 0);
    return contextKindFor(version, mask,
                          askList && currentContextHasExtension("GL_ARB_compatibility"));
}

GLLimits currentContextLimits() {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    GLLimits limits;
    // Without a usable answer, largestSide keeps the default GLLimits gives it.
    if (largest > 0) limits.largestSide = static_cast<uint32_t>(largest);
    return limits;
}

// Tries EGL first, then GLX; null when neither has a current context on this thread.
const void* currentContextIdentity() {
    EGLContext egl = eglGetCurrentContext();
    if (egl != EGL_NO_CONTEXT) return egl;
    // GLX may be loaded after our first look (a window library opening it), so a miss is not
    // remembered.
    using GetCurrentContext = void* (*)();
    // Relaxed order is enough: threads that race here look up the same function and store the same
    // address.
    static std::atomic<GetCurrentContext> glx{nullptr};
    GetCurrentContext get = glx.load(std::memory_order_relaxed);
    if (!get) {
        // Searches only libraries already loaded, so GLX is not needed to link or to start.
        get = reinterpret_cast<GetCurrentContext>(dlsym(RTLD_DEFAULT, "glXGetCurrentContext"));
        if (!get) return nullptr;
        glx.store(get, std::memory_order_relaxed);
    }
    return get();
}

namespace {

// The context's glGenerateMipmap, or null.
GenerateMipmapFunction generateMipmapEntryPoint() {
    const char* version = versionString();
    if (!version) return nullptr;
    const char* name = nullptr;
    if (isOpenGLES(version)) {
        // For ES 1.x the name stays null, and the context counts as having no such function.
        if (currentContextVersion() >= 20) name = "glGenerateMipmap";
    } else if (parseVersion(version) >= 30 ||
               currentContextHasExtension("GL_ARB_framebuffer_object")) {
        name = "glGenerateMipmap";
    } else if (currentContextHasExtension("GL_EXT_framebuffer_object")) {
        // The older extension has the function only under its suffixed name, so it is tried last.
        name = "glGenerateMipmapEXT";
    }
    if (!name) return nullptr;
    return reinterpret_cast<GenerateMipmapFunction>(glEntryPoint(name));
}

}  // namespace

bool currentContextOffersGenerateMipmap() {
    return generateMipmapEntryPoint() != nullptr;
}

// Works on the texture bound to target. False means the context has no such function and nothing
// was generated; errors from the call itself stay in glGetError.
bool generateMipmap(GLenum target) {
    const GenerateMipmapFunction generate = generateMipmapEntryPoint();
    if (!generate) return false;
    generate(target);
    return true;
}

}  // namespace platform
