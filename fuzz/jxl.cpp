// JPEG XL decoding through libjxl: any bytes, kept deep and in 8 bits.
#include "LibraryPictureCheck.h"
#include "formats/pictures/JxlDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::checkKeepingDepth(platform::decodeJxlKeepingDepth, data, size);
    return 0;
}
