#pragma once
// A rectangle of the screen: a frame in its superview's points, subviews drawn over it in order, a
// layer that shows it, a layout pass, and touch handlers.

#include <memory>
#include <vector>

#include "core/Geometry.h"
#include "core/Layer.h"
#include "shell/app/Object.h"

namespace platform {

class Coder;
class Event;
class TouchSet;
class Window;

class View : public Object {
public:
    View() = default;
    ~View() override;

    // Decodes the view's own settings (its frame) from an interface file. False when they are
    // missing or malformed.
    bool initWithCoder(Coder& coder);

    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    // The view's own coordinates: origin (0, 0), the frame's size.
    Rect bounds() const { return Rect{{0, 0}, frame_.size}; }

    // The view's layer, made on first use by layerClass() (reading a view may make it).
    Layer& layer();
    const Layer& layer() const;
    // Makes the layer for this kind of view; plain views get a plain layer.
    virtual std::unique_ptr<Layer> layerClass() const;

    void addSubview(std::shared_ptr<View> view);
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    // The window at the top of this view's tree, or null when the top is not a window.
    Window* window() const;
    // This view as a window, when it is one.
    virtual Window* asWindow() { return nullptr; }

    // Whether touches reach this view (labels say no).
    virtual bool isUserInteractionEnabled() const { return true; }
    // The deepest view under `point` (in this view's coordinates) that takes touches.
    View* hitTest(Point point);

    Point convertFromWindow(Point windowPoint) const;

    // Layout: the platform runs layoutSubviews when the view is first shown and whenever its
    // bounds change (or a layout is asked for).
    virtual void layoutSubviews() {}
    // Runs pending layout passes in this view and its subviews, outermost first.
    void layoutIfNeeded();
    void setNeedsLayoutRecursively();

    virtual void touchesBegan(const TouchSet& touches, const Event* event);
    virtual void touchesMoved(const TouchSet& touches, const Event* event);
    virtual void touchesEnded(const TouchSet& touches, const Event* event);
    virtual void touchesCancelled(const TouchSet& touches, const Event* event);

protected:
    // A GL layer somewhere in this view's tree presented a new picture; the top view hears it.
    virtual void layerInTreeDidPresent() {}

private:
    Layer& madeLayer() const;

    Rect frame_{};
    mutable std::unique_ptr<Layer> layer_;
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;
    bool needsLayout_ = true;
};

}  // namespace platform
