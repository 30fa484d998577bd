// The game's pictures, each drawn from nothing but code and the same every run.
#pragma once

#include "Raster.h"

namespace art {

// Shared colours, so the sprite, banner and icon read as one set.
namespace palette {
inline constexpr Rgb kOutline{0.29f, 0.09f, 0.22f};
inline constexpr Rgb kBodyTop{1.00f, 0.70f, 0.16f};
inline constexpr Rgb kBodyBottom{1.00f, 0.38f, 0.50f};
inline constexpr Rgb kLeafLight{0.62f, 0.92f, 0.30f};
inline constexpr Rgb kLeafDark{0.18f, 0.62f, 0.22f};
inline constexpr Rgb kStar{1.00f, 0.93f, 0.42f};
inline constexpr Rgb kField{0.5f, 0.7f, 0.8f};  // what the game clears its screen to
}  // namespace palette

// The sprite's scene in its own 128x128 space, for pictures that show it at another size.
Rgba spriteAt(Vec2 p);

Image drawSprite();     // 128x128 RGBA: a glossy round creature with a sprout, transparent around
Image drawBanner();     // 64x32 RGBA: a glossy ribbon with three stars
Image drawWallpaper();  // 320x480 RGB: lime green with soft translucent bubbles
Image drawIcon();       // 256x256 RGBA: the creature on a rounded square of the field's colour

}  // namespace art
