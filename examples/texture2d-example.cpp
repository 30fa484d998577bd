// texture2d-example: makes four textures with Texture2D (a PNG, a JPEG turned upright by its EXIF
// orientation, raw PVRTC data and a line of text), draws them as quads into an offscreen
// framebuffer on a surfaceless EGL context, and writes what it drew as a PNG.
//
//   texture2d-example [--gles3] PICTURE.png PHOTO.jpg TEXTURE.pvrtc OUT.png
//
// By default the context is OpenGL ES 1.1 and the quads are placed by its fixed-function
// matrices; with --gles3 it is OpenGL ES 3, and the same projection is handed to each draw.
//
// TEXTURE.pvrtc holds raw 4-bit-per-pixel RGB PVRTC data for a square texture; its side comes from
// the file's size. The picture is 256x256, on a gray of 64; with the top-left corner as origin:
//   PICTURE  stretched over x 0..128, y 0..128
//   PHOTO    at its own size, centred on (192, 64)
//   TEXTURE  stretched over x 0..128, y 128..256
//   text     "Texture2D" in 20-point sans-serif, 128x32, centred on (192, 192)

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <png.h>
#include <sys/stat.h>
#include <texture2d/Texture2D.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

using namespace texture2d;

namespace {

constexpr int kSide = 256;

int fail(const std::string& message) {
    std::fprintf(stderr, "texture2d-example: %s\n", message.c_str());
    return 1;
}

// The framebuffer object entry points: an extension in OpenGL ES 1.1 (the OES names), core from
// OpenGL ES 2.0. Fetched from the driver either way.
struct FramebufferFunctions {
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers;
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers;
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer;
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers;
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus;

    bool load(const std::string& suffix) {
        auto get = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
                eglGetProcAddress((name + suffix).c_str()));
            return slot != nullptr;
        };
        return get(genFramebuffers, "glGenFramebuffers") &&
               get(bindFramebuffer, "glBindFramebuffer") &&
               get(deleteFramebuffers, "glDeleteFramebuffers") &&
               get(genRenderbuffers, "glGenRenderbuffers") &&
               get(bindRenderbuffer, "glBindRenderbuffer") &&
               get(deleteRenderbuffers, "glDeleteRenderbuffers") &&
               get(renderbufferStorage, "glRenderbufferStorage") &&
               get(framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
               get(checkFramebufferStatus, "glCheckFramebufferStatus");
    }
};

// An OpenGL ES 1.1 or 3 context on Mesa's surfaceless platform: no window, no display server.
struct Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    std::string make(int version) {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return "EGL lacks eglGetPlatformDisplayEXT";
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
            return "no surfaceless EGL display";
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return "EGL cannot bind OpenGL ES";
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                           version == 1 ? EGL_OPENGL_ES_BIT : EGL_OPENGL_ES3_BIT,
                                           EGL_SURFACE_TYPE, 0, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
            config = nullptr;  // surfaceless contexts may do without one
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, version, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT)
            return "EGL cannot make an OpenGL ES " + std::string(version == 1 ? "1.1" : "3") +
                   " context";
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            return "EGL cannot make the context current";
        return {};
    }

    ~Context() {
        if (context != EGL_NO_CONTEXT) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (display != EGL_NO_DISPLAY) eglTerminate(display);
    }
};

// Raw PVRTC data: a regular file of a size that a square power-of-two texture of 8 to 2048 pixels
// a side takes at 4 bits a pixel. Checked before anything is read.
bool readPvrtc(const std::string& path, std::vector<uint8_t>* data, unsigned* side,
               std::string* error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = path + " is not a regular file";
        return false;
    }
    const auto size = static_cast<unsigned long long>(info.st_size);
    for (unsigned s = 8; s <= 2048; s *= 2) {
        if (size == static_cast<unsigned long long>(s) * s / 2) *side = s;
    }
    if (*side == 0) {
        *error = path + ": " + std::to_string(size) +
                 " bytes is not a square 4bpp PVRTC texture of 8 to 2048 pixels a side";
        return false;
    }
    data->resize(size);
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(data->data()), static_cast<std::streamsize>(size))) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

// libpng reports errors by longjmp: this frame holds nothing with a destructor.
bool writeRows(png_structp png, png_infop info, FILE* file, const uint8_t* rgba, int width,
               int height) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgba + static_cast<size_t>(y) * width * 4);
    png_write_end(png, nullptr);
    return true;
}

