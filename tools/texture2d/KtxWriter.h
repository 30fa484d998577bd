#pragma once
// KTX 1.1 and KTX 2.0 files of one 2D texture and its levels, as bytes. texture2d convert and the
// tests write their texture files through these.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/layouts/TextureLayouts.h"

namespace texture2d {

struct TextureLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    // Rows tightly packed (16-bit words in the machine's byte order), or blocks, as the layout
    // stores them: exactly textureLevelBytes of the layout at this size.
    std::vector<uint8_t> bytes;
};

struct TextureToWrite {
    platform::TextureLayout layout = platform::TextureLayout::RGBA8888;
    bool premultiplied = false;        // colour premultiplied by alpha (KTX 2.0 records it)
    std::vector<TextureLevel> levels;  // level 0 first, each level's sides half the one before
};

enum class Supercompression { None, Zstd };

// Nothing, with a one-line reason in *error, for a texture these files cannot hold as given: no
// levels, a level of the wrong size or bytes, or a layout with no number in that kind of file.
std::optional<std::vector<uint8_t>> ktx1Bytes(const TextureToWrite& texture, std::string* error);
std::optional<std::vector<uint8_t>> ktx2Bytes(const TextureToWrite& texture,
                                              Supercompression supercompression,
                                              std::string* error);

// Writes `bytes` to `path` in place of what it held, only once whole (temporary file and rename).
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace texture2d
