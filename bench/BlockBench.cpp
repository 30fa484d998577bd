// Software decoding of each block family into a 1024x1024 RGBA8 level against a memcpy of its
// 4 MiB output. ETC, BC1-BC5 and BC7 decode noise (every bit pattern is a block; BC7's modes are
// dealt out in turn); ASTC decodes a picture compressed by the codec library, tiled, since noise
// is mostly error blocks.

#include <astcenc.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ratio.h"
#include "formats/blocks/AstcDecoder.h"
#include "formats/blocks/Bc7Decoder.h"
#include "formats/blocks/BcDecoder.h"
#include "formats/blocks/BlockLevel.h"
#include "formats/blocks/EtcDecoder.h"

namespace {

// A multiple of both block sides in use, 4 and 8, so no block hangs over the level's edge: 256 or
// 128 blocks a side.
constexpr uint32_t kSide = 1024;

using Decode = std::function<bool(const uint8_t*, size_t, uint32_t, uint32_t, uint8_t*)>;

// The name is more than a label: levelBlocks reads it to choose how the input is made, so renaming
// an ASTC or BC7 entry changes what is decoded.
struct Family {
    const char* name;
    uint32_t blockWidth, blockHeight, bytesPerBlock;
    Decode decode;
    double bound;  // about twice what this machine measured: a regression, not noise
};

// Binds the block size so that decodeAstc fits the five-argument signature the other decoders
// share. The sizes are captured by copy because the lambda outlives this call.
Decode astc(uint32_t blockWidth, uint32_t blockHeight) {
    return [=](const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba) {
        return platform::decodeAstc(blocks, size, width, height, blockWidth, blockHeight, rgba);
    };
}

// The position in this list is the benchmark's argument, so a new entry also needs a wider
// DenseRange below. The list is static, which keeps the references taken from it valid.
const std::vector<Family>& families() {
    static const std::vector<Family> all{
        {"blocks/etc2-rgb", 4, 4, 8, platform::decodeEtc2Rgb, 40},
        {"blocks/etc2-rgba", 4, 4, 16, platform::decodeEtc2Rgba, 50},
        {"blocks/eac-rg11", 4, 4, 16, platform::decodeEacRg11, 40},
        {"blocks/bc1", 4, 4, 8, platform::decodeBc1, 25},
        {"blocks/bc3", 4, 4, 16, platform::decodeBc3, 40},
        {"blocks/bc5", 4, 4, 16, platform::decodeBc5, 40},
        {"blocks/bc7", 4, 4, 16, platform::decodeBc7, 120},
        {"blocks/astc-4x4", 4, 4, 16, astc(4, 4), 400},
        {"blocks/astc-8x8", 8, 8, 16, astc(8, 8), 350},
    };
    return all;
}

// A smooth picture with grain, compressed by the codec library at its fastest setting.
std::vector<uint8_t> compressedTile(uint32_t side, uint32_t blockWidth, uint32_t blockHeight) {
    std::vector<uint8_t> rgba(size_t{side} * side * 4);
    bench::Noise noise(3);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t* p = &rgba[(size_t{y} * side + x) * 4];
            // The noise adds 0 to 6, so red stays within 30 to 216, green within 30 to 196 and
            // blue within 30 to 156, and no cast to a byte wraps.
            p[0] = uint8_t(120 + 90 * std::sin(x * 0.05 + y * 0.02) + noise.next() % 7);
            p[1] = uint8_t(110 + 80 * std::cos(y * 0.04 - x * 0.01) + noise.next() % 7);
            p[2] = uint8_t(90 + 60 * std::sin((x + y) * 0.03) + noise.next() % 7);
            // For the 256-pixel side used here, alpha falls from 255 in the top row to 128 in the
            // bottom one.
            p[3] = uint8_t(255 - y / 2);
        }
    astcenc_config config{};
    astcenc_context* context = nullptr;
    std::vector<uint8_t> blocks(platform::blockLevelBytes(side, side, blockWidth, blockHeight, 16));
    // The context is allocated from the filled config, so the order matters. It is made for one
    // thread, which is why the compress call below passes thread index 0.
    if (astcenc_config_init(ASTCENC_PRF_LDR, blockWidth, blockHeight, 1, ASTCENC_PRE_FASTEST, 0,
                            &config) != ASTCENC_SUCCESS ||
        astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        return {};
    // The codec takes one pointer per depth slice, and a flat picture has a single slice.
    void* slices[] = {rgba.data()};
    astcenc_image image{side, side, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const bool done = astcenc_compress_image(context, &image, &identity, blocks.data(),
                                             blocks.size(), 0) == ASTCENC_SUCCESS;
    // Freed before the result is looked at, so a failed compression releases the context too. An
    // empty vector then carries the failure through levelBlocks to BM_Blocks, which skips the
    // family.
    astcenc_context_free(context);
    return done ? blocks : std::vector<uint8_t>{};
}

std::vector<uint8_t> levelBlocks(const Family& family) {
    std::vector<uint8_t> blocks(platform::blockLevelBytes(
        kSide, kSide, family.blockWidth, family.blockHeight, family.bytesPerBlock));
    const std::string name = family.name;
    if (name.rfind("blocks/astc", 0) == 0) {
        // A 256x256 picture's blocks repeated over the level, rows of blocks whole.
        constexpr uint32_t kTile = 256;
        const auto tile = compressedTile(kTile, family.blockWidth, family.blockHeight);
        if (tile.empty()) return {};
        // The blocks repeat in storage order. A 4x4 tile holds 64 * 64 blocks, or 65536 bytes, so
        // the level's block at byte 65552 takes the tile's block at byte 16, and the tile goes
        // round 16 times.
        for (size_t at = 0; at < blocks.size(); at += 16)
            std::memcpy(&blocks[at], &tile[at % tile.size() / 16 * 16], 16);
        return blocks;
    }
    bench::Noise noise(7);
    for (auto& byte : blocks) byte = static_cast<uint8_t>(noise.next());
    // BC7 marks mode n by n zero bits and then a one, from the lowest bit of the first byte. For n
    // = 2 the mask clears bits 0 to 2 and bit 2 is set, so 0xFF becomes 0xFC. Left as noise, half
    // the blocks would be mode 0 and the higher modes would be rare.
    if (name == "blocks/bc7")
        for (size_t at = 0, n = 0; at < blocks.size(); at += 16, ++n)
            blocks[at] = static_cast<uint8_t>((blocks[at] & ~((2u << n % 8) - 1)) | 1u << n % 8);
    return blocks;
}

void BM_Blocks(benchmark::State& state) {
    const Family& family = families()[size_t(state.range(0))];
    state.SetLabel(family.name);
    const std::vector<uint8_t> blocks = levelBlocks(family);
    if (blocks.empty()) {
        state.SkipWithError("no blocks to decode");
        return;
    }
    // Building the vectors writes every byte of them, so neither timed part is the first to touch
    // its 4 MiB of output.
    std::vector<uint8_t> rgba(size_t{kSide} * kSide * 4), from(rgba.size(), 1), to(rgba.size());
    bool decoded = true;
    const auto timings =
        bench::timeParts(state, {{"decode",
                                  [&] {
                                      // One refusal in any repetition keeps decoded false, so a
                                      // single test after the timing is enough.
                                      decoded &= family.decode(blocks.data(), blocks.size(), kSide,
                                                               kSide, rgba.data());
                                      benchmark::DoNotOptimize(rgba.data());
                                  }},
                                 {"memcpy", [&] {
                                      std::memcpy(to.data(), from.data(), to.size());
                                      benchmark::DoNotOptimize(to.data());
                                  }}});
    if (!decoded) state.SkipWithError("the decoder refused the blocks");
    bench::reportRatio(state, family.name, timings[0], timings[1], family.bound);
}
// DenseRange includes both ends, so 0 to 8 covers the nine families.
BENCHMARK(BM_Blocks)->DenseRange(0, 8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
