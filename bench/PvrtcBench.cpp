// Software PVRTC decoding of a 1024x1024 texture against a memcpy of its 4 MiB RGBA output.
// Any bit pattern is valid PVRTC data, so the blocks are noise: every block takes the decoder's
// general path (no shortcut for flat colour).

#include <cstring>
#include <string>
#include <vector>

#include "Ratio.h"
#include "formats/blocks/PvrtcDecoder.h"

namespace {

constexpr uint32_t kSide = 1024;

void BM_Pvrtc(benchmark::State& state) {
    const auto bpp = static_cast<platform::PvrtcBitsPerPixel>(state.range(0));
    const bool four = bpp == platform::PvrtcBitsPerPixel::Four;
    const std::string name = four ? "pvrtc/4bpp" : "pvrtc/2bpp";
    state.SetLabel(name);

    std::vector<uint8_t> data(platform::pvrtcDataSize(bpp, kSide, kSide));
    bench::Noise noise(11);
    for (auto& byte : data) byte = static_cast<uint8_t>(noise.next());
    std::vector<uint8_t> rgba(size_t{kSide} * kSide * 4), from(rgba.size(), 1), to(rgba.size());

    bool decoded = true;
    const auto timings = bench::timeParts(
        state, {{"decode",
                 [&] {
                     decoded &= platform::decodePvrtc(data.data(), data.size(), kSide, kSide, bpp,
                                                      false, rgba.data());
                     benchmark::DoNotOptimize(rgba.data());
                 }},
                {"memcpy", [&] {
                     std::memcpy(to.data(), from.data(), to.size());
                     benchmark::DoNotOptimize(to.data());
                 }}});
    if (!decoded) state.SkipWithError("decodePvrtc refused the data");
    // 60x holds for 4bpp; 2bpp is reported beside it.
    bench::reportRatio(state, name, timings[0], timings[1], four ? 60.0 : 0.0);
}
BENCHMARK(BM_Pvrtc)->Arg(4)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
