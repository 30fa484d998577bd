// KTX 1.1 and 2.0, DDS and PKM files, written here around known levels: each header field that
// names the layout, the size or the levels is read as it says, every level comes back as stored,
// and every file that cannot be read is refused with one line that says why.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "formats/containers/TextureContainer.h"
#include "support/ChildProcess.h"
#include "support/EncodedImages.h"
#include "support/TextureFiles.h"

namespace platform {
namespace {

using namespace texturefiles;
using L = TextureLayout;

struct Result {
    std::optional<TextureContainer> file;
    std::string error;
};

Result parse(const Bytes& bytes, bool allLevels = true) {
    Result r;
    r.file = parseTextureContainer(bytes.data(), bytes.size(), &r.error, allLevels);
    return r;
}

uint32_t le32At(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
uint64_t le64At(const Bytes& b, size_t at) {
    uint64_t v;
    std::memcpy(&v, &b[at], 8);
    return v;
}

uint32_t side(uint32_t size, uint32_t level) {
    return std::max<uint32_t>(size >> level, 1);
}

// A chain of `count` levels of random bytes, each exactly the size the layout takes.
std::vector<Bytes> chain(L layout, uint32_t width, uint32_t height, uint32_t count) {
    std::vector<Bytes> levels;
    for (uint32_t i = 0; i < count; ++i)
        levels.push_back(
            pseudoRandom(size_t(textureLevelBytes(layout, side(width, i), side(height, i))),
                         uint32_t(layout) * 97 + i));
    return levels;
}

// PVRTC needs sides that are powers of two; every other layout gets odd ones, so that a level's
// size is the larger side halved and truncated: 7 x 5, 3 x 2, 1 x 1.
uint32_t widthFor(L layout) {
    return textureLayoutFacts(layout).family == LayoutFamily::Pvrtc ? 16 : 7;
}
uint32_t heightFor(L layout) {
    return textureLayoutFacts(layout).family == LayoutFamily::Pvrtc ? 8 : 5;
}

// Every level as it was written, largest first.
void expectLevels(const TextureContainer& file, const std::vector<Bytes>& levels) {
    ASSERT_EQ(file.smallerLevels.size() + 1, levels.size());
    EXPECT_EQ(Bytes(file.level0.get(), file.level0.get() + file.level0Size), levels[0]);
    for (size_t i = 1; i < levels.size(); ++i) {
        const auto& level = file.smallerLevels[i - 1];
        SCOPED_TRACE("level " + std::to_string(i));
        EXPECT_EQ(level.width, side(file.width, uint32_t(i)));
        EXPECT_EQ(level.height, side(file.height, uint32_t(i)));
        EXPECT_EQ(Bytes(level.bytes.get(), level.bytes.get() + level.size), levels[i]);
    }
    EXPECT_EQ(file.levelsSkipped, 0u);
}

void expectRefused(const Bytes& bytes, const std::string& reason, bool allLevels = true) {
    const Result r = parse(bytes, allLevels);
    EXPECT_FALSE(r.file);
    EXPECT_EQ(r.error.substr(0, reason.size()), reason) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
}

// Every layout Vulkan numbers reads from a KTX 2.0 file by that number, its levels stored smallest
// first and found through the index, stored as they are or zstd-compressed.
TEST(Ktx2File, EveryLayoutWithAVulkanFormatReadsEveryLevel) {
    int layouts = 0;
    for (const auto& facts : textureLayouts()) {
        if (facts.vkFormat == 0) continue;
        ++layouts;
        for (const bool zstd : {false, true}) {
            SCOPED_TRACE(std::string(facts.name) + (zstd ? " zstd" : ""));
            Ktx2 k;
            k.vkFormat = facts.vkFormat;
            k.width = widthFor(facts.layout), k.height = heightFor(facts.layout);
            k.levels = chain(facts.layout, k.width, k.height, 3);
            k.zstd = zstd;
            const Result r = parse(ktx2File(k));
            ASSERT_TRUE(r.file) << r.error;
            EXPECT_STREQ(r.file->kind, "KTX2");
            EXPECT_EQ(r.file->layout, facts.layout);
            EXPECT_EQ(r.file->width, k.width);
            EXPECT_EQ(r.file->height, k.height);
            expectLevels(*r.file, k.levels);

            const Result first = parse(ktx2File(k), false);
            ASSERT_TRUE(first.file) << first.error;
            EXPECT_EQ(first.file->levelsSkipped, 2u);
            EXPECT_TRUE(first.file->smallerLevels.empty());
        }
    }
    EXPECT_GE(layouts, 50);
}

// Vulkan has no luminance: the swizzle says what one or two channels are. A plain R8 or R8G8 is
// taken as luminance too.
TEST(Ktx2File, SwizzlesNameLuminanceAndAlpha) {
    const struct {
        uint32_t vkFormat;
        const char* swizzle;
        L layout;
        bool refused = false;
    } kCases[] = {
        {9, "rrr1", L::L8},
        {9, "", L::L8},
        {9, "rgba", L::L8},
        {9, "000r", L::A8},
        {9, "r001", L::L8, true},
        {16, "rrrg", L::LA88},
        {16, "", L::LA88},
        {16, "rrr1", L::LA88, true},
        {1000470001, "", L::A8},
        {37, "", L::RGBA8888},
        {37, "bgra", L::RGBA8888, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.vkFormat) + " \"" + c.swizzle + "\"");
        Ktx2 k;
        k.vkFormat = c.vkFormat;
        k.swizzle = c.swizzle;
        k.width = 3, k.height = 2;
        k.levels = {pseudoRandom(6 * textureLayoutFacts(c.layout).bytesPerBlock, 5)};
        if (c.refused) {
            expectRefused(ktx2File(k), "KTX2: swizzle \"" + std::string(c.swizzle) + "\" of ");
            continue;
        }
        const Result r = parse(ktx2File(k));
        ASSERT_TRUE(r.file) << r.error;
        EXPECT_EQ(r.file->layout, c.layout);
    }
}

TEST(Ktx2File, UnreadableFilesAreRefusedWithTheReason) {
    Ktx2 k;
    k.width = 7, k.height = 5;
    k.levels = chain(L::RGBA8888, 7, 5, 3);
    const Bytes plain = ktx2File(k);
    Ktx2 z = k;
    z.zstd = true;
    const Bytes packed = ktx2File(z);
    // Level 1 a row short, and a row long, each stated as the 3 x 2 level it should be.
    Ktx2 shortLevel = z, longLevel = z;
    shortLevel.levels[1].resize(12);
    longLevel.levels[1].resize(36, 7);
    auto stated = [](Bytes b, uint64_t length) {
        return withField64(b, ktx2LevelEntry(1) + 16, length);
    };
    Ktx2 basis = k, uastc = k, cube = k;
    basis.scheme = 1;
    uastc.vkFormat = 0, uastc.colourModel = 166;
    Ktx2 etc1s = uastc;
    etc1s.colourModel = 163;
    Ktx2 swizzled = k;
    swizzled.swizzle = "rg\nb";
    Ktx2 halving = k;  // level 2 written as 2 x 1 where 1 x 1 belongs
    halving.levels[2] = pseudoRandom(8, 3);
    Bytes corrupt = packed;
    corrupt[size_t(*reinterpret_cast<const uint64_t*>(&packed[ktx2LevelEntry(0)])) + 6] ^= 0xFF;
    const struct {
        const char* what;
        Bytes bytes;
        const char* reason;
    } kCases[] = {
        {"header", Bytes(plain.begin(), plain.begin() + 79), "KTX2: truncated header"},
        {"BasisLZ", ktx2File(basis), "KTX2: Basis Universal payloads are not read"},
        {"UASTC", ktx2File(uastc), "KTX2: Basis Universal payloads are not read"},
        {"ETC1S", ktx2File(etc1s), "KTX2: Basis Universal payloads are not read"},
        {"zlib", withField32(plain, 44, 3), "KTX2: zlib supercompression is not read"},
        {"scheme", withField32(plain, 44, 9), "KTX2: supercompression scheme 9 is not read"},
        {"format", withField32(plain, 12, 100), "KTX2: Vulkan format 100 is not one of the"},
        {"undefined", withField32(plain, 12, 0), "KTX2: Vulkan format 0 is not one of the"},
        {"1D", withField32(plain, 24, 0), "KTX2: one-dimensional textures are not read"},
        {"volume", withField32(plain, 28, 2), "KTX2: volume textures are not read"},
        {"array", withField32(plain, 32, 1), "KTX2: texture arrays are not read"},
        {"cube", withField32(plain, 36, 6), "KTX2: cube maps are not read"},
        {"faces", withField32(plain, 36, 0), "KTX2: 0 faces (a texture has 1, a cube map 6)"},
        {"huge", withField32(withField32(plain, 20, 70000), 24, 70000), "KTX2: image too large"},
        {"index", withField32(plain, 40, 0x7FFFFFFF), "KTX2: a level index of 2147483647 levels"},
        {"levels", withField32(withField32(plain, 20, 1), 24, 1),
         "KTX2: 3 levels, but a 1 x 1 texture has at most 1"},
        {"keys", withField32(plain, 60, 0xFFFFFFF0), "KTX2: key/value data past the end"},
        {"offset", withField64(plain, ktx2LevelEntry(0), uint64_t{1} << 63),
         "KTX2: level 0 lies past the end of the file"},
        {"length", withField64(plain, ktx2LevelEntry(1) + 8, plain.size()),
         "KTX2: level 1 lies past the end of the file"},
        {"level 0 short", withField64(plain, ktx2LevelEntry(0) + 8, 139),
         "KTX2: level 0 holds 139 bytes, not the 140 of 7 x 5 RGBA8888"},
        {"swizzle", ktx2File(swizzled), "KTX2: swizzle \"rg?b\" of RGBA8888 is not read"},
        {"halving", ktx2File(halving), "KTX2: level 2 holds 8 bytes, not the 4 of 1 x 1 RGBA8888"},
        {"stated", stated(packed, 25), "KTX2: level 1 holds 25 bytes, not the 24 of 3 x 2"},
        {"expands short", stated(ktx2File(shortLevel), 24),
         "KTX2: level 1 expands to 12 bytes, not its stated 24"},
        {"expands long", stated(ktx2File(longLevel), 24),
         "KTX2: level 1 does not expand to its stated 24 bytes"},
        {"corrupt", corrupt, "KTX2: level 0 does not expand to its stated 140 bytes"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        expectRefused(c.bytes, c.reason);
    }
    // A smaller level that cannot be read matters only when the levels are asked for.
    const Result first = parse(stated(ktx2File(shortLevel), 24), false);
    ASSERT_TRUE(first.file) << first.error;
    EXPECT_EQ(first.file->levelsSkipped, 2u);
}

// The descriptor is where a KTX 2.0 file says its colour is premultiplied: bit 0 of the basic
// block's flags byte, the block's sixteenth byte.
TEST(Ktx2File, TheDescriptorSaysWhetherColourIsPremultiplied) {
    const struct {
        uint8_t flags;
        bool premultiplied;
    } kCases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {0xFE, false}, {0xFF, true}};
    for (const bool zstd : {false, true}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::to_string(c.flags) + (zstd ? " zstd" : ""));
            Ktx2 k;
            k.width = 7, k.height = 5;
            k.levels = chain(L::RGBA8888, 7, 5, 3);
            k.zstd = zstd;
            k.flags = c.flags;
            const Bytes bytes = ktx2File(k);
            ASSERT_EQ(bytes[le32At(bytes, 48) + 15], c.flags);  // where the format puts it
            const Result r = parse(bytes);
            ASSERT_TRUE(r.file) << r.error;
            EXPECT_EQ(r.file->premultiplied, c.premultiplied);
            expectLevels(*r.file, k.levels);
            // A descriptor block of another vendor or type has no such flag.
            const Result other = parse(withField32(bytes, le32At(bytes, 48) + 4, 1));
            ASSERT_TRUE(other.file) << other.error;
            EXPECT_FALSE(other.file->premultiplied);
        }
    }
}

