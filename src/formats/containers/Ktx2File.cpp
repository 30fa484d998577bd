// KTX 2.0 texture files: a layout by its Vulkan format, levels found through the level index,
// each stored as is or zstd-compressed.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteOrder.h"
#include "core/Log.h"
#include "formats/containers/KtxIdentifiers.h"
#include "formats/containers/TextureContainerParse.h"

namespace platform::container {
namespace {

using L = TextureLayout;

constexpr size_t kHeaderBytes = 80;  // identifier, header and index, up to the level index
constexpr size_t kLevelEntryBytes = 24;

enum Supercompression : uint32_t { kNone = 0, kBasisLZ = 1, kZstd = 2, kZlib = 3 };
// Colour models of the data format descriptor that mean a Basis Universal payload.
constexpr uint8_t kModelEtc1s = 163, kModelUastc = 166;

// The descriptor's flag that says colour is premultiplied by alpha.
constexpr uint8_t kFlagPremultiplied = 1;

constexpr const char* kBasisRefusal = "Basis Universal payloads are not read";

uint64_t le64(const uint8_t* b) {
    return le32(b) | uint64_t{le32(b + 4)} << 32;
}

// Whether [offset, offset + length) lies within a file of `size` bytes.
bool inFile(uint64_t offset, uint64_t length, size_t size) {
    return offset <= size && length <= size - offset;
}

// The value of the KTXswizzle key, or empty. Key/value data is a run of entries, each its byte
// count, a NUL-terminated key, the value, and padding to 4 bytes.
std::string_view swizzleOf(const uint8_t* kvd, size_t length) {
    size_t at = 0;
    while (length - at >= 4) {
        const uint64_t entry = le32(kvd + at);
        at += 4;
        if (entry > length - at) break;
        const std::string_view pair(reinterpret_cast<const char*>(kvd + at), size_t(entry));
        const size_t nul = pair.find('\0');
        if (nul != std::string_view::npos && pair.substr(0, nul) == "KTXswizzle") {
            const std::string_view value = pair.substr(nul + 1);
            return value.substr(0, value.find('\0'));
        }
        const uint64_t padded = (entry + 3) & ~uint64_t{3};
        if (padded > length - at) break;
        at += size_t(padded);
    }
    return {};
}

// The layout the Vulkan format names. Vulkan has no luminance: an R8 (or R8G8) texture is one
// with the swizzle "rrr1" ("rrrg"), and a plain R8 or R8G8 with no swizzle is read the same way,
// its channel taken as grey. An R8 with the swizzle "000r" is A8, as is Vulkan's own A8 format.
bool ktx2Layout(uint32_t vkFormat, std::string_view swizzle, L* layout, Refusal* why) {
    const TextureLayoutFacts* found = nullptr;
    for (const auto& facts : textureLayouts())
        if (facts.vkFormat != 0 && facts.vkFormat == vkFormat) found = &facts;
    if (!found)
        return refuse(why, format("Vulkan format %u is not one of the texture layouts", vkFormat));
    const bool plain = swizzle.empty() || swizzle == kAsStoredSwizzle;
    *layout = found->layout;
    if (found->layout == L::L8 && swizzle == kAlphaAsRedSwizzle) *layout = L::A8;
    const std::string_view own = found->layout == L::L8     ? kLuminanceSwizzle
                                 : found->layout == L::LA88 ? kLuminanceAlphaSwizzle
                                                            : kAsStoredSwizzle;
    if (plain || swizzle == own || *layout != found->layout) return true;
    const auto* bytes = reinterpret_cast<const uint8_t*>(swizzle.data());
    return refuse(why,
                  "swizzle \"" + printable(bytes, std::min<size_t>(swizzle.size(), 16)) + "\" of " +
                      found->name + " is not read",
                  FailureKind::Unsupported);
}

// Vulkan format 0 with a Basis Universal colour model in the data format descriptor.
bool isBasisDescriptor(const uint8_t* b, size_t size) {
    const uint32_t offset = le32(b + 48), length = le32(b + 52);
    if (length < 16 || !inFile(offset, length, size)) return false;
    const uint8_t model = b[offset + 12];  // after the total size and two words of the block
    return model == kModelEtc1s || model == kModelUastc;
}

// Whether the descriptor's first block, a basic one (vendor 0, type 0), flags its colour as
// premultiplied by alpha. After the descriptor's total size come the block's vendor and type,
// its version and size, then its colour model, primaries, transfer function and flags.
bool descriptorPremultiplied(const uint8_t* dfd, uint32_t length) {
    if (length < 16 || le32(dfd + 4) != 0) return false;
    return (dfd[15] & kFlagPremultiplied) != 0;
}

// A stretch of the file that levels must keep out of.
struct Region {
    uint64_t offset, length;
    const char* name;
};

bool overlap(uint64_t a, uint64_t aLength, uint64_t b, uint64_t bLength) {
    return aLength > 0 && bLength > 0 && a < b + bLength && b < a + aLength;
}

// Every level's bytes apart from the header, the level index, the descriptor, the key/value data
// and each other: a level that shares bytes with any of them is not a level. The levels, already
// checked to lie in the file, are taken in order of their offsets, each against the furthest end
// of those before it.
bool checkLevelsApart(const Parsed& p, const uint8_t* b, const Region* regions, size_t count,
                      Refusal* why) {
    const auto offsetOf = [&](uint32_t level) { return uint64_t(p.index[level].data - b); };
    for (uint32_t level = 0; level < p.levels; ++level)
        for (size_t r = 0; r < count; ++r)
            if (overlap(offsetOf(level), p.index[level].length, regions[r].offset,
                        regions[r].length))
                return refuse(why, format("level %u overlaps %s", level, regions[r].name));
    std::vector<uint32_t> order(p.levels);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t x, uint32_t y) { return offsetOf(x) < offsetOf(y); });
    uint64_t furthest = 0;
    uint32_t owner = 0;
    for (const uint32_t level : order) {
        const StoredLevel& stored = p.index[level];
        if (stored.length == 0) continue;
        if (offsetOf(level) < furthest)
            return refuse(why, format("level %u overlaps level %u", std::min(level, owner),
                                      std::max(level, owner)));
        furthest = offsetOf(level) + stored.length;
        owner = level;
    }
    return true;
}

