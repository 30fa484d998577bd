// The texture file writers: a small picture and options from the bytes, written as KTX 1.1 (and
// KTX 2.0) and read back through the library's own parser, which must find every level as written.
//   byte 0: layout (one of those texture2d convert writes), byte 1: bit 0 mipmaps, bit 1
//   premultiplied, bit 2 zstd; bytes 2 and 3: width and height - 1 (at most 32; PVRTC takes the
//   power of two at or below); then pixels, repeated as needed.
#include <bit>
#include <cstring>
#include <vector>

#include "formats/containers/TextureContainer.h"
#include "texture2d/TextureWriting.h"
#include "texture2d/write/BlockEncoders.h"

using platform::TextureLayout;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    std::vector<TextureLayout> writable;
    for (const auto& facts : platform::textureLayouts())
        if (!facts.compressed() || platform::canEncode(facts.layout))
            writable.push_back(facts.layout);
    const TextureLayout layout = writable[data[0] % writable.size()];
    const bool mipmaps = data[1] & 1, premultiplied = data[1] & 2, zstd = data[1] & 4;
    texture2d::RgbaLevel base;
    base.width = data[2] % 32 + 1u;
    base.height = data[3] % 32 + 1u;
    const auto& facts = platform::textureLayoutFacts(layout);
    if (facts.family == platform::LayoutFamily::Pvrtc) {
        base.width = std::bit_floor(base.width);
        base.height = std::bit_floor(base.height);
    }
    base.rgba.resize(size_t(base.width) * base.height * 4);
    for (size_t i = 0; i < base.rgba.size(); ++i) base.rgba[i] = data[4 + i % (size - 4)];

    const bool srgb = platform::textureLayoutFacts(layout).srgb;
    std::vector<texture2d::RgbaLevel> chain;
    if (mipmaps)
        chain = texture2d::makeMipmapChain(base, srgb, premultiplied);
    else
        chain.push_back(base);
    texture2d::TextureToWrite texture{texture2d::Texture2DPixelFormat(layout), premultiplied, {}};
    std::string error;
    for (const auto& level : chain) {
        texture2d::TextureLevel out{level.width, level.height, {}};
        if (platform::textureLayoutFacts(layout).compressed()) {
            auto blocks = platform::encodeBlocks(layout, level.rgba.data(), level.width,
                                                 level.height, {.threads = 1}, &error);
            if (!blocks) __builtin_trap();
            out.bytes = std::move(*blocks);
        } else {
            out.bytes =
                texture2d::packRgba8(texture.layout, level.rgba.data(), level.width, level.height);
        }
        texture.levels.push_back(std::move(out));
    }

    const auto ktx1 = texture2d::ktx1FileBytes(texture);
    if (ktx1.empty()) __builtin_trap();
    auto read = platform::parseTextureContainer(ktx1.data(), ktx1.size(), &error, true);
    if (!read || read->layout != layout || read->width != base.width ||
        read->height != base.height || read->smallerLevels.size() + 1 != texture.levels.size())
        __builtin_trap();
    const auto& level0 = texture.levels[0].bytes;
    if (read->level0Size != level0.size() ||
        std::memcmp(read->level0.get(), level0.data(), level0.size()) != 0)
        __builtin_trap();
    for (size_t i = 0; i < read->smallerLevels.size(); ++i) {
        const auto& want = texture.levels[i + 1].bytes;
        const auto& got = read->smallerLevels[i];
        if (got.size != want.size() || std::memcmp(got.bytes.get(), want.data(), want.size()) != 0)
            __builtin_trap();
    }
    // KTX 2.0: every layout written here that has a Vulkan number has a descriptor (Vulkan has
    // none for ETC1 or PVRTC without alpha).
    if (facts.vkFormat == 0) return 0;
    const auto ktx2 =
        texture2d::ktx2FileBytes(texture, zstd ? texture2d::KtxSupercompression::Zstd
                                               : texture2d::KtxSupercompression::None);
    if (ktx2.empty() != (layout == TextureLayout::ETC1_RGB8)) __builtin_trap();
    return 0;
}
