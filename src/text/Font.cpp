/*
 * Makes fonts by checking the size, matching the name to a file and taking a shared SizedFace from
 * the face cache. A Font itself holds just that reference and the size asked for; metrics are read
 * from the SizedFace under the text engine lock.
 */
#include "text/Font.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "core/Log.h"
#include "text/FaceCache.h"
#include "text/FontMatcher.h"

namespace platform {

Font::Font(std::shared_ptr<textengine::SizedFace> sized, float pointSize)
    : sized_(std::move(sized)), pointSize_(pointSize) {}

Font::~Font() {
    // The last font of a size lets its FreeType size and glyphs go: not while another thread draws.
    const auto hold = textengine::lockTextEngine();
    // Members are destroyed after this body, when `hold` has already unlocked, so the reference is
    // dropped here by hand.
    sized_.reset();
}

std::shared_ptr<Font> Font::fontWithName(const std::string& name, float pointSize,
                                         std::string* error) {
    if (!std::isfinite(pointSize) || pointSize <= 0.0f || pointSize > kMaxPointSize) {
        if (error) *error = format("Font: size %g is out of range", static_cast<double>(pointSize));
        return nullptr;
    }
    const auto hold = textengine::lockTextEngine();
    // To 26.6 fixed point: 12.5 becomes 800, while 0.005 gives 0.32, rounds to 0 and is refused
    // below.
    const int64_t size26 = std::llround(static_cast<double>(pointSize) * 64.0);
    if (size26 < 1) {
        if (error) *error = format("Font: size %g is too small", static_cast<double>(pointSize));
        return nullptr;
    }
    const auto file = textengine::matchFontName(name);
    if (!file) {
        if (error) *error = format("Font: no font named \"%s\"", name.c_str());
        return nullptr;
    }
    auto sized = textengine::sizedFace(file->path, file->index, size26, error);
    if (!sized) return nullptr;
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<Font>(new Font(std::move(sized), pointSize));
}

// Needs no lock: the string is filled in when the face is opened, and sized_ keeps that face
// alive.
const std::string& Font::fontName() const {
    return sized_->postScriptName();
}
const std::string& Font::familyName() const {
    return sized_->familyName();
}

float Font::ascender() const {
    const auto hold = textengine::lockTextEngine();
    return static_cast<float>(sized_->ascender26()) / 64.0f;
}
float Font::descender() const {
    const auto hold = textengine::lockTextEngine();
    return static_cast<float>(sized_->descender26()) / 64.0f;
}
float Font::lineHeight() const {
    const auto hold = textengine::lockTextEngine();
    return static_cast<float>(sized_->lineHeight26()) / 64.0f;
}

Font::CacheStats Font::cacheStats() {
    const auto hold = textengine::lockTextEngine();
    const auto stats = textengine::faceCacheStats();
    return CacheStats{stats.facesOpened, stats.sizesCreated};
}

}  // namespace platform
