/*
 * Defines the OES framebuffer functions as thin forwards to the entry points fetched from the
 * driver. Code that includes glext.h can then call them like ordinary functions, and the linker
 * finds them here. loadGLExtensions() has to answer true first, because the forwards call through
 * their pointers without checking them.
 */
#include "gl/GLExtensions.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include "gl/FramebufferCalls.h"

namespace {

// Asks for the GLES1 table whatever context is current, so these functions belong with OpenGL ES
// 1.1 contexts.
const platform::FramebufferCalls& oes() {
    return platform::framebufferCalls(platform::ContextKind::GLES1);
}

}  // namespace

namespace platform {

// The first call triggers the fetch; later ones return the remembered answer. One missing entry
// point is enough for false, even if the others were found.
bool loadGLExtensions() {
    return oes().loaded();
}

}  // namespace platform

// Called only with a context current, which loadGLExtensions() has run for.
extern "C" {

// C linkage and the exact signatures are needed for these definitions to match the declarations in
// glext.h.
GLboolean glIsRenderbufferOES(GLuint renderbuffer) {
    return oes().isRenderbuffer(renderbuffer);
}
void glBindRenderbufferOES(GLenum target, GLuint renderbuffer) {
    oes().bindRenderbuffer(target, renderbuffer);
}
void glDeleteRenderbuffersOES(GLsizei n, const GLuint* renderbuffers) {
    oes().deleteRenderbuffers(n, renderbuffers);
}
void glGenRenderbuffersOES(GLsizei n, GLuint* renderbuffers) {
    oes().genRenderbuffers(n, renderbuffers);
}
void glRenderbufferStorageOES(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
    oes().renderbufferStorage(target, internalformat, width, height);
}
void glGetRenderbufferParameterivOES(GLenum target, GLenum pname, GLint* params) {
    oes().getRenderbufferParameteriv(target, pname, params);
}
GLboolean glIsFramebufferOES(GLuint framebuffer) {
    return oes().isFramebuffer(framebuffer);
}
void glBindFramebufferOES(GLenum target, GLuint framebuffer) {
    oes().bindFramebuffer(target, framebuffer);
}
void glDeleteFramebuffersOES(GLsizei n, const GLuint* framebuffers) {
    oes().deleteFramebuffers(n, framebuffers);
}
void glGenFramebuffersOES(GLsizei n, GLuint* framebuffers) {
    oes().genFramebuffers(n, framebuffers);
}
GLenum glCheckFramebufferStatusOES(GLenum target) {
    return oes().checkFramebufferStatus(target);
}
void glFramebufferRenderbufferOES(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                  GLuint renderbuffer) {
    oes().framebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
}
void glFramebufferTexture2DOES(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                               GLint level) {
    oes().framebufferTexture2D(target, attachment, textarget, texture, level);
}
void glGetFramebufferAttachmentParameterivOES(GLenum target, GLenum attachment, GLenum pname,
                                              GLint* params) {
    oes().getFramebufferAttachmentParameteriv(target, attachment, pname, params);
}
// This entry point counts towards loadGLExtensions() like the rest, so a driver without it is
// refused even if no mipmap is ever built.
void glGenerateMipmapOES(GLenum target) {
    oes().generateMipmap(target);
}

}  // extern "C"
