#pragma once
// A view that shows one string in a font, colour and alignment. It takes no touches.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/app/View.h"
#include "platform/text/TextAlignment.h"

namespace platform {

// A label's text drawn at the label's size: straight (not premultiplied) RGBA in the text colour,
// whose alpha is the ink's coverage times the colour's alpha; rows top first, no padding.
struct LabelPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    // Per row, the columns [first, end) that hold any ink, so blending skips the empty rest; no
    // rows at all when nothing is drawn.
    std::vector<std::pair<int, int>> inked;
};

class Label : public View {
public:
    // Reads the frame, then "text", "font" (name), "fontSize", "textColor" and "alignment"
    // ("left", "center", "right"); all but the frame are optional.
    bool initWithCoder(Coder& coder);

    const std::string& text() const { return text_; }
    void setText(std::string text);

    const std::string& fontName() const { return fontName_; }
    float fontSize() const { return fontSize_; }
    void setFont(std::string name, float size);
    std::array<float, 4> textColor() const { return color_; }
    void setTextColor(std::array<float, 4> rgba) {
        color_ = rgba;
        ++version_;
    }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) {
        alignment_ = alignment;
        ++version_;
    }

    // Changes whenever something that shows changes, so a compositor redraws only then.
    uint64_t version() const { return version_; }

    // The text at the frame's size, centred vertically; drawn again only after a change.
    const LabelPicture& picture() const;
    // How many times the text has been drawn (it should follow changes, not frames).
    uint64_t renders() const { return renders_; }

    bool isUserInteractionEnabled() const override { return false; }

private:
    std::string text_;
    std::string fontName_ = "DejaVu Sans";
    float fontSize_ = 17.0f;
    std::array<float, 4> color_{0, 0, 0, 1};
    TextAlignment alignment_ = TextAlignment::Left;
    uint64_t version_ = 0;

    void draw() const;
    mutable LabelPicture picture_;
    mutable uint64_t pictureVersion_ = ~uint64_t{0};
    mutable uint64_t renders_ = 0;
};

}  // namespace platform
