#pragma once
// The PVRTC encoder: RGB and RGBA, 4 and 2 bits a pixel. Every pixel blends the colours A and B of
// the four nearest blocks, so the blocks are fitted together, not one at a time: colours A and B
// start as each block's spread along its principal axis, then each pass picks every pixel's
// modulation against the decoded blend and refits the colours by least squares against it.

#include <cstdint>
#include <string>

#include "formats/layouts/TextureLayouts.h"
#include "texture2d/TextureWriting.h"

namespace platform {

bool isPvrtc(TextureLayout layout);

// A FamilyEncoder (see BlockEncoders.h). Sides must be powers of two up to kMaxPvrtcSide; a side
// under two blocks is encoded as the picture tiled to two blocks.
bool encodePvrtc(TextureLayout layout, const uint8_t* rgba, uint32_t width, uint32_t height,
                 const texture2d::EncodeOptions& options, uint8_t* blocks, std::string* error);

}  // namespace platform
