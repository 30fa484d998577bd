#pragma once
// Small KTX 2.0, DDS and PKM files written around given levels, for the texture file tests. Each
// builder writes the fields that matter and sensible values elsewhere; a test changes one field
// with withField32/withField64 to see it refused.

#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "formats/containers/KtxIdentifiers.h"
#include "formats/layouts/TextureLayouts.h"

namespace texturefiles {

using Bytes = std::vector<uint8_t>;

inline void put16le(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
inline void put16be(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v));
}
inline void put32le(Bytes& b, uint32_t v) {
    put16le(b, v & 0xFFFF), put16le(b, v >> 16);
}
inline void put64le(Bytes& b, uint64_t v) {
    put32le(b, uint32_t(v)), put32le(b, uint32_t(v >> 32));
}

inline Bytes withField32(Bytes b, size_t offset, uint32_t value) {
    std::memcpy(&b[offset], &value, 4);
    return b;
}
inline Bytes withField64(Bytes b, size_t offset, uint64_t value) {
    std::memcpy(&b[offset], &value, 8);
    return b;
}

// Bytes that look random and differ with the seed.
inline Bytes pseudoRandom(size_t size, uint32_t seed) {
    Bytes out(size);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return out;
}

struct Ktx2 {
    uint32_t vkFormat = 37;
    uint32_t width = 0, height = 0;
    std::vector<Bytes> levels;  // largest first
    bool zstd = false;
    uint32_t scheme = 0;      // written when not 0 (and not zstd)
    std::string swizzle;      // a KTXswizzle key when not empty
    uint8_t colourModel = 1;  // the descriptor's; 1 is plain RGBSDA
    uint8_t flags = 0;        // the descriptor's flags: 1 is premultiplied alpha
    uint32_t depth = 0, layers = 0, faces = 1;
};

// Offsets of the level index's entries: level n's offset, length and expanded length.
inline size_t ktx2LevelEntry(uint32_t level) {
    return 80 + 24 * size_t(level);
}

// Identifier, header, index, level index, descriptor, key/value data, then the levels smallest
// first, each at an offset that is a multiple of 8.
inline Bytes ktx2File(const Ktx2& k) {
    Bytes b(std::begin(platform::kKtx2Identifier), std::end(platform::kKtx2Identifier));
    const uint32_t levels = uint32_t(k.levels.size());
    put32le(b, k.vkFormat), put32le(b, 1), put32le(b, k.width), put32le(b, k.height);
    put32le(b, k.depth), put32le(b, k.layers), put32le(b, k.faces), put32le(b, levels);
    put32le(b, k.zstd ? 2 : k.scheme);
    Bytes dfd;
    put32le(dfd, 28);
    put32le(dfd, 0), put32le(dfd, 2u | 24u << 16);  // basic block, version 2, 24 bytes
    dfd.insert(dfd.end(), {k.colourModel, 1, 2, k.flags});
    dfd.resize(28, 0);
    Bytes kvd;
    if (!k.swizzle.empty()) {
        const std::string pair = std::string("KTXswizzle") + '\0' + k.swizzle + '\0';
        put32le(kvd, uint32_t(pair.size()));
        kvd.insert(kvd.end(), pair.begin(), pair.end());
        kvd.resize((kvd.size() + 3) & ~size_t{3}, 0);
    }
    const size_t dfdAt = 80 + 24 * size_t(levels), kvdAt = dfdAt + dfd.size();
    put32le(b, uint32_t(dfdAt)), put32le(b, uint32_t(dfd.size()));
    put32le(b, uint32_t(kvdAt)), put32le(b, uint32_t(kvd.size()));
    put64le(b, 0), put64le(b, 0);
    b.resize(dfdAt, 0);  // the level index, filled in below
    b.insert(b.end(), dfd.begin(), dfd.end());
    b.insert(b.end(), kvd.begin(), kvd.end());
    for (uint32_t i = levels; i-- > 0;) {
        b.resize((b.size() + 7) & ~size_t{7}, 0);
        const Bytes& level = k.levels[i];
        Bytes stored = level;
        if (k.zstd) {
            stored.resize(ZSTD_compressBound(level.size()));
            stored.resize(
                ZSTD_compress(stored.data(), stored.size(), level.data(), level.size(), 3));
        }
        Bytes entry;
        put64le(entry, b.size()), put64le(entry, stored.size()), put64le(entry, level.size());
        std::memcpy(&b[ktx2LevelEntry(i)], entry.data(), entry.size());
        b.insert(b.end(), stored.begin(), stored.end());
    }
    return b;
}

