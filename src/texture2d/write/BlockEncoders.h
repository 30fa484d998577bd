#pragma once
// The compressed layouts the library can write. ASTC (every block size, LDR and sRGB) goes through
// libastcenc and BC1 to BC3 through libsquish; the families the system has no encoder for have
// their own here, one file a family (ETC and EAC in EtcEncoder, BC4 and BC5 in RgtcEncoder, BC7 in
// Bc7Encoder, PVRTC in PvrtcEncoder), each listed in BlockEncoders.cpp. Every encoder's output is
// read back by a decoder: the system encoders' own, or ours (which sample as the driver does).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/layouts/TextureLayouts.h"
#include "texture2d/TextureWriting.h"

namespace platform {

using texture2d::EncodeOptions;
using texture2d::EncodeQuality;

bool canEncode(TextureLayout layout);

// The blocks of one level of `layout` for width x height RGBA bytes (colour as the caller holds
// it: straight or premultiplied). Nothing, with a one-line reason, when the layout has no encoder
// here or the encoder fails.
std::optional<std::vector<uint8_t>> encodeBlocks(TextureLayout layout, const uint8_t* rgba,
                                                 uint32_t width, uint32_t height,
                                                 const EncodeOptions& options, std::string* error);

// The reference decode of one level of blocks to RGBA bytes: the system encoder's own decoder for
// ASTC and BC1 to BC3, the library's decoders for the rest.
std::optional<std::vector<uint8_t>> decodeBlocks(TextureLayout layout, const uint8_t* blocks,
                                                 size_t size, uint32_t width, uint32_t height,
                                                 std::string* error);

// One family's encoder: writes the blocks of `layout` (textureLevelBytes of them) for width x
// height RGBA bytes into `blocks`. False, with a one-line reason, when it cannot.
using FamilyEncoder = bool (*)(TextureLayout layout, const uint8_t* rgba, uint32_t width,
                               uint32_t height, const EncodeOptions& options, uint8_t* blocks,
                               std::string* error);

}  // namespace platform
