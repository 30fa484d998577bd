// The BC1-BC5 decoders: any bytes are blocks; the high bits of the size bytes pick the layout.
// Opaque layouts come out opaque; BC4 and BC5 leave the channels they lack as GL samples them.
#include <vector>

#include "BlockFuzz.h"
#include "formats/blocks/BcDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    using Rows = const std::vector<uint8_t>&;
    switch ((data[0] >> 6 | data[1] >> 6 << 2) % 6) {
        case 0:
            fuzzBlockLevel(data, size, 4, 4, 8, platform::decodeBc1,
                           [](Rows rgba) { expectChannel(rgba, 3, 255); });
            break;
        case 1:
            // Transparent texels are transparent black.
            fuzzBlockLevel(data, size, 4, 4, 8, platform::decodeBc1Alpha, [](Rows rgba) {
                for (size_t i = 0; i < rgba.size(); i += 4)
                    if ((rgba[i + 3] != 0 && rgba[i + 3] != 255) ||
                        (rgba[i + 3] == 0 && (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0))
                        __builtin_trap();
            });
            break;
        case 2:
            fuzzBlockLevel(data, size, 4, 4, 16, platform::decodeBc2, [](Rows rgba) {
                for (size_t i = 3; i < rgba.size(); i += 4)
                    if (rgba[i] % 17 != 0) __builtin_trap();
            });
            break;
        case 3:
            fuzzBlockLevel(data, size, 4, 4, 16, platform::decodeBc3, [](Rows) {});
            break;
        case 4:
            fuzzBlockLevel(data, size, 4, 4, 8, platform::decodeBc4, [](Rows rgba) {
                expectChannel(rgba, 1, 0);
                expectChannel(rgba, 2, 0);
                expectChannel(rgba, 3, 255);
            });
            break;
        default:
            fuzzBlockLevel(data, size, 4, 4, 16, platform::decodeBc5, [](Rows rgba) {
                expectChannel(rgba, 2, 0);
                expectChannel(rgba, 3, 255);
            });
            break;
    }
    return 0;
}
