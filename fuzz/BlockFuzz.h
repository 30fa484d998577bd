#pragma once
// The shared body of the block decoders' fuzz targets: the first two bytes pick a level size
// (1 to 64 texels a side), the rest are its blocks, repeated to exactly the level's byte count in
// a buffer of that size, so a read past it is caught. The decode must succeed, the same data one
// byte short must be refused, and `check` sees the texels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/blocks/BlockLevel.h"

template <typename Decode, typename Check>
void fuzzBlockLevel(const uint8_t* data, size_t size, uint32_t blockWidth, uint32_t blockHeight,
                    uint32_t bytesPerBlock, Decode decode, Check check) {
    if (size < 2) return;
    const uint32_t width = 1u + data[0] % 64, height = 1u + data[1] % 64;
    data += 2;
    size -= 2;
    const size_t need =
        platform::blockLevelBytes(width, height, blockWidth, blockHeight, bytesPerBlock);
    std::vector<uint8_t> blocks(need);
    for (size_t i = 0; i < need; ++i) blocks[i] = size ? data[i % size] : 0;
    std::vector<uint8_t> rgba(size_t{width} * height * 4, 0x5A);
    if (!decode(blocks.data(), blocks.size(), width, height, rgba.data())) __builtin_trap();
    check(rgba);
    if (decode(blocks.data(), need - 1, width, height, rgba.data())) __builtin_trap();
}

// Every texel's byte `channel` is `value`.
inline void expectChannel(const std::vector<uint8_t>& rgba, size_t channel, uint8_t value) {
    for (size_t i = channel; i < rgba.size(); i += 4)
        if (rgba[i] != value) __builtin_trap();
}
