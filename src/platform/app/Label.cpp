/*
 * Renders a label's string into a cached RGBA picture. The setters and the coder initialiser only
 * store values and raise version_; the drawing waits until picture() finds its cached copy out of
 * date. draw() then rasterises the text as 8-bit coverage and colours it, noting the inked span of
 * each row. The cache is mutable and unlocked, so even const calls to picture() write to the
 * label.
 */
#include "platform/app/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/app/Coder.h"
#include "platform/image/PixelRows.h"
#include "platform/text/Font.h"
#include "platform/text/TextRenderer.h"

namespace platform {

bool Label::initWithCoder(Coder& coder) {
    if (!View::initWithCoder(coder)) return false;
    if (auto text = coder.decodeString("text")) text_ = *text;
    if (auto name = coder.decodeString("font")) fontName_ = *name;
    if (auto size = coder.decodeDouble("fontSize")) fontSize_ = static_cast<float>(*size);
    if (auto color = coder.decodeColor("textColor")) color_ = *color;
    if (auto alignment = coder.decodeString("alignment")) {
        if (*alignment == "left")
            alignment_ = TextAlignment::Left;
        else if (*alignment == "center")
            alignment_ = TextAlignment::Center;
        else if (*alignment == "right")
            alignment_ = TextAlignment::Right;
        else {
            coder.reportBadValue("alignment", "must be \"left\", \"center\" or \"right\"");
            return false;
        }
    }
    ++version_;
    return true;
}

void Label::setText(std::string text) {
    // An unchanged text keeps its version, so setting the same string every frame costs no redraw.
    if (text == text_) return;
    text_ = std::move(text);
    ++version_;
}

void Label::setFont(std::string name, float size) {
    fontName_ = std::move(name);
    fontSize_ = size;
    ++version_;
}

const LabelPicture& Label::picture() const {
    const int w = static_cast<int>(frame().size.width);
    const int h = static_cast<int>(frame().size.height);
    // The size is compared as well because a new frame does not raise version_ here.
    // pictureVersion_ starts at the largest value, so the first call draws even at version 0.
    if (pictureVersion_ != version_ || picture_.width != w || picture_.height != h) {
        pictureVersion_ = version_;
        picture_.width = w;
        picture_.height = h;
        draw();
    }
    return picture_;
}

void Label::draw() const {
    ++renders_;
    const int w = std::max(picture_.width, 0), h = std::max(picture_.height, 0);
    const size_t area = static_cast<size_t>(w) * static_cast<size_t>(h);
    picture_.pixels.assign(area * 4, 0);
    picture_.inked.clear();
    auto font = Font::fontWithName(fontName_, fontSize_);
    if (!font || w == 0 || h == 0 || text_.empty()) return;
    // Text sits centred vertically in the label, as labels do.
    std::vector<uint8_t> coverage(area, 0);
    const Rect all = makeRect(0, 0, static_cast<float>(w), static_cast<float>(h));
    const auto lines = layoutText(all, text_, *font, alignment_);
    const float textHeight = static_cast<float>(lines.size()) * font->lineHeight();
    // Rounded down to a whole pixel: one 21-pixel line in a height of 40 starts at 9, not 9.5.
    // Text taller than the label starts at row 0.
    const float top = std::max(0.0f, std::floor((static_cast<float>(h) - textHeight) / 2));
    drawText(GrayBitmapView{coverage.data(), w, h, w},
             makeRect(0, top, static_cast<float>(w), static_cast<float>(h) - top), text_, *font,
             alignment_, 255);

    uint8_t rgba[4];
    for (int c = 0; c < 4; ++c) rgba[c] = static_cast<uint8_t>(std::lround(color_[c] * 255));
    picture_.inked.assign(static_cast<size_t>(h), {0, 0});
    for (int y = 0; y < h; ++y) {
        const uint8_t* cov = coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        uint8_t* out = picture_.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
        // An empty span to begin with: ink at columns 3 and 7 gives {3, 8}, gap included, while a
        // row without ink keeps {0, 0}.
        int first = w, end = 0;
        for (int x = 0; x < w; ++x) {
            const uint8_t alpha = pixelrows::premultiply(cov[x], rgba[3]);
            if (alpha == 0) continue;
            std::copy(rgba, rgba + 3, out + x * 4);
            out[x * 4 + 3] = alpha;
            first = std::min(first, x);
            end = x + 1;
        }
        if (first < end) picture_.inked[static_cast<size_t>(y)] = {first, end};
    }
}

}  // namespace platform
