#include "blocks/Layouts.h"

#include "formats/layouts/TextureLayouts.h"

namespace blocks_test {
namespace {

// The table's block layouts of one kind, with its decoders. The sRGB forms share their linear
// twins' blocks and decoders, and the driver would sample them converted: they are left out.
std::vector<Layout> tableLayouts(bool astc) {
    using platform::LayoutFamily;
    std::vector<Layout> made;
    for (const auto& facts : platform::textureLayouts()) {
        if (!facts.compressed() || facts.family == LayoutFamily::Pvrtc || facts.srgb) continue;
        if ((facts.family == LayoutFamily::Astc) != astc) continue;
        const Family family = facts.family == LayoutFamily::Etc              ? Family::Etc
                              : facts.family == LayoutFamily::Astc           ? Family::Astc
                              : facts.layout == platform::TextureLayout::BC7 ? Family::Bc7
                                                                             : Family::Bc;
        made.push_back({facts.name, facts.glFormat, family, facts.blockWidth, facts.blockHeight,
                        facts.bytesPerBlock, facts.decode});
    }
    return made;
}

}  // namespace

const std::vector<Layout>& fixedBlockLayouts() {
    static const std::vector<Layout> layouts = tableLayouts(false);
    return layouts;
}

const std::vector<Layout>& astcLayouts() {
    static const std::vector<Layout> layouts = tableLayouts(true);
    return layouts;
}

}  // namespace blocks_test
