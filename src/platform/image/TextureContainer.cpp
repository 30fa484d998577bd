#include "platform/image/TextureContainer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "platform/core/Log.h"
#include "platform/core/PowerOfTwo.h"
#include "platform/core/RegularFile.h"
#include "platform/image/ByteOrder.h"
#include "platform/image/FileBytes.h"
#include "platform/image/Image.h"
#include "platform/image/PixelRows.h"

namespace platform {
namespace {

static_assert(std::endian::native == std::endian::little);

using L = TextureLayout;

constexpr uint32_t kPvr3Version = 0x03525650;  // "PVR\3" read little-endian
constexpr uint8_t kKtxIdentifier[12] = {0xAB, 'K',  'T',  'X',  ' ',  '1',
                                        '1',  0xBB, '\r', '\n', 0x1A, '\n'};

bool isPvr3(const uint8_t* b, size_t size) {
    return size >= 4 && le32(b) == kPvr3Version;
}
bool isPvr2(const uint8_t* b, size_t size) {
    return size >= 52 && le32(b) == 52 && std::memcmp(b + 44, "PVR!", 4) == 0;
}
bool isKtx(const uint8_t* b, size_t size) {
    return size >= 12 && std::memcmp(b, kKtxIdentifier, 12) == 0;
}

bool compressed(L layout) {
    return textureLayoutFacts(layout).compressed();
}

size_t bytesPerPixel(L layout) {
    return textureLayoutFacts(layout).bytesPerBlock;
}

uint64_t levelBytes(L layout, uint32_t width, uint32_t height) {
    return textureLevelBytes(layout, width, height);
}

struct Parsed {
    L layout;
    uint32_t width, height, levels;
    const uint8_t* data;      // level 0, as stored
    size_t available;         // bytes from `data` to the end of the file
    size_t rowStride = 0;     // stored row length when rows are padded (KTX), else 0
    bool swap16 = false;      // 16-bit pixels stored big-endian
    bool ktx = false;         // levels stored with their byte counts, rows padded to 4 bytes
    bool swapFields = false;  // KTX fields in the other byte order
};

using Refusal = std::string;

bool refuse(Refusal* why, Refusal reason) {
    *why = std::move(reason);
    return false;
}

// Only plain two-dimensional textures are read.
bool isPlain2d(bool volume, bool array, bool cube, Refusal* why) {
    if (volume) return refuse(why, "volume textures are not read");
    if (array) return refuse(why, "texture arrays are not read");
    if (cube) return refuse(why, "cube maps are not read");
    return true;
}

// A PVR version 3 pixel format with a high word of 0: the PVRTC formats are numbers 0 to 3.
bool pvr3CompressedLayout(uint32_t number, L* layout, Refusal* why) {
    constexpr L kByNumber[] = {L::RGB_PVRTC2, L::RGBA_PVRTC2, L::RGB_PVRTC4, L::RGBA_PVRTC4};
    if (number >= std::size(kByNumber))
        return refuse(why, format("compressed format %u is not read", number));
    *layout = kByNumber[number];
    return true;
}

// Any other PVR version 3 pixel format: channel names in the low four bytes (at 8), their bit
// counts in the high four (at 12), and the channel type at 20.
bool pvr3PixelLayout(const uint8_t* b, L* layout, Refusal* why) {
    struct Known {
        char names[5];
        uint8_t bits[4];
        L layout;
    };
    static const Known kKnown[] = {
        {"rgba", {8, 8, 8, 8}, L::RGBA8888}, {"rgba", {4, 4, 4, 4}, L::RGBA4444},
        {"rgba", {5, 5, 5, 1}, L::RGBA5551}, {"rgb", {5, 6, 5, 0}, L::RGB565},
        {"rgb", {8, 8, 8, 0}, L::RGB888},    {"l", {8, 0, 0, 0}, L::L8},
        {"a", {8, 0, 0, 0}, L::A8},          {"la", {8, 8, 0, 0}, L::LA88},
    };
    const Known* known = std::find_if(std::begin(kKnown), std::end(kKnown), [&](const Known& k) {
        uint8_t names[4] = {};
        std::memcpy(names, k.names, std::strlen(k.names));
        return std::memcmp(b + 8, names, 4) == 0 && std::memcmp(b + 12, k.bits, 4) == 0;
    });
    if (known == std::end(kKnown))
        return refuse(why, "pixel format is not one of the texture layouts");
    // Unsigned normalised or unsigned integer, bytes or shorts.
    const uint32_t channelType = le32(b + 20);
    if (channelType != 0 && channelType != 2 && channelType != 4 && channelType != 6)
        return refuse(why, format("channel type %u is not read", channelType));
    *layout = known->layout;
    return true;
}

// PVR version 3: a 52-byte header, metadata, then the levels, largest first.
bool parsePvr3(const uint8_t* b, size_t size, Parsed* p, Refusal* why) {
    if (size < 52) return refuse(why, "truncated header");
    p->height = le32(b + 24);
    p->width = le32(b + 28);
    p->levels = std::max<uint32_t>(le32(b + 44), 1);
    const uint32_t depth = le32(b + 32), surfaces = le32(b + 36), faces = le32(b + 40);
    if (!isPlain2d(depth > 1, surfaces > 1, faces > 1, why)) return false;
    const uint32_t formatLow = le32(b + 8), formatHigh = le32(b + 12);
    const bool known = formatHigh == 0 ? pvr3CompressedLayout(formatLow, &p->layout, why)
                                       : pvr3PixelLayout(b, &p->layout, why);
    if (!known) return false;
    const uint32_t metadata = le32(b + 48);
    if (metadata > size - 52) return refuse(why, "metadata past the end of the file");
    p->data = b + 52 + metadata;
    p->available = size - 52 - metadata;
    return true;
}

// PVR version 2 pixel types. The two PVRTC ones are RGBA when the header says there is alpha.
bool pvr2Layout(uint32_t type, bool alpha, L* layout, Refusal* why) {
    static constexpr struct {
        uint32_t type;
        L opaque, withAlpha;
    } kKnown[] = {
        {0x10, L::RGBA4444, L::RGBA4444},
        {0x11, L::RGBA5551, L::RGBA5551},
        {0x12, L::RGBA8888, L::RGBA8888},
        {0x13, L::RGB565, L::RGB565},
        {0x15, L::RGB888, L::RGB888},
        {0x16, L::L8, L::L8},
        {0x17, L::LA88, L::LA88},
        {0x18, L::RGB_PVRTC2, L::RGBA_PVRTC2},
        {0x19, L::RGB_PVRTC4, L::RGBA_PVRTC4},
        {0x1B, L::A8, L::A8},
    };
    for (const auto& k : kKnown) {
        if (k.type != type) continue;
        *layout = alpha ? k.withAlpha : k.opaque;
        return true;
    }
    return refuse(why, format("pixel type 0x%02X is not read", type));
}

// PVR version 2: a 52-byte header ending in "PVR!" and the surface count, then the levels.
bool parsePvr2(const uint8_t* b, size_t size, Parsed* p, Refusal* why) {
    p->height = le32(b + 4);
    p->width = le32(b + 8);
    p->levels = le32(b + 12) + 1;  // counts the levels below the first
    if (p->levels == 0) p->levels = UINT32_MAX;
    const uint32_t flags = le32(b + 16);
    const uint32_t alphaMask = le32(b + 40);
    const uint32_t surfaces = le32(b + 48);
    if (!isPlain2d(false, surfaces > 1, (flags & 0x1000) != 0, why)) return false;
    const bool alpha = (flags & 0x8000) != 0 || alphaMask != 0;
    if (!pvr2Layout(flags & 0xFF, alpha, &p->layout, why)) return false;
    p->data = b + 52;
    p->available = size - 52;
    return true;
}

uint32_t swap32(uint32_t v) {
    return __builtin_bswap32(v);
}

// KTX names a layout by GL type and format, or a compressed one by its internal format alone.
bool ktxLayout(uint32_t glType, uint32_t glFormat, uint32_t internalFormat, L* layout,
               Refusal* why) {
    if (glType == 0 && glFormat == 0) {
        if (const auto* facts = compressedLayoutForGLFormat(internalFormat))
            return (*layout = facts->layout, true);
    } else {
        for (const auto& facts : textureLayouts())
            if (!facts.compressed() && glType == facts.glType && glFormat == facts.glFormat)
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
    if (!compressed(p->layout)) {
        const uint64_t row = uint64_t(p->width) * bytesPerPixel(p->layout);
        p->rowStride = size_t((row + 3) & ~uint64_t{3});
    }
    return true;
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
    if (p->height == 0) return refuse(why, "one-dimensional textures are not read");
    const uint32_t depth = field(44), elements = field(48), faces = field(52);
    if (!isPlain2d(depth > 0, elements > 0, faces == 6, why)) return false;
    if (faces != 1) return refuse(why, format("%u faces (a texture has 1, a cube map 6)", faces));
    const uint32_t glType = field(16), glTypeSize = field(20), glFormat = field(24),
                   internalFormat = field(28);
    if (!ktxLayout(glType, glFormat, internalFormat, &p->layout, why)) return false;
    if (swap && glTypeSize == 2) p->swap16 = true;
    return findKtxLevel0(b, size, field(60), swap, p, why);
}

bool parseHeader(const uint8_t* bytes, size_t size, Parsed* p, Refusal* why) {
    if (isPvr3(bytes, size)) return parsePvr3(bytes, size, p, why);
    if (isPvr2(bytes, size)) return parsePvr2(bytes, size, p, why);
    return parseKtx(bytes, size, p, why);
}

// What every format must pass once its header is read: a size within the caps, PVRTC sides that
// are powers of two, and all of level 0 in the file.
bool checkLevel0(const Parsed& p, Refusal* why) {
    if (!Image::sizeAllowed(p.width, p.height)) {
        if (p.width == 0 || p.height == 0) return refuse(why, "no pixels");
        return refuse(why, pixelrows::sizeRefusal(p.width, p.height));
    }
    if (textureLayoutFacts(p.layout).family == LayoutFamily::Pvrtc &&
        (!isPowerOfTwo(p.width) || !isPowerOfTwo(p.height)))
        return refuse(why, "PVRTC needs sides that are powers of two");
    // Each level halves the larger side, down to 1.
    const uint32_t mostLevels = uint32_t(std::bit_width(std::max(p.width, p.height)));
    if (p.levels > mostLevels)
        return refuse(why, format("%u levels, but a %u x %u texture has at most %u", p.levels,
                                  p.width, p.height, mostLevels));
    const uint64_t stored = p.rowStride ? uint64_t(p.rowStride) * (p.height - 1) +
                                              uint64_t(p.width) * bytesPerPixel(p.layout)
                                        : levelBytes(p.layout, p.width, p.height);
    if (stored > p.available) return refuse(why, "level 0 is truncated");
    return true;
}

// Level 0 as TextureContainer holds it: rows tightly packed, 16-bit pixels in native order.
bool copyLevel0(const Parsed& p, TextureContainer* out, Refusal* why) {
    out->layout = p.layout;
    out->width = p.width;
    out->height = p.height;
    out->levelsSkipped = p.levels - 1;
    out->level0Size = size_t(levelBytes(p.layout, p.width, p.height));
    out->level0 = pixelrows::allocate(out->level0Size);
    if (!out->level0) return refuse(why, "out of memory");
    if (p.rowStride) {
        const size_t row = size_t(p.width) * bytesPerPixel(p.layout);
        for (size_t y = 0; y < p.height; ++y)
            std::memcpy(out->level0.get() + y * row, p.data + y * p.rowStride, row);
    } else {
        std::memcpy(out->level0.get(), p.data, out->level0Size);
    }
    if (p.swap16)
        for (size_t i = 0; i + 1 < out->level0Size; i += 2)
            std::swap(out->level0[i], out->level0[i + 1]);
    return true;
}

// One stored level copied into level 0's form: rows tightly packed, 16-bit pixels native.
bool copyLevel(const Parsed& p, const uint8_t* data, size_t rowStride, uint32_t width,
               uint32_t height, std::unique_ptr<uint8_t[]>* out, size_t* outSize, Refusal* why) {
    *outSize = size_t(levelBytes(p.layout, width, height));
    *out = pixelrows::allocate(*outSize);
    if (!*out) return refuse(why, "out of memory");
    if (rowStride) {
        const size_t row = size_t(width) * bytesPerPixel(p.layout);
        for (size_t y = 0; y < height; ++y)
            std::memcpy(out->get() + y * row, data + y * rowStride, row);
    } else {
        std::memcpy(out->get(), data, *outSize);
    }
    if (p.swap16)
        for (size_t i = 0; i + 1 < *outSize; i += 2) std::swap((*out)[i], (*out)[i + 1]);
    return true;
}

// The levels after level 0: one after another in PVR files; in KTX files each after its byte
// count, padded to 4 bytes. Every one must be in the file whole.
bool copySmallerLevels(const Parsed& p, const uint8_t* end, TextureContainer* out, Refusal* why) {
    const uint8_t* at = p.data;
    uint64_t stored = levelBytes(p.layout, p.width, p.height);
    if (p.ktx) {
        const uint32_t count = p.swapFields ? swap32(le32(p.data - 4)) : le32(p.data - 4);
        stored = (uint64_t(count) + 3) & ~uint64_t{3};
    }
    for (uint32_t level = 1; level < p.levels; ++level) {
        if (stored > uint64_t(end - at)) return refuse(why, format("level %u is truncated", level));
        at += stored;
        const uint32_t width = std::max<uint32_t>(p.width >> level, 1);
        const uint32_t height = std::max<uint32_t>(p.height >> level, 1);
        const uint64_t row = uint64_t(width) * bytesPerPixel(p.layout);
        size_t rowStride = 0;
        uint64_t needed = levelBytes(p.layout, width, height);
        if (p.ktx) {
            if (end - at < 4) return refuse(why, format("level %u is truncated", level));
            const uint32_t count = p.swapFields ? swap32(le32(at)) : le32(at);
            at += 4;
            stored = (uint64_t(count) + 3) & ~uint64_t{3};
            if (!compressed(p.layout)) {
                rowStride = size_t((row + 3) & ~uint64_t{3});
                needed = uint64_t(rowStride) * (height - 1) + row;
            }
        } else {
            stored = needed;
        }
        if (needed > uint64_t(end - at)) return refuse(why, format("level %u is truncated", level));
        TextureContainer::Level copy;
        copy.width = width;
        copy.height = height;
        if (!copyLevel(p, at, rowStride, width, height, &copy.bytes, &copy.size, why)) return false;
        out->smallerLevels.push_back(std::move(copy));
    }
    out->levelsSkipped = 0;
    return true;
}

}  // namespace

bool hasTextureContainerSignature(const uint8_t* bytes, size_t size) {
    return isPvr3(bytes, size) || isPvr2(bytes, size) || isKtx(bytes, size);
}

std::optional<TextureContainer> parseTextureContainer(const uint8_t* bytes, size_t size,
                                                      std::string* error, bool allLevels) {
    if (!bytes || !hasTextureContainerSignature(bytes, size)) {
        if (error) *error = "texture file: not a PVR or KTX file";
        return std::nullopt;
    }
    TextureContainer out;
    out.kind = isPvr3(bytes, size) ? "PVR" : isPvr2(bytes, size) ? "PVR v2" : "KTX";
    Parsed p{};
    Refusal why;
    if (parseHeader(bytes, size, &p, &why) && checkLevel0(p, &why) && copyLevel0(p, &out, &why) &&
        (!allLevels || copySmallerLevels(p, bytes + size, &out, &why)))
        return out;
    if (error) *error = std::string(out.kind) + ": " + why;
    return std::nullopt;
}

std::optional<TextureContainer> readTextureContainer(const std::string& path, std::string* error,
                                                     bool allLevels) {
    const FileBytes file =
        readFileBytes(path, kTextureContainerSignatureBytes, hasTextureContainerSignature,
                      "not a PVR or KTX file", error);
    if (!file.bytes) return std::nullopt;
    return parseTextureContainer(file.bytes.get(), file.size, error, allLevels);
}

bool isTextureContainerFile(const std::string& path) {
    auto file = RegularFile::open(path, UINT64_MAX, nullptr);
    if (!file) return false;
    uint8_t head[kTextureContainerSignatureBytes];
    // A file shorter than the buffer is read only as far as it goes, and the recognisers get that
    // smaller size.
    const size_t got = std::min(file->size(), sizeof head);
    return file->read(head, got) && hasTextureContainerSignature(head, got);
}

}  // namespace platform
