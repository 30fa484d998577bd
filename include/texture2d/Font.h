#pragma once
// A font at a size, found among the installed fonts: an opaque handle.
//
// A name matches a font's family (its regular style), full name or PostScript name, without regard
// to case. Of the generic names only "sans-serif", "serif" and "monospace" count; any other name
// the system would quietly replace by another font is no such font. Sizes are in points, one point
// a pixel, above 1/64 and at most 1000.

#include <memory>
#include <string>

#include "Error.h"
#include "Export.h"

namespace texture2d {

class TEXTURE2D_API Font {
public:
    // Null for an unknown name or a size out of range, with the reason in *error.
    static std::shared_ptr<const Font> fontWithName(const std::string& name, float pointSize,
                                                    Error* error = nullptr);

    std::string fontName() const;  // PostScript name of the face in use
    std::string familyName() const;
    float pointSize() const;
    // In pixels: ascender above the baseline (positive), descender below it (negative), and the
    // distance from one baseline to the next.
    float ascender() const;
    float descender() const;
    float lineHeight() const;

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    struct Impl;  // the library's own
    const Impl& impl() const { return *impl_; }
    explicit Font(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace texture2d
