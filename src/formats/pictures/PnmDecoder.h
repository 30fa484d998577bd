#pragma once
// The portable maps: our own reader. PBM (P1 text, P4 bits: 1 is black), PGM (P2, P5) and PPM
// (P3, P6) of any maxval up to 65535 (two bytes a sample, big-endian, above 255), PAM (P7: a
// header of WIDTH, HEIGHT, DEPTH, MAXVAL, TUPLTYPE lines up to ENDHDR, tuple types BLACKANDWHITE,
// GRAYSCALE and RGB, each with or without _ALPHA), and PFM (PF colour, Pf grey: floats in the byte
// order the sign of the scale names, negative little-endian, rows from the bottom up).
//
// 8 bits: each sample scaled from its maxval, Gray8, GrayAlpha88, RGBX8888 or RGBA8888 (alpha
// premultiplied); a PFM clamped to 0..1. Kept deep: samples of a maxval above 255 as RGBA of
// 16-bit channels, a PFM as floats (RGBA, alpha 1), as 16-bit PNG and Radiance HDR are kept.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
struct DeepImage;
enum class ImageOrientation : int32_t;

bool hasPnmSignature(const uint8_t* bytes, size_t size);
std::shared_ptr<Image> decodePnm(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind = nullptr);

// A PFM, or a map of a maxval above 255, into *deep with a null answer and no error; any other
// map as decodePnm decodes it, *deep left empty. Null with neither on failure.
std::shared_ptr<Image> decodePnmKeepingDepth(const uint8_t* bytes, size_t size, DeepImage* deep,
                                             std::string* error, ImageOrientation* orientation,
                                             FailureKind* kind = nullptr);

}  // namespace platform
