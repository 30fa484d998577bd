#pragma once
// The orientation tag of a JPEG's EXIF data (an APP1 segment starting "Exif\0\0").

#include <cstddef>
#include <cstdint>

#include "raster/Image.h"

namespace platform {

// The orientation value 1..8 of IFD0 tag 0x0112 in an APP1 payload (the bytes after the segment
// length); 0 when the payload is not EXIF, has no such tag, or any offset points outside it.
int exifOrientationValue(const uint8_t* payload, size_t size);
// The same from the TIFF structure alone (how WebP and PNG's eXIf store EXIF), or from one that
// still starts with "Exif\0\0".
int exifOrientationFromTiff(const uint8_t* tiff, size_t size);

// EXIF 1..8 as the image orientation that turns the stored pixels upright; Up for anything else.
ImageOrientation orientationFromExif(int value);

}  // namespace platform
