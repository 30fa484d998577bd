#pragma once
// The text engine's way in to the sized face behind a font, which the font keeps to itself.

#include "text/Font.h"

namespace platform::textengine {

struct FontFace {
    static SizedFace& of(const Font& font) { return *font.sized_; }
    static const std::shared_ptr<SizedFace>& shared(const Font& font) { return font.sized_; }
};

}  // namespace platform::textengine
