#include "text/FontFallback.h"

#include <unordered_map>
#include <vector>

#include "text/LibraryHandles.h"

namespace platform::textengine {

namespace {

using CharSetHandle = std::unique_ptr<FcCharSet, HandleDeleter<FcCharSet, FcCharSetDestroy>>;

// Answers are kept per character; text that walks through every code point would grow the map
// without end, so past this many it starts afresh.
constexpr size_t kKeptAnswers = size_t{1} << 16;

struct Cache {
    std::vector<FontFile> files;
    std::unordered_map<uint32_t, int32_t> fileByChar;  // index into files, -1 for none
    int lookups = 0;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

// Colour answers are kept beside the others under the code point with this bit set (code points
// stop at 0x10FFFF).
constexpr uint32_t kColourKey = 0x80000000u;

bool isColourFont(FcPattern* font) {
    FcBool colour = FcFalse;
    return FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour == FcTrue;
}

std::optional<FontFile> askFontconfig(uint32_t codePoint, bool colour) {
    if (FcInit() != FcTrue) return std::nullopt;
    CharSetHandle wanted(FcCharSetCreate());
    FcPatternHandle request(FcPatternCreate());
    if (!wanted || !request || !FcCharSetAddChar(wanted.get(), codePoint)) return std::nullopt;
    FcPatternAddCharSet(request.get(), FC_CHARSET, wanted.get());
    if (colour) FcPatternAddBool(request.get(), FC_COLOR, FcTrue);
    FcConfigSubstitute(nullptr, request.get(), FcMatchPattern);
    FcDefaultSubstitute(request.get());
    FcResult result = FcResultNoMatch;
    FcFontSetHandle fonts(FcFontSort(nullptr, request.get(), FcFalse, nullptr, &result));
    if (!fonts) return std::nullopt;
    // Sorted best first; the charset only weighs in the order, so check that the font has it.
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcCharSet* has = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !has ||
            !FcCharSetHasChar(has, codePoint) || (colour && !isColourFont(font)))
            continue;
        FcChar8* path = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch || !path) continue;
        int index = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        return FontFile{reinterpret_cast<const char*>(path), index};
    }
    return std::nullopt;
}

}  // namespace

std::optional<FontFile> fallbackFontFor(uint32_t codePoint, FontKind kind) {
    Cache& c = cache();
    const bool colour = kind == FontKind::Colour;
    const uint32_t key = colour ? codePoint | kColourKey : codePoint;
    if (auto found = c.fileByChar.find(key); found != c.fileByChar.end()) {
        if (found->second < 0) return std::nullopt;
        return c.files[static_cast<size_t>(found->second)];
    }
    if (c.fileByChar.size() >= kKeptAnswers) c.fileByChar.clear();
    ++c.lookups;
    const std::optional<FontFile> file = askFontconfig(codePoint, colour);
    int32_t index = -1;
    if (file) {
        for (size_t i = 0; i < c.files.size() && index < 0; ++i) {
            if (c.files[i].path == file->path && c.files[i].index == file->index)
                index = static_cast<int32_t>(i);
        }
        if (index < 0) {
            c.files.push_back(*file);
            index = static_cast<int32_t>(c.files.size() - 1);
        }
    }
    c.fileByChar.emplace(key, index);
    return file;
}

int fallbackLookups() {
    return cache().lookups;
}

}  // namespace platform::textengine