// A level's bytes are its own: not the header and level index (80 bytes and 24 a level), the
// descriptor, the key/value data or another level. Each is refused at its first shared byte and
// read one byte further on, in files stored as they are and zstd-compressed.
TEST(Ktx2File, LevelsShareNoBytesWithTheRestOfTheFile) {
    for (const bool zstd : {false, true}) {
        SCOPED_TRACE(zstd ? "zstd" : "stored");
        Ktx2 k;
        k.width = 7, k.height = 5;
        k.levels = chain(L::RGBA8888, 7, 5, 3);
        k.zstd = zstd;
        k.swizzle = "rgba";  // some key/value data
        const Bytes plain = ktx2File(k);
        const uint64_t indexEnd = 80 + 3 * 24;
        const uint64_t dfdAt = le32At(plain, 48), dfdEnd = dfdAt + le32At(plain, 52);
        const uint64_t kvdAt = le32At(plain, 56), kvdEnd = kvdAt + le32At(plain, 60);
        ASSERT_EQ(dfdAt, indexEnd);
        ASSERT_GT(kvdEnd, kvdAt);
        auto offsetOf = [&](uint32_t level) { return le64At(plain, ktx2LevelEntry(level)); };
        auto lengthOf = [&](uint32_t level) { return le64At(plain, ktx2LevelEntry(level) + 8); };
        auto at = [&](uint32_t level, uint64_t offset) {
            return withField64(plain, ktx2LevelEntry(level), offset);
        };
        const uint64_t level2End = offsetOf(2) + lengthOf(2);
        const struct {
            const char* what;
            Bytes bytes;
            const char* reason;  // null: read
        } kCases[] = {
            {"at 0", at(2, 0), "KTX2: level 2 overlaps the header and level index"},
            {"in the index", at(2, indexEnd - 1),
             "KTX2: level 2 overlaps the header and level index"},
            {"after the index", at(2, indexEnd),
             "KTX2: level 2 overlaps the data format descriptor"},
            {"in the descriptor", at(2, dfdEnd - 1),
             "KTX2: level 2 overlaps the data format descriptor"},
            {"in the keys", at(2, kvdEnd - 1), "KTX2: level 2 overlaps the key/value data"},
            {"after the keys", at(2, kvdEnd), nullptr},
            {"in level 2", at(1, level2End - 1), "KTX2: level 1 overlaps level 2"},
            {"after level 2", at(1, level2End), nullptr},
            {"on level 1", at(0, offsetOf(1)), "KTX2: level 0 overlaps level 1"},
            {"descriptor to the end", withField32(plain, 52, uint32_t(plain.size() - dfdAt)),
             "KTX2: level 0 overlaps the data format descriptor"},
            {"descriptor past the end", withField32(plain, 52, uint32_t(plain.size() - dfdAt + 1)),
             "KTX2: data format descriptor past the end of the file"},
        };
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.what);
            // Only level 0 is expanded: a moved zstd level need not expand.
            const Result r = parse(c.bytes, false);
            if (!c.reason) {
                EXPECT_TRUE(r.file) << r.error;
                continue;
            }
            EXPECT_FALSE(r.file);
            EXPECT_EQ(r.error, c.reason);
        }
    }
}

