#pragma once
// FreeType faces kept per (file, index) and sizes per (face, size): making the same font again
// opens nothing and renders nothing twice. Each size carries its HarfBuzz font and glyph cache.
// One lock guards it all (lockTextEngine): FreeType faces, HarfBuzz fonts and the glyph caches
// are shared by every thread that makes or draws text.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "text/FontFace.h"
#include "text/GlyphCache.h"
#include "text/LibraryHandles.h"

namespace platform::textengine {

// Held by every call that opens, sizes, shapes or draws with a face, and while a font is let go.
// Recursive: a call that holds it may call another that takes it.
std::unique_lock<std::recursive_mutex> lockTextEngine();

class Face;

// One face at one size. FreeType and HarfBuzz both read the face's *active* size, and several
// sizes share a face, so every use goes through activate() first.
class SizedFace {
public:
    ~SizedFace();
    SizedFace(const SizedFace&) = delete;
    SizedFace& operator=(const SizedFace&) = delete;

    void activate() const;
    // Shaping font; positions come out in 26.6 pixels. Call activate() before shaping.
    hb_font_t* hbFont() const { return hbFont_.get(); }
    // Coverage of a glyph at this size (activates the size itself when it has to render).
    GlyphBitmap glyph(uint32_t glyphId);
    // Whether the face maps `codePoint` to a glyph of its own (not .notdef).
    bool hasCharacter(uint32_t codePoint) const;
    // Whether its glyphs may come in colour (an emoji font).
    bool hasColour() const;

    int64_t size26() const { return size26_; }
    // Hinted vertical metrics in 26.6 pixels, y up: descender is negative.
    int64_t ascender26() const { return ascender26_; }
    int64_t descender26() const { return descender26_; }
    int64_t lineHeight26() const { return lineHeight26_; }
    const std::string& familyName() const;
    const std::string& postScriptName() const;

private:
    friend std::shared_ptr<SizedFace> sizedFace(const std::string&, int, int64_t, std::string*);
    SizedFace() = default;
    // Takes `size` of `owner`'s face, sets it to size26 and reads its metrics.
    bool setUp(std::shared_ptr<Face> owner, FT_Size size, int64_t size26, const std::string& file,
               std::string* error);
    bool setUpStrike(const std::string& file, std::string* error);

    std::shared_ptr<Face> face_;  // first member: released last
    FtSizeHandle size_;
    HbFontHandle hbFont_;
    GlyphCache glyphs_;
    int64_t size26_ = 0;
    int64_t ascender26_ = 0;
    int64_t descender26_ = 0;
    int64_t lineHeight26_ = 0;
};

// The face in `file` (collection member `index`) at `size26` pixels per em (26.6), shared with
// every other caller asking for the same; null with a message in `error` when FreeType cannot
// open the file or set the size.
std::shared_ptr<SizedFace> sizedFace(const std::string& file, int index, int64_t size26,
                                     std::string* error);

// Counters since the process started, for diagnostics and tests.
struct FaceCacheStats {
    int facesOpened = 0;
    int sizesCreated = 0;
};
FaceCacheStats faceCacheStats();

}  // namespace platform::textengine
