#pragma once
// A view that shows one string in a font, colour and alignment. It takes no touches.

#include <array>
#include <cstdint>
#include <string>

#include "platform/app/View.h"
#include "platform/text/TextAlignment.h"

namespace platform {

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

    bool isUserInteractionEnabled() const override { return false; }

private:
    std::string text_;
    std::string fontName_ = "DejaVu Sans";
    float fontSize_ = 17.0f;
    std::array<float, 4> color_{0, 0, 0, 1};
    TextAlignment alignment_ = TextAlignment::Left;
    uint64_t version_ = 0;
};

}  // namespace platform
