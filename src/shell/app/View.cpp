#include "shell/app/View.h"

#include "gl/DrawableLayer.h"
#include "shell/app/Coder.h"

namespace platform {

View::~View() {
    for (auto& subview : subviews_) subview->superview_ = nullptr;
}

bool View::initWithCoder(Coder& coder) {
    auto frame = coder.decodeRect("frame");
    if (!frame) {
        if (!coder.containsValueForKey("frame"))
            coder.reportBadValue("frame", "is missing (a view needs [x, y, width, height])");
        return false;
    }
    // A window or GL view of no area has no pixels to show; say so now rather than when drawing.
    const bool showsPixels = asWindow() || dynamic_cast<DrawableLayer*>(layerClass().get());
    if (showsPixels && (frame->size.width < 1 || frame->size.height < 1)) {
        coder.reportBadValue("frame", "must be at least 1 x 1 for a window or GL view");
        return false;
    }
    setFrame(*frame);
    return true;
}

void View::setFrame(Rect frame) {
    const bool resized = frame.size != frame_.size;
    frame_ = frame;
    if (layer_) layer_->setBoundsSize(frame.size);
    if (resized) needsLayout_ = true;
}

Layer& View::layer() {
    return madeLayer();
}

const Layer& View::layer() const {
    return madeLayer();
}

Layer& View::madeLayer() const {
    if (!layer_) {
        layer_ = layerClass();
        layer_->setBoundsSize(frame_.size);
        // What a GL layer presents goes to the window it is shown in, whichever that is by then.
        if (auto* drawable = dynamic_cast<DrawableLayer*>(layer_.get()))
            drawable->setPresentObserver([this] {
                View* top = const_cast<View*>(this);
                while (top->superview_) top = top->superview_;
                top->layerInTreeDidPresent();
            });
    }
    return *layer_;
}

std::unique_ptr<Layer> View::layerClass() const {
    return std::make_unique<Layer>();
}

void View::addSubview(std::shared_ptr<View> view) {
    if (!view || view.get() == this) return;
    view->superview_ = this;
    view->needsLayout_ = true;
    subviews_.push_back(std::move(view));
}

Window* View::window() const {
    View* top = const_cast<View*>(this);
    while (top->superview_) top = top->superview_;
    return top->asWindow();
}

View* View::hitTest(Point point) {
    if (!bounds().contains(point)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* sub = it->get();
        Point local{point.x - sub->frame_.origin.x, point.y - sub->frame_.origin.y};
        if (View* hit = sub->hitTest(local)) return hit;
    }
    return isUserInteractionEnabled() ? this : nullptr;
}

Point View::convertFromWindow(Point p) const {
    // Walk up to the window, subtracting each frame origin on the way.
    for (const View* v = this; v && v->superview_; v = v->superview_) {
        p.x -= v->frame_.origin.x;
        p.y -= v->frame_.origin.y;
    }
    return p;
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    // Copy: a layout pass may add subviews.
    auto children = subviews_;
    for (auto& child : children) child->layoutIfNeeded();
}

void View::setNeedsLayoutRecursively() {
    needsLayout_ = true;
    for (auto& child : subviews_) child->setNeedsLayoutRecursively();
}

// A view that does not handle touches passes them on to its superview.
void View::touchesBegan(const TouchSet& t, const Event* e) {
    if (superview_) superview_->touchesBegan(t, e);
}
void View::touchesMoved(const TouchSet& t, const Event* e) {
    if (superview_) superview_->touchesMoved(t, e);
}
void View::touchesEnded(const TouchSet& t, const Event* e) {
    if (superview_) superview_->touchesEnded(t, e);
}
void View::touchesCancelled(const TouchSet& t, const Event* e) {
    if (superview_) superview_->touchesCancelled(t, e);
}

}  // namespace platform
