// TGA decoding: any bytes, taken as they are when they pass the header's checks, otherwise behind a
// header of a small true-colour picture, so that the pixels, packets and footer get fuzzed.
#include <cstring>
#include <string>
#include <vector>

#include "DecodeCheck.h"
#include "formats/pictures/TgaDecoder.h"
#include "raster/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> prefix;
    if (!platform::hasTgaSignature(data, size))
        prefix = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 3, 0, 32, 0x28};
    std::vector<uint8_t> bytes = prefix;
    bytes.insert(bytes.end(), data, data + size);
    std::string error;
    auto orientation = platform::ImageOrientation::Up;
    auto image = platform::decodeTga(bytes.data(), bytes.size(), &error, &orientation);
    if (!image && error.empty()) __builtin_trap();
    if (image && (image->width() == 0 || image->height() == 0)) __builtin_trap();
    fuzzing::checkDecode(prefix, data, size);
    return 0;
}
