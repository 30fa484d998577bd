#pragma once
// Bitmap-info values by name: an alpha info, with a byte order where the layout needs one.

#include <cstdint>

#include "raster/BitmapContext.h"

namespace bitmapinfo {

constexpr uint32_t alpha(platform::ImageAlphaInfo info) {
    return static_cast<uint32_t>(info);
}

using platform::ImageAlphaInfo;

constexpr uint32_t kPremultipliedLast32Big =
    alpha(ImageAlphaInfo::PremultipliedLast) | platform::kBitmapByteOrder32Big;
constexpr uint32_t kNoneSkipLast32Big =
    alpha(ImageAlphaInfo::NoneSkipLast) | platform::kBitmapByteOrder32Big;
constexpr uint32_t kNoneSkipFirst16Little =
    alpha(ImageAlphaInfo::NoneSkipFirst) | platform::kBitmapByteOrder16Little;
constexpr uint32_t kPremultipliedLast = alpha(ImageAlphaInfo::PremultipliedLast);
constexpr uint32_t kNone = alpha(ImageAlphaInfo::None);
constexpr uint32_t kAlphaOnly = alpha(ImageAlphaInfo::Only);

}  // namespace bitmapinfo
