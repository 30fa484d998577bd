#pragma once
// The framebuffer object entry points of whichever kind of context is current: the OES names in
// OpenGL ES 1.1, the core ones from OpenGL ES 2.0 and desktop 3.0 on. The signatures and the enum
// values are the same under both names, so callers use the OES enums everywhere. The OES ones also
// stand behind the functions glext.h declares (GLExtensions.h).

#include <GLES/gl.h>
#include <GLES/glext.h>

#include "gl/ContextKind.h"

namespace platform {

struct FramebufferCalls {
    void (*genFramebuffers)(GLsizei, GLuint*) = nullptr;
    void (*bindFramebuffer)(GLenum, GLuint) = nullptr;
    void (*deleteFramebuffers)(GLsizei, const GLuint*) = nullptr;
    void (*genRenderbuffers)(GLsizei, GLuint*) = nullptr;
    void (*bindRenderbuffer)(GLenum, GLuint) = nullptr;
    void (*deleteRenderbuffers)(GLsizei, const GLuint*) = nullptr;
    void (*renderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei) = nullptr;
    void (*framebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint) = nullptr;
    GLenum (*checkFramebufferStatus)(GLenum) = nullptr;
    GLboolean (*isRenderbuffer)(GLuint) = nullptr;
    void (*getRenderbufferParameteriv)(GLenum, GLenum, GLint*) = nullptr;
    GLboolean (*isFramebuffer)(GLuint) = nullptr;
    void (*framebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
    void (*getFramebufferAttachmentParameteriv)(GLenum, GLenum, GLenum, GLint*) = nullptr;
    void (*generateMipmap)(GLenum) = nullptr;

    bool complete = false;

    // Whether the driver gave every one of them.
    bool loaded() const { return complete; }
};

// The entry points for a context of `kind`, fetched from the driver once.
const FramebufferCalls& framebufferCalls(ContextKind kind);

}  // namespace platform
