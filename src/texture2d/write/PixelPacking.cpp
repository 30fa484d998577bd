#include "texture2d/write/PixelPacking.h"

#include <cstring>

namespace platform {
namespace {

using L = TextureLayout;

// The nearest of the 2^bits levels to an 8-bit value, and that level widened back to 8 bits.
constexpr uint32_t narrow(uint32_t value, int bits) {
    const uint32_t top = (1u << bits) - 1;
    return (value * top + 127) / 255;
}
constexpr uint8_t widen(uint32_t level, int bits) {
    const uint32_t top = (1u << bits) - 1;
    return static_cast<uint8_t>((level * 255 + top / 2) / top);
}

// A 16-bit word's fields, highest first: {bits of R, G, B, A}; 0 for a missing channel.
struct Packed16 {
    int bits[4];
};
const Packed16* packed16(L layout) {
    static constexpr Packed16 k4444{{4, 4, 4, 4}}, k5551{{5, 5, 5, 1}}, k565{{5, 6, 5, 0}};
    switch (layout) {
        case L::RGBA4444:
            return &k4444;
        case L::RGBA5551:
            return &k5551;
        case L::RGB565:
            return &k565;
        default:
            return nullptr;
    }
}

uint16_t packWord(const Packed16& p, const uint8_t* rgba) {
    uint32_t word = 0;
    for (int c = 0; c < 4; ++c) {
        if (!p.bits[c]) continue;
        word = (word << p.bits[c]) | narrow(rgba[c], p.bits[c]);
    }
    return static_cast<uint16_t>(word);
}

void unpackWord(const Packed16& p, uint16_t word, uint8_t* rgba) {
    rgba[3] = 255;
    for (int c = 3; c >= 0; --c) {
        if (!p.bits[c]) continue;
        rgba[c] = widen(word & ((1u << p.bits[c]) - 1), p.bits[c]);
        word = static_cast<uint16_t>(word >> p.bits[c]);
    }
}

}  // namespace

std::vector<uint8_t> packPixels(L layout, const uint8_t* rgba, uint32_t width, uint32_t height) {
    const auto& facts = textureLayoutFacts(layout);
    const size_t pixels = size_t(width) * height;
    std::vector<uint8_t> out(pixels * facts.bytesPerBlock);
    uint8_t* o = out.data();
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        if (const Packed16* p = packed16(layout)) {
            const uint16_t word = packWord(*p, rgba);
            std::memcpy(o, &word, 2);
            o += 2;
            continue;
        }
        switch (layout) {
            case L::RGBA8888:
                std::memcpy(o, rgba, 4);
                o += 4;
                break;
            case L::RGB888:
                std::memcpy(o, rgba, 3);
                o += 3;
                break;
            case L::L8:
                *o++ = rgba[0];
                break;
            case L::A8:
                *o++ = rgba[3];
                break;
            case L::LA88:
                *o++ = rgba[0];
                *o++ = rgba[3];
                break;
            default:
                return {};
        }
    }
    return out;
}

bool unpackPixels(L layout, const uint8_t* bytes, size_t size, uint32_t width, uint32_t height,
                  uint8_t* rgba) {
    const auto& facts = textureLayoutFacts(layout);
    if (facts.compressed() || size < textureLevelBytes(facts, width, height)) return false;
    const size_t pixels = size_t(width) * height;
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        if (const Packed16* p = packed16(layout)) {
            uint16_t word;
            std::memcpy(&word, bytes, 2);
            bytes += 2;
            unpackWord(*p, word, rgba);
            continue;
        }
        switch (layout) {
            case L::RGBA8888:
                std::memcpy(rgba, bytes, 4);
                bytes += 4;
                break;
            case L::RGB888:
                std::memcpy(rgba, bytes, 3);
                rgba[3] = 255;
                bytes += 3;
                break;
            case L::L8:
                rgba[0] = rgba[1] = rgba[2] = *bytes++;
                rgba[3] = 255;
                break;
            case L::A8:
                rgba[0] = rgba[1] = rgba[2] = 0;
                rgba[3] = *bytes++;
                break;
            case L::LA88:
                rgba[0] = rgba[1] = rgba[2] = bytes[0];
                rgba[3] = bytes[1];
                bytes += 2;
                break;
            default:
                return false;
        }
    }
    return true;
}

void premultiply(uint8_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, rgba += 4)
        for (int c = 0; c < 3; ++c) rgba[c] = static_cast<uint8_t>((rgba[c] * rgba[3] + 127) / 255);
}

void unpremultiply(uint8_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        const uint32_t a = rgba[3];
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = a ? (rgba[c] * 255u + a / 2) / a : 0;
            rgba[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
}

}  // namespace platform
