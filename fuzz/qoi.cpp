// QOI decoding: any bytes behind the signature "qoif". A picture has pixels; a refusal its reason.
#include <cstring>
#include <vector>

#include "DecodeCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool signed_ = size >= 4 && std::memcmp(data, "qoif", 4) == 0;
    fuzzing::checkDecode(
        signed_ ? std::vector<uint8_t>{} : std::vector<uint8_t>{'q', 'o', 'i', 'f'}, data, size);
    return 0;
}
