/*
 * Turns single pixels into four floats and back, and rewrites whole levels from one uncompressed
 * layout into another. convertLevel takes each pixel through readPixel and writePixel with a float
 * RGBA in between, so any source layout pairs with any target without code for the pair. Both walk
 * the layout's channel fields, move raw bits with readBits and writeBits, and pick the number
 * format by the layout's encoding. The 10- and 11-bit floats go through the half conversions. No
 * state is kept between calls.
 */
#include "formats/layouts/DeepPixels.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace platform {
namespace {

// A field of at most 32 bits, from the bytes it touches alone.
uint64_t readBits(const uint8_t* pixel, uint32_t shift, uint32_t bits) {
    // 64 bits are needed because a 32-bit field off a byte boundary touches five bytes. RGB565
    // green, shift 5 and 6 bits, gathers bytes 0 and 1, shifts down by 5 and masks with 63. `bits`
    // must not be 0, or `last` wraps.
    uint64_t v = 0;
    const uint32_t first = shift / 8, last = (shift + bits - 1) / 8;
    for (uint32_t i = first; i <= last; ++i) v |= uint64_t{pixel[i]} << (8 * (i - first));
    return (v >> (shift % 8)) & ((uint64_t{1} << bits) - 1);
}

// Clears bits as well as setting them, so the field's old contents don't matter and neighbouring
// fields sharing a byte survive. Bits of `value` above the field are ignored.
void writeBits(uint8_t* pixel, uint32_t shift, uint32_t bits, uint64_t value) {
    for (uint32_t i = 0; i < bits; ++i) {
        const uint32_t at = shift + i;
        const auto bit = static_cast<uint8_t>(1u << (at % 8));
        if ((value >> i) & 1)
            pixel[at / 8] |= bit;
        else
            pixel[at / 8] &= static_cast<uint8_t>(~bit);
    }
}

// An unsigned float of 5 exponent bits (bias 15) and `mantissaBits` of mantissa, as
// R11F_G11F_B10F stores each channel.
float smallFloatToFloat(uint32_t v, uint32_t mantissaBits) {
    const uint32_t exponent = v >> mantissaBits, mantissa = v & ((1u << mantissaBits) - 1);
    // The same as a half without its sign and with fewer mantissa bits.
    return halfToFloat(static_cast<uint16_t>((exponent << 10) | (mantissa << (10 - mantissaBits))));
}

uint32_t floatToSmallFloat(float value, uint32_t mantissaBits) {
    // Must come before the next test, which NaN would also fail and so become 0.
    if (std::isnan(value)) return (31u << mantissaBits) | 1u;
    if (!(value > 0)) return 0;
    const uint16_t half = floatToHalf(value);
    const uint32_t exponent = (half >> 10) & 31u;
    if (exponent == 31) return 31u << mantissaBits;  // infinity
    // Round the dropped mantissa bits to nearest; a carry into the exponent is what it should be.
    const uint32_t drop = 10 - mantissaBits;
    const uint32_t magnitude = half & 0x7FFFu;
    // 1.0 is the half 0x3C00; with 6 mantissa bits, (0x3C00 + 8) >> 4 gives 0x3C0, exponent 15 and
    // mantissa 0.
    const uint32_t rounded = (magnitude + (1u << (drop - 1))) >> drop;
    // The largest finite half, 0x7BFF, would round up to the infinity pattern 0x7C0; the cap keeps
    // it at 0x7BF, the largest finite value.
    return std::min(rounded, (31u << mantissaBits) - 1);
}

float unorm(uint64_t v, uint32_t bits) {
    return static_cast<float>(v) / static_cast<float>((uint64_t{1} << bits) - 1);
}

uint64_t toUnorm(float value, uint32_t bits) {
    const float top = static_cast<float>((uint64_t{1} << bits) - 1);
    // Written as a negated comparison so that NaN lands here too and never reaches lround.
    if (!(value > 0)) return 0;
    if (value >= 1) return static_cast<uint64_t>(top);
    return static_cast<uint64_t>(std::lround(value * top));
}

// RGB9_E5: three 9-bit mantissas over one exponent (bias 15), the largest channel setting it.
uint32_t encodeRgb9e5(const float rgba[4]) {
    constexpr float kMax = 65408.0f;  // (2^9 - 1) / 2^9 * 2^16
    float c[3];
    for (int i = 0; i < 3; ++i) c[i] = rgba[i] > 0 ? std::min(rgba[i], kMax) : 0;  // NaN too
    const float largest = std::max({c[0], c[1], c[2]});
    // For a largest channel of 1.0 the exponent is 0 + 1 + 15 = 16 and the scale 2^-8, giving a
    // mantissa of 256. The floor of -16 keeps the stored exponent from going below 0.
    int exponent =
        std::max(-16, static_cast<int>(std::floor(std::log2(largest > 0 ? largest : 1)))) + 1 + 15;
    if (largest == 0) exponent = 0;
    float scale = std::ldexp(1.0f, exponent - 15 - 9);
    // A channel just under a power of two can round to 512, which 9 bits can't hold. With 1.999,
    // 511.7 rounds to 512, so the scale doubles and the mantissa becomes 256.
    if (std::lround(largest / scale) == 512) scale *= 2, ++exponent;
    uint32_t word = static_cast<uint32_t>(exponent) << 27;
    for (int i = 0; i < 3; ++i)
        word |= std::min<uint32_t>(static_cast<uint32_t>(std::lround(c[i] / scale)), 511u)
                << (9 * i);
    return word;
}

}  // namespace

