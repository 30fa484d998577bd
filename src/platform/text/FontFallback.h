#pragma once
// Fonts for the characters a font lacks: fontconfig is asked once per character for an installed
// font that has it, and the answer is kept.

#include <cstdint>
#include <optional>

#include "platform/text/FontMatcher.h"

namespace platform::textengine {

// The font fontconfig prefers among those that hold `codePoint`; nullopt when none does. Callers
// hold lockTextEngine(), which guards the cache.
std::optional<FontFile> fallbackFontFor(uint32_t codePoint);

// How many times fontconfig was asked, since the process started: for tests of the cache.
int fallbackLookups();

}  // namespace platform::textengine
