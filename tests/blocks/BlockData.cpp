/*
 * Supplies input for the block decoding tests and reports what it contains. One path fills a level
 * with seeded noise and patches the BC7 mode bits; the other draws a picture and compresses it
 * with astcenc. The classifiers read mode bits straight from a block or ask astcenc, so a test can
 * check that the cases it relies on occur. Noise generators and codec contexts are local to each
 * call.
 */
#include "blocks/BlockData.h"

#include <astcenc.h>

#include <memory>

#include "formats/blocks/BlockLevel.h"

namespace blocks_test {

std::vector<uint8_t> noiseBlocks(const Layout& layout, uint32_t width, uint32_t height,
                                 uint64_t seed) {
    std::vector<uint8_t> blocks(platform::blockLevelBytes(
        width, height, layout.blockWidth, layout.blockHeight, layout.bytesPerBlock));
    Noise noise(seed);
    for (auto& byte : blocks) byte = noise.next();
    if (layout.family == Family::Bc7) {
        for (size_t at = 0, n = 0; at < blocks.size(); at += 16, ++n) {
            const uint32_t mode = uint32_t(n % 9);
            // The lowest set bit of the first byte gives the mode, so the bits below it are
            // cleared and the higher ones stay noise. For mode 3 the mask is 15 and the low four
            // bits become 1000; mode 8 needs the whole byte zero.
            blocks[at] =
                mode == 8 ? uint8_t{0} : uint8_t((blocks[at] & ~((2u << mode) - 1)) | (1u << mode));
        }
    }
    return blocks;
}

int bc7Mode(const uint8_t* block) {
    for (int mode = 0; mode < 8; ++mode)
        if (block[0] & (1 << mode)) return mode;
    return 8;
}

EtcMode etcMode(const uint8_t* block, bool etc2, bool punchthrough) {
    // Bit 1 of byte 3 chooses between individual and differential coding, but punch-through
    // formats use it for opacity, so it is not consulted for them.
    if (!punchthrough && !(block[3] & 2)) return EtcMode::Individual;
    if (!etc2) return EtcMode::Differential;
    auto overflows = [&](int byte) {
        // The low three bits are a signed delta: xor 4, then minus 4, keeps 0-3 and maps 4-7 to -4
        // to -1. Byte 0x07 has base 0 and delta -1, so the sum is -1 and overflows.
        const int base = block[byte] >> 3, delta = (block[byte] & 7) ^ 4;
        const int sum = base + delta - 4;
        return sum < 0 || sum > 31;
    };
    // Order matters: the first channel to overflow decides, whatever the later ones do.
    if (overflows(0)) return EtcMode::T;
    if (overflows(1)) return EtcMode::H;
    if (overflows(2)) return EtcMode::Planar;
    return EtcMode::Differential;
}

std::vector<uint8_t> picture(Picture which, uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgba(size_t{width} * height * 4);
    Noise noise(width * 131 + height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(size_t{y} * width + x) * 4];
            // Scales each axis to 0-255, so both sides must be at least 2 or this divides by zero.
            const uint32_t fx = x * 255 / (width - 1), fy = y * 255 / (height - 1);
            const uint32_t grain = noise.next() & 15;
            switch (which) {
                case Picture::Gradient:
                    p[0] = uint8_t(fx);
                    p[1] = uint8_t(fy);
                    p[2] = uint8_t((fx + fy) / 2 ^ grain);
                    p[3] = uint8_t(255 - fy / 2);
                    break;
                case Picture::HalfFlat:
                    if (x < width / 2) {
                        // For 4 x 4 blocks the tests use width 11: columns 0-4 are flat, so the
                        // first column of blocks holds a single colour.
                        p[0] = 200, p[1] = 40, p[2] = 90, p[3] = 255;
                    } else {
                        p[0] = uint8_t(fy ^ grain), p[1] = uint8_t(fx), p[2] = 60;
                        p[3] = uint8_t(128 + fx / 2);
                    }
                    break;
                case Picture::LooseAlpha:
                    // Colour runs along x, alpha along y: no line through RGBA space fits both,
                    // so the compressor gives alpha a weight plane of its own.
                    p[0] = uint8_t(fx);
                    p[1] = uint8_t(fx / 2 + 60);
                    p[2] = uint8_t(255 - fx);
                    p[3] = uint8_t(fy);
                    break;
            }
        }
    }
    return rgba;
}

namespace {
struct ContextFree {
    void operator()(astcenc_context* context) const { astcenc_context_free(context); }
};
using Context = std::unique_ptr<astcenc_context, ContextFree>;

// Allocated for one thread, which is why compression passes thread index 0. Null if either step
// fails.
Context makeContext(uint32_t blockWidth, uint32_t blockHeight, unsigned flags) {
    astcenc_config config{};
    if (astcenc_config_init(ASTCENC_PRF_LDR, blockWidth, blockHeight, 1, ASTCENC_PRE_FAST, flags,
                            &config) != ASTCENC_SUCCESS)
        return nullptr;
    astcenc_context* made = nullptr;
    if (astcenc_context_alloc(&config, 1, &made) != ASTCENC_SUCCESS) return nullptr;
    return Context(made);
}
}  // namespace

std::vector<uint8_t> compressAstc(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                                  uint32_t blockWidth, uint32_t blockHeight) {
    const Context context = makeContext(blockWidth, blockHeight, 0);
    if (!context) return {};
    // The image takes non-const slice pointers, hence the copy.
    std::vector<uint8_t> source = rgba;
    void* slices[] = {source.data()};
    astcenc_image image{width, height, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    std::vector<uint8_t> blocks(
        platform::blockLevelBytes(width, height, blockWidth, blockHeight, 16));
    if (astcenc_compress_image(context.get(), &image, &identity, blocks.data(), blocks.size(), 0) !=
        ASTCENC_SUCCESS)
        return {};
    return blocks;
}

AstcKinds astcKinds(const std::vector<uint8_t>& blocks, uint32_t blockWidth, uint32_t blockHeight) {
    AstcKinds kinds;
    const Context context = makeContext(blockWidth, blockHeight, ASTCENC_FLG_DECOMPRESS_ONLY);
    if (!context) return kinds;
    for (size_t at = 0; at + 16 <= blocks.size(); at += 16) {
        astcenc_block_info info{};
        // A block that astcenc cannot report on is counted under no kind.
        if (astcenc_get_block_info(context.get(), &blocks[at], &info) != ASTCENC_SUCCESS) continue;
        if (info.is_error_block)
            ++kinds.error;
        else if (info.is_constant_block)
            ++kinds.constant;
        else if (info.is_dual_plane_block)
            ++kinds.dualPlane;
        else
            ++kinds.other;
    }
    return kinds;
}

}  // namespace blocks_test
