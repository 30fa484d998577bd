#pragma once
// A font at a size: the platform's font object, made by name from the installed fonts.
//
// Names: a font answers to its family name ("DejaVu Sans", giving the family's regular style),
// its full name ("DejaVu Sans Bold") or its PostScript name ("DejaVuSans-Bold"), compared
// case-insensitively and otherwise exactly. Generic aliases: "sans-serif", "serif" and
// "monospace" are accepted and resolve to the system's preferred font of that kind (here DejaVu
// Sans, DejaVu Serif, DejaVu Sans Mono); fontName() then names the real font. Every other alias
// fontconfig knows ("Helvetica", "Arial", "sans", "cursive"...) counts as no such font, because
// it would silently draw with a different font than the one asked for.
//
// Sizes are in points, and one point is one pixel. Sizes that are not finite, not above zero,
// below 1/64 point or above kMaxPointSize make no font.
//
// Faces are opened once per (file, index) and kept; sizes are shared per (face, size) along with
// their shaping font and rendered glyphs. Safe to make, use and release on several threads at once.

#include <memory>
#include <string>

namespace platform {

namespace textengine {
class SizedFace;
struct FontFace;
}  // namespace textengine

class Font {
public:
    static constexpr float kMaxPointSize = 1000.0f;
    ~Font();

    // nullptr for an unknown name or a size out of range; `error` (optional) then says why.
    static std::shared_ptr<Font> fontWithName(const std::string& name, float pointSize,
                                              std::string* error = nullptr);

    // The PostScript name of the face in use ("DejaVuSans" for "DejaVu Sans" or "sans-serif").
    const std::string& fontName() const;
    const std::string& familyName() const;
    float pointSize() const { return pointSize_; }

    // Hinted metrics in pixels: ascender above the baseline (positive), descender below it
    // (negative), and the distance from one baseline to the next.
    float ascender() const;
    float descender() const;
    float lineHeight() const;

    // How many font files were opened and (face, size) pairs made since start: diagnostics.
    struct CacheStats {
        int facesOpened = 0;
        int sizesCreated = 0;
    };
    static CacheStats cacheStats();

private:
    friend struct textengine::FontFace;
    Font(std::shared_ptr<textengine::SizedFace> sized, float pointSize);

    std::shared_ptr<textengine::SizedFace> sized_;
    float pointSize_;
};

}  // namespace platform
