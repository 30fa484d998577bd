#pragma once
// A view that shows one string in a font, colour and alignment. It takes no touches. Its layer
// (TextLayer) holds the text and draws it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/app/TextLayer.h"
#include "shell/app/View.h"
#include "text/TextAlignment.h"

namespace platform {

class Label : public View {
public:
    // Reads the frame, then "text", "font" (name), "fontSize", "textColor" and "alignment"
    // ("left", "center", "right"); all but the frame are optional.
    bool initWithCoder(Coder& coder);

    // A label's layer is always its TextLayer.
    std::unique_ptr<Layer> layerClass() const final;

    const std::string& text() const { return textLayer().text(); }
    void setText(std::string text) { textLayer().setText(std::move(text)); }

    const std::string& fontName() const { return textLayer().fontName(); }
    float fontSize() const { return textLayer().fontSize(); }
    void setFont(std::string name, float size) { textLayer().setFont(std::move(name), size); }
    std::array<float, 4> textColor() const { return textLayer().textColor(); }
    void setTextColor(std::array<float, 4> rgba) { textLayer().setTextColor(rgba); }
    void setTextAlignment(TextAlignment alignment) { textLayer().setTextAlignment(alignment); }

    // How many times the text has been drawn (it should follow changes, not frames).
    uint64_t renders() const { return textLayer().renders(); }

    bool isUserInteractionEnabled() const override { return false; }

private:
    TextLayer& textLayer();
    const TextLayer& textLayer() const;
};

}  // namespace platform
