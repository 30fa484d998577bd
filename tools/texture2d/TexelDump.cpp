#include "TexelDump.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "formats/pictures/PngWriter.h"
#include "gl/ContextKind.h"
#include "gl/FramebufferCalls.h"
#include "gl/QuadProgram.h"

namespace texture2d_tool {

using namespace texture2d;

namespace {

// A framebuffer with one RGBA8 renderbuffer, deleted with the object.
class ReadTarget {
public:
    ReadTarget(const platform::FramebufferCalls& fb, GLsizei width, GLsizei height) : fb_(fb) {
        fb_.genFramebuffers(1, &framebuffer_);
        fb_.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
        fb_.genRenderbuffers(1, &renderbuffer_);
        fb_.bindRenderbuffer(GL_RENDERBUFFER_OES, renderbuffer_);
        fb_.renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
        fb_.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                    GL_RENDERBUFFER_OES, renderbuffer_);
    }
    ~ReadTarget() {
        fb_.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
        fb_.deleteRenderbuffers(1, &renderbuffer_);
        fb_.deleteFramebuffers(1, &framebuffer_);
    }
    ReadTarget(const ReadTarget&) = delete;
    ReadTarget& operator=(const ReadTarget&) = delete;

    bool complete() const {
        return fb_.checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    }

private:
    const platform::FramebufferCalls& fb_;
    GLuint framebuffer_ = 0;
    GLuint renderbuffer_ = 0;
};

// Every texel 1:1 with nearest sampling, texture row 0 on framebuffer row 0: with the library's
// own shader program where there is no fixed-function pipeline.
bool drawWithProgram(GLuint name, GLsizei width, GLsizei height, std::string* error) {
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const float w = float(width), h = float(height);
    const float positions[] = {0, 0, 0, w, 0, 0, 0, h, 0, w, h, 0};
    const float coordinates[] = {0, 0, 1, 0, 0, 1, 1, 1};
    const float transform[] = {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
    return platform::drawTexturedQuad(name, positions, coordinates, transform, error);
}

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
    const bool fixedFunction = platform::currentContextKind() == platform::ContextKind::GLES1;
    const auto& calls = platform::framebufferCalls(platform::currentContextKind());
    if (!calls.loaded()) {
        *error = "the context has no framebuffer objects";
        return false;
    }
    ReadTarget target(calls, width, height);
    if (!target.complete()) {
        *error = "cannot make a framebuffer of the texture's size";
        return false;
    }
    if (fixedFunction)
        drawOneToOne(texture.name(), width, height);
    else if (!drawWithProgram(texture.name(), width, height, error))
        return false;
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

}  // namespace texture2d_tool