bool readLevelIndex(const uint8_t* b, size_t size, bool zstd, Parsed* p, Refusal* why) {
    if (uint64_t{p->levels} * kLevelEntryBytes > size - kHeaderBytes)
        return refuse(
            why, format("a level index of %u levels runs past the end of the file", p->levels));
    p->index.resize(p->levels);
    for (uint32_t level = 0; level < p->levels; ++level) {
        const uint8_t* entry = b + kHeaderBytes + size_t(level) * kLevelEntryBytes;
        const uint64_t offset = le64(entry), length = le64(entry + 8);
        if (!inFile(offset, length, size))
            return refuse(why, format("level %u lies past the end of the file", level));
        p->index[level] = {b + offset, length, le64(entry + 16), zstd};
    }
    return true;
}

}  // namespace

bool isKtx2(const uint8_t* b, size_t size) {
    return size >= 12 && std::memcmp(b, kKtx2Identifier, 12) == 0;
}

// KTX 2.0: identifier, a little-endian header, the index of the descriptor, key/value data and
// supercompression data, then one entry a level, largest first (the levels themselves are stored
// smallest first).
bool parseKtx2(const uint8_t* b, size_t size, Parsed* p, Refusal* why) {
    if (size < kHeaderBytes) return refuse(why, "truncated header");
    const uint32_t vkFormat = le32(b + 12);
    const uint32_t scheme = le32(b + 44);
    if (scheme == kBasisLZ || (vkFormat == 0 && isBasisDescriptor(b, size)))
        return refuse(why, kBasisRefusal, FailureKind::Unsupported);
    if (scheme == kZlib)
        return refuse(why, "zlib supercompression is not read", FailureKind::Unsupported);
    if (scheme != kNone && scheme != kZstd)
        return refuse(why, format("supercompression scheme %u is not read", scheme),
                      FailureKind::Unsupported);
    p->width = le32(b + 20);
    p->height = le32(b + 24);
    if (p->height == 0)
        return refuse(why, "one-dimensional textures are not read", FailureKind::Unsupported);
    const uint32_t depth = le32(b + 28), layers = le32(b + 32), faces = le32(b + 36);
    if (faces != 1 && faces != 6)
        return refuse(why, format("%u faces (a texture has 1, a cube map 6)", faces));
    if (!takeShape(p, depth > 0, depth, layers > 0, layers, faces == 6, why)) return false;
    p->levels = std::max<uint32_t>(le32(b + 40), 1);
    const uint32_t dfdOffset = le32(b + 48), dfdLength = le32(b + 52);
    if (!inFile(dfdOffset, dfdLength, size))
        return refuse(why, "data format descriptor past the end of the file");
    const uint32_t kvdOffset = le32(b + 56), kvdLength = le32(b + 60);
    if (!inFile(kvdOffset, kvdLength, size))
        return refuse(why, "key/value data past the end of the file");
    if (!ktx2Layout(vkFormat, swizzleOf(b + kvdOffset, kvdLength), &p->layout, why)) return false;
    p->premultiplied = descriptorPremultiplied(b + dfdOffset, dfdLength);
    p->supercompression = scheme;
    // The basic descriptor block's model and transfer function, after the total size, the vendor
    // and type word, and the version and size word.
    if (dfdLength >= 16) {
        p->colourModel = b[dfdOffset + 12];
        p->transferFunction = b[dfdOffset + 14];
    }
    if (!readLevelIndex(b, size, scheme == kZstd, p, why)) return false;
    const Region regions[] = {
        {0, kHeaderBytes + uint64_t{p->levels} * kLevelEntryBytes, "the header and level index"},
        {dfdOffset, dfdLength, "the data format descriptor"},
        {kvdOffset, kvdLength, "the key/value data"},
    };
    return checkLevelsApart(*p, b, regions, std::size(regions), why);
}

}  // namespace platform::container