struct Dds {
    uint32_t width = 0, height = 0;
    std::vector<Bytes> levels;     // largest first
    const char* fourCC = nullptr;  // "DXT5", "DX10"; null: uncompressed, by the masks below
    uint32_t pixelFlags = 0x40;    // with no FourCC: RGB 0x40, luminance 0x20000, alpha 0x2
    uint32_t bits = 32, r = 0xFF, g = 0xFF00, b = 0xFF0000, a = 0xFF000000;
    uint32_t dxgi = 0, dimension = 3, misc = 0, arraySize = 1;  // the DX10 header
    uint32_t caps2 = 0;
    bool mipMapCount = true;  // the flag that says the level count is there
};

// The header's offsets: height 12, width 16, level count 28, pixel format 76 (flags 80, FourCC
// 84, masks 92 on), caps2 112, the DX10 header 128.
inline Bytes ddsFile(const Dds& d) {
    Bytes b = {'D', 'D', 'S', ' '};
    put32le(b, 124);
    put32le(b, 0x1007u | (d.mipMapCount ? 0x20000u : 0u));
    put32le(b, d.height), put32le(b, d.width), put32le(b, 0), put32le(b, 0);
    put32le(b, uint32_t(d.levels.size()));
    b.resize(76, 0);
    put32le(b, 32);
    if (d.fourCC) {
        put32le(b, 0x4);
        b.insert(b.end(), d.fourCC, d.fourCC + 4);
        for (int i = 0; i < 5; ++i) put32le(b, 0);
    } else {
        put32le(b, d.pixelFlags | (d.a ? 0x1u : 0u));
        put32le(b, 0), put32le(b, d.bits), put32le(b, d.r), put32le(b, d.g), put32le(b, d.b);
        put32le(b, d.a);
    }
    put32le(b, 0x1000u | (d.levels.size() > 1 ? 0x400008u : 0u));
    put32le(b, d.caps2);
    b.resize(128, 0);
    if (d.fourCC && std::string(d.fourCC) == "DX10") {
        put32le(b, d.dxgi), put32le(b, d.dimension), put32le(b, d.misc), put32le(b, d.arraySize);
        put32le(b, 0);
    }
    for (const Bytes& level : d.levels) b.insert(b.end(), level.begin(), level.end());
    return b;
}

// "PKM ", the version ("10" or "20"), the format, the size in whole blocks and the picture's.
inline Bytes pkmFile(const char* version, uint32_t format, uint32_t width, uint32_t height,
                     const Bytes& blocks) {
    Bytes b;
    b.reserve(16 + blocks.size());
    b.insert(b.end(), {'P', 'K', 'M', ' ', uint8_t(version[0]), uint8_t(version[1])});
    put16be(b, format), put16be(b, (width + 3) & ~3u), put16be(b, (height + 3) & ~3u);
    put16be(b, width), put16be(b, height);
    b.insert(b.end(), blocks.begin(), blocks.end());
    return b;
}

struct Ktx1 {
    const platform::TextureLayoutFacts* facts = nullptr;
    uint32_t width = 0, height = 0;
    std::vector<Bytes> levels;  // largest first, tightly packed, 16-bit pixels little-endian
    // Each level's byte count as written, where given (-1: the level's own, its rows padded).
    // A count beyond the level's own is followed by that many more bytes, as a reader skips them.
    std::vector<int64_t> stated;
    bool bigEndian = false;  // header, byte counts and 16-bit pixels in the other byte order
    // A volume, an array or a cube map: each level then holds its images one after another. A
    // cube map that is not an array states one face's byte count.
    uint32_t depth = 0, elements = 0, faces = 1;
};

