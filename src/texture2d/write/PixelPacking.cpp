#include "texture2d/write/PixelPacking.h"

#include <algorithm>
#include <cmath>

#include "formats/layouts/DeepPixels.h"
#include "raster/Luma.h"

namespace platform {
namespace {

using L = TextureLayout;

// The nearest of the 2^bits levels to an 8-bit value, and that level widened back to 8 bits. A
// whole byte is its own level: the byte layouts skip the division.
constexpr uint32_t narrow(uint32_t value, int bits) {
    if (bits == 8) return value;
    const uint32_t top = (1u << bits) - 1;
    return (value * top + 127) / 255;
}
constexpr uint8_t widen(uint32_t level, int bits) {
    if (bits == 8) return static_cast<uint8_t>(level);
    const uint32_t top = (1u << bits) - 1;
    return static_cast<uint8_t>((level * 255 + top / 2) / top);
}

// The pixel's value in a channel of the layout; luminance is the colour's luma, as the library's
// own one- and two-channel textures hold it.
uint8_t channelValue(PixelChannel channel, const uint8_t* rgba) {
    if (channel == PixelChannel::Luminance) return luma(rgba[0], rgba[1], rgba[2]);
    return rgba[static_cast<int>(channel)];
}

// Whether a layout's pixels are RGBA bytes as they are (RGBA8888 and its sRGB form): red, green,
// blue and alpha a whole byte each, in that order. Those are packed and unpacked by a copy.
bool holdsRgbaBytes(const TextureLayoutFacts& facts) {
    const PixelChannels* c = facts.channels;
    if (!c || c->encoding != ChannelEncoding::Unorm || c->count != 4 || facts.bytesPerBlock != 4)
        return false;
    const PixelChannel order[4] = {PixelChannel::Red, PixelChannel::Green, PixelChannel::Blue,
                                   PixelChannel::Alpha};
    for (int i = 0; i < 4; ++i)
        if (c->fields[i].channel != order[i] || c->fields[i].shift != 8 * i ||
            c->fields[i].bits != 8)
            return false;
    return true;
}

}  // namespace

std::vector<uint8_t> packPixels(L layout, const uint8_t* rgba, uint32_t width, uint32_t height) {
    const auto& facts = textureLayoutFacts(layout);
    if (!facts.channels) return {};
    const size_t pixels = size_t(width) * height;
    if (holdsRgbaBytes(facts)) return std::vector<uint8_t>(rgba, rgba + pixels * 4);
    std::vector<uint8_t> out(size_t(textureLevelBytes(facts, width, height)));
    uint8_t* o = out.data();
    if (facts.deep()) {
        for (size_t i = 0; i < pixels; ++i, rgba += 4, o += facts.bytesPerBlock) {
            const float value[4] = {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f,
                                    rgba[3] / 255.0f};
            writePixel(facts, value, o);
        }
        return out;
    }
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        uint32_t pixel = 0;
        for (const ChannelBits& f : facts.channels->all())
            pixel |= narrow(channelValue(f.channel, rgba), f.bits) << f.shift;
        for (int b = 0; b < facts.bytesPerBlock; ++b) *o++ = static_cast<uint8_t>(pixel >> (8 * b));
    }
    return out;
}

bool unpackPixels(L layout, const uint8_t* bytes, size_t size, uint32_t width, uint32_t height,
                  uint8_t* rgba) {
    const auto& facts = textureLayoutFacts(layout);
    if (!facts.channels || size < textureLevelBytes(facts, width, height)) return false;
    const size_t pixels = size_t(width) * height;
    if (holdsRgbaBytes(facts)) {
        std::copy_n(bytes, pixels * 4, rgba);
        return true;
    }
    if (facts.deep()) {
        for (size_t i = 0; i < pixels; ++i, rgba += 4, bytes += facts.bytesPerBlock) {
            float value[4];
            readPixel(facts, bytes, value);
            for (int c = 0; c < 4; ++c)
                rgba[c] = static_cast<uint8_t>(std::lround(
                    std::clamp(std::isnan(value[c]) ? 0.0f : value[c], 0.0f, 1.0f) * 255));
        }
        return true;
    }
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        uint32_t pixel = 0;
        for (int b = 0; b < facts.bytesPerBlock; ++b) pixel |= uint32_t{*bytes++} << (8 * b);
        // What GL samples for a channel the layout lacks: no colour, opaque.
        rgba[0] = rgba[1] = rgba[2] = 0;
        rgba[3] = 255;
        for (const ChannelBits& f : facts.channels->all()) {
            const uint8_t v = widen((pixel >> f.shift) & ((1u << f.bits) - 1), f.bits);
            if (f.channel == PixelChannel::Luminance)
                rgba[0] = rgba[1] = rgba[2] = v;
            else
                rgba[static_cast<int>(f.channel)] = v;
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
