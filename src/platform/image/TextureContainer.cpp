#include "platform/image/TextureContainer.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/image/FileBytes.h"
#include "platform/image/Image.h"
#include "platform/image/PixelRows.h"

namespace platform {
namespace {

static_assert(std::endian::native == std::endian::little);

using L = TextureFileLayout;

constexpr uint32_t kPvr3Version = 0x03525650;  // "PVR\3" read little-endian
constexpr uint8_t kKtxIdentifier[12] = {0xAB, 'K',  'T',  'X',  ' ',  '1',
                                        '1',  0xBB, '\r', '\n', 0x1A, '\n'};

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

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
    return layout >= L::RGB_PVRTC2;
}

size_t bytesPerPixel(L layout) {
    switch (layout) {
        case L::RGBA8888:
            return 4;
        case L::RGB888:
            return 3;
        case L::L8:
        case L::A8:
            return 1;
        default:
            return 2;
    }
}

bool powerOfTwo(uint32_t v) {
    return v && (v & (v - 1)) == 0;
}

// Bytes of level 0. PVRTC blocks cover at least 8x8 pixels (4 bits) or 16x8 (2 bits).
uint64_t levelBytes(L layout, uint32_t width, uint32_t height) {
    if (!compressed(layout)) return uint64_t(width) * height * bytesPerPixel(layout);
    const bool two = layout == L::RGB_PVRTC2 || layout == L::RGBA_PVRTC2;
    const uint64_t w = std::max<uint32_t>(width, two ? 16 : 8), h = std::max<uint32_t>(height, 8);
    return two ? w * h / 4 : w * h / 2;
}

struct Parsed {
    L layout;
    uint32_t width, height, levels;
    const uint8_t* data;   // level 0, as stored
    size_t available;      // bytes from `data` to the end of the file
    size_t rowStride = 0;  // stored row length when rows are padded (KTX), else 0
    bool swap16 = false;   // 16-bit pixels stored big-endian
};

using Refusal = std::string;

// PVR version 3: a 52-byte header, metadata, then the levels, largest first.
bool parsePvr3(const uint8_t* b, size_t size, Parsed* p, Refusal* why) {
    if (size < 52) return (*why = "truncated header", false);
    const uint32_t formatLow = le32(b + 8), formatHigh = le32(b + 12);
    const uint32_t channelType = le32(b + 20);
    p->height = le32(b + 24);
    p->width = le32(b + 28);
    const uint32_t depth = le32(b + 32), surfaces = le32(b + 36), faces = le32(b + 40);
    p->levels = std::max<uint32_t>(le32(b + 44), 1);
    const uint32_t metadata = le32(b + 48);
    if (depth > 1) return (*why = "volume textures are not read", false);
    if (surfaces > 1) return (*why = "texture arrays are not read", false);
    if (faces > 1) return (*why = "cube maps are not read", false);

    if (formatHigh == 0) {
        switch (formatLow) {
            case 0:
                p->layout = L::RGB_PVRTC2;
                break;
            case 1:
                p->layout = L::RGBA_PVRTC2;
                break;
            case 2:
                p->layout = L::RGB_PVRTC4;
                break;
            case 3:
                p->layout = L::RGBA_PVRTC4;
                break;
            default:
                return (*why = format("compressed format %u is not read", formatLow), false);
        }
    } else {
        // Channel names in the low four bytes, their bit counts in the high four.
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
        bool found = false;
        for (const Known& k : kKnown) {
            uint8_t names[4] = {}, bits[4];
            std::memcpy(names, k.names, std::strlen(k.names));
            std::memcpy(bits, k.bits, 4);
            if (std::memcmp(b + 8, names, 4) == 0 && std::memcmp(b + 12, bits, 4) == 0) {
                p->layout = k.layout;
                found = true;
                break;
            }
        }
        if (!found) return (*why = "pixel format is not one of the texture layouts", false);
        // Unsigned normalised or unsigned integer, bytes or shorts.
        if (channelType != 0 && channelType != 2 && channelType != 4 && channelType != 6)
            return (*why = format("channel type %u is not read", channelType), false);
    }
    if (metadata > size - 52) return (*why = "metadata past the end of the file", false);
    p->data = b + 52 + metadata;
    p->available = size - 52 - metadata;
    return true;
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
    if (flags & 0x1000) return (*why = "cube maps are not read", false);
    if (surfaces > 1) return (*why = "texture arrays are not read", false);
    const bool alpha = (flags & 0x8000) != 0 || alphaMask != 0;
    switch (flags & 0xFF) {
        case 0x10:
            p->layout = L::RGBA4444;
            break;
        case 0x11:
            p->layout = L::RGBA5551;
            break;
        case 0x12:
            p->layout = L::RGBA8888;
            break;
        case 0x13:
            p->layout = L::RGB565;
            break;
        case 0x15:
            p->layout = L::RGB888;
            break;
        case 0x16:
            p->layout = L::L8;
            break;
        case 0x17:
            p->layout = L::LA88;
            break;
        case 0x18:
            p->layout = alpha ? L::RGBA_PVRTC2 : L::RGB_PVRTC2;
            break;
        case 0x19:
            p->layout = alpha ? L::RGBA_PVRTC4 : L::RGB_PVRTC4;
            break;
        case 0x1B:
            p->layout = L::A8;
            break;
        default:
            return (*why = format("pixel type 0x%02X is not read", flags & 0xFF), false);
    }
    p->data = b + 52;
    p->available = size - 52;
    return true;
}

uint32_t swap32(uint32_t v) {
    return __builtin_bswap32(v);
}

// KTX 1.1: identifier, a 52-byte header in the writer's byte order, key/value data, then each
// level as its byte count and rows padded to 4 bytes.
bool parseKtx(const uint8_t* b, size_t size, Parsed* p, Refusal* why) {
    if (size < 64) return (*why = "truncated header", false);
    const uint32_t endianness = le32(b + 12);
    if (endianness != 0x04030201 && endianness != 0x01020304)
        return (*why = "unknown byte order", false);
    const bool swap = endianness == 0x01020304;
    auto field = [&](size_t offset) { return swap ? swap32(le32(b + offset)) : le32(b + offset); };
    const uint32_t glType = field(16), glTypeSize = field(20), glFormat = field(24),
                   internalFormat = field(28);
    p->width = field(36);
    p->height = field(40);
    const uint32_t depth = field(44), elements = field(48), faces = field(52);
    p->levels = std::max<uint32_t>(field(56), 1);
    const uint32_t keyValueBytes = field(60);
    if (p->height == 0) return (*why = "one-dimensional textures are not read", false);
    if (depth > 0) return (*why = "volume textures are not read", false);
    if (elements > 0) return (*why = "texture arrays are not read", false);
    if (faces != 1) return (*why = "cube maps are not read", false);

    constexpr uint32_t kUnsignedByte = 0x1401, k4444 = 0x8033, k5551 = 0x8034, k565 = 0x8363;
    constexpr uint32_t kRgba = 0x1908, kRgb = 0x1907, kAlpha = 0x1906, kLuminance = 0x1909,
                       kLuminanceAlpha = 0x190A;
    const struct {
        uint32_t type, format;
        L layout;
    } kKnown[] = {
        {kUnsignedByte, kRgba, L::RGBA8888}, {k4444, kRgba, L::RGBA4444},
        {k5551, kRgba, L::RGBA5551},         {k565, kRgb, L::RGB565},
        {kUnsignedByte, kRgb, L::RGB888},    {kUnsignedByte, kLuminance, L::L8},
        {kUnsignedByte, kAlpha, L::A8},      {kUnsignedByte, kLuminanceAlpha, L::LA88},
    };
    bool found = false;
    if (glType == 0 && glFormat == 0) {
        switch (internalFormat) {
            case 0x8C00:
                p->layout = L::RGB_PVRTC4;
                found = true;
                break;
            case 0x8C01:
                p->layout = L::RGB_PVRTC2;
                found = true;
                break;
            case 0x8C02:
                p->layout = L::RGBA_PVRTC4;
                found = true;
                break;
            case 0x8C03:
                p->layout = L::RGBA_PVRTC2;
                found = true;
                break;
        }
    }
    for (const auto& k : kKnown)
        if (!found && glType == k.type && glFormat == k.format) p->layout = k.layout, found = true;
    if (!found)
        return (*why = format("GL type 0x%04X, format 0x%04X, internal format 0x%04X is not one of "
                              "the texture layouts",
                              glType, glFormat, internalFormat),
                false);
    if (swap && glTypeSize == 2) p->swap16 = true;

    if (keyValueBytes > size - 64 || size - 64 - keyValueBytes < 4)
        return (*why = "key/value data past the end of the file", false);
    const uint8_t* level = b + 64 + keyValueBytes;
    const uint32_t imageSize = swap ? swap32(le32(level)) : le32(level);
    p->data = level + 4;
    p->available = std::min<size_t>(imageSize, size - 64 - keyValueBytes - 4);
    if (!compressed(p->layout)) {
        const uint64_t row = uint64_t(p->width) * bytesPerPixel(p->layout);
        p->rowStride = size_t((row + 3) & ~uint64_t{3});
    }
    return true;
}

}  // namespace

