#pragma once
// OpenEXR pictures through OpenEXR's C library: the first part, scanline or tiled (level 0), any
// compression it has, the data window's R, G, B, A or Y channels (no alpha reads as 1, Y alone as
// gray; subsampled channels and deep pictures are refused). Colour in OpenEXR is premultiplied.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
struct DeepImage;
enum class ImageOrientation : int32_t;

bool hasExrSignature(const uint8_t* bytes, size_t size);

// The data window in floats, RGBA, top row first. Refused above 16384 a side or 16 Mi pixels
// before any pixel memory is taken.
bool decodeExrDeep(const uint8_t* bytes, size_t size, DeepImage* deep, std::string* error,
                   FailureKind* kind = nullptr);
// The same in 8 bits: each channel clamped to 0..1, RGBA8888.
std::shared_ptr<Image> decodeExr(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation = nullptr,
                                 FailureKind* kind = nullptr);

}  // namespace platform
