// Scroll view dragging, inertia, elastic edges and page snapping.
#include "platform/view/ScrollView.h"

#include "platform/view/EventSystem.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Critically damped spring towards target (smoothTime: about the time to
// get there); vel is carried between calls.
float smoothDamp(float current, float target, float& vel, float smoothTime, float dt) {
    // The floor keeps omega finite when the smoothing time is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.f / smoothTime;
    float x = omega * dt;
    // This polynomial approximates exp(-x) and stays between 0 and 1 for any non-negative step, so
    // a long frame cannot make the spring blow up.
    float decay = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (vel + omega * change) * dt;
    vel = (vel - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    // If the step reached or crossed the target from the side it started on, it lands there and
    // stops instead of swinging back.
    if ((target - current > 0.f) == (out > target)) {
        out = target;
        vel = 0.f;
    }
    return out;
}

// How far a drag past the edge moves the content: less and less the
// further it goes.
float rubber(float overStretch, float viewSize) {
    if (viewSize <= 0.f) return overStretch;
    // The result keeps the sign and stays below viewSize however far the drag goes. In a view of
    // 1000, a pull of 100 moves the content about 52.
    return (1.f - 1.f / (std::fabs(overStretch) * 0.55f / viewSize + 1.f)) * viewSize * (overStretch < 0.f ? -1.f : 1.f);
}

float& axis(Vec2& v, int i) { return i == 0 ? v.x : v.y; }
float axis(const Vec2& v, int i) { return i == 0 ? v.x : v.y; }

} // namespace

std::string ScrollView::describe() const {
    std::string d = horizontal_ && vertical_ ? "both" : horizontal_ ? "horizontal" : "vertical";
    if (!scrollingEnabled_) d += " locked";
    if (View* c = content()) {
        Vec2 p = c->anchoredPosition();
        d += " content=(" + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)) + ")";
    }
    return d;
}

// These are the kinds that have a case in onPointer, so the two switches need to be kept in step.
bool ScrollView::handles(PointerKind kind) const {
    switch (kind) {
    case PointerKind::PotentialDrag:
    case PointerKind::BeginDrag:
    case PointerKind::Drag:
    case PointerKind::EndDrag:
    case PointerKind::Scroll: return true;
    default: return false;
    }
}

void ScrollView::setScrollingEnabled(bool e) {
    scrollingEnabled_ = e;
    // Dropping the speed keeps an old glide from resuming when scrolling is enabled again.
    if (!e) velocity_ = {};
}

Rect ScrollView::viewBounds() const { return viewport()->rect(); }

