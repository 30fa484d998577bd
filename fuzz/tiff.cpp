// TIFF decoding: any bytes behind a little-endian TIFF header.
#include <vector>

#include "platform/image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool tiff =
        size >= 4 && ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'));
    std::vector<uint8_t> bytes;
    if (!tiff) bytes = {'I', 'I', 42, 0};
    bytes.insert(bytes.end(), data, data + size);
    std::string error;
    platform::ImageOrientation orientation;
    auto image = platform::Image::decodeMemory(bytes.data(), bytes.size(), &error, &orientation);
    if (image && (image->width() == 0 || image->height() == 0)) __builtin_trap();
    if (!image && error.empty()) __builtin_trap();
    return 0;
}
