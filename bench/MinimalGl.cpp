// The least a program showing one GL frame must do: an OpenGL ES 1.1 context on surfaceless EGL,
// one 320x480 framebuffer cleared and read back. The floor for the game's start-up.

#include <cstdio>
#include <vector>

#include "MinimalContext.h"

int main() {
    constexpr int kWidth = 320, kHeight = 480;
    minimal::Context context;
    if (!minimal::start(context, kWidth, kHeight)) return 2;
    glClearColor(0.5f, 0.7f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<unsigned char> pixels(size_t{kWidth} * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // 0.5, 0.7 and 0.8 of 255, give or take the driver's rounding.
    const auto near = [](int value, int wanted) {
        return value >= wanted - 1 && value <= wanted + 1;
    };
    const bool cleared = near(pixels[0], 128) && near(pixels[1], 179) && near(pixels[2], 204);

    if (!cleared) std::fprintf(stderr, "bench_minimal_gl: the clear did not reach the pixels\n");
    return cleared ? 0 : 3;
}
