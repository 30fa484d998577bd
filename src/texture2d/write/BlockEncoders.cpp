/*
 * Turns RGBA8 pixels into block-compressed texture data and back, choosing the code for a layout
 * from one table of predicate and encoder pairs. encodeBlocks looks the layout up, allocates the
 * output for one level and hands both to the family found; ASTC and BC1 to BC3 are handled here
 * through astcenc and libsquish, the rest by the sibling encoders. decodeBlocks takes the same
 * layouts and must set up its library from the same layout facts and flags as encoding did.
 * Failures come back as false or nullopt with a message in *error, which is written
 * unconditionally, so it has to point to a string.
 */
#include "texture2d/write/BlockEncoders.h"

#include <astcenc.h>
#include <squish.h>

#include <memory>
#include <thread>

#include "texture2d/write/Bc7Encoder.h"
#include "texture2d/write/BlockTiles.h"
#include "texture2d/write/EtcEncoder.h"
#include "texture2d/write/PvrtcEncoder.h"
#include "texture2d/write/RgtcEncoder.h"

namespace platform {
namespace {

// libsquish's flags for the BC layouts it writes: BC1 (with or without its one-bit alpha), BC2
// and BC3; 0 for the rest.
int squishFlags(TextureLayout layout) {
    // The sRGB and linear layouts share a flag because the stored values are compressed as they
    // are. isSquish relies on 0 meaning "not one of these", which holds as libsquish's format
    // flags are non-zero bits.
    switch (layout) {
        case TextureLayout::BC1_RGB:
        case TextureLayout::BC1_SRGB:
        case TextureLayout::BC1_RGBA:
        case TextureLayout::BC1_SRGB_ALPHA:
            return squish::kDxt1;
        case TextureLayout::BC2:
        case TextureLayout::BC2_SRGB:
            return squish::kDxt3;
        case TextureLayout::BC3:
        case TextureLayout::BC3_SRGB:
            return squish::kDxt5;
        default:
            return 0;
    }
}

// libsquish's colour fit for each quality: the range fit, the cluster fit (its default) and the
// iterated cluster fit.
int squishFit(EncodeQuality quality) {
    switch (quality) {
        case EncodeQuality::Fast:
            return squish::kColourRangeFit;
        case EncodeQuality::Normal:
            return squish::kColourClusterFit;
        case EncodeQuality::Best:
            return squish::kColourIterativeClusterFit;
    }
    // Reached when the value is none of the enumerators, which then counts as Normal.
    return squish::kColourClusterFit;
}

float astcPreset(EncodeQuality quality) {
    switch (quality) {
        case EncodeQuality::Fast:
            return ASTCENC_PRE_FAST;
        case EncodeQuality::Normal:
            return ASTCENC_PRE_MEDIUM;
        case EncodeQuality::Best:
            return ASTCENC_PRE_THOROUGH;
    }
    return ASTCENC_PRE_MEDIUM;
}

struct ContextFree {
    void operator()(astcenc_context* c) const { astcenc_context_free(c); }
};
using AstcContext = std::unique_ptr<astcenc_context, ContextFree>;

// A null result means *error has been set. `threads` must equal the number of thread indices later
// used with the context, since astcenc is told that count when it allocates.
AstcContext astcContext(const TextureLayoutFacts& facts, const EncodeOptions& options,
                        uint32_t threads, std::string* error) {
    astcenc_config config{};
    astcenc_error status =
        astcenc_config_init(facts.srgb ? ASTCENC_PRF_LDR_SRGB : ASTCENC_PRF_LDR, facts.blockWidth,
                            facts.blockHeight, 1, astcPreset(options.quality), 0, &config);
    // The weights go in between the two calls: astcenc_config_init fills in the whole config, so
    // earlier values would be lost, and the context is built from the config as it stands at
    // allocation.
    config.cw_r_weight = options.channelWeights[0];
    config.cw_g_weight = options.channelWeights[1];
    config.cw_b_weight = options.channelWeights[2];
    config.cw_a_weight = options.channelWeights[3];
    astcenc_context* context = nullptr;
    // The status of the first step that fails is kept, so one check below covers both, and a
    // context is allocated only from a config that was accepted.
    if (status == ASTCENC_SUCCESS) status = astcenc_context_alloc(&config, threads, &context);
    if (status != ASTCENC_SUCCESS) {
        *error = std::string("ASTC encoder: ") + astcenc_get_error_string(status);
        return nullptr;
    }
    return AstcContext(context);
}

constexpr astcenc_swizzle kIdentity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};

bool encodeAstc(TextureLayout layout, const uint8_t* rgba, uint32_t width, uint32_t height,
                const EncodeOptions& options, uint8_t* blocks, std::string* error) {
    const auto& facts = textureLayoutFacts(layout);
    // Rounded up so a partial last row counts: a height of 10 with blocks 6 high gives (10 + 5) /
    // 6 = 2 rows.
    const uint32_t blockRows = (height + facts.blockHeight - 1) / facts.blockHeight;
    const uint32_t threads = encoderThreads(options, blockRows);
    auto context = astcContext(facts, options, threads, error);
    if (!context) return false;
    void* slice = const_cast<uint8_t*>(rgba);  // astcenc reads it only
    // astcenc takes an array of slice pointers, one for each layer of depth. With a depth of 1 the
    // address of the local `slice` serves as that array, so it must outlive the compress calls.
    astcenc_image image{width, height, 1, ASTCENC_TYPE_U8, &slice};
    const size_t size = size_t(textureLevelBytes(facts, width, height));
    // astcenc shares the blocks out itself: each thread calls in with its own index.
    std::vector<astcenc_error> status(threads, ASTCENC_SUCCESS);
    // The "rows" here are thread indices, not rows of blocks, so the callback runs for 0 to
    // threads - 1. The context serves this one image and is then freed, so it needs no
    // astcenc_compress_reset.
    forEachBlockRow(threads, threads, [&](uint32_t index) {
        status[index] =
            astcenc_compress_image(context.get(), &image, &kIdentity, blocks, size, index);
    });
    // Each call wrote its own slot, and *error is touched only here, after the parallel part, so
    // threads do not compete for the string. The lowest failing index gives the message.
    for (const astcenc_error s : status) {
        if (s != ASTCENC_SUCCESS) {
            *error = std::string("ASTC encoder: ") + astcenc_get_error_string(s);
            return false;
        }
    }
    return true;
}

bool encodeSquish(TextureLayout layout, const uint8_t* rgba, uint32_t width, uint32_t height,
                  const EncodeOptions& options, uint8_t* blocks, std::string*) {
    const auto& facts = textureLayoutFacts(layout);
    const int flags = squishFlags(layout) | squishFit(options.quality);
    // libsquish's metric covers red, green and blue, so the alpha weight has no effect on these
    // layouts.
    float metric[3] = {options.channelWeights[0], options.channelWeights[1],
                       options.channelWeights[2]};
    const uint32_t columns = (width + 3) / 4, rows = (height + 3) / 4;
    // Rows may run on different threads: the pixel buffer is local to the callback, flags and
    // metric are only shared for reading, and each row fills its own range of `blocks`.
    forEachBlockRow(encoderThreads(options, rows), rows, [&](uint32_t by) {
        uint8_t pixels[16 * 4];
        for (uint32_t bx = 0; bx < columns; ++bx) {
            gatherBlock(rgba, width, height, bx, by, 4, 4, pixels);
            // BC1 without alpha: every pixel opaque, so no block takes the mode whose fourth
            // colour is transparent.
            if (!facts.alpha)
                for (int i = 3; i < 64; i += 4) pixels[i] = 255;
            // Pixels past the edge take no part in the fit.
            int mask = 0;
            // Bit y * 4 + x stands for one pixel. With a width of 6, the block at bx = 1 keeps x =
            // 0 and 1 (pixels 4 and 5), which over four full rows gives the mask 0x3333.
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    if (bx * 4 + x < width && by * 4 + y < height) mask |= 1 << (y * 4 + x);
            squish::CompressMasked(pixels, mask,
                                   blocks + (size_t(by) * columns + bx) * facts.bytesPerBlock,
                                   flags, metric);
        }
    });
    return true;
}

// The first entry whose `takes` accepts a layout wins, so table order matters if two predicates
// ever overlap.
struct Family {
    bool (*takes)(TextureLayout layout);
    FamilyEncoder encode;
};

bool isAstc(TextureLayout layout) {
    return textureLayoutFacts(layout).family == LayoutFamily::Astc;
}
bool isSquish(TextureLayout layout) {
    return squishFlags(layout) != 0;
}

// clang-format off
constexpr Family kFamilies[] = {
    {isAstc, encodeAstc},
    {isSquish, encodeSquish},
    {isEtcLayout, encodeEtc},
    {isRgtcLayout, encodeRgtc},
    {isPvrtc, encodePvrtc},
    {isBc7, encodeBc7},
};
// clang-format on

const Family* familyOf(TextureLayout layout) {
    // The result points into a constant table and stays valid for the life of the program.
    for (const Family& family : kFamilies)
        if (family.takes(layout)) return &family;
    return nullptr;
}

}  // namespace

