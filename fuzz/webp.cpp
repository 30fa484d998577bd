// WebP decoding: inputs are the chunks after "RIFF", size, "WEBP" (the RIFF size is made to fit),
// unless they start with "RIFF" themselves.
#include <cstring>

#include "DecodeCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> header;
    if (size < 4 || std::memcmp(data, "RIFF", 4) != 0) {
        const uint32_t riff = uint32_t(size + 4);
        header = {'R',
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
    fuzzing::checkDecode(std::move(header), data, size);
    return 0;
}
