// Radiance HDR decoding: any bytes behind the signature, in floats and in 8 bits. A picture has
// pixels, opaque; a refusal has its reason.
#include <cstring>
#include <string>
#include <vector>

#include "DecodeCheck.h"
#include "formats/pictures/RadianceDecoder.h"
#include "raster/DeepImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char kSignature[] = "#?RADIANCE\n";
    const bool signed_ = size >= 10 && (std::memcmp(data, kSignature, 10) == 0 ||
                                        std::memcmp(data, "#?RGBE", 6) == 0);
    std::vector<uint8_t> prefix;
    if (!signed_) prefix.assign(kSignature, kSignature + 11);
    std::vector<uint8_t> bytes = prefix;
    bytes.insert(bytes.end(), data, data + size);
    std::string error;
    platform::DeepImage deep;
    const bool ok = platform::decodeRadianceDeep(bytes.data(), bytes.size(), &deep, &error);
    if (ok != bool(deep) || (!ok && error.empty())) __builtin_trap();
    if (ok) {
        if (deep.width == 0 || deep.height == 0) __builtin_trap();
        float alpha = 0;
        std::memcpy(&alpha, deep.pixels.get() + 12, 4);
        if (alpha != 1.0f) __builtin_trap();
    }
    fuzzing::checkDecode(prefix, data, size);
    return 0;
}
