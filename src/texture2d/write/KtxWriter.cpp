#include "KtxWriter.h"

#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <numeric>

#include "core/ReplaceFile.h"
#include "formats/containers/KtxIdentifiers.h"
#include "formats/layouts/TextureLayouts.h"
#include "texture2d/write/Dfd.h"

namespace platform {
namespace {

using texture2d::Error;
using texture2d::ErrorKind;
using texture2d::TextureLevel;
using texture2d::TextureToWrite;

bool fail(Error* error, ErrorKind kind, std::string message) {
    error->kind = kind;
    error->message = std::move(message);
    return false;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void set64(std::vector<uint8_t>& out, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) out[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void padTo(std::vector<uint8_t>& out, size_t multiple) {
    while (out.size() % multiple) out.push_back(0);
}

// Checks what both kinds of file need: a known layout, levels that halve down from level 0, each
// holding exactly its bytes.
const TextureLayoutFacts* checkTexture(const TextureToWrite& t, Error* error) {
    const TextureLayoutFacts* facts = textureLayoutFacts(static_cast<int32_t>(t.layout));
    if (!facts) {
        fail(error, ErrorKind::InvalidArgument, "no such layout");
        return nullptr;
    }
    if (t.levels.empty()) {
        fail(error, ErrorKind::InvalidArgument, "a texture file needs at least one level");
        return nullptr;
    }
    const uint32_t width = t.levels[0].width, height = t.levels[0].height;
    if (width == 0 || height == 0) {
        fail(error, ErrorKind::InvalidArgument, "level 0 is empty");
        return nullptr;
    }
    if (t.levels.size() > 32u) {
        fail(error, ErrorKind::InvalidArgument, "more levels than any texture holds");
        return nullptr;
    }
    for (size_t i = 0; i < t.levels.size(); ++i) {
        const TextureLevel& level = t.levels[i];
        const uint32_t w = textureLevelSide(width, uint32_t(i)),
                       h = textureLevelSide(height, uint32_t(i));
        if (level.width != w || level.height != h) {
            fail(error, ErrorKind::InvalidArgument,
                 "level " + std::to_string(i) + " is " + std::to_string(level.width) + "x" +
                     std::to_string(level.height) + ", not " + std::to_string(w) + "x" +
                     std::to_string(h));
            return nullptr;
        }
        if (level.bytes.size() != textureLevelBytes(*facts, w, h)) {
            fail(error, ErrorKind::InvalidArgument,
                 "level " + std::to_string(i) + " holds the wrong number of bytes for " +
                     facts->name);
            return nullptr;
        }
        if (i + 1 < t.levels.size() && w == 1 && h == 1) {
            fail(error, ErrorKind::InvalidArgument, "levels go on past 1x1");
            return nullptr;
        }
    }
    return facts;
}

// GL's base format for a compressed layout: what its texels hold.
uint32_t compressedBaseFormat(const TextureLayoutFacts& facts) {
    constexpr uint32_t kRgb = 0x1907, kRgba = 0x1908;
    return facts.alpha ? kRgba : kRgb;
}

// One key/value entry: its length, the key and value each ending in NUL, padded to 4 bytes.
void putKeyValue(std::vector<uint8_t>& out, const std::string& key, const std::string& value) {
    put32(out, uint32_t(key.size() + 1 + value.size() + 1));
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0);
    out.insert(out.end(), value.begin(), value.end());
    out.push_back(0);
    padTo(out, 4);
}

// The size of the unit byte swapping works in: a byte, a 16-bit word (the 16-bit layouts, half
// floats) or a 32-bit one (floats, the packed floats' words); 1 for blocks.
uint32_t typeSize(const TextureLayoutFacts& facts) {
    switch (facts.glType) {
        case 0:
        case 0x1401:  // GL_UNSIGNED_BYTE
            return 1;
        case 0x1406:  // GL_FLOAT
        case 0x8C3B:  // GL_UNSIGNED_INT_10F_11F_11F_REV
        case 0x8C3E:  // GL_UNSIGNED_INT_5_9_9_9_REV
            return 4;
        default:
            return 2;
    }
}

}  // namespace

std::optional<std::vector<uint8_t>> ktx1Bytes(const TextureToWrite& t, Error* error) {
    const TextureLayoutFacts* facts = checkTexture(t, error);
    if (!facts) return std::nullopt;
    std::vector<uint8_t> out(kKtx1Identifier, kKtx1Identifier + 12);
    put32(out, 0x04030201);  // written in this machine's (little-endian) order
    const bool compressed = facts->compressed();
    put32(out, compressed ? 0 : facts->glType);
    // glTypeSize: the size of the unit byte swapping works in.
    put32(out, typeSize(*facts));
    // The uncompressed sRGB and deep layouts: RGBA, RGB, RG or red rows of their sized internal
    // format.
    const uint32_t rows =
        facts->srgb && !compressed ? srgbPixelFormat(*facts) : facts->glPixelFormat();
    put32(out, compressed ? 0 : rows);
    put32(out, facts->glFormat);  // internal format
    put32(out, compressed ? compressedBaseFormat(*facts) : rows);
    put32(out, t.levels[0].width);
    put32(out, t.levels[0].height);
    put32(out, 0);  // depth
    put32(out, 0);  // array elements
    put32(out, 1);  // faces
    put32(out, uint32_t(t.levels.size()));
    // Rows from the top down, columns left to right; and who wrote the file.
    std::vector<uint8_t> keyValues;
    putKeyValue(keyValues, "KTXorientation", "S=r,T=d");
    putKeyValue(keyValues, "KTXwriter", "texture2d");
    put32(out, uint32_t(keyValues.size()));
    out.insert(out.end(), keyValues.begin(), keyValues.end());
    for (const TextureLevel& level : t.levels) {
        if (compressed) {
            put32(out, uint32_t(level.bytes.size()));
            out.insert(out.end(), level.bytes.begin(), level.bytes.end());
        } else {
            // Rows padded to 4 bytes, as GL's default unpack alignment reads them.
            const size_t row = size_t(level.width) * facts->bytesPerBlock;
            const size_t stride = (row + 3) & ~size_t(3);
            put32(out, uint32_t(stride * level.height));
            for (uint32_t y = 0; y < level.height; ++y) {
                const uint8_t* src = level.bytes.data() + row * y;
                out.insert(out.end(), src, src + row);
                out.resize(out.size() + (stride - row), 0);
            }
        }
        padTo(out, 4);
    }
    return out;
}

std::optional<std::vector<uint8_t>> ktx2Bytes(const TextureToWrite& t, bool zstd, Error* error) {
    const TextureLayoutFacts* facts = checkTexture(t, error);
    if (!facts) return std::nullopt;
    if (facts->vkFormat == 0) {
        fail(error, ErrorKind::Unsupported,
             std::string("KTX 2.0 has no format number for ") + facts->name);
        return std::nullopt;
    }
    const auto dfd = basicDataFormatDescriptor(facts->layout, t.premultiplied, zstd);
    if (!dfd) {
        fail(error, ErrorKind::Unsupported,
             std::string("no data format descriptor for ") + facts->name);
        return std::nullopt;
    }
    const uint32_t levelCount = uint32_t(t.levels.size());

    std::vector<uint8_t> out(kKtx2Identifier, kKtx2Identifier + 12);
    put32(out, facts->vkFormat);
    // typeSize: the size of the values the rows hold (1 for blocks).
    put32(out, typeSize(*facts));
    put32(out, t.levels[0].width);
    put32(out, t.levels[0].height);
    put32(out, 0);  // depth
    put32(out, 0);  // layers
    put32(out, 1);  // faces
    put32(out, levelCount);
    put32(out, zstd ? 2 : 0);  // supercompression scheme
    const size_t index = out.size();
    out.resize(out.size() + 4 * 4 + 8 * 2 + size_t(levelCount) * 24, 0);

    const uint32_t dfdOffset = uint32_t(out.size());
    out.insert(out.end(), dfd->begin(), dfd->end());
    set32(out, index, dfdOffset);
    set32(out, index + 4, uint32_t(dfd->size()));

    const uint32_t kvdOffset = uint32_t(out.size());
    const std::string swizzle = ktxSwizzle(facts->layout);
    putKeyValue(out, "KTXorientation", "rd");  // keys in byte order
    if (!swizzle.empty()) putKeyValue(out, "KTXswizzle", swizzle);
    putKeyValue(out, "KTXwriter", "texture2d");
    set32(out, index + 8, kvdOffset);
    set32(out, index + 12, uint32_t(out.size() - kvdOffset));
    // No supercompression global data: offset and length stay 0.

    // Levels smallest first, each aligned to the block size and 4 (1 when supercompressed).
    const size_t alignment = zstd ? 1 : std::lcm(size_t(facts->bytesPerBlock), size_t(4));
    for (size_t i = t.levels.size(); i-- > 0;) {
        const std::vector<uint8_t>& raw = t.levels[i].bytes;
        padTo(out, alignment);
        const size_t at = out.size();
        if (zstd) {
            std::vector<uint8_t> packed(ZSTD_compressBound(raw.size()));
            const size_t n = ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), 9);
            if (ZSTD_isError(n)) {
                fail(error, ErrorKind::OutOfMemory, std::string("zstd: ") + ZSTD_getErrorName(n));
                return std::nullopt;
            }
            out.insert(out.end(), packed.begin(), packed.begin() + ptrdiff_t(n));
        } else {
            out.insert(out.end(), raw.begin(), raw.end());
        }
        const size_t entry = index + 32 + i * 24;
        set64(out, entry, at);
        set64(out, entry + 8, out.size() - at);
        set64(out, entry + 16, raw.size());
    }
    return out;
}

}  // namespace platform