// KTX 1.1, no key/value data, rows padded to 4 bytes.
inline Bytes ktx1File(const Ktx1& k) {
    const platform::TextureLayoutFacts& facts = *k.facts;
    Bytes b(std::begin(platform::kKtx1Identifier), std::end(platform::kKtx1Identifier));
    const bool packed = !facts.compressed();
    // 16-bit words (RGB565, RGBA4444, RGBA5551) have a type of 2 bytes, swapped with the order.
    const uint32_t typeSize = packed && facts.bytesPerBlock == 2 && facts.glType != 0x1401 ? 2 : 1;
    auto put = [&](uint32_t v) {
        if (k.bigEndian) v = __builtin_bswap32(v);
        put32le(b, v);
    };
    put(0x04030201);
    for (uint32_t v : {packed ? facts.glType : 0u, typeSize, packed ? facts.glPixelFormat() : 0u,
                       facts.glFormat, packed ? facts.glFormat : 0x1908u, k.width, k.height,
                       k.depth, k.elements, k.faces, uint32_t(k.levels.size()), 0u})
        put(v);
    for (size_t i = 0; i < k.levels.size(); ++i) {
        const Bytes& level = k.levels[i];
        const size_t w = std::max<size_t>(k.width >> i, 1);
        const size_t row = packed ? w * facts.bytesPerBlock : level.size();
        const size_t padded = (row + 3) & ~size_t{3};
        const size_t perCount = k.faces == 6 && k.elements == 0 ? 6 : 1;
        const size_t own = padded * (level.size() / row) / perCount;
        const int64_t stated = i < k.stated.size() && k.stated[i] >= 0 ? k.stated[i] : -1;
        put(stated >= 0 ? uint32_t(stated) : uint32_t(own));
        const size_t start = b.size();
        for (size_t at = 0; at < level.size(); at += row) {
            for (size_t x = 0; x < row; ++x)
                b.push_back(level[at + (k.bigEndian && typeSize == 2 ? x ^ 1 : x)]);
            b.insert(b.end(), padded - row, 0xEE);
        }
        if (stated > int64_t(own)) b.resize(start + ((size_t(stated) + 3) & ~size_t{3}), 0xDD);
    }
    return b;
}

inline Bytes ktx1File(const platform::TextureLayoutFacts& facts, uint32_t width, uint32_t height,
                      const std::vector<Bytes>& levels) {
    Ktx1 k;
    k.facts = &facts, k.width = width, k.height = height, k.levels = levels;
    return ktx1File(k);
}

// The containers a layout can be written in, beyond PVR.
enum class FileKind { Ktx1, Ktx2, Ktx2Zstd, Dds, DdsDx10, Pkm };
inline constexpr FileKind kFileKinds[] = {FileKind::Ktx1, FileKind::Ktx2,    FileKind::Ktx2Zstd,
                                          FileKind::Dds,  FileKind::DdsDx10, FileKind::Pkm};

inline const char* fileKindName(FileKind kind) {
    constexpr const char* kNames[] = {"KTX", "KTX2", "KTX2 zstd", "DDS", "DDS DX10", "PKM"};
    return kNames[int(kind)];
}

// Version 2's PKM format number of a layout, or -1.
inline int pkmFormat(platform::TextureLayout layout) {
    using L = platform::TextureLayout;
    constexpr struct {
        L layout;
        int number;
    } kNumbers[] = {
        {L::ETC1_RGB8, 0},    {L::ETC2_RGB8, 1}, {L::ETC2_RGBA8, 3}, {L::ETC2_RGB8A1, 4},
        {L::EAC_R11, 5},      {L::EAC_RG11, 6},  {L::ETC2_SRGB8, 9}, {L::ETC2_SRGB8_ALPHA8, 10},
        {L::ETC2_SRGB8A1, 11}};
    for (const auto& n : kNumbers)
        if (n.layout == layout) return n.number;
    return -1;
}