bool hasTextureContainerSignature(const uint8_t* bytes, size_t size) {
    return isPvr3(bytes, size) || isPvr2(bytes, size) || isKtx(bytes, size);
}

std::optional<TextureContainer> parseTextureContainer(const uint8_t* bytes, size_t size,
                                                      std::string* error) {
    const char* kind = isPvr3(bytes, size) ? "PVR" : isPvr2(bytes, size) ? "PVR v2" : "KTX";
    auto refuse = [&](const std::string& why) -> std::optional<TextureContainer> {
        if (error) *error = std::string(kind) + ": " + why;
        return std::nullopt;
    };
    if (!bytes || !hasTextureContainerSignature(bytes, size)) {
        kind = "texture file";
        return refuse("not a PVR or KTX file");
    }
    Parsed p{};
    Refusal why;
    const bool ok = isPvr3(bytes, size)   ? parsePvr3(bytes, size, &p, &why)
                    : isPvr2(bytes, size) ? parsePvr2(bytes, size, &p, &why)
                                          : parseKtx(bytes, size, &p, &why);
    if (!ok) return refuse(why);
    if (!Image::sizeAllowed(p.width, p.height)) {
        if (p.width == 0 || p.height == 0) return refuse("no pixels");
        return refuse(pixelrows::sizeRefusal(p.width, p.height));
    }
    if (compressed(p.layout) && (!powerOfTwo(p.width) || !powerOfTwo(p.height)))
        return refuse("PVRTC needs sides that are powers of two");

    const uint64_t needed = levelBytes(p.layout, p.width, p.height);
    const uint64_t stored = p.rowStride ? uint64_t(p.rowStride) * (p.height - 1) +
                                              uint64_t(p.width) * bytesPerPixel(p.layout)
                                        : needed;
    if (stored > p.available) return refuse("level 0 is truncated");

    TextureContainer out;
    out.kind = kind;
    out.layout = p.layout;
    out.width = p.width;
    out.height = p.height;
    out.levelsSkipped = p.levels - 1;
    out.level0Size = size_t(needed);
    out.level0 = pixelrows::allocate(out.level0Size);
    if (!out.level0) return refuse("out of memory");
    if (p.rowStride) {
        const size_t row = size_t(p.width) * bytesPerPixel(p.layout);
        for (size_t y = 0; y < p.height; ++y)
            std::memcpy(out.level0.get() + y * row, p.data + y * p.rowStride, row);
    } else {
        std::memcpy(out.level0.get(), p.data, out.level0Size);
    }
    if (p.swap16)
        for (size_t i = 0; i + 1 < out.level0Size; i += 2)
            std::swap(out.level0[i], out.level0[i + 1]);
    return out;
}

std::optional<TextureContainer> readTextureContainer(const std::string& path, std::string* error) {
    const FileBytes file =
        readFileBytes(path, kTextureContainerSignatureBytes, hasTextureContainerSignature,
                      "not a PVR or KTX file", error);
    if (!file.bytes) return std::nullopt;
    return parseTextureContainer(file.bytes.get(), file.size, error);
}

bool isTextureContainerFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    uint8_t head[kTextureContainerSignatureBytes];
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n <= 0) break;
        got += size_t(n);
        if (got == sizeof head) break;
    }
    ::close(fd);
    return hasTextureContainerSignature(head, got);
}

}  // namespace platform
