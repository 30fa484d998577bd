// The KTX 2.0 files texture2d convert writes: header, level index, data format descriptor and
// key/value data as the format lays them out, and levels (supercompressed or not) holding the same
// bytes the KTX 1.1 file holds.

#include <zstd.h>

#include <cstring>
#include <map>

#include "ToolFixture.h"
#include "formats/containers/TextureContainer.h"

using namespace tooltest;

namespace {

// Little-endian read: the loop starts at the highest byte and shifts it up, so the bytes 01 02 00
// 00 give 0x0201. The bounds-checked at() makes a truncated file throw, which fails the test,
// instead of reading past the end.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | b.at(at + size_t(i));
    return v;
}
// The low word comes first. The high word is widened before the shift, as shifting a 32-bit value
// by 32 is undefined.
uint64_t u64(const std::vector<uint8_t>& b, size_t at) {
    return u32(b, at) | (uint64_t(u32(b, at + 4)) << 32);
}

// The header and descriptor fields as parse reads them, kept as raw numbers so that the test can
// compare them with the table of cases.
struct Ktx2 {
    uint32_t vkFormat = 0, typeSize = 0, width = 0, height = 0, depth = 0, layers = 0, faces = 0,
             levelCount = 0, scheme = 0;
    uint64_t sgdOffset = 0, sgdLength = 0;
    uint32_t dfdVendorAndType = 0, dfdVersion = 0;
    uint8_t model = 0, transfer = 0, flags = 0, bytesPlane0 = 0, blockWidth = 0;
    std::vector<uint32_t> sampleWords;   // bit offset, length and channel of each sample
    std::vector<uint32_t> sampleLimits;  // each sample's lower and upper value
    std::map<std::string, std::string> keyValues;
    std::vector<std::vector<uint8_t>> levels;  // level 0 first, inflated
};

