#pragma once
// QOI through the reference implementation (qoi.h, compiled once in QoiDecoder.cpp). The header
// is read and held to our caps first, and the chunk stream walked once to see that it covers
// every pixel and ends in the end marker: the library itself makes up the pixels of a stream cut
// short. RGB -> RGBX8888; RGBA -> premultiplied RGBA8888.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
enum class ImageOrientation : int32_t;

bool hasQoiSignature(const uint8_t* bytes, size_t size);
std::shared_ptr<Image> decodeQoi(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind = nullptr);

}  // namespace platform
