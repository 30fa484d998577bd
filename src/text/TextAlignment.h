#pragma once
// Horizontal placement of each line of text within its layout rectangle.

#include <cstdint>

namespace platform {

enum class TextAlignment : int32_t { Left = 0, Center = 1, Right = 2 };

}  // namespace platform