// The pixel rows of a 7 x 5 RGB888 level and the blocks of an ETC1 one, with their sizes as
// KTX 1.1 counts them: rows padded to 4 bytes (21 to 24, 9 to 12, 3 to 4), or 8-byte 4 x 4
// blocks.
struct Ktx1Form {
    L layout;
    bool bigEndian;
    uint32_t bytes[3];  // the byte count of each level, 7 x 5, 3 x 2, 1 x 1
};
constexpr Ktx1Form kKtx1Forms[] = {
    {L::RGB888, false, {24 * 5, 12 * 2, 4}}, {L::RGB888, true, {24 * 5, 12 * 2, 4}},
    {L::RGB565, true, {16 * 5, 8 * 2, 4}},   {L::ETC1_RGB8, false, {8 * 2 * 2, 8, 8}},
    {L::ETC1_RGB8, true, {8 * 2 * 2, 8, 8}},
};

// Every level's byte count covers the level: a count short of it by one byte, or 0, is refused
// (the level would be filled from the bytes after it); one byte more is read, the reader
// skipping what the count adds. A smaller level is checked when the levels are read.
// Pixels of 4-byte values (floats, packed floats) are read in the writer's byte order only: in
// the other they are refused, not handed over with their bytes unswapped. 2-byte ones are swapped.
TEST(KtxFile, DeepPixelsInTheOtherByteOrder) {
    for (const auto layout : {TextureLayout::RGBA32F, TextureLayout::R11F_G11F_B10F}) {
        const auto& facts = textureLayoutFacts(layout);
        SCOPED_TRACE(facts.name);
        Ktx1 k;
        k.facts = &facts;
        k.width = 2, k.height = 1;
        k.levels = chain(layout, 2, 1, 1);
        EXPECT_TRUE(parse(ktx1File(k)).file);
        k.bigEndian = true;
        Bytes file = ktx1File(k);
        // The writer's type size for these values: 4 bytes.
        file[20] = 0, file[21] = 0, file[22] = 0, file[23] = 4;
        const Result r = parse(file);
        EXPECT_FALSE(r.file);
        EXPECT_EQ(r.error, "KTX: pixels of 4-byte values in the other byte order are not read");
    }
}

