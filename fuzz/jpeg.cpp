// JPEG decoding with its EXIF orientation: any bytes behind a JPEG start-of-image marker.
#include "DecodeCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    fuzzing::checkDecode(jpeg ? std::vector<uint8_t>{} : std::vector<uint8_t>{0xFF, 0xD8}, data,
                         size);
    return 0;
}
