// The BC7 decoder: any bytes are blocks (a zero first byte is the reserved mode).
#include <vector>

#include "BlockFuzz.h"
#include "formats/blocks/Bc7Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzBlockLevel(data, size, 4, 4, 16, platform::decodeBc7, [](const std::vector<uint8_t>&) {});
    return 0;
}
