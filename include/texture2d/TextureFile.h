#pragma once
// Texture files read without GL: the PVR (version 3 and 2), KTX 1.1, KTX 2.0, DDS and PKM files
// Texture2D::initWithTextureFile uploads, told apart by their content, and their levels decoded to
// 8-bit RGBA as GL samples them.
//
// Every call that can fail takes an optional `Error*` last and, on failure, answers nothing with
// a kind and a one-line message in it. These calls print no failure line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Enums.h"
#include "Error.h"
#include "Export.h"
#include "LayeredTexture.h"
#include "TextureWriting.h"

namespace texture2d {

struct TextureFile {
    std::string container;  // "PVR", "PVR v2", "KTX", "KTX2", "DDS" or "PKM"
    Texture2DPixelFormat layout = kTexture2DPixelFormat_RGBA8888;
    // Colour premultiplied by alpha, as the file declares it (KTX 2.0 and PVR can say so).
    bool premultiplied = false;
    // Level 0 first, each in the layout's own bytes (TextureLevel); the smaller levels only when
    // every level was asked for.
    std::vector<TextureLevel> levels;
    uint32_t levelsSkipped = 0;  // smaller levels the file holds that were not read
    // KTX 2.0 only (0 for the others): its supercompression scheme (2: zstd) and its data format
    // descriptor's colour model (1: RGBSDA; 128 and on: a block family) and transfer function
    // (1: linear, 2: sRGB), as the file states them.
    uint32_t supercompression = 0;
    uint8_t colourModel = 0;
    uint8_t transferFunction = 0;
    // A cube map, array or volume (readLayeredTextureFile only; nothing for a plain texture): its
    // kind, and 6 faces, its layers or level 0's slices, 1 for the others. Each level then holds
    // every image of the level one after another.
    std::optional<LayeredKind> layered;
    uint32_t faces = 1, layers = 1, depth = 1;
};

// Whether the file at `path` begins as one of these texture files do. False for a file that
// cannot be read.
TEXTURE2D_API bool isTextureFile(const std::string& path);

// Level 0 of the file's 2D texture, or with `allLevels` every level it holds (a level that is not
// all in the file is refused). Sizes are checked before anything is allocated. Nothing, with
// NotFound, Unreadable, Unsupported (a part of a format not read: cube maps, ...), Corrupt or
// TooLarge, when it cannot be read.
TEXTURE2D_API std::optional<TextureFile> readTextureFile(const std::string& path,
                                                         bool allLevels = false,
                                                         Error* error = nullptr);
// The same, reading cube maps, arrays and volumes too (LayeredTexture's files) where
// readTextureFile refuses them as Unsupported.
TEXTURE2D_API std::optional<TextureFile> readLayeredTextureFile(const std::string& path,
                                                                bool allLevels = false,
                                                                Error* error = nullptr);
// The same for a file's bytes already in memory.
TEXTURE2D_API std::optional<TextureFile> textureFileFromMemory(const uint8_t* bytes, size_t size,
                                                               bool allLevels = false,
                                                               Error* error = nullptr);

// One level as 8-bit RGBA (width * height * 4 bytes, top row first), as GL samples the layout:
// luminance as (L, L, L, 255), alpha alone as (0, 0, 0, A), blocks through the library's own
// decoders. Empty, with InvalidArgument for a level short of its layout's bytes or with no pixels,
// Unsupported for a layout no decoder here reads.
TEXTURE2D_API std::vector<uint8_t> decodeTextureLevel(Texture2DPixelFormat layout,
                                                      const TextureLevel& level,
                                                      Error* error = nullptr);

}  // namespace texture2d
