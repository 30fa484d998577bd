// OpenEXR decoding: any bytes behind the signature, in floats and in 8 bits. A picture has
// pixels; a refusal has its reason, one line.
#include <cstring>
#include <string>
#include <vector>

#include "DecodeCheck.h"
#include "formats/pictures/ExrDecoder.h"
#include "raster/DeepImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t kSignature[] = {0x76, 0x2F, 0x31, 0x01};
    std::vector<uint8_t> prefix;
    if (size < 4 || std::memcmp(data, kSignature, 4) != 0)
        prefix.assign(kSignature, kSignature + 4);
    std::vector<uint8_t> bytes = prefix;
    bytes.insert(bytes.end(), data, data + size);
    std::string error;
    platform::DeepImage deep;
    const bool ok = platform::decodeExrDeep(bytes.data(), bytes.size(), &deep, &error);
    if (ok != bool(deep) || (!ok && (error.empty() || error.find('\n') != std::string::npos)))
        __builtin_trap();
    if (ok && (deep.width == 0 || deep.height == 0)) __builtin_trap();
    fuzzing::checkDecode(prefix, data, size);
    return 0;
}
