#pragma once
// Inside the texture file readers: what each container's header says, the refusal they share, and
// the level checks and copies that turn stored levels into TextureContainer's form. One reader a
// file (PvrFile.cpp, KtxFile.cpp, Ktx2File.cpp, DdsFile.cpp, PkmFile.cpp); TextureContainer.cpp
// picks the reader by the file's first bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Failure.h"
#include "formats/containers/TextureContainer.h"
#include "formats/layouts/TextureLayouts.h"

namespace platform::container {

using Refusal = Failure;

// Sets the reason and its kind and answers false, so a check reads `return refuse(why, "...")`.
inline bool refuse(Refusal* why, std::string reason, FailureKind kind = FailureKind::Corrupt) {
    return fail(why, std::move(reason), kind);
}

// Bytes of a file shown in a refusal: anything but printable ASCII as '?', so the reason stays one
// line.
inline std::string printable(const uint8_t* bytes, size_t size) {
    std::string out(reinterpret_cast<const char*>(bytes), size);
    for (char& c : out)
        if (c < 0x20 || c > 0x7E) c = '?';
    return out;
}

inline size_t bytesPerPixel(TextureLayout layout) {
    return textureLayoutFacts(layout).bytesPerBlock;
}

inline uint32_t swap32(uint32_t v) {
    return __builtin_bswap32(v);
}

// One level where a level index puts it (KTX 2.0): its bytes as stored, and with zstd the length
// they expand to.
struct StoredLevel {
    const uint8_t* data = nullptr;
    uint64_t length = 0;
    uint64_t uncompressedLength = 0;
    bool zstd = false;
};

// Pixels stored in another order of the same channels (DDS masks: BGRA, BGRX, swapped 16-bit
// words): each of the layout's fields, lowest first, taken from the stored pixel, a little-endian
// number of `storedBytes` bytes; a field the stored pixel lacks (alpha behind an X) is all ones.
struct ChannelRemap {
    uint8_t storedBytes = 0;  // 0: stored as the layout holds them
    struct Field {
        uint32_t storedMask = 0;  // 0: filled with ones
        uint8_t storedShift = 0;
    } fields[4];
};

struct Parsed {
    TextureLayout layout = TextureLayout::RGBA8888;
    uint32_t width = 0, height = 0, levels = 0;
    const uint8_t* data = nullptr;  // level 0, as stored
    size_t available = 0;           // bytes from `data` to the end of the file
    size_t rowStride = 0;           // stored row length when rows are padded (KTX), else 0
    bool swap16 = false;            // 16-bit pixels stored big-endian
    ChannelRemap remap;             // pixels stored in another order of the layout's channels
    bool ktx = false;               // levels stored with their byte counts, rows padded to 4 bytes
    bool swapFields = false;        // KTX fields in the other byte order
    bool premultiplied = false;     // colour premultiplied by alpha, as the header declares
    // KTX 2.0's supercompression scheme, and its descriptor's colour model and transfer function.
    uint32_t supercompression = 0;
    uint8_t colourModel = 0, transferFunction = 0;
    // When not empty, every level is found here, largest first, and `data` is unused.
    std::vector<StoredLevel> index;
    // Set by the caller: cube maps, arrays and volumes are read, not refused.
    bool layeredAllowed = false;
    TextureShape shape = TextureShape::Plain;
    uint32_t faces = 1, layers = 1, depth = 1;
    // DDS: each face's or layer's chain of levels stored whole before the next one's (volumes
    // and the other containers store level by level).
    bool chainPerImage = false;

    uint32_t imagesAt(uint32_t level) const {
        return shape == TextureShape::Volume ? textureLevelSide(depth, level) : faces * layers;
    }
};

// What the header says the texture is: a volume of `depth` slices, an array of `layers`, a cube
// map. Without layeredAllowed anything but a plain texture is refused as isPlain2d refuses it;
// with it, the shape is taken (a cube map array or a volume that is also an array or cube map is
// refused, and so are more than kMostLayers layers or slices).
bool takeShape(Parsed* p, bool volume, uint32_t depth, bool array, uint32_t layers, bool cube,
               Refusal* why);
// A texture of several images: their count and bytes over every level within the caps, and every
// image of every level in the file; then each copied into TextureContainer's form (level 0, and
// the smaller levels with `allLevels`).
bool copyLayered(const Parsed& p, const uint8_t* end, bool allLevels, TextureContainer* out,
                 Refusal* why);

// Bytes one stored level takes: the layout's, or with a remap the stored pixels'.
uint64_t storedLevelBytes(const Parsed& p, uint32_t width, uint32_t height);

// Only plain two-dimensional textures are read.
bool isPlain2d(bool volume, bool array, bool cube, Refusal* why);

// What every format must pass once its header is read: a size within the caps, PVRTC sides that
// are powers of two, no more levels than the size has, a KTX 1.1 byte count that covers level 0,
// and all of level 0 in the file.
bool checkLevel0(const Parsed& p, Refusal* why);
// Level 0 as TextureContainer holds it: rows tightly packed, 16-bit pixels in native order.
bool copyLevel0(const Parsed& p, TextureContainer* out, Refusal* why);
// Every level after level 0, each in the file whole (a KTX 1.1 level's byte count covering it);
// levelsSkipped becomes 0.
bool copySmallerLevels(const Parsed& p, const uint8_t* end, TextureContainer* out, Refusal* why);

// The readers. Each fills `p` from a file whose signature it has, or refuses.
bool isPvr3(const uint8_t* b, size_t size);
bool isPvr2(const uint8_t* b, size_t size);
bool isKtx(const uint8_t* b, size_t size);
bool isKtx2(const uint8_t* b, size_t size);
bool isDds(const uint8_t* b, size_t size);
bool isPkm(const uint8_t* b, size_t size);
bool parsePvr3(const uint8_t* b, size_t size, Parsed* p, Refusal* why);
bool parsePvr2(const uint8_t* b, size_t size, Parsed* p, Refusal* why);
bool parseKtx(const uint8_t* b, size_t size, Parsed* p, Refusal* why);
bool parseKtx2(const uint8_t* b, size_t size, Parsed* p, Refusal* why);
bool parseDds(const uint8_t* b, size_t size, Parsed* p, Refusal* why);
bool parsePkm(const uint8_t* b, size_t size, Parsed* p, Refusal* why);

}  // namespace platform::container
