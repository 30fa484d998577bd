#pragma once
// Blocks to decode: noise (every bit pattern is a block for the fixed-size layouts), with BC7's
// modes dealt out in turn, and ASTC blocks from the codec library's compressor.

#include <cstdint>
#include <vector>

#include "blocks/Layouts.h"

namespace blocks_test {

// Deterministic noise bytes.
class Noise {
public:
    explicit Noise(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint8_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return uint8_t(state_ >> 24);
    }

private:
    uint64_t state_;
};

// A level's worth of noise blocks. BC7 blocks take modes 0-7 and the reserved one in turn.
std::vector<uint8_t> noiseBlocks(const Layout& layout, uint32_t width, uint32_t height,
                                 uint64_t seed);

// BC7 mode of a block: 0-7, 8 for the reserved encoding.
int bc7Mode(const uint8_t* block);

// Which way an ETC colour block is coded (punch-through blocks are never individual).
enum class EtcMode { Individual, Differential, T, H, Planar };
EtcMode etcMode(const uint8_t* colourBlock, bool etc2, bool punchthrough);

// width x height RGBA8 test pictures: a noisy gradient; one half flat colour; colour and alpha
// that vary independently.
enum class Picture { Gradient, HalfFlat, LooseAlpha };
std::vector<uint8_t> picture(Picture which, uint32_t width, uint32_t height);

// The picture compressed to ASTC LDR blocks by the codec library; empty when it fails.
std::vector<uint8_t> compressAstc(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                                  uint32_t blockWidth, uint32_t blockHeight);

// How many ASTC blocks of each kind the data holds, by the codec library's reading.
struct AstcKinds {
    int constant = 0, dualPlane = 0, error = 0, other = 0;
};
AstcKinds astcKinds(const std::vector<uint8_t>& blocks, uint32_t blockWidth, uint32_t blockHeight);

}  // namespace blocks_test