// A DDS legacy header for the layout: its FourCC or its masks. False when it has neither.
inline bool ddsLegacy(platform::TextureLayout layout, Dds* d) {
    using L = platform::TextureLayout;
    constexpr struct {
        L layout;
        const char* fourCC;
        uint32_t flags, bits, r, g, b, a;
    } kLegacy[] = {
        {L::BC1_RGBA, "DXT1", 0, 0, 0, 0, 0, 0},
        {L::BC2, "DXT3", 0, 0, 0, 0, 0, 0},
        {L::BC3, "DXT5", 0, 0, 0, 0, 0, 0},
        {L::BC4, "ATI1", 0, 0, 0, 0, 0, 0},
        {L::BC5, "ATI2", 0, 0, 0, 0, 0, 0},
        {L::RGBA8888, nullptr, 0x40, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
        {L::RGB888, nullptr, 0x40, 24, 0xFF, 0xFF00, 0xFF0000, 0},
        {L::RGB565, nullptr, 0x40, 16, 0xF800, 0x07E0, 0x001F, 0},
        {L::RGBA4444, nullptr, 0x40, 16, 0xF000, 0x0F00, 0x00F0, 0x000F},
        {L::RGBA5551, nullptr, 0x40, 16, 0xF800, 0x07C0, 0x003E, 0x0001},
        {L::L8, nullptr, 0x20000, 8, 0xFF, 0, 0, 0},
        {L::LA88, nullptr, 0x20000, 16, 0xFF, 0, 0, 0xFF00},
        {L::A8, nullptr, 0x2, 8, 0, 0, 0, 0xFF},
    };
    for (const auto& k : kLegacy) {
        if (k.layout != layout) continue;
        d->fourCC = k.fourCC;
        d->pixelFlags = k.flags, d->bits = k.bits, d->r = k.r, d->g = k.g, d->b = k.b, d->a = k.a;
        return true;
    }
    return false;
}

// The file of `kind` holding `levels` (largest first) of width x height in the layout; empty when
// that container cannot hold the layout (or, PKM, more than one level).
inline Bytes fileHolding(FileKind kind, const platform::TextureLayoutFacts& facts, uint32_t width,
                         uint32_t height, const std::vector<Bytes>& levels) {
    using L = platform::TextureLayout;
    switch (kind) {
        case FileKind::Ktx1:
            return ktx1File(facts, width, height, levels);
        case FileKind::Ktx2:
        case FileKind::Ktx2Zstd: {
            if (facts.vkFormat == 0) return {};
            Ktx2 k;
            k.vkFormat = facts.vkFormat;
            k.swizzle = facts.layout == L::L8     ? platform::kLuminanceSwizzle
                        : facts.layout == L::LA88 ? platform::kLuminanceAlphaSwizzle
                                                  : "";
            k.width = width, k.height = height, k.levels = levels;
            k.zstd = kind == FileKind::Ktx2Zstd;
            return ktx2File(k);
        }
        case FileKind::Dds:
        case FileKind::DdsDx10: {
            Dds d;
            if (kind == FileKind::DdsDx10) {
                if (facts.dxgiFormat == 0) return {};
                d.fourCC = "DX10", d.dxgi = facts.dxgiFormat;
            } else if (!ddsLegacy(facts.layout, &d)) {
                return {};
            }
            d.width = width, d.height = height, d.levels = levels;
            return ddsFile(d);
        }
        case FileKind::Pkm: {
            const int number = pkmFormat(facts.layout);
            if (number < 0 || levels.size() != 1) return {};
            return pkmFile(number == 0 ? "10" : "20", uint32_t(number), width, height, levels[0]);
        }
    }
    return {};
}

}  // namespace texturefiles