// RGBA rows, top first, as a PNG: written beside `path` and renamed into place.
bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
              std::string* error) {
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        *error = "cannot create " + temporary;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && writeRows(png, info, file, rgba.data(), width, height);
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// Rectangles in the picture's top-down coordinates, turned into GL's bottom-up ones.
Rect quad(float x, float y, float width, float height) {
    return makeRect(x, static_cast<float>(kSide) - y - height, width, height);
}
Point centre(float x, float y) {
    return {x, static_cast<float>(kSide) - y};
}

// Makes the textures and draws them; they are released here, while the context is current.
std::string draw(const std::string& picturePath, const std::string& photoPath,
                 const std::string& pvrtcPath, bool gles3) {
    // Every failure hands back why; the library has printed its own line as well.
    Error error;
    auto picture = Texture2D::initWithImagePath(picturePath, false, kTexture2DPixelFormat_Automatic,
                                                {}, &error);
    if (!picture) return error.message;
    auto photo =
        Texture2D::initWithImagePath(photoPath, false, kTexture2DPixelFormat_Automatic, {}, &error);
    if (!photo) return error.message;

    std::vector<uint8_t> pvrtcData;
    unsigned side = 0;
    std::string why;
    if (!readPvrtc(pvrtcPath, &pvrtcData, &side, &why)) return why;
    auto pvrtc =
        Texture2D::initWithData(pvrtcData.data(), kTexture2DPixelFormat_RGB_PVRTC4, side, side,
                                {static_cast<float>(side), static_cast<float>(side)}, {}, &error);
    if (!pvrtc) return error.message;

    const std::string words = "Texture2D";
    auto text = Texture2D::initWithString(&words, {128, 32}, TextAlignment::Center, "sans-serif",
                                          20, {}, &error);
    if (!text) return error.message;

    for (const auto* texture : {picture.get(), photo.get(), pvrtc.get(), text.get()})
        std::printf("%s\n", texture->description().c_str());

    glViewport(0, 0, kSide, kSide);
    glClearColor(0.25f, 0.25f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // x and y from 0 to kSide onto clip space, as glOrthof(0, kSide, 0, kSide, -1, 1) makes it.
    const float s = 2.0f / kSide;
    const float projection[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    const float* transform = nullptr;
    if (gles3) {
        transform = projection;  // the library draws with its own shader program
    } else {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // What Texture2D's drawing expects in OpenGL ES 1.1: texturing and both arrays on.
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }

    picture->drawInRect(quad(0, 0, 128, 128), 0, transform);
    photo->drawAtPoint(centre(192, 64), 0, transform);
    pvrtc->drawInRect(quad(0, 128, 128, 128), 0, transform);
    text->drawAtPoint(centre(192, 192), 0, transform);

    const GLenum glError = glGetError();
    if (glError != GL_NO_ERROR) return "OpenGL error " + std::to_string(glError) + " while drawing";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const bool gles3 = argc == 6 && std::string(argv[1]) == "--gles3";
    if (gles3) ++argv, --argc;
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s [--gles3] PICTURE.png PHOTO.jpg TEXTURE.pvrtc OUT.png\n",
                     argv[0]);
        return 2;
    }

    Context context;
    if (const std::string error = context.make(gles3 ? 3 : 1); !error.empty()) return fail(error);
    FramebufferFunctions fbo{};
    if (!fbo.load(gles3 ? "" : "OES")) return fail("the driver lacks framebuffer objects");

    GLuint framebuffer = 0, renderbuffer = 0;
    fbo.genFramebuffers(1, &framebuffer);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    fbo.genRenderbuffers(1, &renderbuffer);
    fbo.bindRenderbuffer(GL_RENDERBUFFER_OES, renderbuffer);
    fbo.renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, kSide, kSide);
    fbo.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                renderbuffer);
    if (fbo.checkFramebufferStatus(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES)
        return fail("the offscreen framebuffer is not complete");

    std::string error = draw(argv[1], argv[2], argv[3], gles3);
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
    if (error.empty()) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    fbo.deleteRenderbuffers(1, &renderbuffer);
    fbo.deleteFramebuffers(1, &framebuffer);
    if (!error.empty()) return fail(error);

    // GL's rows run bottom up; a PNG's top down.
    std::vector<uint8_t> picture(pixels.size());
    const size_t row = static_cast<size_t>(kSide) * 4;
    for (int y = 0; y < kSide; ++y)
        std::copy_n(&pixels[(kSide - 1 - y) * row], row, &picture[y * row]);
    if (!writePng(argv[4], picture, kSide, kSide, &error)) return fail(error);
    return 0;
}
