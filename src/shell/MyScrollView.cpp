// Scroll views with drag state and cross-direction drag routing.
#include "shell/MyScrollView.h"

#include <cmath>

namespace tavrin {

// Reveals a list's loader as a drag starts and keeps the Dragging flag that paged lists read.
// MyScrollView listens to its scroll view, while nestedScrollHandler switches its own off and
// passes it events, updates and layout by hand. At BeginDrag the nested handler chooses itself or
// the enclosing handlers, and routeToParent holds that choice until EndDrag. awake must run first,
// because it sets the scroll_ pointer that the other methods dereference.
bool canRefresh(ScrollView& scroll) {
    View* content = scroll.content();
    if (!content || content->childCount() == 0)
        return false;
    // Content exactly as tall as the view counts as fitting, so its loader stays hidden.
    if (content->size().y <= scroll.viewport()->size().y)
        return false;
    View* first = content->child(0);
    if (first->activeSelf())
        return false;
    first->setActive(true);
    return true;
}

void MyScrollView::awake() {
    scroll_ = &view().require<ScrollView>();
    // Both callbacks live on the same view as this controller, so `this`
    // outlives them.
    scroll_->onBeginDrag().add([this](const PointerEvent&) {
        canRefresh();
        Dragging = true;
    });
    scroll_->onEndDrag().add([this](const PointerEvent&) { Dragging = false; });
}

bool MyScrollView::canRefresh() {
    return tavrin::canRefresh(*scroll_);
}

void nestedScrollHandler::declare(ControllerDecl& s) {
    s.field("parentScroll", parentScroll);
}

void nestedScrollHandler::awake() {
    scroll_ = &view().require<ScrollView>();
    // The scroll view no longer receives events, updates or layout on its
    // own: this controller decides each drag and drives it.
    scroll_->setEnabled(false);
}

void nestedScrollHandler::update(double dt) {
    scroll_->update(dt);
}

void nestedScrollHandler::layout() {
    scroll_->layout();
}

bool nestedScrollHandler::canRefresh() {
    return tavrin::canRefresh(*scroll_);
}

bool nestedScrollHandler::handles(PointerKind kind) const {
    // Before awake there is no scroll view, so no event kind is accepted.
    return scroll_ && scroll_->handles(kind);
}

std::vector<Component*> nestedScrollHandler::enclosingHandlers(View& view, PointerKind kind) {
    std::vector<Component*> out;
    View* a = &view;
    // Four steps reach the fourth ancestor; with fewer ancestors the pointer becomes null and the
    // result is empty.
    for (int i = 0; i < 4 && a; ++i)
        a = a->parent();
    for (; a; a = a->parent())
        for (const auto& c : a->components())
            if (c->enabled() && c->handles(kind))
                out.push_back(c.get());
    return out;
}

void nestedScrollHandler::passToParents(PointerEvent& event) {
    for (Component* c : enclosingHandlers(view(), event.kind)) {
        // Each handler gets a fresh copy, so its changes to the event reach neither the next
        // handler nor the caller.
        PointerEvent copy = event;
        c->onPointer(copy);
    }
}

void nestedScrollHandler::onPointer(PointerEvent& e) {
    switch (e.kind) {
    case PointerKind::PotentialDrag:
        // The direction is not known yet, so both sides are prepared for the drag.
        passToParents(e);
        scroll_->onPointer(e);
        return;
    case PointerKind::BeginDrag: {
        Vec2 d = e.position - e.pressPosition;
        float dx = std::fabs(d.x), dy = std::fabs(d.y);
        // In a vertical-only list a move of (30, 10) goes to the parents, while (10, 30) and the
        // tie (20, 20) stay here.
        if ((!scroll_->horizontal() && dx > dy) || (!scroll_->vertical() && dy > dx)) {
            routeToParent = true;
            passToParents(e);
            return;
        }
        routeToParent = false;
        scroll_->onPointer(e);
        canRefresh();
        Dragging = true;
        return;
    }
    case PointerKind::Drag:
        if (routeToParent)
            passToParents(e);
        else
            scroll_->onPointer(e);
        return;
    case PointerKind::EndDrag:
        if (routeToParent)
            passToParents(e);
        else {
            scroll_->onPointer(e);
            Dragging = false;
        }
        // Cleared last, because the branch above still needs the choice to deliver the end to the
        // right side.
        routeToParent = false;
        return;
    default:
        scroll_->onPointer(e);
        return;
    }
}

} // namespace tavrin
