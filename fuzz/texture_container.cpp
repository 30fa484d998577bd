// PVR and KTX parsing: any bytes; level 0 must hold exactly the bytes its layout needs.
#include "formats/containers/TextureContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto file = platform::parseTextureContainer(data, size, &error);
    if (!file) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (file->width == 0 || file->height == 0 || !file->level0 || file->level0Size == 0)
        __builtin_trap();
    // Touch every byte, so a short buffer shows up under ASan.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < file->level0Size; ++i) sum = uint8_t(sum + file->level0[i]);
    return 0;
}
