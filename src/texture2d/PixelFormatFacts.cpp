// The public view of the table of layouts: a row of facts for each layout, made once from the
// table itself.
#include <array>

#include "formats/layouts/TextureLayouts.h"
#include "texture2d/Enums.h"

namespace texture2d {
namespace {

constexpr int32_t kLastLayout = platform::kLastTextureLayout;
// Ties the table's last number to the public enumeration's, so a layout added past the end of one
// alone does not compile.
static_assert(kLastLayout == kTexture2DPixelFormat_RGB16);

// Rows are placed by layout number, not by table order. A number the table lacks keeps its zeroed
// row, whose null name marks it as absent for the lookup below.
std::array<Texture2DPixelFormatFacts, kLastLayout + 1> factsOfEveryLayout() {
    std::array<Texture2DPixelFormatFacts, kLastLayout + 1> rows{};
    for (const platform::TextureLayoutFacts& facts : platform::textureLayouts()) {
        rows[size_t(facts.layout)] = {facts.name,          facts.compressed(), facts.srgb,
                                      facts.alpha,         facts.blockWidth,   facts.blockHeight,
                                      facts.bytesPerBlock, facts.glFormat,     facts.vkFormat};
    }
    return rows;
}

}  // namespace

// The rows are built on the first call and live until the program ends, so callers may keep the
// pointer. The sign is tested before the cast to size_t, which would turn -1 into a huge index.
const Texture2DPixelFormatFacts* texture2DPixelFormatFacts(Texture2DPixelFormat format) {
    static const auto rows = factsOfEveryLayout();
    if (format <= 0 || format > kLastLayout || !rows[size_t(format)].name) return nullptr;
    return &rows[size_t(format)];
}

uint64_t texture2DLevelBytes(Texture2DPixelFormat format, uint32_t width, uint32_t height) {
    const platform::TextureLayoutFacts* facts = platform::textureLayoutFacts(format);
    return facts ? platform::textureLevelBytes(*facts, width, height) : 0;
}

}  // namespace texture2d
