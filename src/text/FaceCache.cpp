#include "text/FaceCache.h"

#include <hb-ft.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/Log.h"

namespace platform::textengine {

namespace {

struct Library {
    FtLibraryHandle handle;
};

// Sizes nobody holds any more are kept up to this count, so a font made afresh for every
// drawing (as text textures do) still finds its glyphs rendered.
constexpr size_t kKeptSizes = 16;

}  // namespace

class Face {
public:
    std::shared_ptr<Library> library;  // first member: released last
    FtFaceHandle face;
    std::string familyName;
    std::string postScriptName;
};

namespace {

struct Registry {
    // Every Face and SizedFace holds what it depends on, so teardown order does not matter.
    std::shared_ptr<Library> library;
    std::map<std::pair<std::string, int>, std::shared_ptr<Face>> faces;
    std::map<std::pair<const Face*, int64_t>, std::shared_ptr<SizedFace>> sizes;
    FaceCacheStats stats;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::recursive_mutex engineLock;

std::shared_ptr<Library> library(std::string* error) {
    Registry& reg = registry();
    if (!reg.library) {
        FT_Library raw = nullptr;
        if (FT_Init_FreeType(&raw) != 0) {
            if (error) *error = "Font: FreeType did not initialise";
            return nullptr;
        }
        reg.library = std::make_shared<Library>(Library{FtLibraryHandle(raw)});
    }
    return reg.library;
}

std::shared_ptr<Face> face(const std::string& file, int index, std::string* error) {
    Registry& reg = registry();
    const auto key = std::make_pair(file, index);
    if (auto found = reg.faces.find(key); found != reg.faces.end()) return found->second;

    auto lib = library(error);
    if (!lib) return nullptr;
    FT_Face raw = nullptr;
    if (const FT_Error status = FT_New_Face(lib->handle.get(), file.c_str(), index, &raw)) {
        if (error) *error = format("Font: FreeType error %d opening %s", status, file.c_str());
        return nullptr;
    }
    auto entry = std::make_shared<Face>();
    entry->library = std::move(lib);
    entry->face.reset(raw);
    entry->familyName = raw->family_name ? raw->family_name : "";
    const char* postScript = FT_Get_Postscript_Name(raw);
    entry->postScriptName = postScript ? postScript : entry->familyName;
    reg.faces.emplace(key, entry);
    ++reg.stats.facesOpened;
    return entry;
}

void dropUnusedSizes(Registry& reg) {
    if (reg.sizes.size() <= kKeptSizes) return;
    for (auto it = reg.sizes.begin(); it != reg.sizes.end();) {
        it = it->second.use_count() == 1 ? reg.sizes.erase(it) : std::next(it);
    }
}

}  // namespace

std::unique_lock<std::recursive_mutex> lockTextEngine() {
    return std::unique_lock<std::recursive_mutex>(engineLock);
}

SizedFace::~SizedFace() = default;

void SizedFace::activate() const {
    FT_Activate_Size(size_.get());
}

GlyphBitmap SizedFace::glyph(uint32_t glyphId) {
    FT_Face ftFace = face_->face.get();
    if (ftFace->size != size_.get()) activate();
    return glyphs_.glyph(ftFace, glyphId);
}

bool SizedFace::hasCharacter(uint32_t codePoint) const {
    return FT_Get_Char_Index(face_->face.get(), codePoint) != 0;
}

bool SizedFace::hasColour() const {
    return FT_HAS_COLOR(face_->face.get());
}

const std::string& SizedFace::familyName() const {
    return face_->familyName;
}
const std::string& SizedFace::postScriptName() const {
    return face_->postScriptName;
}

namespace {

// The strike a face that holds only fixed sizes is drawn from at `size26`: the smallest at least
// as large (shrinking keeps detail), else the largest.
int strikeFor(FT_Face face, int64_t size26) {
    int best = -1;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        const FT_Pos ppem = face->available_sizes[i].y_ppem;
        if (ppem <= 0) continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const FT_Pos chosen = face->available_sizes[best].y_ppem;
        const bool fits = ppem >= size26, chosenFits = chosen >= size26;
        if (fits != chosenFits ? fits : (fits ? ppem < chosen : ppem > chosen)) best = i;
    }
    return best;
}

}  // namespace

bool SizedFace::setUp(std::shared_ptr<Face> owner, FT_Size size, int64_t size26,
                      const std::string& file, std::string* error) {
    face_ = std::move(owner);
    size_.reset(size);
    size26_ = size26;
    activate();
    FT_Face ftFace = face_->face.get();
    if (!FT_IS_SCALABLE(ftFace) && FT_HAS_FIXED_SIZES(ftFace)) return setUpStrike(file, error);
    // 72 dpi: one point is one pixel.
    if (const FT_Error status = FT_Set_Char_Size(ftFace, 0, size26, 72, 72)) {
        if (error) {
            *error = format("Font: FreeType error %d sizing %s to %g", status, file.c_str(),
                            static_cast<double>(size26) / 64.0);
        }
        return false;
    }
    hbFont_.reset(hb_ft_font_create_referenced(ftFace));
    // Hinted advances, so that pen positions agree with the hinted bitmaps.
    hb_ft_font_set_load_flags(hbFont_.get(), FT_LOAD_DEFAULT);
    // HarfBuzz pushes its scale back onto the active size on first use; let it happen now so the
    // metrics read below are the ones every later call sees.
    hb_ft_hb_font_changed(hbFont_.get());
    const FT_Size_Metrics& metrics = size->metrics;
    ascender26_ = metrics.ascender;
    descender26_ = metrics.descender;
    lineHeight26_ = metrics.height;
    return true;
}

// A face of fixed sizes only (colour emoji): its nearest strike, scaled to the size asked for.
// HarfBuzz reads the advances from the font's tables at that size; the strike's line metrics are
// scaled and rounded to whole pixels as hinting rounds a scalable face's.
bool SizedFace::setUpStrike(const std::string& file, std::string* error) {
    FT_Face ftFace = face_->face.get();
    const int strike = strikeFor(ftFace, size26_);
    if (strike < 0 || FT_Select_Size(ftFace, strike) != 0) {
        if (error) *error = format("Font: no size of %s can be drawn", file.c_str());
        return false;
    }
    const double scale =
        static_cast<double>(size26_) / static_cast<double>(ftFace->available_sizes[strike].y_ppem);
    glyphs_.setBitmapScale(scale);
    HbFaceHandle hbFace(hb_ft_face_create_referenced(ftFace));
    hbFont_.reset(hb_font_create(hbFace.get()));
    const int hbScale = static_cast<int>(std::min<int64_t>(size26_, INT32_MAX));
    hb_font_set_scale(hbFont_.get(), hbScale, hbScale);
    const FT_Size_Metrics& metrics = size_->metrics;
    const auto scaled = [scale](FT_Pos value) { return static_cast<double>(value) * scale / 64.0; };
    ascender26_ = static_cast<int64_t>(std::ceil(scaled(metrics.ascender))) * 64;
    descender26_ = static_cast<int64_t>(std::floor(scaled(metrics.descender))) * 64;
    lineHeight26_ = std::llround(scaled(metrics.height)) * 64;
    return true;
}

std::shared_ptr<SizedFace> sizedFace(const std::string& file, int index, int64_t size26,
                                     std::string* error) {
    auto owner = face(file, index, error);
    if (!owner) return nullptr;
    Registry& reg = registry();
    const auto key = std::make_pair(static_cast<const Face*>(owner.get()), size26);
    if (auto found = reg.sizes.find(key); found != reg.sizes.end()) return found->second;

    FT_Size rawSize = nullptr;
    if (FT_New_Size(owner->face.get(), &rawSize) != 0) {
        if (error) *error = "Font: FreeType could not make a size";
        return nullptr;
    }
    std::shared_ptr<SizedFace> sized(new SizedFace());
    if (!sized->setUp(std::move(owner), rawSize, size26, file, error)) return nullptr;
    reg.sizes.emplace(key, sized);
    ++reg.stats.sizesCreated;
    dropUnusedSizes(reg);
    return sized;
}

FaceCacheStats faceCacheStats() {
    return registry().stats;
}

}  // namespace platform::textengine
