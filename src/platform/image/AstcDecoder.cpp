/*
 * Decodes ASTC images to RGBA bytes through the astcenc library. decodeAstc checks its arguments
 * and the byte count, borrows the calling thread's context for the block size and decodes into the
 * caller's buffer, which must hold width * height * 4 bytes. Contexts stay until their thread
 * ends, so later images of the same block size skip the set-up.
 */
#include "platform/image/AstcDecoder.h"

#include <astcenc.h>

#include <map>
#include <memory>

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
    // Block sides stay far below 256, so keys cannot collide: 10 x 6 gives 10 * 256 + 6 = 2566.
    const uint32_t key = blockWidth << 8 | blockHeight;
    if (auto it = contexts.find(key); it != contexts.end()) return it->second.get();
    astcenc_config config{};
    if (astcenc_config_init(ASTCENC_PRF_LDR, blockWidth, blockHeight, 1, ASTCENC_PRE_FASTEST,
                            ASTCENC_FLG_DECOMPRESS_ONLY, &config) != ASTCENC_SUCCESS)
        return nullptr;
    astcenc_context* made = nullptr;
    // A failure is not stored, so the next call tries again.
    if (astcenc_context_alloc(&config, 1, &made) != ASTCENC_SUCCESS) return nullptr;
    return contexts.emplace(key, Context(made)).first->second.get();
}

}  // namespace

bool isAstcBlockSize(uint32_t blockWidth, uint32_t blockHeight) {
    constexpr uint32_t kSizes[][2] = {{4, 4},  {5, 4},   {5, 5},   {6, 5},  {6, 6},
                                      {8, 5},  {8, 6},   {8, 8},   {10, 5}, {10, 6},
                                      {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    // Order counts: 5 x 4 is a valid size, 4 x 5 is not.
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
    void* slices[] = {rgba};
    astcenc_image image{width, height, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // Passes need rather than size, so trailing bytes are ignored.
    const bool decoded =
        astcenc_decompress_image(context, blocks, need, &image, &identity, 0) == ASTCENC_SUCCESS;
    // Runs after a failed decode too, since the context is reused for the next image.
    astcenc_decompress_reset(context);
    return decoded;
}

}  // namespace platform
