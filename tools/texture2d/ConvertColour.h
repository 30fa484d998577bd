#pragma once
// The colour choices of texture2d convert: the channels swizzled into place before encoding, the
// sRGB form of a layout, how many bits a picture file stores, and the lines that say what a
// layout loses of the pixels it is given.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "texture2d/Enums.h"
#include "texture2d/TextureWriting.h"

namespace texture2d_tool {

// Each output channel (R, G, B, A) taken from 'r', 'g', 'b', 'a', or set to '0' or '1'.
using Swizzle = std::array<char, 4>;

// Four of r, g, b, a, 0 and 1 ("gggg", "rgb1"), in any case; nothing otherwise.
std::optional<Swizzle> parseSwizzle(const std::string& text);
void applySwizzle(texture2d::RgbaLevel& level, const Swizzle& swizzle);
void applySwizzle(texture2d::RgbaFloatLevel& level, const Swizzle& swizzle);

// The same layout holding sRGB-encoded colour (BC1_RGB: BC1_SRGB), the layout itself when it is
// one already, nothing when it has no sRGB form.
std::optional<texture2d::Texture2DPixelFormat> srgbFormOf(texture2d::Texture2DPixelFormat layout);
// The linear twin of an sRGB layout, the layout itself otherwise.
texture2d::Texture2DPixelFormat linearFormOf(texture2d::Texture2DPixelFormat layout);

// The bits a channel the picture file at `path` stores: 16 for a 16-bit PNG or TIFF, 32 for a
// Radiance HDR or OpenEXR picture, 8 for any other (and for a file it cannot read: the decoder
// says why).
uint32_t storedBitsPerChannel(const std::string& path);

// What `layout` keeps of the colour channels when it keeps fewer than red, green and blue (L8:
// "holds the luma of the colour, not its hue"), without its name; empty when it keeps them all.
// A choice of the whole run, said once.
std::string channelsKept(texture2d::Texture2DPixelFormat layout);

// What writing `level` (straight colour) in `layout` loses, one sentence each, without the name
// of the input: alpha the layout holds none of (or a normal map writes opaque), soft alpha it
// holds in 1 bit, and channels of more than 8 bits (`sourceBits`) cut to 8.
std::vector<std::string> lossyChoices(texture2d::Texture2DPixelFormat layout,
                                      const texture2d::RgbaLevel& level, uint32_t sourceBits,
                                      bool normalMap);
// The same for float pixels (a deep picture kept deep).
std::vector<std::string> lossyChoices(texture2d::Texture2DPixelFormat layout,
                                      const texture2d::RgbaFloatLevel& level, uint32_t sourceBits,
                                      bool normalMap);

}  // namespace texture2d_tool
