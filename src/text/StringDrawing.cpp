#include "text/StringDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "raster/AffineTransform.h"
#include "raster/BitmapContext.h"
#include "raster/Image.h"
#include "text/TextRenderer.h"

namespace platform {

Size drawStringInRect(BitmapContext& context, std::string_view utf8, Rect rect, const Font& font,
                      LineBreakMode, TextAlignment alignment) {
    // Glyph coverage at one pixel per point, laid out top-left first like the rectangle itself.
    if (!(rect.size.width > 0 && rect.size.height > 0) || utf8.empty()) return {};
    // The coverage is cut at the image caps rather than refused: a rectangle a fraction past them
    // still shows its text, and the glyphs past the cut are clipped as at any edge.
    const float w = std::min(std::ceil(rect.size.width), static_cast<float>(kMaxImageSide));
    const float h = std::min({std::ceil(rect.size.height), static_cast<float>(kMaxImageSide),
                              std::floor(static_cast<float>(kMaxImagePixels) / w)});
    const int width = static_cast<int>(w), height = static_cast<int>(h);
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const Size used =
        drawText(GrayBitmapView{coverage.data(), width, height, width},
                 makeRect(0, 0, rect.size.width, rect.size.height), utf8, font, alignment, 255);
    auto mask =
        Image::fromPixels(RawPixelLayout::Alpha8, static_cast<size_t>(width),
                          static_cast<size_t>(height), coverage.data(), static_cast<size_t>(width));
    if (!mask) return used;

    // The mask's top row goes to the rectangle's top, which in a flipped space is its smallest y:
    // flip the rectangle in place for the fill, then put the transform back.
    const Rect area = makeRect(rect.origin.x, rect.origin.y, w, h);
    const float axis = 2 * area.origin.y + area.size.height;
    const AffineTransform flip =
        AffineTransform::scale(AffineTransform::makeTranslation(0, axis), 1, -1);
    context.concatCTM(flip);
    context.fillMask(area, *mask);
    context.concatCTM(flip);  // a flip undoes itself
    return used;
}

}  // namespace platform
