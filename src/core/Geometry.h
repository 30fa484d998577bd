#pragma once
// Points, sizes and rectangles in 32-bit floats, as views and bitmaps use them; counts of pixels
// in 32-bit unsigned integers. The very types the texture library hands its users.

#include "texture2d/Geometry.h"

namespace platform {

using texture2d::makeRect;
using texture2d::Point;
using texture2d::Rect;
using texture2d::Size;
using texture2d::UInteger;

}  // namespace platform
