// PNG decoding that keeps 16-bit samples: any bytes behind a PNG signature. A deep picture has
// pixels, and its colour is premultiplied (no channel above its alpha); any other answer is an
// 8-bit picture or a reason.
#include <cstring>
#include <string>
#include <vector>

#include "formats/pictures/PngDecoder.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> bytes;
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) bytes.assign(kSignature, kSignature + 8);
    bytes.insert(bytes.end(), data, data + size);
    std::string error;
    platform::DeepImage deep;
    auto image =
        platform::decodePngKeepingDepth(bytes.data(), bytes.size(), nullptr, &deep, &error);
    if (image && deep) __builtin_trap();
    if (!image && !deep && error.empty()) __builtin_trap();
    if (!deep) return 0;
    if (deep.width == 0 || deep.height == 0 || !deep.premultiplied) __builtin_trap();
    const uint8_t* p = deep.pixels.get();
    for (size_t i = 0; i < size_t(deep.width) * deep.height; ++i, p += 8) {
        const unsigned a = p[6] | p[7] << 8;
        for (int c = 0; c < 3; ++c)
            if (unsigned(p[2 * c] | p[2 * c + 1] << 8) > a) __builtin_trap();
    }
    return 0;
}
