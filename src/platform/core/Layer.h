#pragma once
// A view's backing layer: what the compositor shows for the view.

#include "platform/core/Geometry.h"

namespace platform {

class Layer {
public:
    virtual ~Layer() = default;

    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }

    // The layer's size in points (its view's bounds) and pixels per point.
    Size boundsSize() const { return bounds_; }
    void setBoundsSize(Size size) { bounds_ = size; }
    float contentsScale() const { return scale_; }
    void setContentsScale(float scale) { scale_ = scale; }

private:
    bool opaque_ = false;
    Size bounds_{};
    float scale_ = 1.0f;
};

}  // namespace platform
