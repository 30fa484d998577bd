#pragma once
// Composes a window into one RGBA picture at its size in points: each view's layer hands in its
// pixels, opaque layers are copied as they are and the others blended over what lies below.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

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
    // A screen's screenshot: composes `window` (none shown: null) into `picture` and writes it
    // as PNG. False and the reason when there is no window or the file cannot be written.
    bool writeScreenshot(const Window* window, RgbaImage& picture, const std::string& path,
                         std::string* error);

private:
    // What the last picture was made of: each layer, where it was and what it showed.
    struct Input {
        uint64_t layer;  // the layer's serial
        float x, y, width, height;
        uint64_t version;
        bool opaque;
        bool operator==(const Input&) const = default;
    };
    void gatherInputs(const View& view, std::vector<Input>& inputs) const;

    std::vector<Input> inputs_, lastInputs_;
    const RgbaImage* lastOut_ = nullptr;
    std::vector<uint32_t> row_;  // a scaled row on its way into the picture
};

}  // namespace platform
