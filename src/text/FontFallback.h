#pragma once
// Fonts for the characters a font lacks: fontconfig is asked once per character for an installed
// font that has it, and the answer is kept.

#include <cstdint>
#include <optional>

#include "text/FontMatcher.h"

namespace platform::textengine {

enum class FontKind { Any, Colour };

// The font fontconfig prefers among those that hold `codePoint` (of colour fonts only, for
// Colour: emoji); nullopt when none does. Callers hold lockTextEngine(), which guards the cache.
std::optional<FontFile> fallbackFontFor(uint32_t codePoint, FontKind kind = FontKind::Any);

// How many times fontconfig was asked, since the process started: for tests of the cache.
int fallbackLookups();

}  // namespace platform::textengine
