// AVIF decoding through libavif: any bytes, kept deep and in 8 bits.
#include "LibraryPictureCheck.h"
#include "formats/pictures/AvifDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::checkKeepingDepth(platform::decodeAvifKeepingDepth, data, size);
    return 0;
}
