/*
 * Sets up a view whose text, font, colour and alignment live in its TextLayer. The initialiser
 * lets View read its settings first, then passes each setting it finds on to the layer, so a
 * missing key leaves the layer's own value.
 */
#include "shell/app/Label.h"

#include "shell/app/Coder.h"

namespace platform {

std::unique_ptr<Layer> Label::layerClass() const {
    return std::make_unique<TextLayer>();
}

TextLayer& Label::textLayer() {
    // The cast relies on layerClass being final: no subclass can supply another kind of layer.
    return static_cast<TextLayer&>(layer());
}

const TextLayer& Label::textLayer() const {
    return static_cast<const TextLayer&>(layer());
}

bool Label::initWithCoder(Coder& coder) {
    if (!View::initWithCoder(coder)) return false;
    TextLayer& shown = textLayer();
    if (auto text = coder.decodeString("text")) shown.setText(*text);
    // setFont takes name and size together, so the current pair fills in whichever key is missing.
    std::string fontName = shown.fontName();
    float fontSize = shown.fontSize();
    if (auto name = coder.decodeString("font")) fontName = *name;
    if (auto size = coder.decodeDouble("fontSize")) fontSize = static_cast<float>(*size);
    shown.setFont(fontName, fontSize);
    if (auto color = coder.decodeColor("textColor")) shown.setTextColor(*color);
    if (auto alignment = coder.decodeString("alignment")) {
        if (*alignment == "left")
            shown.setTextAlignment(TextAlignment::Left);
        else if (*alignment == "center")
            shown.setTextAlignment(TextAlignment::Center);
        else if (*alignment == "right")
            shown.setTextAlignment(TextAlignment::Right);
        else {
            coder.reportBadValue("alignment", "must be \"left\", \"center\" or \"right\"");
            return false;
        }
    }
    return true;
}

}  // namespace platform
