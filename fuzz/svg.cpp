// SVG through librsvg: any bytes, at the picture's own size (at most 2048 a side) and at a size
// the first two bytes ask for. A picture has pixels, premultiplied; a refusal has its reason, one
// line.
#include <string>

#include "DecodeCheck.h"
#include "formats/pictures/SvgDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto orientation = platform::ImageOrientation::Down;
    auto image = platform::decodeSvg(data, size, &error, &orientation);
    if (!image && (error.empty() || error.find('\n') != std::string::npos)) __builtin_trap();
    if (orientation != platform::ImageOrientation::Up) __builtin_trap();
    if (image && (image->width() == 0 || image->height() == 0 || image->width() > 2048 ||
                  image->height() > 2048))
        __builtin_trap();
    if (size >= 2) {
        const platform::VectorSides sides{data[0] % 64u, data[1] % 64u};
        image = platform::decodeSvgAt(data, size, sides, &error);
        if (!image && error.empty()) __builtin_trap();
        if (image && sides.width && sides.height &&
            (image->width() != sides.width || image->height() != sides.height))
            __builtin_trap();
    }
    fuzzing::checkDecode({}, data, size);
    return 0;
}
