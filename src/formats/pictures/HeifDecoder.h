#pragma once
// HEIF pictures (HEVC-coded, as cameras write them) through libheif, loaded when a file needs it:
// the primary image with its crop, rotation and mirroring applied, so the orientation reported is
// always Up; alpha kept; deeper pictures reduced to 8 bits unless kept deep. AVIF files, also HEIF,
// are recognised by their brand first and read by the AVIF reader.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
struct DeepImage;
enum class ImageOrientation : int32_t;

bool hasHeifSignature(const uint8_t* bytes, size_t size);
// RGBX8888, or premultiplied RGBA8888 with alpha.
std::shared_ptr<Image> decodeHeif(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation, FailureKind* kind = nullptr);
// decodeHeif, but a picture of more than 8 bits (10 or 12, as HEVC stores them) keeps its depth:
// into *deep as RGBA of 16-bit channels (each sample scaled to the full 16 bits, colour
// premultiplied), with a null answer and no error. An 8-bit one decodes as decodeHeif does, *deep
// left empty.
std::shared_ptr<Image> decodeHeifKeepingDepth(const uint8_t* bytes, size_t size, DeepImage* deep,
                                              std::string* error, ImageOrientation* orientation,
                                              FailureKind* kind = nullptr);

}  // namespace platform
