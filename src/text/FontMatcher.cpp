#include "text/FontMatcher.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "text/LibraryHandles.h"

namespace platform::textengine {

namespace {

bool sameName(const std::string& a, const FcChar8* b) {
    return b && strcasecmp(a.c_str(), reinterpret_cast<const char*>(b)) == 0;
}

// Any value of `object` (family and full names come in several languages) equal to `name`.
bool hasName(FcPattern* pattern, const char* object, const std::string& name) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i) {
        if (sameName(name, value)) return true;
    }
    return false;
}

std::optional<FontFile> fileOf(FcPattern* pattern) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &path) != FcResultMatch || !path)
        return std::nullopt;
    int index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    return FontFile{reinterpret_cast<const char*>(path), index};
}

bool initialised() {
    static const bool ok = FcInit() == FcTrue;
    return ok;
}

// fontconfig's best font for a family request: the family's regular style when it exists.
std::optional<FontFile> matchFamily(const std::string& name, bool generic) {
    FcPatternHandle request(FcPatternCreate());
    if (!request) return std::nullopt;
    FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcConfigSubstitute(nullptr, request.get(), FcMatchPattern);
    FcDefaultSubstitute(request.get());
    FcResult result = FcResultNoMatch;
    FcPatternHandle match(FcFontMatch(nullptr, request.get(), &result));
    if (!match || result != FcResultMatch) return std::nullopt;
    if (!generic && !hasName(match.get(), FC_FAMILY, name) &&
        !hasName(match.get(), FC_FULLNAME, name) &&
        !hasName(match.get(), FC_POSTSCRIPT_NAME, name)) {
        return std::nullopt;
    }
    return fileOf(match.get());
}

// A particular style asked for by its full name ("DejaVu Sans Bold") or PostScript name
// ("DejaVuSans-Bold"), which a family request would not find.
std::optional<FontFile> findByFaceName(const std::string& name) {
    FcPatternHandle all(FcPatternCreate());
    FcObjectSetHandle objects(
        FcObjectSetBuild(FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX, nullptr));
    if (!all || !objects) return std::nullopt;
    FcFontSetHandle fonts(FcFontList(nullptr, all.get(), objects.get()));
    if (!fonts) return std::nullopt;
    std::vector<FontFile> found;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        if (hasName(font, FC_FULLNAME, name) || hasName(font, FC_POSTSCRIPT_NAME, name)) {
            if (auto file = fileOf(font)) found.push_back(std::move(*file));
        }
    }
    if (found.empty()) return std::nullopt;
    // The listing's order is fontconfig's; pick the same file every run when several qualify.
    return *std::min_element(found.begin(), found.end(), [](const FontFile& a, const FontFile& b) {
        return a.path != b.path ? a.path < b.path : a.index < b.index;
    });
}

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

}  // namespace

bool isGenericFamily(const std::string& name) {
    static constexpr std::array<const char*, 3> kGeneric = {"sans-serif", "serif", "monospace"};
    return std::any_of(kGeneric.begin(), kGeneric.end(),
                       [&](const char* generic) { return strcasecmp(name.c_str(), generic) == 0; });
}

std::optional<FontFile> matchFontName(const std::string& name) {
    // An embedded NUL would make fontconfig see a shorter, possibly real, name.
    if (name.empty() || name.find('\0') != std::string::npos || !initialised()) return std::nullopt;
    static std::unordered_map<std::string, std::optional<FontFile>> answers;
    const std::string key = lowercase(name);
    if (auto found = answers.find(key); found != answers.end()) return found->second;

    std::optional<FontFile> file = matchFamily(name, isGenericFamily(name));
    if (!file) file = findByFaceName(name);
    answers.emplace(key, file);
    return file;
}

}  // namespace platform::textengine
