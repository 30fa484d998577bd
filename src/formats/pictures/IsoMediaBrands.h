#pragma once
// The brands of an ISO media file (AVIF, HEIF): its first box, 'ftyp', names a major brand and
// a list of compatible ones.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "core/ByteOrder.h"

namespace platform {

// Whether the 'ftyp' box at the start names one of `brands` as its major brand or, among the
// bytes given, a compatible one.
inline bool hasIsoMediaBrand(const uint8_t* bytes, size_t size,
                             std::initializer_list<const char*> brands) {
    if (size < 16 || std::memcmp(bytes + 4, "ftyp", 4) != 0) return false;
    const size_t box = be32(bytes);
    if (box < 16) return false;
    const size_t end = box < size ? box : size;
    for (size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4)  // the minor version is no brand
        for (const char* brand : brands)
            if (std::memcmp(bytes + at, brand, 4) == 0) return true;
    return false;
}

}  // namespace platform
