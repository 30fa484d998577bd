// The ETC1, ETC2 and EAC decoders: any bytes are blocks; the high bits of the size bytes pick the
// layout. Opaque layouts come out opaque; the single- and two-channel ones leave blue 0.
#include <vector>

#include "BlockFuzz.h"
#include "formats/blocks/EtcDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    using Rows = const std::vector<uint8_t>&;
    switch ((data[0] >> 6 | data[1] >> 6 << 2) % 6) {
        case 0:
            fuzzBlockLevel(data, size, 4, 4, 8, platform::decodeEtc1,
                           [](Rows rgba) { expectChannel(rgba, 3, 255); });
            break;
        case 1:
            fuzzBlockLevel(data, size, 4, 4, 8, platform::decodeEtc2Rgb,
                           [](Rows rgba) { expectChannel(rgba, 3, 255); });
            break;
        case 2:
            // Transparent texels are transparent black.
            fuzzBlockLevel(data, size, 4, 4, 8, platform::decodeEtc2RgbPunchthrough, [](Rows rgba) {
                for (size_t i = 0; i < rgba.size(); i += 4)
                    if ((rgba[i + 3] != 0 && rgba[i + 3] != 255) ||
                        (rgba[i + 3] == 0 && (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0))
                        __builtin_trap();
            });
            break;
        case 3:
            fuzzBlockLevel(data, size, 4, 4, 16, platform::decodeEtc2Rgba, [](Rows) {});
            break;
        case 4:
            fuzzBlockLevel(data, size, 4, 4, 8, platform::decodeEacR11, [](Rows rgba) {
                expectChannel(rgba, 1, 0);
                expectChannel(rgba, 2, 0);
                expectChannel(rgba, 3, 255);
            });
            break;
        default:
            fuzzBlockLevel(data, size, 4, 4, 16, platform::decodeEacRg11, [](Rows rgba) {
                expectChannel(rgba, 2, 0);
                expectChannel(rgba, 3, 255);
            });
            break;
    }
    return 0;
}
