#include "gl/FramebufferCalls.h"

#include <EGL/egl.h>

#include <string>
#include <type_traits>

namespace platform {
namespace {

FramebufferCalls fetch(const std::string& suffix) {
    FramebufferCalls calls;
    auto get = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
            eglGetProcAddress((name + suffix).c_str()));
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
    return calls;
}

}  // namespace

bool FramebufferCalls::loaded() const {
    return genFramebuffers && bindFramebuffer && deleteFramebuffers && genRenderbuffers &&
           bindRenderbuffer && deleteRenderbuffers && renderbufferStorage &&
           framebufferRenderbuffer && checkFramebufferStatus;
}

const FramebufferCalls& framebufferCalls(ContextKind kind) {
    static const FramebufferCalls oes = fetch("OES"), core = fetch("");
    return kind == ContextKind::GLES1 ? oes : core;
}

}  // namespace platform
