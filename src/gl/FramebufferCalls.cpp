/*
 * Builds two tables of framebuffer entry points, one with OES names and one with plain names, and
 * hands out the one that fits a context kind. Both are filled together on the first request and
 * then stay unchanged for the process.
 */
#include "gl/FramebufferCalls.h"

#include <string>

namespace platform {
namespace {

// Appends the suffix to each base name: "glGenFramebuffers" with "OES" looks up
// "glGenFramebuffersOES". A failed lookup leaves that slot null and clears `complete`, but the
// rest are still fetched.
FramebufferCalls fetch(const std::string& suffix) {
    FramebufferCalls calls;
    bool ok = true;
    const auto get = [&](auto& slot, const char* name) {
        ok &= fetchEntryPoint(slot, (name + suffix).c_str());
    };
    get(calls.genFramebuffers, "glGenFramebuffers");
    get(calls.bindFramebuffer, "glBindFramebuffer");
    get(calls.deleteFramebuffers, "glDeleteFramebuffers");
    get(calls.genRenderbuffers, "glGenRenderbuffers");
    get(calls.bindRenderbuffer, "glBindRenderbuffer");
    get(calls.deleteRenderbuffers, "glDeleteRenderbuffers");
    get(calls.renderbufferStorage, "glRenderbufferStorage");
    get(calls.framebufferRenderbuffer, "glFramebufferRenderbuffer");
    get(calls.checkFramebufferStatus, "glCheckFramebufferStatus");
    get(calls.isRenderbuffer, "glIsRenderbuffer");
    get(calls.getRenderbufferParameteriv, "glGetRenderbufferParameteriv");
    get(calls.isFramebuffer, "glIsFramebuffer");
    get(calls.framebufferTexture2D, "glFramebufferTexture2D");
    get(calls.getFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameteriv");
    get(calls.generateMipmap, "glGenerateMipmap");
    calls.complete = ok;
    return calls;
}

}  // namespace

const FramebufferCalls& framebufferCalls(ContextKind kind) {
    // Kinds other than GLES1, None included, get the unsuffixed table.
    static const FramebufferCalls oes = fetch("OES"), core = fetch("");
    return kind == ContextKind::GLES1 ? oes : core;
}

}  // namespace platform
