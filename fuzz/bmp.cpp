// BMP, ICO and CUR decoding: inputs starting with "BM" or an icon directory are taken as they are,
// anything else goes behind "BM".
#include <vector>

#include "platform/image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
    const bool icon = size >= 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2);
    std::vector<uint8_t> bytes;
    if (!bmp && !icon) bytes = {'B', 'M'};
    bytes.insert(bytes.end(), data, data + size);
    std::string error;
    auto image = platform::Image::decodeMemory(bytes.data(), bytes.size(), &error);
    if (image && (image->width() == 0 || image->height() == 0)) __builtin_trap();
    if (!image && error.empty()) __builtin_trap();
    return 0;
}
