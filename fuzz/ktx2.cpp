// KTX 2.0 parsing, zstd levels included.
#include "TextureFileCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return checkTextureFile(data, size);
}
