#pragma once
// Drawing a string into a bitmap context, as views draw text: the context's drawing space is taken
// to be flipped (origin top-left, y down, as a view's), the string wrapped at word boundaries
// within the rectangle's width, each line aligned as asked, in the context's fill colour.

#include <string_view>

#include "core/Geometry.h"
#include "text/TextAlignment.h"

namespace platform {

class BitmapContext;
class Font;

enum class LineBreakMode : int32_t { WordWrap = 0 };

// Answers the size the text used.
Size drawStringInRect(BitmapContext& context, std::string_view utf8, Rect rect, const Font& font,
                      LineBreakMode mode, TextAlignment alignment);

}  // namespace platform
