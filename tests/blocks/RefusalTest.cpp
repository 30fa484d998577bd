// What the decoders refuse: a level short of its blocks, a zero side, a block size ASTC does not
// have; and the level sizes they check against.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "blocks/BlockData.h"
#include "blocks/Layouts.h"
#include "formats/blocks/AstcDecoder.h"
#include "formats/blocks/BlockLevel.h"

namespace blocks_test {
namespace {

TEST(BlockLevelBytes, CountsPartialBlocksWholeAndSaturates) {
    struct Case {
        uint32_t width, height, blockWidth, blockHeight, bytesPerBlock;
        size_t bytes;
    };
    for (const Case& c : std::vector<Case>{
             {13, 7, 4, 4, 8, 4 * 2 * 8},
             {16, 16, 4, 4, 16, 4 * 4 * 16},
             {1, 1, 4, 4, 8, 8},
             {17, 4, 4, 4, 8, 5 * 8},
             {4, 17, 4, 4, 8, 5 * 8},
             {13, 7, 12, 10, 16, 2 * 1 * 16},
             {10, 25, 5, 4, 16, 2 * 7 * 16},  // width and height not swapped
             {0, 8, 4, 4, 8, 0},
             {8, 8, 0, 4, 8, 0},
             {8, 8, 4, 0, 8, 0},
             {UINT32_MAX, UINT32_MAX, 1, 1, 16, SIZE_MAX},
         }) {
        EXPECT_EQ(platform::blockLevelBytes(c.width, c.height, c.blockWidth, c.blockHeight,
                                            c.bytesPerBlock),
                  c.bytes)
            << c.width << "x" << c.height << " in " << c.blockWidth << "x" << c.blockHeight;
    }
}

// Every layout, at a size that cuts blocks: one byte short, or a zero side, is refused and
// leaves the output as it was; the exact size is taken.
TEST(BlockRefusals, ShortDataAndZeroSidesWriteNothing) {
    std::vector<Layout> layouts = fixedBlockLayouts();
    layouts.insert(layouts.end(), astcLayouts().begin(), astcLayouts().end());
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const uint32_t width = 13, height = 7;
        const auto blocks = noiseBlocks(layout, width, height, 9);
        ASSERT_EQ(blocks.size(),
                  platform::blockLevelBytes(width, height, layout.blockWidth, layout.blockHeight,
                                            layout.bytesPerBlock));
        std::vector<uint8_t> rgba(size_t{width} * height * 4, 0x5A);
        const std::vector<uint8_t> untouched = rgba;
        EXPECT_FALSE(layout.decode(blocks.data(), blocks.size() - 1, width, height, rgba.data()));
        EXPECT_FALSE(layout.decode(blocks.data(), 0, width, height, rgba.data()));
        EXPECT_FALSE(layout.decode(blocks.data(), blocks.size(), 0, height, rgba.data()));
        EXPECT_FALSE(layout.decode(blocks.data(), blocks.size(), width, 0, rgba.data()));
        EXPECT_EQ(rgba, untouched);
        EXPECT_TRUE(layout.decode(blocks.data(), blocks.size(), width, height, rgba.data()));
    }
}

TEST(BlockRefusals, AstcTakesOnlyItsFourteenBlockSizes) {
    std::vector<uint8_t> blocks(16 * 64, 0xFC), rgba(16 * 16 * 4, 0x5A);
    const std::vector<uint8_t> untouched = rgba;
    for (const auto& size : std::vector<std::pair<uint32_t, uint32_t>>{
             {4, 5}, {3, 3}, {12, 8}, {6, 4}, {16, 16}, {0, 4}, {4, 0}, {8, 10}}) {
        EXPECT_FALSE(platform::isAstcBlockSize(size.first, size.second));
        EXPECT_FALSE(platform::decodeAstc(blocks.data(), blocks.size(), 16, 16, size.first,
                                          size.second, rgba.data()))
            << size.first << "x" << size.second;
    }
    EXPECT_EQ(rgba, untouched);
    for (const Layout& layout : astcLayouts())
        EXPECT_TRUE(platform::isAstcBlockSize(layout.blockWidth, layout.blockHeight));
}

}  // namespace
}  // namespace blocks_test
