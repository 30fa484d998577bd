// WebP decoding: inputs are the chunks after "RIFF", size, "WEBP" (the RIFF size is made to fit),
// unless they start with "RIFF" themselves.
#include <cstring>
#include <vector>

#include "platform/image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes;
    if (size < 4 || std::memcmp(data, "RIFF", 4) != 0) {
        const uint32_t riff = uint32_t(size + 4);
        bytes = {'R',
                 'I',
                 'F',
                 'F',
                 uint8_t(riff),
                 uint8_t(riff >> 8),
                 uint8_t(riff >> 16),
                 uint8_t(riff >> 24),
                 'W',
                 'E',
                 'B',
                 'P'};
    }
    bytes.insert(bytes.end(), data, data + size);
    std::string error;
    platform::ImageOrientation orientation;
    auto image = platform::Image::decodeMemory(bytes.data(), bytes.size(), &error, &orientation);
    if (image && (image->width() == 0 || image->height() == 0)) __builtin_trap();
    if (!image && error.empty()) __builtin_trap();
    return 0;
}
