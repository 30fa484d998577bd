// PNG decoding: any bytes behind a PNG signature.
#include <cstring>

#include "DecodeCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Inputs that already start with the signature are taken as they are.
    const bool png = size >= 8 && std::memcmp(data, signature.data(), 8) == 0;
    fuzzing::checkDecode(png ? std::vector<uint8_t>{} : signature, data, size);
    return 0;
}
