#include "formats/blocks/AstcDecoder.h"

#include <astcenc.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace platform {
namespace {

struct ContextFree {
    void operator()(astcenc_context* context) const { astcenc_context_free(context); }
};
using Context = std::unique_ptr<astcenc_context, ContextFree>;

// A decode-only codec context per block size, made on first use. A context decodes one image at
// a time, so each thread keeps its own.
astcenc_context* contextFor(uint32_t blockWidth, uint32_t blockHeight) {
    thread_local std::map<uint32_t, Context> contexts;
    const uint32_t key = blockWidth << 8 | blockHeight;
    if (auto it = contexts.find(key); it != contexts.end()) return it->second.get();
    astcenc_config config{};
    if (astcenc_config_init(ASTCENC_PRF_LDR, blockWidth, blockHeight, 1, ASTCENC_PRE_FASTEST,
                            ASTCENC_FLG_DECOMPRESS_ONLY, &config) != ASTCENC_SUCCESS)
        return nullptr;
    astcenc_context* made = nullptr;
    if (astcenc_context_alloc(&config, 1, &made) != ASTCENC_SUCCESS) return nullptr;
    return contexts.emplace(key, Context(made)).first->second.get();
}

// The top 8 bits of the decoded 16-bit value. GL reads an LDR texel as that value over 65535,
// which an 8-bit framebuffer would round (v * 255 / 65535); the driver decodes to 8 bits by
// keeping the top bits, as the ASTC 8-bit decode mode does, and is one lower now and then (one
// texel in twenty of a compressed picture). A texture must look the same decoded here or in the
// driver, so we keep the top bits too. The codec's float is exactly v / 65536.
inline uint8_t toUnorm8(float value) {
    const float wide = std::clamp(value * 65536.0f, 0.0f, 65535.0f);
    return uint8_t(uint32_t(wide) >> 8);
}

}  // namespace

bool isAstcBlockSize(uint32_t blockWidth, uint32_t blockHeight) {
    constexpr uint32_t kSizes[][2] = {{4, 4},  {5, 4},   {5, 5},   {6, 5},  {6, 6},
                                      {8, 5},  {8, 6},   {8, 8},   {10, 5}, {10, 6},
                                      {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    for (const auto& s : kSizes)
        if (s[0] == blockWidth && s[1] == blockHeight) return true;
    return false;
}

bool decodeAstc(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                uint32_t blockWidth, uint32_t blockHeight, uint8_t* rgba) {
    if (width == 0 || height == 0 || blocks == nullptr || rgba == nullptr) return false;
    if (!isAstcBlockSize(blockWidth, blockHeight)) return false;
    const size_t need = blockLevelBytes(width, height, blockWidth, blockHeight, 16);
    if (size < need) return false;
    astcenc_context* context = contextFor(blockWidth, blockHeight);
    if (context == nullptr) return false;
    // One row of blocks at a time, as floats: the codec hands each decoded 16-bit LDR value out
    // as that value over 65536, and we keep its top 8 bits (see toUnorm8).
    const size_t rowBytes = blockLevelBytes(width, blockHeight, blockWidth, blockHeight, 16);
    std::vector<float> strip(size_t{width} * blockHeight * 4);
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (uint32_t y = 0; y < height; y += blockHeight) {
        const uint32_t rows = std::min(blockHeight, height - y);
        void* slices[] = {strip.data()};
        astcenc_image image{width, rows, 1, ASTCENC_TYPE_F32, slices};
        const bool decoded = astcenc_decompress_image(context, blocks, rowBytes, &image, &identity,
                                                      0) == ASTCENC_SUCCESS;
        astcenc_decompress_reset(context);
        if (!decoded) return false;
        blocks += rowBytes;
        uint8_t* out = rgba + size_t{y} * width * 4;
        const size_t count = size_t{rows} * width * 4;
        for (size_t i = 0; i < count; i += 4) {
            // The codec's floats mark an error block's texels NaN; GL's LDR error colour is
            // opaque magenta.
            if (std::isnan(strip[i])) {
                out[i] = 255, out[i + 1] = 0, out[i + 2] = 255, out[i + 3] = 255;
                continue;
            }
            for (size_t c = 0; c < 4; ++c) out[i + c] = toUnorm8(strip[i + c]);
        }
    }
    return true;
}

}  // namespace platform
