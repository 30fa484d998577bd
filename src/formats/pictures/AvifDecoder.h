#pragma once
// AVIF pictures through libavif, loaded when a file needs it: the primary image (an image
// sequence's first frame), 8, 10 or 12 bits, with alpha. Pixels stay in stored order; the
// rotation and mirroring the file asks for (its irot and imir properties, else its EXIF
// orientation) are reported as the orientation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
struct DeepImage;
enum class ImageOrientation : int32_t;

// An ISO media file whose brands (major, or compatible among the bytes given) name AVIF.
bool hasAvifSignature(const uint8_t* bytes, size_t size);
// RGBX8888, or premultiplied RGBA8888 with alpha; deeper pictures reduced to 8 bits.
std::shared_ptr<Image> decodeAvif(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation, FailureKind* kind = nullptr);
// decodeAvif, but a picture of 10 or 12 bits keeps its depth: into *deep as RGBA of 16-bit
// channels (colour premultiplied), with a null answer and no error. An 8-bit one decodes as
// decodeAvif does, *deep left empty.
std::shared_ptr<Image> decodeAvifKeepingDepth(const uint8_t* bytes, size_t size, DeepImage* deep,
                                              std::string* error, ImageOrientation* orientation,
                                              FailureKind* kind = nullptr);

}  // namespace platform
