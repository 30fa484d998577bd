#pragma once
// A view's backing layer: what the compositor shows for the view.

#include "platform/core/Geometry.h"

namespace platform {

class Layer {
public:
    virtual ~Layer() = default;

    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }

    // The layer's size in points (its view's bounds) and pixels per point: one point is one
    // pixel on every screen this draws to.
    Size boundsSize() const { return bounds_; }
    void setBoundsSize(Size size) { bounds_ = size; }
    float contentsScale() const { return 1.0f; }

private:
    bool opaque_ = false;
    Size bounds_{};
};

}  // namespace platform
