// The least a GL program does for the game's nine-sprite frame: an OpenGL ES 1.1 context on
// surfaceless EGL with the driver's defaults, the game's projection, nine 128x128 sprites blended
// into a 320x480 framebuffer of its own, read back and copied once. The floor for the headless
// frame, run as a process of its own so that nothing of the game's set-up reaches it.
//   bench_minimal_sprites FRAMES
// prints the wall seconds per frame of FRAMES frames (after one untimed frame) on standard output.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MinimalContext.h"

namespace {

constexpr int kWidth = 320, kHeight = 480, kSprite = 128;

// A disc with a soft, premultiplied edge: opaque in the middle, partly transparent at its rim.
std::vector<unsigned char> spritePixels() {
    std::vector<unsigned char> pixels(size_t{kSprite} * kSprite * 4);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            const double d = std::hypot(x + 0.5 - kSprite / 2.0, y + 0.5 - kSprite / 2.0);
            const double a = std::fmin(1.0, std::fmax(0.0, (kSprite / 2.0 - d) / 6.0));
            unsigned char* p = &pixels[(size_t(y) * kSprite + x) * 4];
            p[0] = static_cast<unsigned char>(230 * a);
            p[1] = static_cast<unsigned char>(120 * a);
            p[2] = static_cast<unsigned char>(40 * a);
            p[3] = static_cast<unsigned char>(255 * a);
        }
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    const long frames = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (frames < 1) {
        std::fprintf(stderr, "usage: bench_minimal_sprites FRAMES\n");
        return 2;
    }
    minimal::Context context;
    if (!minimal::start(context, kWidth, kHeight)) return 2;

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<unsigned char> sprite = spritePixels();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSprite, kSprite, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 sprite.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

    // The game's projection: a 60 degree field of view from 0.1 to 1000, the screen's aspect.
    glMatrixMode(GL_PROJECTION);
    const GLfloat size = 0.1f * std::tan(30.0f * 3.14159265f / 180.0f);
    const GLfloat aspect = float(kWidth) / float(kHeight);
    glFrustumf(-size, size, -size / aspect, size / aspect, 0.1f, 1000.0f);
    glMatrixMode(GL_MODELVIEW);
    static const GLfloat kVertices[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    static const GLshort kTexcoords[8] = {1, 1, 0, 1, 1, 0, 0, 0};
    static const GLfloat kLocations[18] = {-0.65f, 0.4f,  0.0f, 0.4f,  0.65f, 0.4f,
                                           -0.65f, -0.3f, 0.0f, -0.3f, 0.65f, -0.3f,
                                           -0.65f, -1.0f, 0.0f, -1.0f, 0.65f, -1.0f};
    glVertexPointer(2, GL_FLOAT, 0, kVertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glTexCoordPointer(2, GL_SHORT, 0, kTexcoords);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glClearColor(0.5f, 0.7f, 0.8f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);

    std::vector<unsigned char> readback(size_t{kWidth} * kHeight * 4), copy(readback.size());
    const auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int k = 0; k < 9; ++k) {
            glPushMatrix();
            glTranslatef(kLocations[2 * k], kLocations[2 * k + 1], -2.0f);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glPopMatrix();
        }
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, readback.data());
        std::memcpy(copy.data(), readback.data(), readback.size());
    };
    frame();
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; ++i) frame();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    // The sprites must have reached the pixels: each covers thousands of them.
    long sprites = 0;
    for (size_t i = 0; i < copy.size(); i += 4) sprites += copy[i + 1] < 170;
    if (sprites < 9 * 400) {
        std::fprintf(stderr, "bench_minimal_sprites: the sprites did not reach the pixels\n");
        return 3;
    }
    std::printf("%.9g\n", took.count() / static_cast<double>(frames));
    return 0;
}
