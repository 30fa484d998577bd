#pragma once
// The ETC family's encoder: ETC1, ETC2 (colour, punch-through alpha, and colour with an 8-bit
// alpha block) and the 11-bit one- and two-channel blocks, from 8-bit RGBA pixels.
//
// Fast takes each sub-block's base colour nearest its average, under every codeword table, and
// tries the T and H modes on one split of the block; Normal also tries the bases about the average
// under the two most promising tables, refines them from the texels' modifiers and searches the
// best table's bases within two steps whole, and tries the best three splits; Best searches every
// base under every table whole (in order of a bound each channel sets alone, until the bound
// passes the best found), and for T and H every split and every two of the texels' own colours.
// Every mode is chosen by the weighted squared error of what the decoder shows.

#include "texture2d/write/BlockEncoders.h"

namespace platform {

bool isEtcLayout(TextureLayout layout);

bool encodeEtc(TextureLayout layout, const uint8_t* rgba, uint32_t width, uint32_t height,
               const EncodeOptions& options, uint8_t* blocks, std::string* error);

}  // namespace platform