float halfToFloat(uint16_t half) {
    const uint32_t sign = uint32_t{half & 0x8000u} << 16;
    const uint32_t exponent = (half >> 10) & 31u, mantissa = half & 0x3FFu;
    if (exponent == 0) {
        // Zeros and subnormals have no implied leading 1: the value is the mantissa times 2^-24.
        // Negating a zero keeps its sign.
        const float v = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -v : v;
    }
    // Exponent 31 stays all ones, so infinity and a NaN's mantissa carry over; the others move
    // from bias 15 to bias 127, hence 112.
    const uint32_t bits = exponent == 31 ? sign | 0x7F800000u | (mantissa << 13)
                                         : sign | ((exponent + 112) << 23) | (mantissa << 13);
    return std::bit_cast<float>(bits);
}

uint16_t floatToHalf(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude > 0x7F800000u) return static_cast<uint16_t>(sign | 0x7E00u);   // NaN
    if (magnitude >= 0x477FF000u) return static_cast<uint16_t>(sign | 0x7C00u);  // rounds past
    if (magnitude < 0x38800000u) {  // below the smallest normal half: a subnormal or 0
        const float scaled = std::bit_cast<float>(magnitude) * 16777216.0f;  // 2^24
        // A value that rounds up to 1024 gives 0x400, which is already the smallest normal half.
        return static_cast<uint16_t>(sign | static_cast<uint16_t>(std::nearbyint(scaled)));
    }
    // Round to nearest even on the 13 dropped bits.
    const uint32_t rounded = magnitude + 0xFFFu + ((magnitude >> 13) & 1u);
    // Subtracting 112 << 23 changes the bias: 1.0 is 0x3F800000, leaving 0x07800000, and >> 13
    // gives 0x3C00.
    return static_cast<uint16_t>(sign | ((rounded - 0x38000000u) >> 13));
}

// `facts` must be of an uncompressed layout, since its channels are dereferenced unchecked. sRGB
// layouts give their stored values, with no transfer curve undone.
void readPixel(const TextureLayoutFacts& facts, const uint8_t* pixel, float rgba[4]) {
    rgba[0] = rgba[1] = rgba[2] = 0;
    rgba[3] = 1;
    const PixelChannels& c = *facts.channels;
    float exponentScale = 1;
    // The exponent is no channel field of its own, so it is read once here for all three
    // mantissas.
    if (c.encoding == ChannelEncoding::SharedExponent)
        exponentScale = std::ldexp(1.0f, static_cast<int>(readBits(pixel, 27, 5)) - 15 - 9);
    for (const ChannelBits& f : c.all()) {
        const uint64_t v = readBits(pixel, f.shift, f.bits);
        float value = 0;
        switch (c.encoding) {
            case ChannelEncoding::Unorm:
                value = unorm(v, f.bits);
                break;
            case ChannelEncoding::Float:
                value = f.bits == 16 ? halfToFloat(static_cast<uint16_t>(v))
                                     : std::bit_cast<float>(static_cast<uint32_t>(v));
                break;
            case ChannelEncoding::PackedFloat:
                value = smallFloatToFloat(static_cast<uint32_t>(v), f.bits - 5);
                break;
            case ChannelEncoding::SharedExponent:
                value = static_cast<float>(v) * exponentScale;
                break;
        }
        if (f.channel == PixelChannel::Luminance)
            rgba[0] = rgba[1] = rgba[2] = value;
        else
            rgba[static_cast<int>(f.channel)] = value;
    }
}

// Every field is overwritten, so `pixel` may hold anything beforehand. RGB9_E5 is written whole
// because its channels must agree on one exponent.
void writePixel(const TextureLayoutFacts& facts, const float rgba[4], uint8_t* pixel) {
    const PixelChannels& c = *facts.channels;
    if (c.encoding == ChannelEncoding::SharedExponent) {
        const uint32_t word = encodeRgb9e5(rgba);
        for (int b = 0; b < 4; ++b) pixel[b] = static_cast<uint8_t>(word >> (8 * b));
        return;
    }
    for (const ChannelBits& f : c.all()) {
        // The weights add up to 1, so a grey pixel keeps its value, apart from float rounding.
        const float value = f.channel == PixelChannel::Luminance
                                ? 0.2126f * rgba[0] + 0.7152f * rgba[1] + 0.0722f * rgba[2]
                                : rgba[static_cast<int>(f.channel)];
        uint64_t v = 0;
        switch (c.encoding) {
            case ChannelEncoding::Unorm:
                v = toUnorm(value, f.bits);
                break;
            case ChannelEncoding::Float:
                v = f.bits == 16 ? floatToHalf(value) : std::bit_cast<uint32_t>(value);
                break;
            case ChannelEncoding::PackedFloat:
                v = floatToSmallFloat(value, f.bits - 5);
                break;
            case ChannelEncoding::SharedExponent:
                break;
        }
        writeBits(pixel, f.shift, f.bits, v);
    }
}

std::vector<uint8_t> convertLevel(const TextureLayoutFacts& from, const uint8_t* data, size_t size,
                                  uint32_t width, uint32_t height, const TextureLayoutFacts& to) {
    // Compressed layouts have no channels and are turned away here, before readPixel or writePixel
    // would dereference them.
    if (!from.channels || !to.channels || !data || size < textureLevelBytes(from, width, height))
        return {};
    const uint64_t pixels = uint64_t{width} * height;
    std::vector<uint8_t> out;
    try {
        out.resize(static_cast<size_t>(textureLevelBytes(to, width, height)));
    } catch (const std::bad_alloc&) {
        return {};
    }
    float rgba[4];
    for (uint64_t i = 0; i < pixels; ++i) {
        readPixel(from, data + i * from.bytesPerBlock, rgba);
        writePixel(to, rgba, out.data() + i * to.bytesPerBlock);
    }
    return out;
}

}  // namespace platform
