// BMP, ICO and CUR decoding: inputs starting with "BM" or an icon directory are taken as they are,
// anything else goes behind "BM".
#include "DecodeCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
    const bool icon = size >= 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2);
    fuzzing::checkDecode(bmp || icon ? std::vector<uint8_t>{} : std::vector<uint8_t>{'B', 'M'},
                         data, size);
    return 0;
}
