// texture2d-example: makes four textures with Texture2D (a PNG, a JPEG turned upright by its EXIF
// orientation, raw PVRTC data and a line of text), draws them as quads into an offscreen
// framebuffer on a surfaceless EGL context, and writes what it drew as a PNG.
//
//   texture2d-example PICTURE.png PHOTO.jpg TEXTURE.pvrtc OUT.png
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
#include <Texture2D.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr int kSide = 256;

int fail(const std::string& message) {
    std::fprintf(stderr, "texture2d-example: %s\n", message.c_str());
    return 1;
}

// The framebuffer object entry points are an extension: fetch them from the driver.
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

    bool load() {
        auto get = [](auto& slot, const char* name) {
            slot =
                reinterpret_cast<std::remove_reference_t<decltype(slot)>>(eglGetProcAddress(name));
            return slot != nullptr;
        };
        return get(genFramebuffers, "glGenFramebuffersOES") &&
               get(bindFramebuffer, "glBindFramebufferOES") &&
               get(deleteFramebuffers, "glDeleteFramebuffersOES") &&
               get(genRenderbuffers, "glGenRenderbuffersOES") &&
               get(bindRenderbuffer, "glBindRenderbufferOES") &&
               get(deleteRenderbuffers, "glDeleteRenderbuffersOES") &&
               get(renderbufferStorage, "glRenderbufferStorageOES") &&
               get(framebufferRenderbuffer, "glFramebufferRenderbufferOES") &&
               get(checkFramebufferStatus, "glCheckFramebufferStatusOES");
    }
};

// A GLES 1.1 context on Mesa's surfaceless platform: no window, no display server.
struct Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    std::string make() {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return "EGL lacks eglGetPlatformDisplayEXT";
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
            return "no surfaceless EGL display";
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return "EGL cannot bind OpenGL ES";
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE,
                                           0, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
            config = nullptr;  // surfaceless contexts may do without one
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT) return "EGL cannot make an OpenGL ES 1.1 context";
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
platform::Rect quad(float x, float y, float width, float height) {
    return platform::makeRect(x, static_cast<float>(kSide) - y - height, width, height);
}
platform::Point centre(float x, float y) {
    return {x, static_cast<float>(kSide) - y};
}

// Makes the textures and draws them; they are released here, while the context is current.
std::string draw(const std::string& picturePath, const std::string& photoPath,
                 const std::string& pvrtcPath) {
    // Paths that are not absolute name resources in the main bundle: make them absolute.
    namespace fs = std::filesystem;
    auto picture = Texture2D::initWithImagePath(fs::absolute(picturePath).string());
    if (!picture) return "cannot make a texture of " + picturePath;
    auto photo = Texture2D::initWithImagePath(fs::absolute(photoPath).string());
    if (!photo) return "cannot make a texture of " + photoPath;

    std::vector<uint8_t> pvrtcData;
    unsigned side = 0;
    std::string error;
    if (!readPvrtc(pvrtcPath, &pvrtcData, &side, &error)) return error;
    auto pvrtc =
        Texture2D::initWithData(pvrtcData.data(), kTexture2DPixelFormat_RGB_PVRTC4, side, side,
                                {static_cast<float>(side), static_cast<float>(side)});
    if (!pvrtc) return "cannot make a texture of " + pvrtcPath;

    const std::string words = "Texture2D";
    auto text = Texture2D::initWithString(&words, {128, 32}, platform::TextAlignment::Center,
                                          "sans-serif", 20);
    if (!text) return "cannot make a texture of the text";

    for (const auto* texture : {picture.get(), photo.get(), pvrtc.get(), text.get()})
        std::printf("%s\n", texture->description().c_str());

    glViewport(0, 0, kSide, kSide);
    glClearColor(0.25f, 0.25f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, kSide, 0, kSide, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // What Texture2D's drawing expects: texturing and both arrays on.
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    picture->drawInRect(quad(0, 0, 128, 128));
    photo->drawAtPoint(centre(192, 64));
    pvrtc->drawInRect(quad(0, 128, 128, 128));
    text->drawAtPoint(centre(192, 192));

    const GLenum glError = glGetError();
    if (glError != GL_NO_ERROR) return "OpenGL error " + std::to_string(glError) + " while drawing";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PICTURE.png PHOTO.jpg TEXTURE.pvrtc OUT.png\n", argv[0]);
        return 2;
    }

    Context context;
    if (const std::string error = context.make(); !error.empty()) return fail(error);
    FramebufferFunctions fbo{};
    if (!fbo.load()) return fail("the driver lacks GL_OES_framebuffer_object");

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

    std::string error = draw(argv[1], argv[2], argv[3]);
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
