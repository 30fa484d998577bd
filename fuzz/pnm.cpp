// The portable maps: any bytes behind "P" (a map's kind then comes from the first byte), in 8 bits
// and kept deep. A deep picture has pixels with colour premultiplied; any other answer is an 8-bit
// picture or a reason.
#include <string>
#include <vector>

#include "DecodeCheck.h"
#include "formats/pictures/PnmDecoder.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool map = size >= 1 && data[0] == 'P';
    std::vector<uint8_t> prefix;
    if (!map) prefix = {'P'};
    std::vector<uint8_t> bytes = prefix;
    bytes.insert(bytes.end(), data, data + size);
    std::string error;
    platform::DeepImage deep;
    auto image =
        platform::decodePnmKeepingDepth(bytes.data(), bytes.size(), &deep, &error, nullptr);
    if (image && deep) __builtin_trap();
    if (!image && !deep && error.empty()) __builtin_trap();
    if (deep && (deep.width == 0 || deep.height == 0 || !deep.premultiplied)) __builtin_trap();
    fuzzing::checkDecode(prefix, data, size);
    return 0;
}
