// Reading a texture back: drawn texel for texel into a framebuffer of its own, then read. The
// fixed-function pipeline draws it in OpenGL ES 1.1, the library's own shader program elsewhere.
#include "texture2d/TexelReadBack.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "Texture2DSupport.h"
#include "formats/layouts/DeepPixels.h"
#include "gl/ContextKind.h"
#include "gl/FramebufferCalls.h"
#include "gl/QuadProgram.h"
#include "texture2d/QuietCalls.h"

namespace texture2d {
namespace {

// A framebuffer with one renderbuffer (RGBA8, or RGBA32F for floats), bound while it lives; the
// framebuffer bound before it is bound again when it goes.
constexpr GLenum kRgba32f = 0x8814;

class ReadTarget {
public:
    ReadTarget(const platform::FramebufferCalls& fb, GLsizei width, GLsizei height,
               GLenum storage = GL_RGBA8_OES)
        : fb_(fb) {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous_);
        fb_.genFramebuffers(1, &framebuffer_);
        fb_.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
        fb_.genRenderbuffers(1, &renderbuffer_);
        fb_.bindRenderbuffer(GL_RENDERBUFFER_OES, renderbuffer_);
        fb_.renderbufferStorage(GL_RENDERBUFFER_OES, storage, width, height);
        fb_.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                    GL_RENDERBUFFER_OES, renderbuffer_);
    }
    ~ReadTarget() {
        fb_.bindFramebuffer(GL_FRAMEBUFFER_OES, GLuint(previous_));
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
    GLint previous_ = 0;
    GLuint framebuffer_ = 0;
    GLuint renderbuffer_ = 0;
};

// The state the draw below changes in every kind of context, put back when it goes.
class SavedState {
public:
    explicit SavedState(GLuint texture) : texture_(texture) {
        glGetIntegerv(GL_VIEWPORT, viewport_);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_);
        blend_ = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding_);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment_);
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter_);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter_);
    }
    ~SavedState() {
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter_);
        glBindTexture(GL_TEXTURE_2D, GLuint(binding_));
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment_);
        if (blend_) glEnable(GL_BLEND);
        glClearColor(clear_[0], clear_[1], clear_[2], clear_[3]);
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    GLuint texture_;
    GLint viewport_[4] = {};
    GLfloat clear_[4] = {};
    GLboolean blend_ = GL_FALSE;
    GLint binding_ = 0, packAlignment_ = 4, minFilter_ = 0, magFilter_ = 0;
};

// And what the fixed-function draw changes besides.
class SavedFixedFunctionState {
public:
    SavedFixedFunctionState() {
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        texturing_ = glIsEnabled(GL_TEXTURE_2D);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode_);
        glGetFloatv(GL_CURRENT_COLOR, color_);
        vertexArray_ = glIsEnabled(GL_VERTEX_ARRAY);
        coordinateArray_ = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    }
    ~SavedFixedFunctionState() {
        if (vertexArray_) glEnableClientState(GL_VERTEX_ARRAY);
        if (coordinateArray_) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glColor4f(color_[0], color_[1], color_[2], color_[3]);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode_);
        if (!texturing_) glDisable(GL_TEXTURE_2D);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GLenum(matrixMode_));
    }
    SavedFixedFunctionState(const SavedFixedFunctionState&) = delete;
    SavedFixedFunctionState& operator=(const SavedFixedFunctionState&) = delete;

private:
    GLint matrixMode_ = GL_MODELVIEW, envMode_ = GL_MODULATE;
    GLfloat color_[4] = {1, 1, 1, 1};
    GLboolean texturing_ = GL_FALSE, vertexArray_ = GL_FALSE, coordinateArray_ = GL_FALSE;
};

