#pragma once
// TGA: our own reader. An 18-byte header (image type, colour map, sides, depth, a descriptor of
// alpha bits and the origin), an optional identifier, a colour map, then the pixels flat or in
// run-length packets; a footer at the end of a 2.0 file may point to an extension area whose
// attributes type says what the alpha bits hold.
//
// Image types 1 (colour-mapped), 2 (true colour), 3 (grey) and their run-length forms 9, 10, 11;
// 8-bit indices (16-bit ones too), 15/16/24/32-bit colour and map entries, 8-bit grey and 16-bit
// grey with alpha. Pixels stay in the file's order: the origin (bottom-left unless the descriptor
// says top or right) is the picture's orientation. Alpha -> premultiplied RGBA8888 (GrayAlpha88 for
// grey); otherwise RGBX8888 or Gray8.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
enum class ImageOrientation : int32_t;

// TGA has no signature: a header whose fields agree with each other and with a type this reader
// knows. Tried after every format that has one.
bool hasTgaSignature(const uint8_t* bytes, size_t size);
std::shared_ptr<Image> decodeTga(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind = nullptr);

}  // namespace platform
