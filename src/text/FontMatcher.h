#pragma once
// Font names to font files, through fontconfig. fontconfig always answers *some* font, so a
// match only counts when the font it found carries the requested name.

#include <optional>
#include <string>

namespace platform::textengine {

struct FontFile {
    std::string path;
    int index = 0;  // face within a collection, as FreeType's FT_New_Face takes it
};

// The installed font with `name` as its family name (its regular style), full name or PostScript
// name, compared case-insensitively; or, for the generic names "sans-serif", "serif" and
// "monospace", the system's preferred font of that kind. nullopt when no installed font answers.
// Answers are remembered per name.
std::optional<FontFile> matchFontName(const std::string& name);

// True for the three generic names matchFontName resolves through the system's preferences.
bool isGenericFamily(const std::string& name);

}  // namespace platform::textengine
