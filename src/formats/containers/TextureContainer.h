#pragma once
// Texture container files as texture tools write them: PVR (version 3 and the older version 2
// header), KTX 1.1 and 2.0, DDS and PKM, each read by a file of its own. A parser only: it finds
// level 0 of a 2D texture in one of the layouts of TextureLayouts.h, and says how many smaller
// levels it left out.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Failure.h"
#include "formats/layouts/TextureLayouts.h"

namespace platform {

// What a file's texture is: a plain 2D one, a cube map (six faces: +X, -X, +Y, -Y, +Z, -Z), an
// array of 2D layers, or a volume of depth slices.
enum class TextureShape : uint8_t { Plain, Cube, Array, Volume };

struct TextureContainer {
    const char* kind = "";  // "PVR", "PVR v2", "KTX", "KTX2", "DDS" or "PKM"
    TextureShape shape = TextureShape::Plain;
    // Faces 6 for a cube map, layers for an array, level 0's slices for a volume; 1 otherwise.
    uint32_t faces = 1, layers = 1, depth = 1;
    TextureLayout layout = TextureLayout::RGBA8888;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levelsSkipped = 0;
    // Colour premultiplied by alpha, as the file declares it (KTX 2.0's descriptor, PVR's flag);
    // straight colour otherwise.
    bool premultiplied = false;
    // KTX 2.0's supercompression scheme (2: zstd), and its descriptor's colour model (1: RGBSDA,
    // 128 on: a block family) and transfer function (1: linear, 2: sRGB); 0 for the others.
    uint32_t supercompression = 0;
    uint8_t colourModel = 0, transferFunction = 0;
    // Level 0: rows tightly packed, row 0 first, 16-bit pixels in native order; or blocks. With a
    // shape, every image of the level one after another (faces, layers or slices in order), each
    // in that form.
    std::unique_ptr<uint8_t[]> level0;
    size_t level0Size = 0;
    // The smaller levels, largest first, in level 0's form; read only when asked for (they are
    // then not counted in levelsSkipped).
    struct Level {
        uint32_t width = 0;
        uint32_t height = 0;
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
    };
    std::vector<Level> smallerLevels;

    // Images a level holds: the faces, the layers, or the slices left at that level (a volume's
    // depth halves with its sides).
    uint32_t imagesAt(uint32_t level) const {
        return shape == TextureShape::Volume ? textureLevelSide(depth, level) : faces * layers;
    }
};

// The most a texture of several images may have: layers and slices each, and bytes over all its
// levels. Checked from the header, before anything is allocated.
inline constexpr uint32_t kMostLayers = 2048;
inline constexpr uint64_t kMostLayeredBytes = uint64_t{512} << 20;

bool hasTextureContainerSignature(const uint8_t* bytes, size_t size);
// Enough bytes for hasTextureContainerSignature to decide.
inline constexpr size_t kTextureContainerSignatureBytes = 52;

// Nothing, a one-line reason in *error ("KTX: cube maps are not read") and its kind in *kind, when
// the bytes are not such a file or hold no level 0 that can be read. Sizes are checked against the
// image caps before anything is allocated. With `allLevels`, every level the file holds is read: a
// level that is not all in the file is refused.
std::optional<TextureContainer> parseTextureContainer(const uint8_t* bytes, size_t size,
                                                      std::string* error, bool allLevels = false,
                                                      FailureKind* kind = nullptr);
std::optional<TextureContainer> readTextureContainer(const std::string& path, std::string* error,
                                                     bool allLevels = false,
                                                     FailureKind* kind = nullptr);
bool isTextureContainerFile(const std::string& path);

// The same, taking cube maps, arrays and volumes as well as plain textures (parseTextureContainer
// refuses them): every image of each level read. Cube map arrays and volume arrays are refused.
std::optional<TextureContainer> parseLayeredTextureContainer(const uint8_t* bytes, size_t size,
                                                             std::string* error, bool allLevels,
                                                             FailureKind* kind = nullptr);
std::optional<TextureContainer> readLayeredTextureContainer(const std::string& path,
                                                            std::string* error, bool allLevels,
                                                            FailureKind* kind = nullptr);

}  // namespace platform
