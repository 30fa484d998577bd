#include "blocks/Layouts.h"

#include "platform/image/AstcDecoder.h"
#include "platform/image/Bc7Decoder.h"
#include "platform/image/BcDecoder.h"
#include "platform/image/EtcDecoder.h"

namespace blocks_test {

using namespace platform;

const std::vector<Layout>& fixedBlockLayouts() {
    static const std::vector<Layout> layouts{
        {"Etc1", 0x8D64, Family::Etc, 4, 4, 8, decodeEtc1},
        {"Etc2Rgb", 0x9274, Family::Etc, 4, 4, 8, decodeEtc2Rgb},
        {"Etc2RgbPunchthrough", 0x9276, Family::Etc, 4, 4, 8, decodeEtc2RgbPunchthrough},
        {"Etc2Rgba", 0x9278, Family::Etc, 4, 4, 16, decodeEtc2Rgba},
        {"EacR11", 0x9270, Family::Etc, 4, 4, 8, decodeEacR11},
        {"EacRg11", 0x9272, Family::Etc, 4, 4, 16, decodeEacRg11},
        {"Bc1", 0x83F0, Family::Bc, 4, 4, 8, decodeBc1},
        {"Bc1Alpha", 0x83F1, Family::Bc, 4, 4, 8, decodeBc1Alpha},
        {"Bc2", 0x83F2, Family::Bc, 4, 4, 16, decodeBc2},
        {"Bc3", 0x83F3, Family::Bc, 4, 4, 16, decodeBc3},
        {"Bc4", 0x8DBB, Family::Bc, 4, 4, 8, decodeBc4},
        {"Bc5", 0x8DBD, Family::Bc, 4, 4, 16, decodeBc5},
        {"Bc7", 0x8E8C, Family::Bc7, 4, 4, 16, decodeBc7},
    };
    return layouts;
}

const std::vector<Layout>& astcLayouts() {
    static const std::vector<Layout> layouts = [] {
        // GL numbers the RGBA ASTC formats in this order from 0x93B0.
        constexpr uint32_t kSizes[][2] = {{4, 4},  {5, 4},   {5, 5},   {6, 5},  {6, 6},
                                          {8, 5},  {8, 6},   {8, 8},   {10, 5}, {10, 6},
                                          {10, 8}, {10, 10}, {12, 10}, {12, 12}};
        std::vector<Layout> made;
        GLenum format = 0x93B0;
        for (const auto& s : kSizes) {
            const uint32_t bw = s[0], bh = s[1];
            made.push_back({"Astc" + std::to_string(bw) + "x" + std::to_string(bh), format++,
                            Family::Astc, bw, bh, 16,
                            [bw, bh](const uint8_t* blocks, size_t size, uint32_t width,
                                     uint32_t height, uint8_t* rgba) {
                                return decodeAstc(blocks, size, width, height, bw, bh, rgba);
                            }});
        }
        return made;
    }();
    return layouts;
}

}  // namespace blocks_test
