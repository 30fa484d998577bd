#pragma once
// Every block layout of the layout table with a software decoder, but PVRTC (tested on its own):
// its GL format, block shape and decoder.

#include <GLES/gl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace blocks_test {

using Decode = std::function<bool(const uint8_t* blocks, size_t size, uint32_t width,
                                  uint32_t height, uint8_t* rgba)>;

enum class Family { Etc, Bc, Bc7, Astc };

struct Layout {
    std::string name;
    GLenum format;
    Family family;
    uint32_t blockWidth, blockHeight, bytesPerBlock;
    Decode decode;
};

// Test names print the layout's name, not its bytes.
inline void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

// ETC1, ETC2 (three), EAC (two), BC1 (two), BC2-BC5, BC7.
const std::vector<Layout>& fixedBlockLayouts();
// ASTC LDR in each of the fourteen 2D block sizes.
const std::vector<Layout>& astcLayouts();

}  // namespace blocks_test
