#pragma once
// OpenGL ES 1.1 contexts over EGL (Mesa's surfaceless platform: no window needed). A context draws
// into framebuffer objects; a drawable layer's renderbuffer gets its storage from the context, and
// presenting reads the renderbuffer back into the layer.

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class DrawableLayer;

enum class RenderingAPI { OpenGLES1 = 1 };

class GLContext {
public:
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // A new context, or null and the reason when no OpenGL ES 1.1 context can be made here.
    static std::shared_ptr<GLContext> initWithAPI(RenderingAPI api, std::string* error = nullptr);
    // Switched off, no context is made, as on a machine without GL: for trying that path.
    static void setSwitchedOff(bool off);

    // Makes `context` (or none, for null) current on the calling thread.
    static bool setCurrentContext(GLContext* context);
    static GLContext* currentContext();

    // Gives the renderbuffer bound to `target` storage for `layer`: 8-bit RGBA at the layer's size
    // in pixels. Answers false (storage unchanged) for a bad target, no bound renderbuffer or an
    // empty layer.
    bool renderbufferStorage(GLenum target, DrawableLayer* layer);
    // Copies the renderbuffer bound to `target` into the layer it was given storage for.
    bool presentRenderbuffer(GLenum target);

private:
    explicit GLContext(void* eglContext);
    bool readRenderbuffer(GLuint renderbuffer, int width, int height);

    void* eglContext_;
    std::map<GLuint, std::weak_ptr<DrawableLayer* const>> storage_;  // renderbuffer -> its layer
    GLuint readFramebuffer_ = 0;  // scratch framebuffer for presenting
    std::vector<uint8_t> readback_;
};

}  // namespace platform
