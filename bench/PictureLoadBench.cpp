// A picture file to a texture through Texture2D::initWithImagePath, against the single-header
// loader programmers reach for instead (stb_image, linked from Debian's libstb) making the same
// texture: the file read, decoded, premultiplied, reduced to fit 1024 a side where it is larger
// (stb_image_resize) and placed in its power-of-two texture, then uploaded. WebP, which stb_image
// does not read, takes libwebp's own decoder as its floor. The pictures are written first: RGBA
// PNGs of 256 and 1024 a side, a 4000 x 3000 photo as JPEG and as PNG, a 2048 x 2048 WebP.

#include <GLES/gl.h>
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stdlib.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "JpegWriting.h"
#include "Ratio.h"
#include "texture2d/HeadlessContext.h"
#include "texture2d/Texture2D.h"
#include "texture2d/TextureWriting.h"

using namespace texture2d;

namespace {

// The bar: no slower than the fastest loader a programmer would pick instead.
constexpr double kBound = 1.0;

enum class Kind { Png, Jpeg, Webp };

struct Picture {
    const char* name;
    Kind kind;
    uint32_t width, height;
    bool alpha;
    bool native;  // at its own size (TextureOptions::ImageSize::Native), not the 1024 path
    std::string path;
};

Picture pictures[] = {
    {"load/png-256-rgba", Kind::Png, 256, 256, true, false, {}},
    {"load/png-1024-rgba", Kind::Png, 1024, 1024, true, false, {}},
    {"load/jpeg-4000x3000", Kind::Jpeg, 4000, 3000, false, false, {}},
    {"load/png-4000x3000", Kind::Png, 4000, 3000, false, false, {}},
    {"load/webp-2048", Kind::Webp, 2048, 2048, false, false, {}},
    {"load-native/jpeg-4000x3000", Kind::Jpeg, 4000, 3000, false, true, {}},
    {"load-native/png-4000x3000", Kind::Png, 4000, 3000, false, true, {}},
    {"load-native/webp-2048", Kind::Webp, 2048, 2048, false, true, {}},
};

// Smooth colour fields, a hard-edged disc and grain: compresses like a photograph. Alpha, when
// asked for, runs from opaque to clear down the lower half, clear inside the disc.
std::vector<uint8_t> photo(uint32_t width, uint32_t height, bool alpha) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    bench::Noise noise(5);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            const double u = double(x) / width, v = double(y) / height;
            const double dx = u - 0.6, dy = v - 0.4;
            const bool disc = dx * dx + dy * dy < 0.03;
            const double field[3] = {120 + 90 * std::sin(u * 11 + v * 4),
                                     110 + 80 * std::cos(v * 9 - u * 2),
                                     disc ? 200.0 : 90 + 60 * std::sin((u + v) * 6)};
            for (int c = 0; c < 3; ++c) {
                const int grain = static_cast<int>(noise.next() % 13) - 6;
                p[c] = static_cast<uint8_t>(std::clamp(int(field[c]) + grain, 0, 255));
            }
            p[3] = !alpha || v < 0.5 ? 255 : disc ? 0 : uint8_t(255 - (v - 0.5) * 2 * 255);
        }
    return rgba;
}

bool writeJpeg(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width,
               uint32_t height) {
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(width) * height * 3);
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i] + 3);
    return bench::writeRgbJpeg(path, rgb.data(), width, height);
}

bool writeWebp(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width,
               uint32_t height) {
    uint8_t* out = nullptr;
    const size_t size =
        WebPEncodeRGBA(rgba.data(), int(width), int(height), int(width) * 4, 85, &out);
    if (size == 0) return false;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out), std::streamsize(size));
    WebPFree(out);
    return true;
}

