// PSD and PSB decoding: any bytes behind the signature "8BPS", in 8 bits and kept deep. A deep
// picture has pixels with colour premultiplied; any other answer is an 8-bit picture or a reason.
#include <cstring>
#include <string>
#include <vector>

#include "DecodeCheck.h"
#include "formats/pictures/PsdDecoder.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool signed_ = size >= 4 && std::memcmp(data, "8BPS", 4) == 0;
    std::vector<uint8_t> prefix;
    if (!signed_) prefix = {'8', 'B', 'P', 'S'};
    std::vector<uint8_t> bytes = prefix;
    bytes.insert(bytes.end(), data, data + size);
    std::string error;
    platform::DeepImage deep;
    auto image =
        platform::decodePsdKeepingDepth(bytes.data(), bytes.size(), &deep, &error, nullptr);
    if (image && deep) __builtin_trap();
    if (!image && !deep && error.empty()) __builtin_trap();
    if (deep && (deep.width == 0 || deep.height == 0 || !deep.premultiplied)) __builtin_trap();
    fuzzing::checkDecode(prefix, data, size);
    return 0;
}
