#pragma once
// A layer that shows an OpenGL ES renderbuffer: a GL context gives the renderbuffer storage at the
// layer's size in pixels, and presenting copies the rendered pixels into the layer's contents,
// which the compositor shows.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Layer.h"

namespace platform {

// The drawable's colour format: 8 bits per channel is the one we offer.
inline constexpr const char* kDrawableColorFormatRGBA8 = "RGBA8";

struct DrawableProperties {
    bool retainedBacking = false;
    std::string colorFormat = kDrawableColorFormatRGBA8;
};

class DrawableLayer : public Layer {
public:
    DrawableLayer() = default;
    DrawableLayer(const DrawableLayer&) = delete;
    DrawableLayer& operator=(const DrawableLayer&) = delete;

    // The game asks for what every drawable here is anyway (no retained backing, RGBA8): the call
    // is kept for it and changes nothing.
    void setDrawableProperties(const DrawableProperties&) {}

    // The size of the storage a context gives this layer.
    int pixelWidth() const;
    int pixelHeight() const;

    // The last presented picture: RGBA, rows top first, alpha forced to 255 for an opaque layer.
    const std::vector<uint8_t>& contents() const { return contents_; }
    int contentsWidth() const { return contentsWidth_; }
    int contentsHeight() const { return contentsHeight_; }
    uint64_t presentCount() const { return presents_; }
    // Changes only when a present brought different pixels (most frames repeat the last one).
    uint64_t contentsVersion() const { return contentsVersion_; }
    // The same picture and version, as the compositor takes every layer's.
    LayerPixels pixels() const override {
        return {contents_.data(), contentsWidth_, contentsHeight_, nullptr};
    }
    uint64_t pixelsVersion() const override { return contentsVersion_; }

    // Called after every present of this layer (the view that owns it listens here).
    void setPresentObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    // Used by the GL context when it presents: takes pixels read back bottom row first.
    void takePresentedPixels(const uint8_t* bottomUpRgba, int width, int height);

    // What a context keeps for the layers it gave storage to: a context may outlive its view, and
    // this expires with the layer, so it never presents into a layer that is gone.
    std::weak_ptr<DrawableLayer* const> handle() const { return handle_; }

private:
    std::shared_ptr<DrawableLayer* const> handle_ = std::make_shared<DrawableLayer* const>(this);
    std::vector<uint8_t> contents_;
    int contentsWidth_ = 0;
    int contentsHeight_ = 0;
    uint64_t presents_ = 0;
    uint64_t contentsVersion_ = 0;
    bool contentsOpaque_ = false;
    std::function<void()> observer_;
};

}  // namespace platform
