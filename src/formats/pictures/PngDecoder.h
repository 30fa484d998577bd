#pragma once
// PNG decoding with libpng into an Image: every colour type and depth, tRNS and interlacing.
// Gray -> Gray8, gray+alpha -> GrayAlpha88, RGB and palette -> RGBX8888, anything with alpha
// (a tRNS chunk included) -> premultiplied RGBA8888; 16-bit samples are scaled to 8 bits.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Failure.h"

namespace platform {

class Image;
class RegularFile;
struct DeepImage;
enum class ImageOrientation : int32_t;

bool hasPngSignature(const uint8_t* bytes, size_t size);
// The orientation comes from an eXIf chunk before the image data; Up without one.
std::shared_ptr<Image> decodePng(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation = nullptr,
                                 FailureKind* kind = nullptr);
// The same, read from `file` after its first bytes, `head`, which were read already. Only the
// picture takes memory, whatever the file holds besides (chunks that are skipped are read past).
std::shared_ptr<Image> decodePngFile(RegularFile& file, const std::vector<uint8_t>& head,
                                     std::string* error, ImageOrientation* orientation = nullptr,
                                     FailureKind* kind = nullptr);

// Either of the above (`file` null: all in `bytes`), but a 16-bit PNG keeps its depth: it decodes
// into *deep, RGBA of 16-bit channels with colour premultiplied, and the answer is null with no
// error. Other PNGs decode to an Image as above, *deep left empty.
std::shared_ptr<Image> decodePngKeepingDepth(const uint8_t* bytes, size_t size, RegularFile* file,
                                             DeepImage* deep, std::string* error,
                                             ImageOrientation* orientation = nullptr,
                                             FailureKind* kind = nullptr);

}  // namespace platform