// Walks the file from its fixed header to the places the header points at: descriptor, key/value
// data, level index. Mismatches are recorded with EXPECT because ASSERT cannot be used in a
// function that returns a value, so parsing carries on after one. The file must hold at least the
// 12 identifier bytes, which are compared through a plain pointer.
Ktx2 parse(const std::vector<uint8_t>& b) {
    Ktx2 k;
    static const uint8_t id[12] = {0xAB, 'K',  'T',  'X',  ' ',  '2',
                                   '0',  0xBB, '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(b.data(), id, 12), 0);
    k.vkFormat = u32(b, 12);
    k.typeSize = u32(b, 16);
    k.width = u32(b, 20);
    k.height = u32(b, 24);
    k.depth = u32(b, 28);
    k.layers = u32(b, 32);
    k.faces = u32(b, 36);
    k.levelCount = u32(b, 40);
    k.scheme = u32(b, 44);
    k.sgdOffset = u64(b, 64);
    k.sgdLength = u64(b, 72);
    const uint32_t dfd = u32(b, 48), kvd = u32(b, 56), kvdLength = u32(b, 60);
    EXPECT_EQ(u32(b, dfd), u32(b, 52));  // total size, as the index says
    // One word holds two values: the version in the low 16 bits, the block's size in the high 16.
    // Four samples make 24 + 4 * 16 = 88 bytes, so the word is 0x00580002 for version 2.
    const uint32_t blockSize = u32(b, dfd + 8) >> 16;
    k.dfdVendorAndType = u32(b, dfd + 4);
    k.dfdVersion = u32(b, dfd + 8) & 0xFFFF;
    k.model = b.at(dfd + 12);
    k.transfer = b.at(dfd + 14);
    k.flags = b.at(dfd + 15);
    // The descriptor stores a block's side less one: 0 is a single texel, 3 a block four wide, 5
    // one six wide.
    k.blockWidth = uint8_t(b.at(dfd + 16) + 1);
    k.bytesPlane0 = b.at(dfd + 20);
    // The block begins at dfd + 4, after the total size, and its own 24-byte header puts the first
    // sample at dfd + 28. A block of 88 bytes ends at dfd + 92, which leaves room for four samples
    // of 16 bytes. The word at s + 4, the sample's position, is skipped.
    for (uint32_t s = dfd + 28; s < dfd + 4 + blockSize; s += 16) {
        k.sampleWords.push_back(u32(b, s));
        k.sampleLimits.push_back(u32(b, s + 8));
        k.sampleLimits.push_back(u32(b, s + 12));
    }
    for (uint32_t at = kvd; at < kvd + kvdLength;) {
        const uint32_t length = u32(b, at);
        const std::string entry(b.begin() + at + 4, b.begin() + at + 4 + length);
        const size_t nul = entry.find('\0');
        // An entry is key, NUL, value, NUL, and both NULs are dropped. For KTXorientation with the
        // value rd the length is 18 and the first NUL is at 14, so the value is 18 - 14 - 2 = 2
        // characters from 15.
        k.keyValues[entry.substr(0, nul)] = entry.substr(nul + 1, entry.size() - nul - 2);
        // The stored length leaves out the padding to 4 bytes: a length of 18 takes 20, so the
        // next entry starts 24 bytes on, counting the length word.
        at += 4 + ((length + 3) & ~3u);
    }
    // Starts at the largest value so that level 0, read first, passes the check below; from then
    // on the offsets must fall.
    uint64_t previous = UINT64_MAX;  // smaller levels come first in the file
    for (uint32_t i = 0; i < k.levelCount; ++i) {
        // Index entries are 24 bytes from byte 80 on, level 0 first: offset, stored length, length
        // once inflated. Level 2's entry is at 128.
        const uint64_t offset = u64(b, 80 + i * 24), length = u64(b, 88 + i * 24),
                       raw = u64(b, 96 + i * 24);
        EXPECT_LT(offset, previous);
        previous = offset;
        EXPECT_LE(offset + length, b.size());
        std::vector<uint8_t> level(raw);
        if (k.scheme == 2) {
            // On failure zstd returns an error code in place of the size, so comparing with the
            // expected size catches both a corrupt frame and a short one.
            EXPECT_EQ(ZSTD_decompress(level.data(), raw, b.data() + offset, length), raw);
        } else {
            // Without supercompression the two lengths in the index must agree.
            EXPECT_EQ(length, raw);
            EXPECT_EQ(offset % 4, 0u);
            std::memcpy(level.data(), b.data() + offset, raw);
        }
        k.levels.push_back(std::move(level));
    }
    return k;
}

// Adds nothing to ToolTest but a suite name, which SetUp also puts into the scratch folder's name.
class Ktx2File : public ToolTest {};

// Two references are used: the table for how the layout is described, and a KTX 1.1 file converted
// with the same options for the levels' bytes.
TEST_F(Ktx2File, DescribesTheLayoutAndHoldsTheSameLevels) {
    const struct {
        const char* name;
        // As Vulkan and the KTX 2.0 format define them: the format, typeSize, the block's width
        // and its bytes.
        uint32_t vkFormat, typeSize;
        uint8_t blockWidth, bytesPlane0;
        uint8_t model, transfer;
        // In RGB565, 0x01050005 is channel 1 (green), 5 + 1 = 6 bits long, from bit 5. The channel
        // byte's upper half holds flags: in BC3_SRGB, 0x1F is alpha (15) with the linear flag
        // 0x10, as the sRGB curve does not apply to alpha.
        std::vector<uint32_t> samples;  // offset | (length - 1) << 16 | channel << 24
        const char* swizzle;
        std::vector<uint32_t> limits = {};  // each sample's lower and upper, where checked
    } cases[] = {
        {"RGBA8888", 37, 1, 1, 4, 1, 1, {0x00070000, 0x01070008, 0x02070010, 0x0F070018}, ""},
        {"RGBA4444", 2, 2, 1, 2, 1, 1, {0x0F030000, 0x02030004, 0x01030008, 0x0003000C}, ""},
        {"RGB565", 4, 2, 1, 2, 1, 1, {0x02040000, 0x01050005, 0x0004000B}, ""},
        {"L8", 9, 1, 1, 1, 1, 1, {0x00070000}, "rrr1"},
        {"LA88", 16, 1, 1, 2, 1, 1, {0x00070000, 0x01070008}, "rrrg"},
        {"A8", 1000470001, 1, 1, 1, 1, 1, {0x0F070000}, ""},
        {"BC1_RGBA", 133, 1, 4, 8, 128, 1, {0x013F0000}, ""},
        {"BC3_SRGB", 138, 1, 4, 16, 130, 2, {0x1F3F0000, 0x003F0040}, ""},
        {"ASTC_6x5_SRGB", 164, 1, 6, 16, 162, 2, {0x007F0000}, ""},
        // 16-bit words, 0 to 65535; half and full floats signed (0x40) floats (0x80), -1 to 1.
        {"RGBA16",
         91,
         2,
         1,
         8,
         1,
         1,
         {0x000F0000, 0x010F0010, 0x020F0020, 0x0F0F0030},
         "",
         {0, 65535, 0, 65535, 0, 65535, 0, 65535}},
        {"RGBA16F",
         97,
         2,
         1,
         8,
         1,
         1,
         {0xC00F0000, 0xC10F0010, 0xC20F0020, 0xCF0F0030},
         "",
         {0xBF800000, 0x3F800000, 0xBF800000, 0x3F800000, 0xBF800000, 0x3F800000, 0xBF800000,
          0x3F800000}},
        {"RGBA32F", 109, 4, 1, 16, 1, 1, {0xC01F0000, 0xC11F0020, 0xC21F0040, 0xCF1F0060}, ""},
        // Unsigned floats: no sign, 0 to 1.
        {"R11F_G11F_B10F",
         122,
         4,
         1,
         4,
         1,
         1,
         {0x800A0000, 0x810A000B, 0x82090016},
         "",
         {0, 0x3F800000, 0, 0x3F800000, 0, 0x3F800000}},
        // Each 9-bit mantissa (256 at 1.0) followed by the shared 5-bit exponent (0x20, bias 15).
        {"RGB9_E5",
         123,
         4,
         1,
         4,
         1,
         1,
         {0x00080000, 0x2004001B, 0x01080009, 0x2104001B, 0x02080012, 0x2204001B},
         "",
         {0, 256, 0, 15, 0, 256, 0, 15, 0, 256, 0, 15}},
    };
    // Neither 9 nor 7 is a multiple of a 4-texel block, so the block layouts have partly filled
    // blocks at the edges. The chain is 9x7, 4x3, 2x1, 1x1.
    const std::string png = writePicture("p.png", noisePicture(9, 7, 4, false));
    for (const auto& c : cases) {
        for (const bool zstd : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (zstd ? " zstd" : ""));
            const std::string ktx = file("t.ktx"), ktx2 = file("t.ktx2");
            ASSERT_EQ(
                run({"convert", png, "-o", ktx, "--format", c.name, "--mipmaps", "--premultiply"})
                    .status,
                0);
            std::vector<std::string> args = {"convert",  png,    "-o",        ktx2,
                                             "--format", c.name, "--mipmaps", "--premultiply"};
            if (zstd) args.push_back("--zstd");
            const Outcome r = run(args);
            ASSERT_EQ(r.status, 0) << r.err;
            const Ktx2 k = parse(readBytes(ktx2));
            std::string error;
            auto one = platform::readTextureContainer(ktx, &error, true);
            ASSERT_TRUE(one) << error;
            EXPECT_EQ(k.vkFormat, c.vkFormat);
            EXPECT_EQ(k.typeSize, c.typeSize);
            EXPECT_EQ(k.width, 9u);
            EXPECT_EQ(k.height, 7u);
            EXPECT_EQ(k.depth, 0u);   // a 2D texture
            EXPECT_EQ(k.layers, 0u);  // not an array
            EXPECT_EQ(k.faces, 1u);
            EXPECT_EQ(k.scheme, zstd ? 2u : 0u);
            EXPECT_EQ(k.sgdOffset, 0u);  // zstd has no global data
            EXPECT_EQ(k.sgdLength, 0u);
            EXPECT_EQ(k.dfdVendorAndType, 0u);  // Khronos, basic descriptor block
            EXPECT_EQ(k.dfdVersion, 2u);
            EXPECT_EQ(k.model, c.model);
            EXPECT_EQ(k.transfer, c.transfer);
            EXPECT_EQ(k.flags, 1);  // premultiplied
            EXPECT_EQ(k.blockWidth, c.blockWidth);
            // The plane size is expected to be 0 under zstd, while the rest of the descriptor is
            // the same in both runs.
            EXPECT_EQ(k.bytesPlane0, zstd ? 0 : c.bytesPlane0);
            EXPECT_EQ(k.sampleWords, c.samples);
            if (!c.limits.empty()) {
                EXPECT_EQ(k.sampleLimits, c.limits);
            }
            // A missing key reads as an empty string, so an empty swizzle in the table means that
            // none is expected.
            EXPECT_EQ(k.keyValues.count("KTXswizzle") ? k.keyValues.at("KTXswizzle") : "",
                      c.swizzle);
            EXPECT_EQ(k.keyValues.count("KTXwriter"), 1u);
            EXPECT_EQ(k.keyValues.count("KTXorientation") ? k.keyValues.at("KTXorientation") : "",
                      "rd");
            // The KTX 1.1 file of the same picture, read by the library, holds the same levels.
            ASSERT_EQ(k.levelCount, 1 + one->smallerLevels.size());
            EXPECT_EQ(k.levels[0],
                      std::vector<uint8_t>(one->level0.get(), one->level0.get() + one->level0Size));
            // Level 0 is held apart from the smaller ones, so smallerLevels[i] is the file's level
            // i + 1.
            for (size_t i = 0; i < one->smallerLevels.size(); ++i) {
                const auto& level = one->smallerLevels[i];
                EXPECT_EQ(k.levels[i + 1],
                          std::vector<uint8_t>(level.bytes.get(), level.bytes.get() + level.size))
                    << "level " << i + 1;
            }
        }
    }
}

}  // namespace
