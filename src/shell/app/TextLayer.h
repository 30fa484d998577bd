#pragma once
// The layer that shows a label: one string in a font, colour and alignment, drawn at the layer's
// size when the compositor next asks after a change, and kept until the next change.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Layer.h"
#include "text/TextAlignment.h"

namespace platform {

class TextLayer : public Layer {
public:
    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::string& fontName() const { return fontName_; }
    float fontSize() const { return fontSize_; }
    void setFont(std::string name, float size);
    std::array<float, 4> textColor() const { return color_; }
    void setTextColor(std::array<float, 4> rgba);
    void setTextAlignment(TextAlignment alignment);

    // The text centred vertically, premultiplied by its coverage times the colour's alpha.
    LayerPixels pixels() const override;
    uint64_t pixelsVersion() const override;

    // How many times the text has been drawn (it should follow changes, not frames).
    uint64_t renders() const { return renders_; }

private:
    void draw() const;

    std::string text_;
    std::string fontName_ = "DejaVu Sans";
    float fontSize_ = 17.0f;
    std::array<float, 4> color_{0, 0, 0, 1};
    TextAlignment alignment_ = TextAlignment::Left;
    uint64_t version_ = 1;

    // What was drawn, at which version and size.
    mutable std::vector<uint8_t> pixels_;
    mutable std::vector<std::pair<int, int>> inked_;
    mutable int width_ = 0;
    mutable int height_ = 0;
    mutable uint64_t drawnVersion_ = 0;
    mutable uint64_t renders_ = 0;
};

}  // namespace platform
