#pragma once
// Composes a window into one RGBA picture at its size in points: each GL layer's presented pixels
// (opaque layers as they are, others blended), and each label's text in its colour. A label's text
// is rendered again only when the label changes.

#include <cstdint>
#include <map>
#include <vector>

namespace platform {

class Label;
class View;
class Window;

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // rows top first, 4 bytes a pixel, no padding
};

class Compositor {
public:
    // Answers whether `out` changed. When no layer brought new pixels and no label or frame
    // changed since the last picture composed into the same `out`, nothing is done.
    bool compose(const Window& window, RgbaImage& out);
    // How many times label text has been rendered (it should follow label changes, not frames).
    uint64_t labelRenders() const { return labelRenders_; }

private:
    struct LabelText {
        uint64_t version = ~0ull;
        int width = 0;
        int height = 0;
        std::vector<uint8_t> coverage;
        // Per row, the columns [first, end) that hold any ink, so blending skips the empty rest.
        std::vector<std::pair<int, int>> inked;
    };
    void composeView(View& view, float x, float y, RgbaImage& out);
    void composeLabel(Label& label, int x, int y, RgbaImage& out);
    const LabelText& labelText(Label& label);

    // What the last picture was made of: each view, its frame, and its layer's or label's version.
    struct Input {
        const void* view;
        float x, y, width, height;
        uint64_t version;
        bool operator==(const Input&) const = default;
    };
    void gatherInputs(const View& view, std::vector<Input>& inputs) const;

    std::map<const Label*, LabelText> labels_;
    std::vector<Input> inputs_, lastInputs_;
    const RgbaImage* lastOut_ = nullptr;
    uint64_t labelRenders_ = 0;
};

}  // namespace platform
