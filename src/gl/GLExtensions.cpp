#include "gl/GLExtensions.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

namespace {

struct OesEntryPoints {
    PFNGLISRENDERBUFFEROESPROC isRenderbuffer = nullptr;
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;
    PFNGLGETRENDERBUFFERPARAMETERIVOESPROC getRenderbufferParameteriv = nullptr;
    PFNGLISFRAMEBUFFEROESPROC isFramebuffer = nullptr;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D = nullptr;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVOESPROC getFramebufferAttachmentParameteriv = nullptr;
    PFNGLGENERATEMIPMAPOESPROC generateMipmap = nullptr;
};

OesEntryPoints oes;

template <typename F>
bool fetch(F& slot, const char* name) {
    slot = reinterpret_cast<F>(eglGetProcAddress(name));
    return slot != nullptr;
}

}  // namespace

namespace platform {

bool loadGLExtensions() {
    static const bool loaded = [] {
        bool ok = true;
        ok &= fetch(oes.isRenderbuffer, "glIsRenderbufferOES");
        ok &= fetch(oes.bindRenderbuffer, "glBindRenderbufferOES");
        ok &= fetch(oes.deleteRenderbuffers, "glDeleteRenderbuffersOES");
        ok &= fetch(oes.genRenderbuffers, "glGenRenderbuffersOES");
        ok &= fetch(oes.renderbufferStorage, "glRenderbufferStorageOES");
        ok &= fetch(oes.getRenderbufferParameteriv, "glGetRenderbufferParameterivOES");
        ok &= fetch(oes.isFramebuffer, "glIsFramebufferOES");
        ok &= fetch(oes.bindFramebuffer, "glBindFramebufferOES");
        ok &= fetch(oes.deleteFramebuffers, "glDeleteFramebuffersOES");
        ok &= fetch(oes.genFramebuffers, "glGenFramebuffersOES");
        ok &= fetch(oes.checkFramebufferStatus, "glCheckFramebufferStatusOES");
        ok &= fetch(oes.framebufferRenderbuffer, "glFramebufferRenderbufferOES");
        ok &= fetch(oes.framebufferTexture2D, "glFramebufferTexture2DOES");
        ok &= fetch(oes.getFramebufferAttachmentParameteriv,
                    "glGetFramebufferAttachmentParameterivOES");
        ok &= fetch(oes.generateMipmap, "glGenerateMipmapOES");
        return ok;
    }();
    return loaded;
}

}  // namespace platform

// Called only with a context current, which loadGLExtensions() has run for.
extern "C" {

GLboolean glIsRenderbufferOES(GLuint renderbuffer) {
    return oes.isRenderbuffer(renderbuffer);
}
void glBindRenderbufferOES(GLenum target, GLuint renderbuffer) {
    oes.bindRenderbuffer(target, renderbuffer);
}
void glDeleteRenderbuffersOES(GLsizei n, const GLuint* renderbuffers) {
    oes.deleteRenderbuffers(n, renderbuffers);
}
void glGenRenderbuffersOES(GLsizei n, GLuint* renderbuffers) {
    oes.genRenderbuffers(n, renderbuffers);
}
void glRenderbufferStorageOES(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
    oes.renderbufferStorage(target, internalformat, width, height);
}
void glGetRenderbufferParameterivOES(GLenum target, GLenum pname, GLint* params) {
    oes.getRenderbufferParameteriv(target, pname, params);
}
GLboolean glIsFramebufferOES(GLuint framebuffer) {
    return oes.isFramebuffer(framebuffer);
}
void glBindFramebufferOES(GLenum target, GLuint framebuffer) {
    oes.bindFramebuffer(target, framebuffer);
}
void glDeleteFramebuffersOES(GLsizei n, const GLuint* framebuffers) {
    oes.deleteFramebuffers(n, framebuffers);
}
void glGenFramebuffersOES(GLsizei n, GLuint* framebuffers) {
    oes.genFramebuffers(n, framebuffers);
}
GLenum glCheckFramebufferStatusOES(GLenum target) {
    return oes.checkFramebufferStatus(target);
}
void glFramebufferRenderbufferOES(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                  GLuint renderbuffer) {
    oes.framebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
}
void glFramebufferTexture2DOES(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                               GLint level) {
    oes.framebufferTexture2D(target, attachment, textarget, texture, level);
}
void glGetFramebufferAttachmentParameterivOES(GLenum target, GLenum attachment, GLenum pname,
                                              GLint* params) {
    oes.getFramebufferAttachmentParameteriv(target, attachment, pname, params);
}
void glGenerateMipmapOES(GLenum target) {
    oes.generateMipmap(target);
}

}  // extern "C"
