#include "TexelDump.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/image/PngWriter.h"

namespace texture2d {
namespace {

// A framebuffer with one RGBA8 renderbuffer, deleted with the object.
class ReadTarget {
public:
    ReadTarget(GLsizei width, GLsizei height) {
        glGenFramebuffersOES(1, &framebuffer_);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
        glGenRenderbuffersOES(1, &renderbuffer_);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer_);
        glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                     GL_RENDERBUFFER_OES, renderbuffer_);
    }
    ~ReadTarget() {
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        glDeleteRenderbuffersOES(1, &renderbuffer_);
        glDeleteFramebuffersOES(1, &framebuffer_);
    }
    ReadTarget(const ReadTarget&) = delete;
    ReadTarget& operator=(const ReadTarget&) = delete;

private:
    GLuint framebuffer_ = 0;
    GLuint renderbuffer_ = 0;
};

void drawOneToOne(GLuint name, GLsizei width, GLsizei height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, GLfloat(width), 0, GLfloat(height), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(0, 0, 0, 1);
    const GLfloat w = GLfloat(width), h = GLfloat(height);
    const GLfloat vertices[] = {0, 0, w, 0, 0, h, w, h};
    const GLfloat coordinates[] = {0, 0, 1, 0, 0, 1, 1, 1};  // t = 0 on framebuffer row 0
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

}  // namespace

bool dumpTexels(const Texture2D& texture, const std::string& path, std::string* error) {
    const auto width = GLsizei(texture.pixelsWide()), height = GLsizei(texture.pixelsHigh());
    if (width <= 0 || height <= 0) {
        *error = "the texture has no texels";
        return false;
    }
    ReadTarget target(width, height);
    if (glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) {
        *error = "cannot make a framebuffer of the texture's size";
        return false;
    }
    drawOneToOne(texture.name(), width, height);
    std::vector<uint8_t> rgba;
    try {
        rgba.resize(size_t(width) * size_t(height) * 4);
    } catch (const std::bad_alloc&) {
        *error = "out of memory for " + std::to_string(size_t(width) * size_t(height) * 4 >> 20) +
                 " MiB of texels";
        return false;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Framebuffer row 0 holds texture row 0, which is the image's top row: rows come out in order.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        char code[48];
        std::snprintf(code, sizeof code, "OpenGL error 0x%04X reading the texels", e);
        *error = code;
        return false;
    }
    return platform::writePng(path, rgba.data(), size_t(width), size_t(height), size_t(width) * 4,
                              error);
}

}  // namespace texture2d
