#pragma once
// Which characters show as emoji unless asked otherwise (Unicode's Emoji_Presentation property):
// those are drawn from a colour emoji font when one is installed, even where the text's own font
// has a plain glyph for them.

#include <cstdint>

namespace platform::textengine {

bool hasEmojiPresentation(uint32_t codePoint);

}  // namespace platform::textengine
