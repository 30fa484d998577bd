#pragma once
// HEIF pictures (HEVC-coded, as cameras write them) through libheif, loaded when a file needs it:
// the primary image with its crop, rotation and mirroring applied, so the orientation reported is
// always Up; alpha kept; deeper pictures reduced to 8 bits. AVIF files, also HEIF, are
// recognised by their brand first and read by the AVIF reader.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
enum class ImageOrientation : int32_t;

bool hasHeifSignature(const uint8_t* bytes, size_t size);
// RGBX8888, or premultiplied RGBA8888 with alpha.
std::shared_ptr<Image> decodeHeif(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation, FailureKind* kind = nullptr);

}  // namespace platform
