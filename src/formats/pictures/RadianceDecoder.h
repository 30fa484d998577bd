#pragma once
// Radiance HDR (.hdr, .pic): our own reader. A header of lines ("#?RADIANCE" or "#?RGBE", then
// KEY=value lines, FORMAT=32-bit_rle_rgbe, up to an empty line), a resolution line naming the
// order of the scanlines ("-Y 480 +X 640" is rows top first, each left to right; any of the eight
// orders is read), then each scanline flat (R, G, B and a shared exponent E a pixel), in the old
// run-length form (1, 1, 1, n: the previous pixel again) or the new one (2, 2, then each channel
// run-length coded in turn).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
struct DeepImage;
enum class ImageOrientation : int32_t;

bool hasRadianceSignature(const uint8_t* bytes, size_t size);

// The picture upright in floats: RGBA (alpha 1), each value R * 2^(E - 136). Refused above 16 Mi
// pixels (16 bytes each), before any pixel memory is taken.
bool decodeRadianceDeep(const uint8_t* bytes, size_t size, DeepImage* deep, std::string* error,
                        FailureKind* kind = nullptr);
// The same in 8 bits: each channel clamped to 0..1, RGBX8888.
std::shared_ptr<Image> decodeRadiance(const uint8_t* bytes, size_t size, std::string* error,
                                      ImageOrientation* orientation = nullptr,
                                      FailureKind* kind = nullptr);

}  // namespace platform
