// The software PVRTC decoder: any bytes, any power-of-two size up to 1024, the exact byte count.
#include <vector>

#include "formats/blocks/PvrtcDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t width = 1u << (data[0] % 11), height = 1u << (data[1] % 11);
    const auto bpp =
        (data[0] & 0x80) ? platform::PvrtcBitsPerPixel::Two : platform::PvrtcBitsPerPixel::Four;
    const bool opaque = data[1] & 0x80;
    data += 2;
    size -= 2;
    const size_t need = platform::pvrtcDataSize(bpp, width, height);
    // Exactly the bytes the size needs, taken from the input and repeated (heap-allocated to that
    // size, so a read past it is caught).
    std::vector<uint8_t> blocks(need);
    for (size_t i = 0; i < need; ++i) blocks[i] = size ? data[i % size] : 0;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    if (!platform::decodePvrtc(blocks.data(), blocks.size(), width, height, bpp, opaque,
                               rgba.data()))
        __builtin_trap();
    if (opaque)
        for (size_t i = 3; i < rgba.size(); i += 4)
            if (rgba[i] != 255) __builtin_trap();
    // One byte short is always refused.
    if (need > 0 &&
        platform::decodePvrtc(blocks.data(), need - 1, width, height, bpp, opaque, rgba.data()))
        __builtin_trap();
    return 0;
}
