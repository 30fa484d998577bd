/*
 * Rewrites pixel channels in place, maps a layout to its sRGB or linear twin, reads a picture
 * file's channel depth from its header, and words what a layout will lose. The twin lookups share
 * one table of pairs, plus an odd/even rule for the ASTC range. The public lossyChoices overloads
 * each scan alpha into two flags, then hand these to a private overload that builds the sentences,
 * so byte and float pixels are reported in the same words. No state is kept between calls.
 */
#include "ConvertColour.h"

#include <cctype>
#include <cstring>
#include <fstream>

namespace texture2d_tool {

using namespace texture2d;

std::optional<Swizzle> parseSwizzle(const std::string& text) {
    if (text.size() != 4) return std::nullopt;
    Swizzle out{};
    for (size_t i = 0; i < 4; ++i) {
        // tolower is undefined for a negative char, so the byte goes through unsigned char first.
        const char c = char(std::tolower(static_cast<unsigned char>(text[i])));
        // strchr also finds the string's terminating zero, so a NUL byte inside the text has to be
        // turned away separately.
        if (!std::strchr("rgba01", c) || c == '\0') return std::nullopt;
        out[i] = c;
    }
    return out;
}

namespace {

// Where each output channel comes from: 0 to 3 a channel, 4 zero, 5 one.
std::array<int, 4> swizzleSources(const Swizzle& swizzle) {
    std::array<int, 4> from{};
    for (size_t c = 0; c < 4; ++c) from[c] = int(std::strchr("rgba01", swizzle[c]) - "rgba01");
    return from;
}

}  // namespace

void applySwizzle(RgbaFloatLevel& level, const Swizzle& swizzle) {
    const auto from = swizzleSources(swizzle);
    float* p = level.rgba.data();
    for (size_t i = 0, n = level.rgba.size() / 4; i < n; ++i, p += 4) {
        // The pixel is copied before it is overwritten, so a swap still reads the old values: with
        // `from` {2, 1, 0, 3}, (0.1, 0.2, 0.3, 1) becomes (0.3, 0.2, 0.1, 1).
        const float in[6] = {p[0], p[1], p[2], p[3], 0.0f, 1.0f};
        for (size_t c = 0; c < 4; ++c) p[c] = in[from[c]];
    }
}

void applySwizzle(RgbaLevel& level, const Swizzle& swizzle) {
    const auto from = swizzleSources(swizzle);
    uint8_t* p = level.rgba.data();
    for (size_t i = 0, n = level.rgba.size() / 4; i < n; ++i, p += 4) {
        // Here the constant one is 255, full scale for a byte, where the float overload uses 1.0.
        const uint8_t in[6] = {p[0], p[1], p[2], p[3], 0, 255};
        for (size_t c = 0; c < 4; ++c) p[c] = in[from[c]];
    }
}

namespace {

// Each layout that has an sRGB form, beside it.
constexpr struct {
    // Both directions of the lookup read this table, so a new pair needs just one row.
    Texture2DPixelFormat linear, srgb;
} kSrgbForms[] = {
    {kTexture2DPixelFormat_RGBA8888, kTexture2DPixelFormat_SRGB8_ALPHA8},
    {kTexture2DPixelFormat_RGB888, kTexture2DPixelFormat_SRGB8},
    {kTexture2DPixelFormat_ETC2_RGB8, kTexture2DPixelFormat_ETC2_SRGB8},
    {kTexture2DPixelFormat_ETC2_RGB8A1, kTexture2DPixelFormat_ETC2_SRGB8A1},
    {kTexture2DPixelFormat_ETC2_RGBA8, kTexture2DPixelFormat_ETC2_SRGB8_ALPHA8},
    {kTexture2DPixelFormat_BC1_RGB, kTexture2DPixelFormat_BC1_SRGB},
    {kTexture2DPixelFormat_BC1_RGBA, kTexture2DPixelFormat_BC1_SRGB_ALPHA},
    {kTexture2DPixelFormat_BC2, kTexture2DPixelFormat_BC2_SRGB},
    {kTexture2DPixelFormat_BC3, kTexture2DPixelFormat_BC3_SRGB},
    {kTexture2DPixelFormat_BC7, kTexture2DPixelFormat_BC7_SRGB},
};

// A range test: it relies on the enum keeping the ASTC values contiguous, from 4x4 linear to 12x12
// sRGB.
bool isAstc(Texture2DPixelFormat layout) {
    return layout >= kTexture2DPixelFormat_ASTC_4x4 &&
           layout <= kTexture2DPixelFormat_ASTC_12x12_SRGB;
}

// Layouts whose alpha is one bit: a pixel opaque or clear.
bool oneBitAlpha(Texture2DPixelFormat layout) {
    switch (layout) {
        case kTexture2DPixelFormat_RGBA5551:
        case kTexture2DPixelFormat_BC1_RGBA:
        case kTexture2DPixelFormat_BC1_SRGB_ALPHA:
        case kTexture2DPixelFormat_ETC2_RGB8A1:
        case kTexture2DPixelFormat_ETC2_SRGB8A1:
            return true;
        default:
            return false;
    }
}

uint16_t read16(const uint8_t* p, bool little) {
    return little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}

// Each byte is widened before the shift by 24, since a byte of 128 or more would otherwise be
// shifted into the sign bit of an int.
uint32_t read32(const uint8_t* p, bool little) {
    return little
               ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
               : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A TIFF's first image's BitsPerSample, from the first `size` bytes of the file; 8 when they do
// not say.
uint32_t tiffBits(const uint8_t* head, size_t size) {
    // The caller has already matched the 8-byte TIFF header, so the byte-order mark and the
    // directory offset at byte 4 can be read without a size check.
    const bool little = head[0] == 'I';
    const uint32_t ifd = read32(head + 4, little);
    // Testing `ifd > size` first keeps the unsigned subtraction from wrapping.
    if (ifd > size || size - ifd < 2) return 8;
    const uint32_t entries = read16(head + ifd, little);
    for (uint32_t i = 0; i < entries; ++i) {
        // Entries are 12 bytes each, after a 2-byte count: with the directory at 8, entry 0 is at
        // 10 and entry 1 at 22. One that runs past the bytes read ends the search, and the answer
        // is 8.
        const size_t at = size_t(ifd) + 2 + size_t(i) * 12;
        if (at + 12 > size) break;
        if (read16(head + at, little) != 258) continue;  // BitsPerSample
        const uint16_t type = read16(head + at + 2, little);
        const uint32_t count = read32(head + at + 4, little);
        // Type 3 is a 16-bit short, the type read16 expects for the value.
        if (type != 3 || count == 0) return 8;
        // Up to two shorts sit in the entry itself; more are at the offset it holds.
        if (count <= 2) return read16(head + at + 8, little);
        // An RGB picture has three shorts, too many for the 4-byte field, so it holds their file
        // offset. The first channel's depth stands for them all. `size` is at least 8, so `size -
        // 2` cannot wrap.
        const uint32_t values = read32(head + at + 8, little);
        return values <= size - 2 ? read16(head + values, little) : 8;
    }
    return 8;
}

}  // namespace

// In the ASTC range an even distance from the 4x4 layout is linear and moves up by one, while an
// odd distance is sRGB already and adds zero.
std::optional<Texture2DPixelFormat> srgbFormOf(Texture2DPixelFormat layout) {
    for (const auto& forms : kSrgbForms) {
        if (forms.linear == layout || forms.srgb == layout) return forms.srgb;
    }
    // Each ASTC block size is followed by its sRGB form.
    if (isAstc(layout))
        return Texture2DPixelFormat(layout + ((layout - kTexture2DPixelFormat_ASTC_4x4) % 2 == 0));
    return std::nullopt;
}

Texture2DPixelFormat linearFormOf(Texture2DPixelFormat layout) {
    for (const auto& forms : kSrgbForms)
        if (forms.srgb == layout) return forms.linear;
    // An odd distance from the first ASTC layout marks an sRGB form, whose linear twin is the
    // value just before it.
    if (isAstc(layout) && (layout - kTexture2DPixelFormat_ASTC_4x4) % 2 == 1)
        return Texture2DPixelFormat(layout - 1);
    return layout;
}

uint32_t storedBitsPerChannel(const std::string& path) {
    // The headers that say it lie in the first few kilobytes; nothing past them is read.
    uint8_t head[4096];
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // A file shorter than the buffer sets the fail state, and gcount then gives the bytes that did
    // arrive. An unopened file gives 0, which fails each size test below and ends at 8. Those
    // tests also keep unfilled parts of `head` from being read.
    const size_t size = in ? sizeof head : size_t(in.gcount());
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The PNG signature takes 8 bytes and the chunk length 4, so IHDR is named at 12. Its data
    // starts at 16 with width and height, 4 bytes each, which puts the bit depth at 24.
    if (size >= 25 && std::memcmp(head, kPng, 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0)
        return head[24] == 16 ? 16 : 8;
    if ((size >= 10 && std::memcmp(head, "#?RADIANCE", 10) == 0) ||
        (size >= 6 && std::memcmp(head, "#?RGBE", 6) == 0))
        return 32;
    if (size >= 4 && head[0] == 0x76 && head[1] == 0x2F && head[2] == 0x31 && head[3] == 0x01)
        return 32;
    // The number 42 follows the byte-order mark in that same order, hence the two patterns. Depths
    // are rounded to the two answers: 12 bits reports 16, 1 bit reports 8.
    if (size >= 8 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                      (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42)))
        return tiffBits(head, size) > 8 ? 16 : 8;
    return 8;
}

std::string channelsKept(Texture2DPixelFormat layout) {
    // A layout without a case here counts as keeping red, green and blue, so one that holds fewer
    // needs its own.
    switch (layout) {
        case kTexture2DPixelFormat_L8:
        case kTexture2DPixelFormat_LA88:
            return "holds the luma of the colour, not its hue";
        case kTexture2DPixelFormat_A8:
            return "holds alpha alone: colour is dropped";
        case kTexture2DPixelFormat_EAC_R11:
        case kTexture2DPixelFormat_BC4:
            return "holds red alone: green and blue are dropped";
        case kTexture2DPixelFormat_EAC_RG11:
        case kTexture2DPixelFormat_BC5:
            return "holds red and green alone: blue is dropped";
        default:
            return {};
    }
}

namespace {

// Expects a layout that has an entry in the facts table, as the pointer is dereferenced unchecked.
// At most one of the two "drops alpha" sentences can appear, since they need opposite values of
// `facts.alpha`.
std::vector<std::string> lossyChoices(Texture2DPixelFormat layout, bool translucent, bool soft,
                                      uint32_t sourceBits, bool normalMap) {
    const Texture2DPixelFormatFacts& facts = *texture2DPixelFormatFacts(layout);
    const std::string name = facts.name;
    std::vector<std::string> out;
    if (translucent && !facts.alpha) out.push_back("drops alpha: " + name + " holds none");
    if (translucent && facts.alpha && normalMap)
        out.push_back("drops alpha: a normal map is written opaque");
    // Alpha made of just 0 and full survives one bit intact, so this asks for `soft`, not
    // `translucent`.
    if (soft && facts.alpha && !normalMap && oneBitAlpha(layout))
        out.push_back("cuts alpha to 1 bit: " + name + " holds each pixel opaque or clear");
    if (sourceBits > 8)
        out.push_back("reduces " + std::string(sourceBits == 32 ? "floating-point" : "16-bit") +
                      " channels to 8 bits for " + name);
    return out;
}

}  // namespace

std::vector<std::string> lossyChoices(Texture2DPixelFormat layout, const RgbaLevel& level,
                                      uint32_t sourceBits, bool normalMap) {
    bool translucent = false, soft = false;
    // Alpha is the fourth byte of each pixel, so the scan starts at 3 and steps by 4.
    for (size_t i = 3; i < level.rgba.size(); i += 4) {
        const uint8_t a = level.rgba[i];
        translucent |= a != 255;
        soft |= a != 0 && a != 255;
        // A soft pixel has set both flags, so the remaining pixels cannot change the result.
        if (soft) break;
    }
    return lossyChoices(layout, translucent, soft, sourceBits, normalMap);
}

std::vector<std::string> lossyChoices(Texture2DPixelFormat layout, const RgbaFloatLevel& level,
                                      uint32_t sourceBits, bool normalMap) {
    bool translucent = false, soft = false;
    for (size_t i = 3; i < level.rgba.size(); i += 4) {
        const float a = level.rgba[i];
        // Written as a negation so that a NaN alpha counts as translucent; it fails both tests for
        // `soft`.
        translucent |= !(a >= 1.0f);
        soft |= a > 0.0f && a < 1.0f;
        if (soft) break;
    }
    return lossyChoices(layout, translucent, soft, sourceBits, normalMap);
}

}  // namespace texture2d_tool
