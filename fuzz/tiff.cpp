// TIFF decoding: any bytes behind a little-endian TIFF header.
#include "DecodeCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool tiff =
        size >= 4 && ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'));
    fuzzing::checkDecode(tiff ? std::vector<uint8_t>{} : std::vector<uint8_t>{'I', 'I', 42, 0},
                         data, size);
    return 0;
}
