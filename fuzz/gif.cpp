// GIF decoding: any bytes behind a GIF signature.
#include <cstring>
#include <vector>

#include "platform/image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t signature[6] = {'G', 'I', 'F', '8', '9', 'a'};
    std::vector<uint8_t> bytes(signature, signature + 6);
    // Inputs that already start with a signature are taken as they are.
    if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0) bytes.clear();
    bytes.insert(bytes.end(), data, data + size);
    std::string error;
    auto image = platform::Image::decodeMemory(bytes.data(), bytes.size(), &error);
    if (image && (image->width() == 0 || image->height() == 0)) __builtin_trap();
    if (!image && error.empty()) __builtin_trap();
    return 0;
}
