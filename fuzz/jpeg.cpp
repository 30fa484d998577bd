// JPEG decoding with its EXIF orientation: any bytes behind a JPEG start-of-image marker.
#include <vector>

#include "platform/image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes;
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) bytes = {0xFF, 0xD8};
    bytes.insert(bytes.end(), data, data + size);
    std::string error;
    platform::ImageOrientation orientation = platform::ImageOrientation::Up;
    auto image = platform::Image::decodeMemory(bytes.data(), bytes.size(), &error, &orientation);
    if (static_cast<int>(orientation) < 0 || static_cast<int>(orientation) > 7) __builtin_trap();
    if (image && (image->width() == 0 || image->height() == 0)) __builtin_trap();
    return 0;
}
