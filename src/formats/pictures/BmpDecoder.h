#pragma once
// BMP, ICO and CUR decoding, our own (docs/image-formats.md says why).
//
// BMP: 1, 4 and 8-bit palettes (RLE4 and RLE8 included), 16, 24 and 32-bit pixels, bit fields,
// rows stored bottom-up or top-down, headers from the 12-byte core header to the 124-byte one.
// 16-bit 5-5-5 pixels -> RGB555; other pixels without alpha -> RGBX8888; bit fields with an alpha
// mask -> premultiplied RGBA8888.
// ICO and CUR: the largest image of the directory (then the deepest), a PNG or a headerless BMP
// whose transparency comes from its alpha channel or else from its 1-bit mask -> RGBA8888.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
enum class ImageOrientation : int32_t;

bool hasBmpSignature(const uint8_t* bytes, size_t size);
std::shared_ptr<Image> decodeBmp(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind = nullptr);

bool hasIcoSignature(const uint8_t* bytes, size_t size);
std::shared_ptr<Image> decodeIco(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind = nullptr);

}  // namespace platform
