// The ASTC decoder: any bytes are blocks (most are error blocks), in any of the fourteen block
// sizes, picked by the high bits of the size bytes.
#include <vector>

#include "BlockFuzz.h"
#include "formats/blocks/AstcDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    constexpr uint32_t kSizes[][2] = {{4, 4},  {5, 4},   {5, 5},   {6, 5},  {6, 6},
                                      {8, 5},  {8, 6},   {8, 8},   {10, 5}, {10, 6},
                                      {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    const auto& block = kSizes[(data[0] >> 6 | data[1] >> 6 << 2) % 14];
    const uint32_t blockWidth = block[0], blockHeight = block[1];
    fuzzBlockLevel(
        data, size, blockWidth, blockHeight, 16,
        [&](const uint8_t* blocks, size_t bytes, uint32_t width, uint32_t height, uint8_t* rgba) {
            return platform::decodeAstc(blocks, bytes, width, height, blockWidth, blockHeight,
                                        rgba);
        },
        [](const std::vector<uint8_t>&) {});
    return 0;
}