// The result is in the viewport's local space. Two opposite corners suffice while content and
// viewport are not rotated against each other; the min and fabs calls cope with mirrored scales.
Rect ScrollView::contentBounds() const {
    View* c = content();
    if (!c) return {};
    View* vp = viewport();
    Affine2 toViewport = vp->worldMatrix().inverse() * c->worldMatrix();
    Rect r = c->rect();
    Vec2 a = toViewport.apply({r.x, r.y}), b = toViewport.apply({r.x + r.width, r.y + r.height});
    Rect bounds{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    // Content smaller than the view counts as view-sized around its pivot.
    Rect v = viewBounds();
    // Content 300 wide at x = 0 in a view 500 wide, with pivot 0.5, is treated as spanning -100 to
    // 400. The edge checks then hold small content in place by its pivot.
    Vec2 pivot = c->pivot();
    if (bounds.width < v.width) {
        float excess = v.width - bounds.width;
        bounds.x -= excess * pivot.x;
        bounds.width = v.width;
    }
    if (bounds.height < v.height) {
        float excess = v.height - bounds.height;
        bounds.y -= excess * pivot.y;
        bounds.height = v.height;
    }
    return bounds;
}

// Returns the correction that would bring the content back to the view's edges after a move by
// delta, or zero if no gap would open. With the view's left edge at 0 and the content's at 0, a
// move of +40 gives -40.
Vec2 ScrollView::offsetFor(Vec2 delta) const {
    Vec2 offset;
    if (movement_ == Movement::Unrestricted || !content()) return offset;
    Rect c = contentBounds(), v = viewBounds();
    Vec2 cmin = c.min() + delta, cmax = c.max() + delta;
    if (horizontal_) {
        // contentBounds() is at least as large as the view, so a gap can open on only one side of
        // an axis at a time.
        if (cmin.x > v.x) offset.x = v.x - cmin.x;
        else if (cmax.x < v.x + v.width) offset.x = v.x + v.width - cmax.x;
    }
    if (vertical_) {
        if (cmax.y < v.y + v.height) offset.y = v.y + v.height - cmax.y;
        else if (cmin.y > v.y) offset.y = v.y - cmin.y;
    }
    return offset;
}

// Dragging, wheel, animation and paging move the content through here, which holds the locked axis
// still and raises onValueChanged_ only when the position really changes.
void ScrollView::moveContent(Vec2 anchoredPosition) {
    View* c = content();
    if (!c) return;
    Vec2 old = c->anchoredPosition();
    if (!horizontal_) anchoredPosition.x = old.x;
    if (!vertical_) anchoredPosition.y = old.y;
    if (anchoredPosition == old) return;
    c->setAnchoredPosition(anchoredPosition);
    onValueChanged_.invoke(normalizedPosition());
}

// Zero means the left or bottom edges meet, one the right or top edges. Content 1500 tall in a
// view of 500, with its bottom 250 below the view's, gives 0.25. Past an elastic edge the value
// leaves the 0 to 1 range.
Vec2 ScrollView::normalizedPosition() const {
    Vec2 n;
    if (!content()) return n;
    Rect c = contentBounds(), v = viewBounds();
    // An axis without overflow stays at 0, which also avoids dividing by almost nothing.
    if (c.width > v.width + 0.001f) n.x = (v.x - c.x) / (c.width - v.width);
    if (c.height > v.height + 0.001f) n.y = (v.y - c.y) / (c.height - v.height);
    return n;
}

void ScrollView::setNormalizedPosition(Vec2 p) {
    View* c = content();
    if (!c) return;
    Rect cb = contentBounds(), v = viewBounds();
    Vec2 delta;
    // This inverts normalizedPosition(): the edge position wanted for p, less the present one. p
    // is not clamped, so a value outside 0 to 1 asks for a position past the edge.
    if (cb.width > v.width) delta.x = (v.x - p.x * (cb.width - v.width)) - cb.x;
    if (cb.height > v.height) delta.y = (v.y - p.y * (cb.height - v.height)) - cb.y;
    // delta is in viewport space; the content moves in its parent's space.
    if (View* cp = c->parent()) {
        Affine2 toParent = cp->worldMatrix().inverse() * viewport()->worldMatrix();
        // applyVector is used because delta is a displacement; translation between the two spaces
        // must not be added to it.
        delta = toParent.applyVector(delta);
    }
    velocity_ = {};
    moveContent(c->anchoredPosition() + delta);
}

void ScrollView::setVerticalNormalizedPosition(float y) { setNormalizedPosition({normalizedPosition().x, y}); }
void ScrollView::setHorizontalNormalizedPosition(float x) { setNormalizedPosition({x, normalizedPosition().y}); }

// A drag runs from PotentialDrag through BeginDrag and Drag steps to EndDrag. dragging_ is set
// only when this view accepts BeginDrag, and the later steps are ignored without it.
void ScrollView::onPointer(PointerEvent& e) {
    View* c = content();
    switch (e.kind) {
    case PointerKind::PotentialDrag:
        // Pressing on gliding content stops it at once.
        velocity_ = {};
        return;
    case PointerKind::BeginDrag: {
        Vec2 d = e.position - e.pressPosition;
        // A view that scrolls along one axis gives up a drag that runs mainly along the other, so
        // a nested arrangement can scroll both ways. A vertical list passes on a movement of (30,
        // 10) but keeps an exact diagonal.
        bool across = (vertical_ && !horizontal_ && std::fabs(d.x) > std::fabs(d.y)) ||
                      (horizontal_ && !vertical_ && std::fabs(d.y) > std::fabs(d.x));
        if (!scrollingEnabled_ || across || !c) {
            passedOn_ = true;
            (e.system ? *e.system : EventSystem::global()).passOn(*this, e);
            return;
        }
        passedOn_ = false;
        dragging_ = true;
        velocity_ = {};
        // The start is the press position, not the current one, so the distance covered before the
        // drag was recognised still counts. Each step is computed from these two starting values,
        // which keeps errors from adding up.
        dragStartPointer_ = viewport()->worldToLocal(e.pressPosition);
        dragStartContent_ = c->anchoredPosition();
        onBeginDrag_.invoke(e);
        // The threshold movement counts as the first drag step.
        PointerEvent first = e;
        first.kind = PointerKind::Drag;
        onPointer(first);
        return;
    }
    case PointerKind::Drag: {
        if (!dragging_ || !c) return;
        // When scrolling is locked during a drag, the content stays still but listeners go on
        // receiving the drag.
        if (!scrollingEnabled_) {
            onDrag_.invoke(e);
            return;
        }
        Vec2 pointer = viewport()->worldToLocal(e.position);
        Vec2 delta = pointer - dragStartPointer_;
        if (View* cp = c->parent()) delta = (cp->worldMatrix().inverse() * viewport()->worldMatrix()).applyVector(delta);
        Vec2 pos = dragStartContent_ + delta;
        if (!horizontal_) pos.x = c->anchoredPosition().x;
        if (!vertical_) pos.y = c->anchoredPosition().y;
        // The position is first pulled back to the edge; elastic movement then gives part of the
        // overshoot back. At 100 past the left edge of a view 1000 wide, offset is -100 and rubber
        // gives about -52, so the content rests 52 past it.
        Vec2 offset = offsetFor(pos - c->anchoredPosition());
        pos += offset;
        if (movement_ == Movement::Elastic) {
            Vec2 vs = viewBounds().size();
            for (int i = 0; i < 2; ++i)
                if (axis(offset, i) != 0.f) axis(pos, i) -= rubber(axis(offset, i), axis(vs, i));
        }
        moveContent(pos);
        onDrag_.invoke(e);
        return;
    }
    case PointerKind::EndDrag:
        if (!dragging_) return;
        // Cleared before the callbacks so that handlers and dragEnded() see the drag as over.
        dragging_ = false;
        onEndDrag_.invoke(e);
        dragEnded();
        return;
    case PointerKind::Scroll: {
        if (!scrollingEnabled_ || !c) return;
        Vec2 delta = e.scrollDelta * scrollSensitivity_;
        // A list that scrolls only vertically also accepts a purely sideways wheel movement.
        if (vertical_ && !horizontal_ && delta.y == 0.f) delta.y = delta.x;
        // Wheel up shows what is above: the content moves down.
        Vec2 pos = c->anchoredPosition() + Vec2{horizontal_ ? -delta.x : 0.f, vertical_ ? -delta.y : 0.f};
        // Only clamped movement stops at the edge here; elastic content may pass it and is drawn
        // back by animate().
        if (movement_ == Movement::Clamped) pos += offsetFor(pos - c->anchoredPosition());
        moveContent(pos);
        return;
    }
    default: return;
    }
}

// Nothing is needed here because animate() carries on with inertia and the spring; PagedScrollView
// overrides this to choose a page.
void ScrollView::dragEnded() {}

void ScrollView::update(double dt) { animate(dt); }

void ScrollView::animate(double dtd) {
    View* c = content();
    // A zero step would also divide by zero in the speed estimate below.
    if (!c || dtd <= 0.0) return;
    float dt = static_cast<float>(dtd);
    if (!scrollingEnabled_) {
        // Frozen where it was put (an endless list holds its loader in view
        // past the edge while the next page loads).
        velocity_ = {};
        lastContent_ = c->anchoredPosition();
        return;
    }
    // With no movement added, this is how far the content lies outside its limits now.
    Vec2 offset = offsetFor({});
    if (!dragging_ && (offset != Vec2{} || velocity_ != Vec2{})) {
        Vec2 pos = c->anchoredPosition();
        for (int i = 0; i < 2; ++i) {
            // Each axis is handled separately, so one can spring back while the other still
            // glides.
            if (movement_ == Movement::Elastic && axis(offset, i) != 0.f) {
                float speed = axis(velocity_, i);
                float smooth = elasticity_;
                axis(pos, i) = smoothDamp(axis(pos, i), axis(pos, i) + axis(offset, i), speed, smooth, dt);
                // Speeds below one unit per second count as rest, so the content does not creep
                // on.
                if (std::fabs(speed) < 1.f) speed = 0.f;
                axis(velocity_, i) = speed;
                // Close enough: land exactly on the edge.
                if (std::fabs(axis(offsetFor(pos - c->anchoredPosition()), i)) < 0.5f) {
                    axis(pos, i) += axis(offsetFor(pos - c->anchoredPosition()), i);
                    axis(velocity_, i) = 0.f;
                }
            } else if (inertia_) {
                // The rate is the share of speed kept per second, and the power makes it
                // independent of frame length: a rate of 0.25 leaves half the speed after half a
                // second.
                axis(velocity_, i) *= std::pow(decelerationRate_, dt);
                if (std::fabs(axis(velocity_, i)) < 1.f) axis(velocity_, i) = 0.f;
                axis(pos, i) += axis(velocity_, i) * dt;
            } else {
                axis(velocity_, i) = 0.f;
            }
        }
        if (movement_ == Movement::Clamped) pos += offsetFor(pos - c->anchoredPosition());
        moveContent(pos);
    }
    if (dragging_ && inertia_) {
        Vec2 now = c->anchoredPosition();
        if (lastContentKnown_) {
            Vec2 v = (now - lastContent_) / dt;
            // Blending evens out jerky samples before release. A frame of 0.02 s takes 20% of the
            // new speed, and one of 0.1 s or longer takes it all.
            velocity_ = Vec2::lerp(velocity_, v, std::min(1.f, dt * 10.f));
        }
    }
    // Recorded after any move so that the next frame's speed covers just one frame.
    lastContent_ = c->anchoredPosition();
    lastContentKnown_ = true;
}

void ScrollView::layout() {
    // A resize can leave clamped content short of an edge; this closes the gap, but not while a
    // drag controls the position.
    if (movement_ == Movement::Clamped && !dragging_ && content()) moveContent(content()->anchoredPosition() + offsetFor({}));
}

// ---- PagedScrollView -------------------------------------------------------

PagedScrollView::PagedScrollView() {
    horizontal_ = true;
    vertical_ = false;
    inertia_ = false;
}

std::string PagedScrollView::describe() const {
    return ScrollView::describe() + " page=" + std::to_string(currentPage_) + "/" + std::to_string(pageCount());
}

// Counts the same children that layout() places, so a page index means the same in both.
int PagedScrollView::pageCount() const {
    View* c = content();
    if (!c) return 0;
    int n = 0;
    for (const auto& k : c->children())
        if (k->activeSelf() && !k->destroyed()) ++n;
    return n;
}

// Later pages need the content moved left, or up when vertical: page 2 of a view 1080 wide sits at
// x = -2160. The other axis keeps its position.
Vec2 PagedScrollView::pagePosition(int page) const {
    Vec2 vs = viewBounds().size();
    View* c = content();
    Vec2 pos = c ? c->anchoredPosition() : Vec2{};
    if (horizontal_) pos.x = -static_cast<float>(page) * vs.x;
    else pos.y = static_cast<float>(page) * vs.y;
    return pos;
}

void PagedScrollView::layout() {
    View* c = content();
    if (!c) return;
    Vec2 vs = viewBounds().size();
    int n = pageCount();
    if (horizontal_) {
        // The content hangs from its parent's left edge and stretches over its height. With the
        // pivot on that edge too, position 0 shows the first page.
        c->setAnchors({0.f, 0.f}, {0.f, 1.f});
        c->setPivot({0.f, 0.5f});
        c->setSizeDelta({vs.x * static_cast<float>(n), 0.f});
    } else {
        c->setAnchors({0.f, 1.f}, {1.f, 1.f});
        c->setPivot({0.5f, 1.f});
        c->setSizeDelta({0.f, vs.y * static_cast<float>(n)});
    }
    int i = 0;
    // Read after the resize above, since the page corners are derived from it.
    Rect r = c->rect();
    for (const auto& k : c->children()) {
        // Skipped children do not advance i, so a hidden page leaves no gap.
        if (!k->activeSelf() || k->destroyed()) continue;
        k->setAnchors({0.f, 1.f}, {0.f, 1.f});
        k->setSizeDelta(vs);
        Vec2 topLeft = horizontal_ ? Vec2{r.x + static_cast<float>(i) * vs.x, r.y + r.height}
                                   : Vec2{r.x, r.y + r.height - static_cast<float>(i) * vs.y};
        Vec2 pivot = k->pivot();
        k->setLocalPosition({topLeft.x + pivot.x * vs.x, topLeft.y - (1.f - pivot.y) * vs.y});
        ++i;
    }
    // The target may have gone when pages were removed. The inner max keeps the upper bound from
    // falling below the lower one when there are none.
    targetPage_ = std::clamp(targetPage_, 0, std::max(0, n - 1));
    if (!dragging_ && !snapping_) moveContent(pagePosition(targetPage_));
}

// An animated change only sets the target and starts the snap; currentPage_ and onPageChanged_
// follow when animate() finishes it. An immediate change updates both here.
void PagedScrollView::goToPage(int page, bool animated) {
    int n = pageCount();
    if (n == 0) return;
    targetPage_ = std::clamp(page, 0, n - 1);
    if (View* c = content()) {
        // Requiring a positive duration also protects the division by it in animate().
        if (animated && snapDuration_ > 0.f) {
            snapping_ = true;
            snapElapsed_ = 0.f;
            snapFrom_ = c->anchoredPosition();
            return;
        }
        snapping_ = false;
        moveContent(pagePosition(targetPage_));
    }
    if (currentPage_ != targetPage_) {
        currentPage_ = targetPage_;
        onPageChanged_.invoke(currentPage_);
    }
}

void PagedScrollView::dragEnded() {
    View* c = content();
    if (!c) return;
    Vec2 vs = viewBounds().size();
    float pageSize = horizontal_ ? vs.x : vs.y;
    if (pageSize <= 0.f) return;
    Vec2 pos = c->anchoredPosition();
    // The position in pages, with a fraction. At x = -1250 with pages of 1000 and page 1 current,
    // at is 1.25 and moved is 0.25, so page 2 is chosen although rounding gives 1.
    float at = horizontal_ ? -pos.x / pageSize : pos.y / pageSize;
    float moved = at - static_cast<float>(currentPage_);
    int target = static_cast<int>(std::lround(at));
    // A fifth of a page past the current one turns the page.
    if (std::fabs(moved) > 0.2f) target = currentPage_ + (moved > 0.f ? 1 : -1);
    // A drag over more than one page goes to the nearest page instead of the neighbour: from page
    // 1 to 3.4 selects 3.
    if (std::fabs(moved) > 1.f) target = static_cast<int>(std::lround(at));
    velocity_ = {};
    goToPage(target, true);
}

// This replaces the base animation entirely, so pages have no glide or edge spring; the snap also
// brings back content pulled past the first or last page.
void PagedScrollView::animate(double dt) {
    View* c = content();
    if (!c) return;
    if (!snapping_) {
        lastContent_ = c->anchoredPosition();
        return;
    }
    snapElapsed_ += static_cast<float>(dt);
    float t = std::min(1.f, snapElapsed_ / snapDuration_);
    // The movement starts fast and slows towards the end: half the time covers 87.5% of the way.
    float eased = 1.f - (1.f - t) * (1.f - t) * (1.f - t);
    // The target position is worked out anew each frame, so a viewport resized during the snap
    // still ends on the page.
    moveContent(Vec2::lerp(snapFrom_, pagePosition(targetPage_), eased));
    if (t >= 1.f) {
        // Cleared before the notification so that a handler can start another snap with
        // goToPage().
        snapping_ = false;
        if (currentPage_ != targetPage_) {
            currentPage_ = targetPage_;
            onPageChanged_.invoke(currentPage_);
        }
    }
}

} // namespace tavrin
