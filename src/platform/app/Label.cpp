#include "platform/app/Label.h"

#include "platform/app/Coder.h"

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
    if (text == text_) return;
    text_ = std::move(text);
    ++version_;
}

void Label::setFont(std::string name, float size) {
    fontName_ = std::move(name);
    fontSize_ = size;
    ++version_;
}

}  // namespace platform
