#pragma once
// JPEG XL pictures through libjxl, loaded when a file needs it: a bare codestream or the
// container, the first displayed frame (an animation's frames composed as the library shows
// them), with alpha. The library turns the picture upright as its orientation says, so the
// orientation reported is always Up.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
struct DeepImage;
enum class ImageOrientation : int32_t;

bool hasJxlSignature(const uint8_t* bytes, size_t size);
// RGBX8888, or premultiplied RGBA8888 with alpha; deeper pictures reduced to 8 bits.
std::shared_ptr<Image> decodeJxl(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind = nullptr);
// decodeJxl, but a picture of more than 8 bits keeps its depth: integer samples into *deep as
// RGBA of 16-bit channels, floating-point ones as RGBA floats (colour premultiplied), with a null
// answer and no error. An 8-bit one decodes as decodeJxl does, *deep left empty.
std::shared_ptr<Image> decodeJxlKeepingDepth(const uint8_t* bytes, size_t size, DeepImage* deep,
                                             std::string* error, ImageOrientation* orientation,
                                             FailureKind* kind = nullptr);

}  // namespace platform
