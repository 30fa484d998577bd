// The library's own block encoders on a 512x512 photo-like picture at each quality, against
// libsquish writing BC1 at the same quality (range, cluster and iterated cluster fits) in the same
// iteration. Beside each ratio of CPU time: megapixels a second of wall time on every core, and
// the PSNR of the blocks as the library's decoder reads them back.

#include <string>
#include <vector>

#include "Ratio.h"
#include "encoders/EncoderPictures.h"
#include "texture2d/TextureFile.h"
#include "texture2d/TextureWriting.h"

using namespace texture2d;

namespace {

constexpr uint32_t kSide = 512;

struct Family {
    const char* name;
    Texture2DPixelFormat format;
};
constexpr Family kFamilies[] = {{"bc7", kTexture2DPixelFormat_BC7}};
constexpr const char* kQualities[] = {"fast", "normal", "best"};

void BM_Encode(benchmark::State& state) {
    const Family& family = kFamilies[state.range(0)];
    const auto quality = EncodeQuality(state.range(1));
    const std::string name = std::string(family.name) + "-" + kQualities[state.range(1)];
    state.SetLabel(name);
    const RgbaLevel picture = encoders::photoPicture(kSide, kSide);
    EncodeOptions options;
    options.quality = quality;
    std::vector<uint8_t> blocks, floorBlocks;
    double wall = 1e30;
    const auto timings = bench::timeParts(
        state, {{"encode",
                 [&] {
                     const double start = bench::now();
                     blocks =
                         encodeBlocks(family.format, picture.rgba.data(), kSide, kSide, options);
                     wall = std::min(wall, bench::now() - start);
                 }},
                {"bc1", [&] {
                     floorBlocks = encodeBlocks(kTexture2DPixelFormat_BC1_RGB, picture.rgba.data(),
                                                kSide, kSide, options);
                 }}});
    if (blocks.empty() || floorBlocks.empty()) return state.SkipWithError("an encoder refused");
    const auto decoded = decodeTextureLevel(family.format, {kSide, kSide, blocks});
    bench::reportRatio(state, "encode/" + name, timings[0], timings[1], 0);
    bench::reportFigure(state, "encode_mpps/" + name, kSide * kSide / 1e6 / wall, "MP/s");
    bench::reportFigure(state, "encode_psnr/" + name, encoders::psnr(picture.rgba, decoded, 0x7),
                        "dB");
}
BENCHMARK(BM_Encode)->ArgsProduct({{0}, {0, 1, 2}})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