// Answers for the layout alone; encodeBlocks can still fail on a zero dimension or an error in the
// encoder.
bool canEncode(TextureLayout layout) {
    return familyOf(layout) != nullptr;
}

std::optional<std::vector<uint8_t>> encodeBlocks(TextureLayout layout, const uint8_t* rgba,
                                                 uint32_t width, uint32_t height,
                                                 const EncodeOptions& options, std::string* error) {
    const auto& facts = textureLayoutFacts(layout);
    const Family* family = familyOf(layout);
    if (!family || width == 0 || height == 0) {
        *error = std::string("no encoder writes ") + facts.name;
        return std::nullopt;
    }
    // Encoders such as encodeSquish and encodeBc7 get a bare pointer and no size, so this length
    // has to cover every block they write, partial edge blocks included.
    std::vector<uint8_t> blocks(size_t(textureLevelBytes(facts, width, height)));
    if (!family->encode(layout, rgba, width, height, options, blocks.data(), error))
        return std::nullopt;
    return blocks;
}

std::optional<std::vector<uint8_t>> decodeBlocks(TextureLayout layout, const uint8_t* blocks,
                                                 size_t size, uint32_t width, uint32_t height,
                                                 std::string* error) {
    const auto& facts = textureLayoutFacts(layout);
    // Data longer than the level needs is accepted; shorter data is refused here, before any
    // decoder reads it. This matters for libsquish, which is given no size.
    if (!canEncode(layout) || width == 0 || height == 0 ||
        size < textureLevelBytes(facts, width, height)) {
        *error = std::string("cannot decode these ") + facts.name + " blocks";
        return std::nullopt;
    }
    // Widening `width` first makes the whole product size_t: 40000 by 40000 pixels need 6.4
    // billion bytes, more than 32 bits hold.
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    if (isAstc(layout)) {
        // Default options will do because quality and weights steer the encoder's search; the
        // colour profile and block size, which decoding depends on, come from `facts`. One thread
        // is allocated, hence index 0 below.
        auto context = astcContext(facts, EncodeOptions{}, 1, error);
        if (!context) return std::nullopt;
        void* slice = rgba.data();
        astcenc_image image{width, height, 1, ASTCENC_TYPE_U8, &slice};
        const astcenc_error status =
            astcenc_decompress_image(context.get(), blocks, size, &image, &kIdentity, 0);
        if (status != ASTCENC_SUCCESS) {
            *error = std::string("ASTC decoder: ") + astcenc_get_error_string(status);
            return std::nullopt;
        }
        return rgba;
    }
    if (isSquish(layout)) {
        // The fit flag is left out as it matters only when compressing. DecompressImage returns
        // nothing, so there is no status to check.
        squish::DecompressImage(rgba.data(), int(width), int(height), blocks, squishFlags(layout));
        return rgba;
    }
    // The families without a system encoder are read back by the library's own decoders.
    if (!facts.decode || !facts.decode(blocks, size, width, height, rgba.data())) {
        *error = std::string("cannot decode these ") + facts.name + " blocks";
        return std::nullopt;
    }
    return rgba;
}

}  // namespace platform
