// TIFF decoding that keeps 16-bit samples: any bytes. A deep picture has pixels with colour
// premultiplied (no channel above its alpha); any other answer is an 8-bit picture or a reason.
#include <string>

#include "formats/pictures/TiffDecoder.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    platform::DeepImage deep;
    auto image = platform::decodeTiffKeepingDepth(data, size, &deep, &error, nullptr);
    if (image && deep) __builtin_trap();
    if (!image && !deep && error.empty()) __builtin_trap();
    if (!deep) return 0;
    if (deep.width == 0 || deep.height == 0 || !deep.premultiplied) __builtin_trap();
    return 0;
}
