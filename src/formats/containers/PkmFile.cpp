// PKM texture files: one level of ETC1 (version "10") or ETC2/EAC blocks (version "20").

#include <cstring>
#include <iterator>

#include "core/ByteOrder.h"
#include "core/Log.h"
#include "formats/containers/TextureContainerParse.h"

namespace platform::container {
namespace {

using L = TextureLayout;

constexpr size_t kHeaderBytes = 16;

// Version 2's format numbers. The signed EAC forms (7, 8) are not among the layouts; 2 is an
// older number for RGBA.
bool pkm2Layout(uint32_t number, L* layout, Refusal* why) {
    struct Known {
        uint32_t number;
        L layout;
    };
    static constexpr Known kKnown[] = {
        {0, L::ETC1_RGB8},          {1, L::ETC2_RGB8},     {2, L::ETC2_RGBA8}, {3, L::ETC2_RGBA8},
        {4, L::ETC2_RGB8A1},        {5, L::EAC_R11},       {6, L::EAC_RG11},   {9, L::ETC2_SRGB8},
        {10, L::ETC2_SRGB8_ALPHA8}, {11, L::ETC2_SRGB8A1},
    };
    for (const auto& k : kKnown)
        if (k.number == number) return (*layout = k.layout, true);
    return refuse(why, format("format %u is not read", number), FailureKind::Unsupported);
}

}  // namespace

bool isPkm(const uint8_t* b, size_t size) {
    return size >= 6 && std::memcmp(b, "PKM ", 4) == 0;
}

// PKM: "PKM ", the version as two characters, then big-endian 16-bit fields: the format, the
// size padded to whole blocks, and the picture's own size; the blocks follow.
bool parsePkm(const uint8_t* b, size_t size, Parsed* p, Refusal* why) {
    if (size < kHeaderBytes) return refuse(why, "truncated header");
    const bool v1 = std::memcmp(b + 4, "10", 2) == 0, v2 = std::memcmp(b + 4, "20", 2) == 0;
    if (!v1 && !v2)
        return refuse(why, "version \"" + printable(b + 4, 2) + "\" is not read",
                      FailureKind::Unsupported);
    const uint32_t number = be16(b + 6);
    if (v1 && number != 0) return refuse(why, format("format %u of version 1 is not ETC1", number));
    if (!pkm2Layout(number, &p->layout, why)) return false;
    const uint32_t paddedWidth = be16(b + 8), paddedHeight = be16(b + 10);
    p->width = be16(b + 12);
    p->height = be16(b + 14);
    const uint32_t wholeWidth = (p->width + 3) & ~3u, wholeHeight = (p->height + 3) & ~3u;
    if (paddedWidth != wholeWidth || paddedHeight != wholeHeight)
        return refuse(why, format("padded size %u x %u is not %u x %u in whole blocks", paddedWidth,
                                  paddedHeight, wholeWidth, wholeHeight));
    p->levels = 1;
    p->data = b + kHeaderBytes;
    p->available = size - kHeaderBytes;
    return true;
}

}  // namespace platform::container