TEST(KtxFile, EachLevelsByteCountCoversTheLevel) {
    for (const Ktx1Form& form : kKtx1Forms) {
        const auto& facts = textureLayoutFacts(form.layout);
        Ktx1 k;
        k.facts = &facts;
        k.width = 7, k.height = 5;
        k.levels = chain(form.layout, 7, 5, 3);
        k.bigEndian = form.bigEndian;
        for (uint32_t level = 0; level < 3; ++level) {
            const uint32_t needed = form.bytes[level];
            const std::string sides =
                std::to_string(side(7, level)) + " x " + std::to_string(side(5, level));
            for (const int64_t stated : {int64_t{0}, int64_t{needed} - 1, int64_t{needed},
                                         int64_t{needed} + 1, int64_t{needed} + 4}) {
                SCOPED_TRACE(std::string(facts.name) + (form.bigEndian ? " big-endian" : "") +
                             " level " + std::to_string(level) + " says " + std::to_string(stated));
                k.stated.assign(3, -1);
                k.stated[level] = stated;
                const Bytes bytes = ktx1File(k);
                const Result r = parse(bytes);
                if (stated >= needed) {
                    ASSERT_TRUE(r.file) << r.error;
                    EXPECT_EQ(r.file->layout, form.layout);
                    expectLevels(*r.file, k.levels);
                    continue;
                }
                EXPECT_FALSE(r.file);
                EXPECT_EQ(r.error, "KTX: level " + std::to_string(level) + " holds " +
                                       std::to_string(stated) + " bytes, fewer than the " +
                                       std::to_string(needed) + " of " + sides + " " + facts.name);
                const Result first = parse(bytes, false);
                EXPECT_EQ(bool(first.file), level > 0) << first.error;
            }
        }
    }
}

// DDS: every layout DXGI numbers, through the DX10 header.
TEST(DdsFile, EveryLayoutWithADxgiFormatReadsEveryLevel) {
    int layouts = 0;
    for (const auto& facts : textureLayouts()) {
        if (facts.dxgiFormat == 0) continue;
        ++layouts;
        SCOPED_TRACE(facts.name);
        Dds d;
        d.fourCC = "DX10";
        d.dxgi = facts.dxgiFormat;
        d.width = 7, d.height = 5;
        d.levels = chain(facts.layout, 7, 5, 3);
        const Result r = parse(ddsFile(d));
        ASSERT_TRUE(r.file) << r.error;
        EXPECT_STREQ(r.file->kind, "DDS");
        EXPECT_EQ(r.file->layout, facts.layout);
        EXPECT_EQ(r.file->width, 7u);
        EXPECT_EQ(r.file->height, 5u);
        expectLevels(*r.file, d.levels);
    }
    EXPECT_GE(layouts, 15);
}

// The legacy header: compressed layouts by FourCC, uncompressed ones by their masks.
TEST(DdsFile, LegacyHeadersNameTheLayoutByFourCCOrMasks) {
    const struct {
        const char* fourCC;
        uint32_t flags, bits, r, g, b, a;
        L layout;
    } kCases[] = {
        {"DXT1", 0, 0, 0, 0, 0, 0, L::BC1_RGBA},  // may hold 1-bit alpha
        {"DXT3", 0, 0, 0, 0, 0, 0, L::BC2},
        {"DXT5", 0, 0, 0, 0, 0, 0, L::BC3},
        {"ATI1", 0, 0, 0, 0, 0, 0, L::BC4},
        {"BC4U", 0, 0, 0, 0, 0, 0, L::BC4},
        {"ATI2", 0, 0, 0, 0, 0, 0, L::BC5},
        {"BC5U", 0, 0, 0, 0, 0, 0, L::BC5},
        {nullptr, 0x40, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, L::RGBA8888},
        {nullptr, 0x40, 24, 0xFF, 0xFF00, 0xFF0000, 0, L::RGB888},
        {nullptr, 0x40, 16, 0xF800, 0x07E0, 0x001F, 0, L::RGB565},
        {nullptr, 0x40, 16, 0xF000, 0x0F00, 0x00F0, 0x000F, L::RGBA4444},
        {nullptr, 0x40, 16, 0xF800, 0x07C0, 0x003E, 0x0001, L::RGBA5551},
        {nullptr, 0x20000, 8, 0xFF, 0, 0, 0, L::L8},
        {nullptr, 0x20000, 16, 0xFF, 0, 0, 0xFF00, L::LA88},
        {nullptr, 0x2, 8, 0, 0, 0, 0xFF, L::A8},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(textureLayoutFacts(c.layout).name);
        Dds d;
        d.fourCC = c.fourCC;
        d.pixelFlags = c.flags, d.bits = c.bits, d.r = c.r, d.g = c.g, d.b = c.b, d.a = c.a;
        d.width = 7, d.height = 5;
        d.levels = chain(c.layout, 7, 5, 3);
        const Result r = parse(ddsFile(d));
        ASSERT_TRUE(r.file) << r.error;
        EXPECT_EQ(r.file->layout, c.layout);
        expectLevels(*r.file, d.levels);
    }
}

