// GIF decoding: any bytes behind a GIF signature.
#include <cstring>

#include "DecodeCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs that already start with a signature are taken as they are.
    const bool gif = size >= 6 && std::memcmp(data, "GIF8", 4) == 0;
    fuzzing::checkDecode(
        gif ? std::vector<uint8_t>{} : std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'}, data,
        size);
    return 0;
}