bool writePicture(Picture& p, const std::string& folder) {
    const std::vector<uint8_t> rgba = photo(p.width, p.height, p.alpha);
    const char* extension = p.kind == Kind::Png ? ".png" : p.kind == Kind::Jpeg ? ".jpg" : ".webp";
    p.path = folder + "/" + std::to_string(p.width) + "x" + std::to_string(p.height) +
             (p.native ? "-native" : "") + extension;
    switch (p.kind) {
        case Kind::Png:
            return writePngFile(p.path, rgba.data(), p.width, p.height);
        case Kind::Jpeg:
            return writeJpeg(p.path, rgba, p.width, p.height);
        case Kind::Webp:
            return writeWebp(p.path, rgba, p.width, p.height);
    }
    return false;
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the classic load makes of a picture: its size when it fits 1024 a side, else the largest
// size of its shape that does, in the power-of-two texture that holds it.
struct Placement {
    uint32_t width, height, textureWidth, textureHeight;
};

uint32_t powerOfTwoAtLeast(uint32_t side) {
    uint32_t p = 1;
    while (p < side) p <<= 1;
    return p;
}

Placement placementOf(uint32_t width, uint32_t height, bool native) {
    if (native) return {width, height, width, height};
    const uint32_t largest = std::max(width, height);
    if (largest > Texture2D::kMaxTextureSize) {
        const double scale = double(Texture2D::kMaxTextureSize) / largest;
        width = uint32_t(width * scale);
        height = uint32_t(height * scale);
    }
    return {width, height, powerOfTwoAtLeast(width), powerOfTwoAtLeast(height)};
}

// The other loader's whole way to the same texture.
GLuint loadTheirs(const Picture& p) {
    const std::vector<uint8_t> bytes = readAll(p.path);
    int width = 0, height = 0, channels = 0;
    uint8_t* decoded = nullptr;
    if (p.kind == Kind::Webp)
        decoded = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
    else
        decoded =
            stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
    if (!decoded) return 0;
    const Placement place = placementOf(uint32_t(width), uint32_t(height), p.native);
    std::vector<uint8_t> texture(size_t(place.textureWidth) * place.textureHeight * 4, 0);
    if (place.width == uint32_t(width) && place.height == uint32_t(height)) {
        for (uint32_t y = 0; y < place.height; ++y)
            std::copy_n(decoded + size_t(y) * width * 4, size_t(width) * 4,
                        &texture[size_t(y) * place.textureWidth * 4]);
    } else {
        stbir_resize_uint8(decoded, width, height, 0, texture.data(), int(place.width),
                           int(place.height), int(place.textureWidth) * 4, 4);
    }
    if (p.kind == Kind::Webp)
        WebPFree(decoded);
    else
        stbi_image_free(decoded);
    if (p.alpha) premultiplyRgba8(texture.data(), texture.size() / 4);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(place.textureWidth),
                 GLsizei(place.textureHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

void BM_Load(benchmark::State& state) {
    const Picture& p = pictures[state.range(0)];
    state.SetLabel(p.name);
    const Placement place = placementOf(p.width, p.height, p.native);
    TextureOptions options;
    if (p.native) options.imageSize = TextureOptions::ImageSize::Native;
    const auto loadOurs = [&] {
        return Texture2D::initWithImagePath(p.path, false, kTexture2DPixelFormat_RGBA8888, options);
    };
    // Both must make the texture before their times mean anything.
    auto check = loadOurs();
    if (!check || check->pixelsWide() != place.textureWidth ||
        check->pixelsHigh() != place.textureHeight) {
        state.SkipWithError("Texture2D made no texture of the expected size");
        return;
    }
    check.reset();
    GLuint theirs = loadTheirs(p);
    if (!theirs) {
        state.SkipWithError("the other loader could not read the picture");
        return;
    }
    glDeleteTextures(1, &theirs);
    theirs = 0;

    std::shared_ptr<Texture2D> ours;
    const auto timings = bench::timeParts(state,
                                          {{"Texture2D", [&] { ours = loadOurs(); }},
                                           {"other loader", [&] { theirs = loadTheirs(p); }}},
                                          0, [&] {
                                              ours.reset();
                                              glDeleteTextures(1, &theirs);
                                              theirs = 0;
                                          });
    bench::reportRatio(state, p.name, timings[0], timings[1], kBound);
}
BENCHMARK(BM_Load)
    ->DenseRange(0, int(std::size(pictures)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/zintra-bench-load-XXXXXX";
    std::unique_ptr<HeadlessContext> context;
    const int status = bench::runBenchmarks(argc, argv, [&] {
        Error error;
        context = HeadlessContext::make(ContextKind::GLES1, &error);
        if (!context) {
            std::fprintf(stderr, "bench_load: no context: %s\n", error.message.c_str());
            return false;
        }
        if (!mkdtemp(folder)) return false;
        for (Picture& p : pictures)
            if (!writePicture(p, folder)) {
                std::fprintf(stderr, "bench_load: cannot write %s in %s\n", p.name, folder);
                return false;
            }
        return true;
    });
    for (const Picture& p : pictures)
        if (!p.path.empty()) std::remove(p.path.c_str());
    std::remove(folder);
    return status;
}