// The same channels in another order are read into the layout that holds them, each pixel
// rearranged: two pixels of distinct channels each, so that a swapped channel shows. A pixel that
// lacks the layout's alpha gets it opaque.
TEST(DdsFile, MasksInAnotherOrderAreRearrangedIntoTheLayout) {
    const struct {
        const char* what;
        uint32_t flags, bits, r, g, b, a;
        Bytes stored;  // two pixels
        L layout;
        Bytes expected;
    } kCases[] = {
        {"BGRA8",
         0x40,
         32,
         0xFF0000,
         0xFF00,
         0xFF,
         0xFF000000,
         {1, 2, 3, 4, 5, 6, 7, 8},
         L::RGBA8888,
         {3, 2, 1, 4, 7, 6, 5, 8}},
        {"ARGB8",
         0x40,
         32,
         0xFF00,
         0xFF0000,
         0xFF000000,
         0xFF,
         {1, 2, 3, 4, 5, 6, 7, 8},
         L::RGBA8888,
         {2, 3, 4, 1, 6, 7, 8, 5}},
        {"BGRX8",
         0x40,
         32,
         0xFF0000,
         0xFF00,
         0xFF,
         0,
         {1, 2, 3, 4, 5, 6, 7, 8},
         L::RGB888,
         {3, 2, 1, 7, 6, 5}},
        {"RGBX8",
         0x40,
         32,
         0xFF,
         0xFF00,
         0xFF0000,
         0,
         {1, 2, 3, 4, 5, 6, 7, 8},
         L::RGB888,
         {1, 2, 3, 5, 6, 7}},
        {"BGR8",
         0x40,
         24,
         0xFF0000,
         0xFF00,
         0xFF,
         0,
         {1, 2, 3, 4, 5, 6},
         L::RGB888,
         {3, 2, 1, 6, 5, 4}},
        {"BGR565",
         0x40,
         16,
         0x001F,
         0x07E0,
         0xF800,
         0,
         {0x21, 0x84, 0x43, 0x08},
         L::RGB565,
         {0x30, 0x0C, 0x41, 0x18}},
        {"ARGB4444",
         0x40,
         16,
         0x0F00,
         0x00F0,
         0x000F,
         0xF000,
         {0x34, 0x12, 0x78, 0x56},
         L::RGBA4444,
         {0x41, 0x23, 0x85, 0x67}},
        {"XRGB4444",
         0x40,
         16,
         0x0F00,
         0x00F0,
         0x000F,
         0,
         {0x34, 0x12, 0x78, 0x56},
         L::RGBA4444,
         {0x4F, 0x23, 0x8F, 0x67}},
        {"ARGB1555",
         0x40,
         16,
         0x7C00,
         0x03E0,
         0x001F,
         0x8000,
         {0x21, 0x84, 0x43, 0x08},
         L::RGBA5551,
         {0x43, 0x08, 0x86, 0x10}},
        {"XRGB1555",
         0x40,
         16,
         0x7C00,
         0x03E0,
         0x001F,
         0,
         {0x21, 0x04, 0x43, 0x08},
         L::RGBA5551,
         {0x43, 0x08, 0x87, 0x10}},
        {"A8L8", 0x20000, 16, 0xFF00, 0, 0, 0x00FF, {1, 2, 3, 4}, L::LA88, {2, 1, 4, 3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Dds d;
        d.pixelFlags = c.flags, d.bits = c.bits, d.r = c.r, d.g = c.g, d.b = c.b, d.a = c.a;
        d.width = 2, d.height = 1;
        d.levels = {c.stored, Bytes(c.stored.begin(), c.stored.begin() + c.bits / 8)};
        const Result r = parse(ddsFile(d));
        ASSERT_TRUE(r.file) << r.error;
        EXPECT_EQ(r.file->layout, c.layout);
        const Bytes one(c.expected.begin(),
                        c.expected.begin() + textureLayoutFacts(c.layout).bytesPerBlock);
        expectLevels(*r.file, {c.expected, one});
    }
}

// DDS files as ImageMagick writes them: BGRA, or BGR when the picture has no alpha.
TEST(DdsFile, ImageMagicksBgraAndBgrFilesReadAsTheirPixels) {
    imagetest::TempDir dir;
    const struct {
        const char* second;  // the second pixel's colour; the first is #0A141E
        L layout;
        Bytes expected;
    } kCases[] = {
        {"#28323C80", L::RGBA8888, {10, 20, 30, 255, 40, 50, 60, 128}},
        {"#28323C", L::RGB888, {10, 20, 30, 40, 50, 60}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.second);
        const std::string path = dir.file("picture.dds");
        const auto run = test_support::runTool(
            {"/usr/bin/convert", "-size", "1x1", "xc:#0A141E", "xc:" + std::string(c.second),
             "+append", "-define", "dds:compression=none", "-define", "dds:mipmaps=0", path},
            {}, std::chrono::seconds(60));
        ASSERT_EQ(run.status, 0) << run.output;
        std::string error;
        const auto file = readTextureContainer(path, &error);
        ASSERT_TRUE(file) << error;
        EXPECT_EQ(file->layout, c.layout);
        EXPECT_EQ(Bytes(file->level0.get(), file->level0.get() + file->level0Size), c.expected);
    }
}

TEST(DdsFile, UnreadableFilesAreRefusedWithTheReason) {
    Dds d;
    d.width = 7, d.height = 5;
    d.levels = chain(L::RGBA8888, 7, 5, 3);
    const Bytes plain = ddsFile(d);
    Dds tenBits = d, holes = d, dx10 = d, dxt2 = d;
    tenBits.r = 0x3FF00000, tenBits.g = 0x000FFC00, tenBits.b = 0x3FF, tenBits.a = 0xC0000000;
    holes.r = 0x05;  // not one run of bits
    dx10.fourCC = "DX10", dx10.dxgi = 28;
    dxt2.fourCC = "DXT2";
    const Bytes x = ddsFile(dx10);
    const struct {
        const char* what;
        Bytes bytes;
        const char* reason;
        bool allLevels = true;
    } kCases[] = {
        {"header", Bytes(plain.begin(), plain.begin() + 127), "DDS: truncated header"},
        {"size", withField32(plain, 4, 100), "DDS: header sizes are not 124 and 32"},
        {"10-bit", ddsFile(tenBits),
         "DDS: 32-bit pixels with masks R 3FF00000 G 000FFC00 B 000003FF A C0000000 are not read: "
         "not one of the texture layouts"},
        {"holes", ddsFile(holes),
         "DDS: 32-bit pixels with masks R 00000005 G 0000FF00 B 00FF0000 A FF000000 are not read: "
         "not one of the texture layouts"},
        {"dxt2", ddsFile(dxt2), "DDS: FourCC \"DXT2\" is not read"},
        {"cube", withField32(plain, 112, 0xFE00), "DDS: cube maps are not read"},
        {"volume", withField32(plain, 112, 0x200000), "DDS: volume textures are not read"},
        {"dx10 header", Bytes(x.begin(), x.begin() + 140), "DDS: truncated DX10 header"},
        {"dx10 format", withField32(x, 128, 3), "DDS: DXGI format 3 is not one of the"},
        {"dx10 array", withField32(x, 140, 6), "DDS: texture arrays are not read"},
        {"dx10 cube", withField32(x, 136, 4), "DDS: cube maps are not read"},
        {"dx10 volume", withField32(x, 132, 4), "DDS: volume textures are not read"},
        {"dx10 1D", withField32(x, 132, 2), "DDS: one-dimensional textures are not read"},
        {"no pixels", withField32(plain, 16, 0), "DDS: no pixels"},
        {"huge", withField32(withField32(plain, 12, 70000), 16, 70000), "DDS: image too large"},
        {"levels", withField32(plain, 28, 4), "DDS: 4 levels, but a 7 x 5 texture has at most 3"},
        {"level 0", Bytes(plain.begin(), plain.begin() + 128 + 139), "DDS: level 0 is truncated"},
        {"level 2", Bytes(plain.begin(), plain.end() - 1), "DDS: level 2 is truncated"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        expectRefused(c.bytes, c.reason, c.allLevels);
    }
    // Without the flag that says it is there, the level count is not read: one level.
    Dds one = d;
    one.mipMapCount = false;
    const Result r = parse(ddsFile(one));
    ASSERT_TRUE(r.file) << r.error;
    EXPECT_TRUE(r.file->smallerLevels.empty());
    EXPECT_EQ(r.file->levelsSkipped, 0u);
}

// PKM: ETC1 in version 1, and each ETC2/EAC layout by version 2's format number; the picture's
// own size, its blocks padded to whole ones.
TEST(PkmFile, VersionAndFormatNameTheLayout) {
    const struct {
        const char* version;
        uint32_t number;
        L layout;
    } kCases[] = {
        {"10", 0, L::ETC1_RGB8},     {"20", 0, L::ETC1_RGB8},
        {"20", 1, L::ETC2_RGB8},     {"20", 2, L::ETC2_RGBA8},
        {"20", 3, L::ETC2_RGBA8},    {"20", 4, L::ETC2_RGB8A1},
        {"20", 5, L::EAC_R11},       {"20", 6, L::EAC_RG11},
        {"20", 9, L::ETC2_SRGB8},    {"20", 10, L::ETC2_SRGB8_ALPHA8},
        {"20", 11, L::ETC2_SRGB8A1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.number));
        const Bytes blocks = pseudoRandom(size_t(textureLevelBytes(c.layout, 7, 5)), c.number);
        const Result r = parse(pkmFile(c.version, c.number, 7, 5, blocks));
        ASSERT_TRUE(r.file) << r.error;
        EXPECT_STREQ(r.file->kind, "PKM");
        EXPECT_EQ(r.file->layout, c.layout);
        EXPECT_EQ(r.file->width, 7u);
        EXPECT_EQ(r.file->height, 5u);
        expectLevels(*r.file, {blocks});
    }
}

TEST(PkmFile, UnreadableFilesAreRefusedWithTheReason) {
    const Bytes blocks = pseudoRandom(size_t(textureLevelBytes(L::ETC1_RGB8, 7, 5)), 1);
    const Bytes plain = pkmFile("10", 0, 7, 5, blocks);
    Bytes padded = plain;
    padded[9] = 7;  // a padded width that is not whole blocks
    const struct {
        const char* what;
        Bytes bytes;
        const char* reason;
    } kCases[] = {
        {"header", Bytes(plain.begin(), plain.begin() + 15), "PKM: truncated header"},
        {"version", pkmFile("30", 0, 7, 5, blocks), "PKM: version \"30\" is not read"},
        // A file's bytes in a reason never break its line.
        {"version bytes", pkmFile("\n\x01", 0, 7, 5, blocks), "PKM: version \"??\" is not read"},
        {"v1 format", pkmFile("10", 1, 7, 5, blocks), "PKM: format 1 of version 1 is not ETC1"},
        {"signed", pkmFile("20", 7, 7, 5, blocks), "PKM: format 7 is not read"},
        {"padded", padded, "PKM: padded size 7 x 8 is not 8 x 8 in whole blocks"},
        {"no pixels", pkmFile("10", 0, 0, 5, blocks), "PKM: no pixels"},
        {"short", Bytes(plain.begin(), plain.end() - 1), "PKM: level 0 is truncated"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        expectRefused(c.bytes, c.reason);
    }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Cube maps, arrays and volumes: each image of each level distinct bytes, written in each
// container's own order (KTX level by level, DDS a cube's or array's chain image by image), read
// back level by level with the images in order. A plain read refuses them as it always has.
enum class Shape { Cube, Array, Volume };

struct LayeredCase {
    FileKind kind;
    Shape shape;
};

// images[level][i]: three levels of 7 x 5 RGB888 (rows of 21 bytes, padded to 24 in KTX 1.1);
// six faces, three layers, or four slices halving with the level (4, 2, 1).
std::vector<std::vector<Bytes>> layeredImages(Shape shape) {
    std::vector<std::vector<Bytes>> images(3);
    for (uint32_t level = 0; level < 3; ++level) {
        const uint32_t count = shape == Shape::Cube    ? 6
                               : shape == Shape::Array ? 3
                                                       : std::max<uint32_t>(4 >> level, 1);
        for (uint32_t i = 0; i < count; ++i)
            images[level].push_back(
                pseudoRandom(size_t(textureLevelBytes(L::RGB888, side(7, level), side(5, level))),
                             level * 31 + i + 1));
    }
    return images;
}

Bytes joined(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes layeredFile(FileKind kind, Shape shape, const std::vector<std::vector<Bytes>>& images) {
    std::vector<Bytes> levels;
    for (const auto& level : images) levels.push_back(joined(level));
    const auto& facts = textureLayoutFacts(L::RGB888);
    if (kind == FileKind::Ktx2 || kind == FileKind::Ktx2Zstd) {
        Ktx2 k;
        k.vkFormat = facts.vkFormat, k.width = 7, k.height = 5, k.levels = levels;
        k.zstd = kind == FileKind::Ktx2Zstd;
        if (shape == Shape::Cube) k.faces = 6;
        if (shape == Shape::Array) k.layers = 3;
        if (shape == Shape::Volume) k.depth = 4;
        return ktx2File(k);
    }
    if (kind == FileKind::Ktx1) {
        Ktx1 k;
        k.facts = &facts, k.width = 7, k.height = 5, k.levels = levels;
        if (shape == Shape::Cube) k.faces = 6;
        if (shape == Shape::Array) k.elements = 3;
        if (shape == Shape::Volume) k.depth = 4;
        return ktx1File(k);
    }
    Dds d;
    ddsLegacy(L::RGB888, &d);
    d.width = 7, d.height = 5;
    if (shape == Shape::Volume) {
        d.levels = levels;  // level by level, each level's slices together
    } else {
        for (size_t i = 0; i < images[0].size(); ++i)
            for (const auto& level : images) d.levels.push_back(level[i]);
    }
    if (shape == Shape::Cube) d.caps2 = 0xFE00;
    if (shape == Shape::Volume) d.caps2 = 0x200000;
    Bytes b = ddsFile(d);
    b = withField32(b, 28, 3);
    if (shape == Shape::Volume) b = withField32(withField32(b, 8, le32At(b, 8) | 0x800000), 24, 4);
    return b;
}

TEST(LayeredFiles, EveryImageOfEveryLevelReadsInOrder) {
    const FileKind kinds[] = {FileKind::Ktx2, FileKind::Ktx2Zstd, FileKind::Ktx1, FileKind::Dds};
    for (const FileKind kind : kinds) {
        for (const Shape shape : {Shape::Cube, Shape::Array, Shape::Volume}) {
            if (kind == FileKind::Dds && shape == Shape::Array) continue;  // only DX10 arrays
            SCOPED_TRACE(std::string(fileKindName(kind)) + " shape " + std::to_string(int(shape)));
            const auto images = layeredImages(shape);
            const Bytes bytes = layeredFile(kind, shape, images);
            std::string error;
            const auto file =
                parseLayeredTextureContainer(bytes.data(), bytes.size(), &error, true);
            ASSERT_TRUE(file) << error;
            EXPECT_EQ(file->layout, L::RGB888);
            EXPECT_EQ(file->shape, shape == Shape::Cube    ? TextureShape::Cube
                                   : shape == Shape::Array ? TextureShape::Array
                                                           : TextureShape::Volume);
            EXPECT_EQ(file->faces, shape == Shape::Cube ? 6u : 1u);
            EXPECT_EQ(file->layers, shape == Shape::Array ? 3u : 1u);
            EXPECT_EQ(file->depth, shape == Shape::Volume ? 4u : 1u);
            std::vector<Bytes> levels;
            for (const auto& level : images) levels.push_back(joined(level));
            expectLevels(*file, levels);

            const auto first =
                parseLayeredTextureContainer(bytes.data(), bytes.size(), &error, false);
            ASSERT_TRUE(first) << error;
            EXPECT_EQ(Bytes(first->level0.get(), first->level0.get() + first->level0Size),
                      levels[0]);
            EXPECT_EQ(first->levelsSkipped, 2u);

            const char* plainRefusal = shape == Shape::Cube    ? "cube maps are not read"
                                       : shape == Shape::Array ? "texture arrays are not read"
                                                               : "volume textures are not read";
            const std::string container = kind == FileKind::Ktx1  ? "KTX"
                                          : kind == FileKind::Dds ? "DDS"
                                                                  : "KTX2";
            const Result plain = parse(bytes);
            EXPECT_FALSE(plain.file);
            EXPECT_EQ(plain.error, container + ": " + plainRefusal);
        }
    }
}

// The DX10 header's arrays and cube maps: each layer's or face's chain whole before the next.
TEST(LayeredFiles, DdsDx10ArraysAndCubeMapsReadEachChain) {
    for (const Shape shape : {Shape::Cube, Shape::Array}) {
        SCOPED_TRACE(int(shape));
        const auto images = layeredImages(shape);
        Dds d;
        d.fourCC = "DX10", d.dxgi = 28;  // RGBA8888
        d.width = 7, d.height = 5;
        std::vector<std::vector<Bytes>> rgba(3);
        for (size_t i = 0; i < images[0].size(); ++i)
            for (uint32_t level = 0; level < 3; ++level) {
                const Bytes image = pseudoRandom(
                    size_t(textureLevelBytes(L::RGBA8888, side(7, level), side(5, level))),
                    level * 17 + uint32_t(i));
                rgba[level].push_back(image);
                d.levels.push_back(image);
            }
        if (shape == Shape::Cube) d.misc = 4;
        if (shape == Shape::Array) d.arraySize = 3;
        const Bytes bytes = withField32(ddsFile(d), 28, 3);
        std::string error;
        const auto file = parseLayeredTextureContainer(bytes.data(), bytes.size(), &error, true);
        ASSERT_TRUE(file) << error;
        EXPECT_EQ(file->imagesAt(1), shape == Shape::Cube ? 6u : 3u);
        expectLevels(*file, {joined(rgba[0]), joined(rgba[1]), joined(rgba[2])});
    }
}

// Shapes that cannot be true, or that ask for more than a texture may hold, are refused from the
// header before any image is allocated.
TEST(LayeredFiles, ImpossibleOrHugeShapesAreRefusedWithTheReason) {
    const auto cubeImages = layeredImages(Shape::Cube);
    const Bytes ktx2Cube = layeredFile(FileKind::Ktx2, Shape::Cube, cubeImages);
    const Bytes ktx1Cube = layeredFile(FileKind::Ktx1, Shape::Cube, cubeImages);
    const Bytes ddsCube = layeredFile(FileKind::Dds, Shape::Cube, cubeImages);
    const Bytes ktx2Array = layeredFile(FileKind::Ktx2, Shape::Array, layeredImages(Shape::Array));
    const struct {
        const char* what;
        Bytes bytes;
        const char* reason;
    } kCases[] = {
        {"cube array", withField32(ktx2Cube, 32, 2), "KTX2: cube map arrays are not read"},
        {"volume cube", withField32(ktx2Cube, 28, 2),
         "KTX2: a volume texture cannot also be an array or a cube map"},
        {"layers", withField32(ktx2Array, 32, 5000),
         "KTX2: 5000 layers, more than the 2048 a texture may have"},
        {"huge", withField32(withField32(withField32(ktx2Array, 20, 8192), 24, 8192), 32, 3),
         "KTX2: 3 layers of 8192 x 8192 RGB888 take 756 MiB with their levels, more than the "
         "512 MiB a texture of several images may hold"},
        {"ktx2 level size", withField64(ktx2Array, ktx2LevelEntry(0) + 8, 314),
         "KTX2: level 0 holds 314 bytes, not the 315 of 3 images of 7 x 5 RGB888"},
        {"ktx1 face count", withField32(ktx1Cube, 64, 100),
         "KTX: level 0 holds 100 bytes, fewer than the 120 of a face of 7 x 5 RGB888"},
        {"ktx1 last face", Bytes(ktx1Cube.begin(), ktx1Cube.begin() + 64 + 4 + 5 * 120 + 116),
         "KTX: level 0 is truncated"},
        {"dds five faces", withField32(ddsCube, 112, 0x7E00),
         "DDS: a cube map without all six faces (caps2 00007E00) is not read"},
        {"dds last face", Bytes(ddsCube.begin(), ddsCube.end() - 1), "DDS: level 2 is truncated"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(parseLayeredTextureContainer(c.bytes.data(), c.bytes.size(), &error, true));
        EXPECT_EQ(error, c.reason);
    }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A volume's chain halves its depth too: 2 x 2 x 8 has four levels, where 2 x 2 has two.
TEST(LayeredFiles, AVolumesDepthCountsTowardsItsLevels) {
    texturefiles::Ktx2 k;
    k.vkFormat = textureLayoutFacts(TextureLayout::RGBA8888).vkFormat;
    k.width = k.height = 2, k.depth = 8;
    for (uint32_t level = 0; level < 4; ++level) {
        const uint32_t sides = std::max<uint32_t>(2 >> level, 1);
        k.levels.push_back(texturefiles::pseudoRandom(
            size_t(sides) * sides * 4 * std::max<uint32_t>(8 >> level, 1), level));
    }
    Bytes bytes = ktx2File(k);
    std::string error;
    const auto file = parseLayeredTextureContainer(bytes.data(), bytes.size(), &error, true);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->smallerLevels.size(), 3u);
    EXPECT_EQ(file->imagesAt(3), 1u);
    k.levels.push_back(k.levels.back());
    bytes = ktx2File(k);
    EXPECT_FALSE(parseLayeredTextureContainer(bytes.data(), bytes.size(), &error, true));
    EXPECT_EQ(error, "KTX2: 5 levels, but a 2 x 2 x 8 texture has at most 4");
}

}  // namespace
}  // namespace platform
