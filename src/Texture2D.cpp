#include "Texture2D.h"

#include <GLES/glext.h>

#include <cstdio>
#include <cstring>

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/gl/CompressedTexture.h"

namespace {

struct UploadLayout {
    GLenum format;  // also the internal format
    GLenum type;    // 0 for the compressed layouts
};

UploadLayout uploadLayout(Texture2DPixelFormat pixelFormat) {
    switch (pixelFormat) {
        case kTexture2DPixelFormat_RGBA8888: return {GL_RGBA, GL_UNSIGNED_BYTE};
        case kTexture2DPixelFormat_RGBA4444: return {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
        case kTexture2DPixelFormat_RGBA5551: return {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
        case kTexture2DPixelFormat_RGB565: return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        case kTexture2DPixelFormat_RGB888: return {GL_RGB, GL_UNSIGNED_BYTE};
        case kTexture2DPixelFormat_L8: return {GL_LUMINANCE, GL_UNSIGNED_BYTE};
        case kTexture2DPixelFormat_A8: return {GL_ALPHA, GL_UNSIGNED_BYTE};
        case kTexture2DPixelFormat_LA88: return {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
        case kTexture2DPixelFormat_RGB_PVRTC2: return {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0};
        case kTexture2DPixelFormat_RGB_PVRTC4: return {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0};
        case kTexture2DPixelFormat_RGBA_PVRTC2: return {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0};
        case kTexture2DPixelFormat_RGBA_PVRTC4: return {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0};
        default: throw platform::InternalInconsistencyException("");
    }
}

}  // namespace

const char* texture2DPixelFormatName(Texture2DPixelFormat format) {
    static const char* const names[] = {"Automatic", "RGBA8888",   "RGBA4444",    "RGBA5551",
                                        "RGB565",    "RGB888",     "L8",          "A8",
                                        "LA88",      "RGB_PVRTC2", "RGB_PVRTC4",  "RGBA_PVRTC2",
                                        "RGBA_PVRTC4"};
    if (format < 0 || format > kTexture2DPixelFormat_RGBA_PVRTC4) return nullptr;
    return names[format];
}

std::shared_ptr<Texture2D> Texture2D::initWithData(const void* data,
                                                   Texture2DPixelFormat pixelFormat,
                                                   NSUInteger width, NSUInteger height,
                                                   CGSize size) {
    std::shared_ptr<Texture2D> self(new Texture2D());

    glGenTextures(1, &self->_name);
    GLint saveName = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saveName);
    glBindTexture(GL_TEXTURE_2D, self->_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

    const UploadLayout layout = uploadLayout(pixelFormat);  // throws before any upload
    if (layout.type == 0) {
        // 32-bit unsigned arithmetic, as the byte count of these layouts is defined.
        const uint32_t pixels = width * height;
        const uint32_t bytes = (pixelFormat == kTexture2DPixelFormat_RGB_PVRTC2 ||
                                pixelFormat == kTexture2DPixelFormat_RGBA_PVRTC2)
                                   ? pixels >> 2
                                   : pixels >> 1;
        platform::compressedTexImage2D(GL_TEXTURE_2D, 0, layout.format, static_cast<GLsizei>(width),
                                       static_cast<GLsizei>(height), 0,
                                       static_cast<GLsizei>(bytes), data);
    } else {
        // Rows are tightly packed: read exactly them, whatever the row length.
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(layout.format),
                     static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, layout.format,
                     layout.type, data);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saveName));

    const GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        std::printf("OpenGL error 0x%04X in %s\n", err,
                    "-[Texture2D initWithData:pixelFormat:pixelsWide:pixelsHigh:contentSize:]");
        return nullptr;  // releasing the object deletes its name
    }

    self->_size = size;
    self->_width = width;
    self->_height = height;
    self->_format = pixelFormat;
    self->_maxS = size.width / static_cast<float>(width);
    self->_maxT = size.height / static_cast<float>(height);
    return self;
}

Texture2D::~Texture2D() {
    if (_name) glDeleteTextures(1, &_name);
}

std::string Texture2D::description() const {
    return platform::format("<%s = %08llX | Name = %i | Dimensions = %ix%i | Coordinates = (%.2f, %.2f)>",
                            "Texture2D",
                            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)),
                            _name, _width, _height, static_cast<double>(_maxS),
                            static_cast<double>(_maxT));
}

// ---------------------------------------------------------------------------------------------
// Drawing

void Texture2D::drawAtPoint(CGPoint point) const { drawAtPoint(point, 0.0f); }

void Texture2D::drawAtPoint(CGPoint point, GLfloat depth) const {
    const GLfloat width = static_cast<GLfloat>(_width) * _maxS;
    const GLfloat height = static_cast<GLfloat>(_height) * _maxT;
    const GLfloat vertices[] = {
        point.x - width / 2, point.y - height / 2, depth,  //
        point.x + width / 2, point.y - height / 2, depth,  //
        point.x - width / 2, point.y + height / 2, depth,  //
        point.x + width / 2, point.y + height / 2, depth,  //
    };
    draw(vertices);
}

void Texture2D::drawInRect(CGRect rect) const { drawInRect(rect, 0.0f); }

void Texture2D::drawInRect(CGRect rect, GLfloat depth) const {
    const GLfloat x = rect.origin.x, y = rect.origin.y;
    const GLfloat w = rect.size.width, h = rect.size.height;
    const GLfloat vertices[] = {
        x,     y,     depth,  //
        x + w, y,     depth,  //
        x,     y + h, depth,  //
        x + w, y + h, depth,  //
    };
    draw(vertices);
}

void Texture2D::draw(const GLfloat vertices[12]) const {
    const GLfloat coordinates[] = {0, _maxT, _maxS, _maxT, 0, 0, _maxS, 0};
    glBindTexture(GL_TEXTURE_2D, _name);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void Texture2D::preload() const {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    drawInRect(platform::makeRect(-2.0f, -2.0f, 0.1f, 0.1f));
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}
