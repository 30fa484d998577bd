#include "texture2d/write/BlockEncoders.h"

#include <astcenc.h>
#include <squish.h>

#include <memory>

namespace platform {
namespace {

// libsquish's flags for the BC layouts it writes: BC1 (with or without its one-bit alpha), BC2
// and BC3; 0 for the rest.
int squishFlags(TextureLayout layout) {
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

struct ContextFree {
    void operator()(astcenc_context* c) const { astcenc_context_free(c); }
};
using AstcContext = std::unique_ptr<astcenc_context, ContextFree>;

AstcContext astcContext(const TextureLayoutFacts& facts, std::string* error) {
    astcenc_config config{};
    astcenc_error status =
        astcenc_config_init(facts.srgb ? ASTCENC_PRF_LDR_SRGB : ASTCENC_PRF_LDR, facts.blockWidth,
                            facts.blockHeight, 1, ASTCENC_PRE_FAST, 0, &config);
    astcenc_context* context = nullptr;
    if (status == ASTCENC_SUCCESS) status = astcenc_context_alloc(&config, 1, &context);
    if (status != ASTCENC_SUCCESS) {
        *error = std::string("ASTC encoder: ") + astcenc_get_error_string(status);
        return nullptr;
    }
    return AstcContext(context);
}

constexpr astcenc_swizzle kIdentity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};

}  // namespace

bool canEncode(TextureLayout layout) {
    const auto& facts = textureLayoutFacts(layout);
    return facts.family == LayoutFamily::Astc || squishFlags(layout) != 0;
}

std::optional<std::vector<uint8_t>> encodeBlocks(TextureLayout layout, const uint8_t* rgba,
                                                 uint32_t width, uint32_t height,
                                                 std::string* error) {
    const auto& facts = textureLayoutFacts(layout);
    if (!canEncode(layout) || width == 0 || height == 0) {
        *error = std::string("no encoder writes ") + facts.name;
        return std::nullopt;
    }
    std::vector<uint8_t> blocks(size_t(textureLevelBytes(facts, width, height)));
    if (facts.family == LayoutFamily::Astc) {
        auto context = astcContext(facts, error);
        if (!context) return std::nullopt;
        void* slice = const_cast<uint8_t*>(rgba);  // astcenc reads it only
        astcenc_image image{width, height, 1, ASTCENC_TYPE_U8, &slice};
        const astcenc_error status = astcenc_compress_image(context.get(), &image, &kIdentity,
                                                            blocks.data(), blocks.size(), 0);
        if (status != ASTCENC_SUCCESS) {
            *error = std::string("ASTC encoder: ") + astcenc_get_error_string(status);
            return std::nullopt;
        }
        return blocks;
    }
    const int flags = squishFlags(layout);
    if (!facts.alpha) {
        // BC1 without alpha: every pixel opaque, so no block takes the mode whose fourth colour is
        // transparent.
        std::vector<uint8_t> opaque(rgba, rgba + size_t(width) * height * 4);
        for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
        squish::CompressImage(opaque.data(), int(width), int(height), blocks.data(), flags);
    } else {
        squish::CompressImage(rgba, int(width), int(height), blocks.data(), flags);
    }
    return blocks;
}

std::optional<std::vector<uint8_t>> decodeBlocks(TextureLayout layout, const uint8_t* blocks,
                                                 size_t size, uint32_t width, uint32_t height,
                                                 std::string* error) {
    const auto& facts = textureLayoutFacts(layout);
    if (!canEncode(layout) || width == 0 || height == 0 ||
        size < textureLevelBytes(facts, width, height)) {
        *error = std::string("cannot decode these ") + facts.name + " blocks";
        return std::nullopt;
    }
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    if (facts.family == LayoutFamily::Astc) {
        auto context = astcContext(facts, error);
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
    squish::DecompressImage(rgba.data(), int(width), int(height), blocks, squishFlags(layout));
    return rgba;
}

}  // namespace platform
