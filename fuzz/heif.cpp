// HEIF decoding through libheif: any bytes. A picture has pixels; a refusal has its reason, one
// line; the orientation is always Up (the library turns the picture itself).
#include <string>

#include "DecodeCheck.h"
#include "formats/pictures/HeifDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto orientation = platform::ImageOrientation::Down;
    auto image = platform::decodeHeif(data, size, &error, &orientation);
    if (!image && (error.empty() || error.find('\n') != std::string::npos)) __builtin_trap();
    if (orientation != platform::ImageOrientation::Up) __builtin_trap();
    fuzzing::checkDecode({}, data, size);
    return 0;
}
