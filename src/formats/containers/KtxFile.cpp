// KTX 1.1 texture files.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/ByteOrder.h"
#include "core/Log.h"
#include "formats/containers/KtxIdentifiers.h"
#include "formats/containers/TextureContainerParse.h"

namespace platform::container {
namespace {

using L = TextureLayout;

// KTX names a layout by GL type and format, or a compressed one by its internal format alone.
bool ktxLayout(uint32_t glType, uint32_t glFormat, uint32_t internalFormat, L* layout,
               Refusal* why) {
    if (glType == 0 && glFormat == 0) {
        if (const auto* facts = compressedLayoutForGLFormat(internalFormat))
            return (*layout = facts->layout, true);
    } else {
        // RGBA or RGB rows of an sRGB internal format are the sRGB layouts.
        for (const auto& facts : textureLayouts())
            if (!facts.compressed() && facts.srgb && glType == facts.glType &&
                glFormat == srgbPixelFormat(facts) && internalFormat == facts.glFormat)
                return (*layout = facts.layout, true);
        for (const auto& facts : textureLayouts())
            if (!facts.compressed() && glType == facts.glType && glFormat == facts.glPixelFormat())
                return (*layout = facts.layout, true);
    }
    return refuse(why, format("GL type 0x%04X, format 0x%04X, internal format 0x%04X is not one of "
                              "the texture layouts",
                              glType, glFormat, internalFormat));
}

// After KTX's 64 bytes of header: key/value data, then level 0 as its byte count and its rows.
bool findKtxLevel0(const uint8_t* b, size_t size, uint32_t keyValueBytes, bool swap, Parsed* p,
                   Refusal* why) {
    if (keyValueBytes > size - 64 || size - 64 - keyValueBytes < 4)
        return refuse(why, "key/value data past the end of the file");
    const uint8_t* level = b + 64 + keyValueBytes;
    const uint32_t imageSize = swap ? swap32(le32(level)) : le32(level);
    p->ktx = true;
    p->swapFields = swap;
    p->data = level + 4;
    p->available = std::min<size_t>(imageSize, size - 64 - keyValueBytes - 4);
    if (!textureLayoutFacts(p->layout).compressed()) {
        const uint64_t row = uint64_t(p->width) * bytesPerPixel(p->layout);
        p->rowStride = size_t((row + 3) & ~uint64_t{3});
    }
    return true;
}

}  // namespace

bool isKtx(const uint8_t* b, size_t size) {
    return size >= 12 && std::memcmp(b, kKtx1Identifier, 12) == 0;
}

// KTX 1.1: identifier, a 52-byte header in the writer's byte order, key/value data, then each
// level as its byte count and rows padded to 4 bytes.
bool parseKtx(const uint8_t* b, size_t size, Parsed* p, Refusal* why) {
    if (size < 64) return refuse(why, "truncated header");
    const uint32_t endianness = le32(b + 12);
    if (endianness != 0x04030201 && endianness != 0x01020304)
        return refuse(why, "unknown byte order");
    const bool swap = endianness == 0x01020304;
    auto field = [&](size_t offset) { return swap ? swap32(le32(b + offset)) : le32(b + offset); };
    p->width = field(36);
    p->height = field(40);
    p->levels = std::max<uint32_t>(field(56), 1);
    if (p->height == 0)
        return refuse(why, "one-dimensional textures are not read", FailureKind::Unsupported);
    const uint32_t depth = field(44), elements = field(48), faces = field(52);
    if (faces != 1 && faces != 6)
        return refuse(why, format("%u faces (a texture has 1, a cube map 6)", faces));
    if (!takeShape(p, depth > 0, depth, elements > 0, elements, faces == 6, why)) return false;
    const uint32_t glType = field(16), glTypeSize = field(20), glFormat = field(24),
                   internalFormat = field(28);
    if (!ktxLayout(glType, glFormat, internalFormat, &p->layout, why)) return false;
    if (swap && glTypeSize == 2) p->swap16 = true;
    if (swap && glTypeSize > 2)
        return refuse(
            why,
            format("pixels of %u-byte values in the other byte order are not read", glTypeSize),
            FailureKind::Unsupported);
    return findKtxLevel0(b, size, field(60), swap, p, why);
}

}  // namespace platform::container
