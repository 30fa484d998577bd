// Texture2D::initWithImageRef of a 1024x1024 RGBA picture into each layout, against a memcpy of its
// 4 MiB. Beside the whole call, the same iteration times its two halves on their own: the
// upload (glTexImage2D of pixels already in the layout) and the drawing into the layout's bitmap
// (the BitmapContext calls initWithImageRef makes), so "without the upload" is whole minus upload.

#include <GLES/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Ratio.h"
#include "Texture2DSupport.h"
#include "gl/GLContext.h"
#include "raster/BitmapContext.h"
#include "raster/ColorSpace.h"
#include "texture2d/Texture2D.h"

using namespace texture2d;

namespace {

constexpr uint32_t kSide = 1024;
constexpr size_t kPixels = size_t{kSide} * kSide;

// What initWithImageRef draws each layout into, and what it uploads: mirrors Texture2D.cpp.
struct Layout {
    Texture2DPixelFormat format;
    double bound;
    size_t bitmapBytesPerPixel;
    size_t bitsPerComponent;
    bool gray, rgb;
    uint32_t bitmapInfo;
    GLenum glFormat, glType;
    size_t uploadBytesPerPixel;
};

constexpr uint32_t info(platform::ImageAlphaInfo a, uint32_t order = 0) {
    return static_cast<uint32_t>(a) | order;
}
using platform::ImageAlphaInfo;
constexpr uint32_t k32Big = platform::kBitmapByteOrder32Big;
constexpr uint32_t k16Little = platform::kBitmapByteOrder16Little;

const Layout kLayouts[] = {
    {kTexture2DPixelFormat_RGBA8888, 4, 4, 8, false, true,
     info(ImageAlphaInfo::PremultipliedLast, k32Big), GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {kTexture2DPixelFormat_RGBA4444, 6, 4, 8, false, true,
     info(ImageAlphaInfo::PremultipliedLast, k32Big), GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2},
    {kTexture2DPixelFormat_RGBA5551, 6, 2, 5, false, true,
     info(ImageAlphaInfo::NoneSkipFirst, k16Little), GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2},
    {kTexture2DPixelFormat_RGB565, 6, 4, 8, false, true, info(ImageAlphaInfo::NoneSkipLast, k32Big),
     GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
    {kTexture2DPixelFormat_RGB888, 6, 4, 8, false, true, info(ImageAlphaInfo::NoneSkipLast, k32Big),
     GL_RGB, GL_UNSIGNED_BYTE, 3},
    {kTexture2DPixelFormat_L8, 4, 1, 8, true, false, info(ImageAlphaInfo::None), GL_LUMINANCE,
     GL_UNSIGNED_BYTE, 1},
    {kTexture2DPixelFormat_A8, 4, 1, 8, false, false, info(ImageAlphaInfo::Only), GL_ALPHA,
     GL_UNSIGNED_BYTE, 1},
    {kTexture2DPixelFormat_LA88, 6, 4, 8, false, true,
     info(ImageAlphaInfo::PremultipliedLast, k32Big), GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2},
};

std::shared_ptr<platform::GLContext> glContext;
std::shared_ptr<platform::Image> source;
std::shared_ptr<const Image> sourceHandle;  // the same picture, as the library takes it

// A photo-like picture: smooth colour fields with grain, and alpha from opaque to clear.
std::shared_ptr<platform::Image> makeSource() {
    std::vector<uint8_t> rgba(kPixels * 4);
    bench::Noise noise(7);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            uint8_t* p = &rgba[(size_t{y} * kSide + x) * 4];
            const int grain = static_cast<int>(noise.next() % 9) - 4;
            p[0] = static_cast<uint8_t>(std::clamp<int>(int(x / 4) + grain, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp<int>(int(y / 4) + grain, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp<int>(int((x + y) / 8) + grain, 0, 255));
            p[3] = static_cast<uint8_t>(y < kSide / 2 ? 255 : 255 - (y - kSide / 2) / 2);
        }
    return platform::Image::fromPixels(platform::RawPixelLayout::RGBA8888, kSide, kSide,
                                       rgba.data(), kSide * 4);
}

// The drawing half of initWithImageRef, through the same platform calls.
// Answers the drawn bitmap; null when the layout has no context.
std::unique_ptr<uint8_t[]> drawIntoLayout(const Layout& layout, const platform::Image& image) {
    std::unique_ptr<uint8_t[]> data(new uint8_t[kPixels * layout.bitmapBytesPerPixel]());
    auto space = layout.gray  ? platform::ColorSpace::createDeviceGray()
                 : layout.rgb ? platform::ColorSpace::createDeviceRGB()
                              : nullptr;
    auto context = platform::BitmapContext::create(
        data.get(), kSide, kSide, layout.bitsPerComponent, kSide * layout.bitmapBytesPerPixel,
        space.get(), layout.bitmapInfo);
    if (!context) return nullptr;
    context->clearRect(platform::makeRect(0, 0, kSide, kSide));
    context->translateCTM(0, 0);
    context->drawImage(platform::makeRect(0, 0, kSide, kSide), image);
    return data;
}

// The texture and the drawing must work before their times mean anything: null when they do,
// else what failed.
const char* whyNotTimed(const Layout& layout) {
    const auto texture =
        Texture2D::initWithImageRef(sourceHandle.get(), ImageOrientation::Up, false, layout.format);
    if (!texture || texture->pixelsWide() != kSide || texture->pixelFormat() != layout.format)
        return "initWithImageRef made no texture of this layout";
    const auto drawn = drawIntoLayout(layout, *source);
    const size_t drawnBytes = kPixels * layout.bitmapBytesPerPixel;
    if (!drawn ||
        std::count(drawn.get(), drawn.get() + drawnBytes, 0) == std::ptrdiff_t(drawnBytes))
        return "the bitmap context drew nothing in this layout";
    return nullptr;
}

// The upload alone, of pixels already in the layout.
GLuint upload(const Layout& layout, const std::vector<uint8_t>& packed) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(layout.glFormat), kSide, kSide, 0,
                 layout.glFormat, layout.glType, packed.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

void BM_Convert(benchmark::State& state) {
    const Layout& layout = kLayouts[state.range(0)];
    const std::string name = texture2DPixelFormatName(layout.format);
    state.SetLabel(name);
    if (const char* why = whyNotTimed(layout)) {
        state.SkipWithError(why);
        return;
    }

    std::shared_ptr<Texture2D> texture;
    GLuint uploaded = 0;
    std::vector<uint8_t> packed(kPixels * layout.uploadBytesPerPixel, 0x5a);
    std::vector<uint8_t> from(kPixels * 4, 1), to(kPixels * 4);
    const auto timings = bench::timeParts(
        state,
        {{"initWithImageRef",
          [&] {
              texture = Texture2D::initWithImageRef(sourceHandle.get(), ImageOrientation::Up, false,
                                                    layout.format);
          }},
         {"memcpy",
          [&] {
              std::memcpy(to.data(), from.data(), to.size());
              benchmark::DoNotOptimize(to.data());
          }},
         {"upload", [&] { uploaded = upload(layout, packed); }},
         {"draw", [&] { benchmark::DoNotOptimize(drawIntoLayout(layout, *source)); }}},
        0, [&] {
            texture.reset();
            glDeleteTextures(1, &uploaded);
        });
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL reported an error");

    bench::reportRatio(state, "convert/" + name, timings[0], timings[1], layout.bound);
    bench::reportRatio(state, "convert-no-upload/" + name, timings[0] - timings[2], timings[1],
                       layout.bound, "no_upload_");
    bench::reportFigure(state, "upload_ms/" + name, timings[2].best * 1e3, "ms");
    bench::reportFigure(state, "draw_ms/" + name, timings[3].best * 1e3, "ms");
}
BENCHMARK(BM_Convert)->DenseRange(0, 7)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the allocator's kept memory spares every conversion above: each 4 MiB buffer on fresh pages.
void BM_FreshMemory(benchmark::State& state) {
    for (auto _ : state) {
        const double ms = bench::freshMemoryMilliseconds(kPixels * 4);
        state.SetIterationTime(ms / 1e3);
        bench::reportFigure(state, "fresh_4MiB_ms", ms, "ms");
    }
}
BENCHMARK(BM_FreshMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] {
        std::string error = "it cannot be made current";
        glContext = platform::GLContext::initWithAPI(platform::RenderingAPI::OpenGLES1, &error);
        if (!glContext || !platform::GLContext::setCurrentContext(glContext.get())) {
            std::fprintf(stderr, "bench_convert: no GL context: %s\n", error.c_str());
            return false;
        }
        source = makeSource();
        if (source) sourceHandle = detail::makeImage(source, platform::ImageOrientation::Up);
        return source != nullptr;
    });
}
