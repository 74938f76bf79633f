// Scroll views. The content view moves inside the viewport (the scroll
// view's own view unless another is set) when the pointer drags; on release
// it keeps moving with decaying velocity (inertia) and springs back inside
// the edges (elastic) or stops at them (clamped). A drag mostly across the
// scroll axis is passed on to the handlers of the ancestors, so a horizontal
// list inside a vertical page scrolls the page. The paged variant snaps to
// one child of the content at a time.
#pragma once

#include "platform/view/Action.h"
#include "platform/view/Component.h"
#include "platform/view/View.h"

namespace tavrin {

class ScrollView : public Component {
public:
    enum class Movement { Unrestricted, Elastic, Clamped };

    std::string typeName() const override { return "ScrollView"; }
    std::string describe() const override;

    View* content() const { return content_.get(); }
    void setContent(View* v) { content_ = v; }
    // The visible area; the scroll view's own view when not set.
    View* viewport() const { return viewport_ ? viewport_.get() : &view(); }
    void setViewport(View* v) { viewport_ = v; }

    bool horizontal() const { return horizontal_; }
    void setHorizontal(bool h) { horizontal_ = h; }
    bool vertical() const { return vertical_; }
    void setVertical(bool v) { vertical_ = v; }
    Movement movement() const { return movement_; }
    void setMovement(Movement m) { movement_ = m; }
    float elasticity() const { return elasticity_; }
    void setElasticity(float e) { elasticity_ = e; }
    bool inertia() const { return inertia_; }
    void setInertia(bool i) { inertia_ = i; }
    // Fraction of velocity kept after one second.
    float decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(float r) { decelerationRate_ = r; }
    float scrollSensitivity() const { return scrollSensitivity_; }
    void setScrollSensitivity(float s) { scrollSensitivity_ = s; }

    // Scrolling off: drags pass on to ancestors and the content stays where
    // it is, even past an edge (no spring, no inertia): the endless lists
    // turn it off while a page loads.
    bool scrollingEnabled() const { return scrollingEnabled_; }
    void setScrollingEnabled(bool e);

    Vec2 velocity() const { return velocity_; }
    void setVelocity(Vec2 v) { velocity_ = v; }
    void stopMovement() { velocity_ = {}; }
    bool dragging() const { return dragging_; }

    // Content position as fractions: (0,0) shows the bottom-left end of the
    // content, (1,1) the top-right; an axis whose content fits is 0.
    Vec2 normalizedPosition() const;
    void setNormalizedPosition(Vec2 p);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void setVerticalNormalizedPosition(float y);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    void setHorizontalNormalizedPosition(float x);

    // Content position changed (drag, inertia, spring, setters).
    Action<Vec2>& onValueChanged() { return onValueChanged_; }
    Action<const PointerEvent&>& onBeginDrag() { return onBeginDrag_; }
    Action<const PointerEvent&>& onDrag() { return onDrag_; }
    Action<const PointerEvent&>& onEndDrag() { return onEndDrag_; }

    // The whole view takes drags, the gaps between its rows included, and
    // nothing beneath it is tapped through it.
    bool isTapSurface() const override { return true; }
    bool handles(PointerKind kind) const override;
    void onPointer(PointerEvent& event) override;
    void update(double dt) override;
    void layout() override;

protected:
    // Content bounds and viewport bounds in the viewport's space.
    Rect contentBounds() const;
    Rect viewBounds() const;
    // How far the content lies outside the edges if moved by delta.
    Vec2 offsetFor(Vec2 delta) const;
    void moveContent(Vec2 anchoredPosition);
    virtual void dragEnded();
    virtual void animate(double dt);

    ViewHandle content_;
    ViewHandle viewport_;
    bool horizontal_ = false;
    bool vertical_ = true;
    Movement movement_ = Movement::Elastic;
    float elasticity_ = 0.1f;
    bool inertia_ = true;
    float decelerationRate_ = 0.135f;
    float scrollSensitivity_ = 1.f;
    bool scrollingEnabled_ = true;

    Vec2 velocity_;
    bool dragging_ = false;
    bool passedOn_ = false; // the current drag went to an ancestor
    Vec2 dragStartContent_;
    Vec2 dragStartPointer_;
    Vec2 lastContent_;
    bool lastContentKnown_ = false;

    Action<Vec2> onValueChanged_;
    Action<const PointerEvent&> onBeginDrag_;
    Action<const PointerEvent&> onDrag_;
    Action<const PointerEvent&> onEndDrag_;
};

// Pages are the content's active children, laid side by side along the
// scroll axis, each the size of the viewport. A drag ends on the nearest
// page, or on the next one in the drag's direction when it was quick.
class PagedScrollView : public ScrollView {
public:
    PagedScrollView();
    std::string typeName() const override { return "PagedScrollView"; }
    std::string describe() const override;

    int pageCount() const;
    int currentPage() const { return currentPage_; }
    int targetPage() const { return targetPage_; }
    // Moves to a page (clamped); animated snaps over snapDuration.
    void goToPage(int page, bool animate = true);
    void nextPage() { goToPage(targetPage_ + 1); }
    void previousPage() { goToPage(targetPage_ - 1); }
    float snapDuration() const { return snapDuration_; }
    void setSnapDuration(float s) { snapDuration_ = s; }
    // Runs when the snap reaches a page other than the previous one.
    Action<int>& onPageChanged() { return onPageChanged_; }

    void layout() override;

protected:
    void dragEnded() override;
    void animate(double dt) override;

private:
    Vec2 pagePosition(int page) const;
    int currentPage_ = 0;
    int targetPage_ = 0;
    float snapDuration_ = 0.25f;
    bool snapping_ = false;
    float snapElapsed_ = 0.f;
    Vec2 snapFrom_;
    Action<int> onPageChanged_;
};

} // namespace tavrin