void prepare(GLuint name, GLsizei width, GLsizei height) {
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// Every texel 1:1 with nearest sampling, texture row 0 on framebuffer row 0: with the library's
// own shader program where there is no fixed-function pipeline (`exact`: sampling at full
// precision, for floats).
bool drawWithProgram(GLuint name, GLsizei width, GLsizei height, bool exact, std::string* error) {
    prepare(name, width, height);
    const float w = float(width), h = float(height);
    const float positions[] = {0, 0, 0, w, 0, 0, 0, h, 0, w, h, 0};
    const float coordinates[] = {0, 0, 1, 0, 0, 1, 1, 1};
    const float transform[] = {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
    return platform::drawTexturedQuad(name, positions, coordinates, transform, error, exact);
}

void drawOneToOne(GLuint name, GLsizei width, GLsizei height) {
    const SavedFixedFunctionState saved;
    prepare(name, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, GLfloat(width), 0, GLfloat(height), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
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

std::string glErrorLine(GLenum code) {
    char line[48];
    std::snprintf(line, sizeof line, "OpenGL error 0x%04X reading the texels", code);
    return line;
}

// The framebuffer texels are drawn into and how they are read from it.
struct ReadFormat {
    GLenum storage;  // the renderbuffer's internal format
    GLenum type;     // glReadPixels's type, with GL_RGBA
    size_t bytes;    // of one channel as read
};
constexpr ReadFormat kEightBits{GL_RGBA8_OES, GL_UNSIGNED_BYTE, 1};
constexpr ReadFormat kFloats{kRgba32f, GL_FLOAT, 4};
constexpr GLenum kRgba16f = 0x881A, kHalfFloatOes = 0x8D61, kHalfFloatEs3 = 0x140B;
constexpr ReadFormat kHalfFloats{kRgba16f, kHalfFloatOes, 2};
// The same framebuffer, read as the driver names it (Mesa: the OpenGL ES 3 half-float type).
constexpr ReadFormat kHalvesAsEs3Names{kRgba16f, kHalfFloatEs3, 2};
constexpr ReadFormat kFloatsFromHalves{kRgba16f, GL_FLOAT, 4};

// Where the current context reads texels back beyond 8 bits: into RGBA32F in desktop GL from 3.0
// and OpenGL ES 3 with EXT_color_buffer_float; into half floats in OpenGL ES 2.0 with
// EXT_color_buffer_half_float (its deep textures are half floats alone). Null elsewhere.
const ReadFormat* floatReadFormat(platform::ContextKind kind) {
    using K = platform::ContextKind;
    if (kind == K::DesktopCompatibility || kind == K::DesktopCore)
        return platform::currentContextVersion() >= 30 ? &kFloats : nullptr;
    if (kind == K::GLES3 && platform::currentContextHasExtension("GL_EXT_color_buffer_float"))
        return &kFloats;
    if (kind == K::GLES2 && platform::currentContextHasExtension("GL_EXT_color_buffer_half_float"))
        return &kHalfFloats;
    return nullptr;
}

// Level 0 drawn texel for texel into a framebuffer and read back, width * height * 4 channels of
// `format` (floats: as the context offers them, null for none); empty with the reason in *why.
std::vector<uint8_t> readTexels(const Texture2D& texture, bool floats, Error* why,
                                const ReadFormat** used) {
    const platform::ContextKind kind = platform::currentContextKind();
    if (kind == platform::ContextKind::None) {
        quiet::setError(why, ErrorKind::NoContext, "no GL context is current");
        return {};
    }
    const auto width = GLsizei(texture.pixelsWide()), height = GLsizei(texture.pixelsHigh());
    if (width <= 0 || height <= 0 || !texture.name()) {
        quiet::setError(why, ErrorKind::InvalidArgument, "the texture has no texels");
        return {};
    }
    const auto& calls = platform::framebufferCalls(kind);
    if (!calls.loaded()) {
        quiet::setError(why, ErrorKind::Unsupported, "the context has no framebuffer objects");
        return {};
    }
    const ReadFormat* format = floats ? floatReadFormat(kind) : &kEightBits;
    if (!format) {
        quiet::setError(why, ErrorKind::Unsupported,
                        std::string("this ") + platform::contextKindName(kind) +
                            " context renders into no float framebuffer: texels are read back "
                            "in 8 bits alone");
        return {};
    }
    // Before any GL call of ours, so an error the program left pending is not taken for one.
    detail::setPendingGLErrorAside();
    const SavedState saved(texture.name());
    const ReadTarget target(calls, width, height, format->storage);
    if (!target.complete()) {
        quiet::setError(why, ErrorKind::TooLarge,
                        "cannot make a framebuffer of the texture's size");
        return {};
    }
    if (format == &kHalfFloats) {
        // OpenGL ES 2.0 reads beyond RGBA bytes only as the format and type the driver names.
        GLint readFormat = 0, readType = 0;
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT_OES, &readFormat);
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE_OES, &readType);
        if (readFormat == GL_RGBA && readType == GL_FLOAT)
            format = &kFloatsFromHalves;
        else if (readFormat == GL_RGBA && readType == kHalfFloatEs3)
            format = &kHalvesAsEs3Names;
        else if (readFormat != GL_RGBA || readType != GLint(kHalfFloats.type)) {
            quiet::setError(why, ErrorKind::Unsupported,
                            "this GLES2 context reads its half-float framebuffer back in no "
                            "float format");
            return {};
        }
    }
    *used = format;
    std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4 * format->bytes);
    std::string reason;
    if (kind == platform::ContextKind::GLES1) {
        drawOneToOne(texture.name(), width, height);
    } else if (!drawWithProgram(texture.name(), width, height, floats, &reason)) {
        quiet::setError(why, ErrorKind::GLError, reason);
        return {};
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Framebuffer row 0 holds texture row 0, the picture's top row: rows come out in order.
    glReadPixels(0, 0, width, height, GL_RGBA, format->type, texels.data());
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        quiet::setError(why, ErrorKind::GLError, glErrorLine(e));
        return {};
    }
    return texels;
}

}  // namespace

std::vector<uint8_t> readTexelsRgba8(const Texture2D& texture, Error* error) {
    return quiet::reporting(error, [&](Error* why) {
        const ReadFormat* used = nullptr;
        return readTexels(texture, false, why, &used);
    });
}

std::vector<float> readTexelsRgbaFloat(const Texture2D& texture, Error* error) {
    return quiet::reporting(error, [&](Error* why) {
        const ReadFormat* used = nullptr;
        const std::vector<uint8_t> bytes = readTexels(texture, true, why, &used);
        std::vector<float> texels(bytes.size() / (used ? used->bytes : 1));
        for (size_t i = 0; i < texels.size(); ++i) {
            if (used->bytes == 4) {
                std::memcpy(&texels[i], bytes.data() + i * 4, 4);
            } else {
                uint16_t half = 0;
                std::memcpy(&half, bytes.data() + i * 2, 2);
                texels[i] = platform::halfToFloat(half);
            }
        }
        return texels;
    });
}

}  // namespace texture2d
