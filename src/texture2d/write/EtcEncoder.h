#pragma once
// The ETC family's encoder: ETC1, ETC2 (colour, punch-through alpha, and colour with an 8-bit
// alpha block) and the 11-bit one- and two-channel blocks, from 8-bit RGBA pixels.
//
// Fast picks each sub-block's base colour from its average and tries the T and H modes on one
// split of the block; Normal tries the base colours around the average and refines them from the
// texels' modifiers, and tries the best few splits; Best searches wider around every codeword
// table and every split, refining each. Every mode is chosen by the weighted squared error of
// what the decoder shows.

#include "texture2d/write/BlockEncoders.h"

namespace platform {

bool isEtcLayout(TextureLayout layout);

bool encodeEtc(TextureLayout layout, const uint8_t* rgba, uint32_t width, uint32_t height,
               const EncodeOptions& options, uint8_t* blocks, std::string* error);

}  // namespace platform
