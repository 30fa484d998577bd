// PNG decoding: any bytes behind a PNG signature.
#include <cstring>
#include <vector>

#include "platform/image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> bytes(signature, signature + 8);
    // Inputs that already start with the signature are taken as they are.
    if (size >= 8 && std::memcmp(data, signature, 8) == 0) bytes.clear();
    bytes.insert(bytes.end(), data, data + size);
    std::string error;
    auto image = platform::Image::decodeMemory(bytes.data(), bytes.size(), &error);
    if (image && (image->width() == 0 || image->height() == 0)) __builtin_trap();
    return 0;
}
