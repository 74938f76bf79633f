// Hit testing and the pointer gesture state machine.
#include "platform/view/EventSystem.h"

#include "platform/view/OpacityGroup.h"

namespace tavrin {

namespace {

// Children are on top of their parent and later siblings on top of earlier
// ones, so the walk is the draw order reversed.
bool hitRec(View& v, const Affine2& parentWorld, bool passThrough, Vec2 point, HitResult& out) {
    if (!v.activeSelf()) return false;
    Affine2 world = parentWorld * v.localMatrix();
    bool masked = false, surface = false;
    for (const auto& c : v.components()) {
        if (!c->enabled()) continue;
        // Pass-through holds for this view and its subtree. It is inherited until a group that
        // ignores its parents and blocks taps makes the branch tappable again.
        if (auto* g = dynamic_cast<const OpacityGroup*>(c.get()))
            passThrough = (g->ignoreParentGroups() ? false : passThrough) || !g->blocksTaps();
        else if (dynamic_cast<const Mask*>(c.get()))
            masked = true;
        else if (c->isTapSurface())
            surface = true;
    }
    // The point in this view's space is needed only to test a mask or a surface.
    Vec2 local;
    Rect rect;
    if (masked || (surface && !passThrough)) {
        // A view scaled to zero has no real inverse; the point then lands around 1e30, outside the
        // rectangle, and misses.
        local = world.inverse().apply(point);
        rect = v.rect();
        // Rejecting here, before the children are tried, keeps parts of them that stick out of the
        // mask from being tapped.
        if (masked && !rect.contains(local)) return false;
    }
    const auto& kids = v.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (hitRec(**it, world, passThrough, point, out)) return true;
    // The order of these checks matters: the local point and rectangle were computed only for a
    // surface that is not passed through.
    if (passThrough || !surface || !rect.contains(local)) return false;
    // A surface can still refuse a point inside the rectangle through containsLocal. If all
    // refuse, the search goes on with whatever lies below.
    for (const auto& c : v.components()) {
        if (c->enabled() && c->isTapSurface() && c->containsLocal(local)) {
            out.view = &v;
            out.local = local;
            return true;
        }
    }
    return false;
}

} // namespace

HitResult hitTest(View& root, Vec2 point) {
    HitResult r;
    if (!root.activeInHierarchy()) return r;
    Affine2 parentWorld = root.parent() ? root.parent()->worldMatrix() : Affine2{};
    // Groups above the root count as well, so testing a subtree starts with the pass-through state
    // it would inherit.
    bool pass = root.parent() ? !groupsBlockTaps(*root.parent()) : false;
    hitRec(root, parentWorld, pass, point, r);
    return r;
}

HitResult hitTest(const std::vector<View*>& roots, Vec2 point) {
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        if (!*it) continue;
        HitResult r = hitTest(**it, point);
        if (r.view) return r;
    }
    return {};
}

// Within a view the first enabled component that handles the kind wins. Button answers by kind
// alone, so a button that is not interactable still takes the click and nothing above it gets one.
Component* findHandler(View* from, PointerKind kind) {
    for (View* v = from; v; v = v->parent())
        for (const auto& c : v->components())
            if (c->enabled() && c->handles(kind)) return c.get();
    return nullptr;
}

EventSystem& EventSystem::global() {
    static EventSystem system;
    return system;
}

// The handler is dereferenced to reach its view, so it must still exist. Callers with a stored
// receiver check its view handle first. Setting the system on the event lets the handler call
// passOn.
void EventSystem::send(Component* handler, PointerEvent& event) {
    if (!handler) return;
    ViewHandle alive(&handler->view());
    if (!alive) return;
    event.system = this;
    handler->onPointer(event);
}

void EventSystem::pointerDown(Vec2 position, int pointer) {
    // A new press replaces one still held, and cancel gives a running drag its EndDrag first.
    if (down_) cancel();
    down_ = true;
    dragging_ = false;
    pointer_ = pointer;
    pressPosition_ = position;
    lastPosition_ = position;
    HitResult hit = hitTest(roots_, position);
    hit_ = hit.view;
    PointerEvent e;
    e.pointer = pointer;
    e.position = e.pressPosition = position;
    e.target = hit.view;
    Component* press = findHandler(hit.view, PointerKind::Press);
    Component* click = findHandler(hit.view, PointerKind::Click);
    // The click handler's view is remembered, not the hit view, because pointerUp compares
    // handlers' views.
    pressed_ = click ? &click->view() : nullptr;
    e.pressedView = pressed_.get();
    if (press) {
        e.kind = PointerKind::Press;
        send(press, e);
    }
    Component* drag = findHandler(hit.view, PointerKind::BeginDrag);
    // The receiver is set before PotentialDrag goes out, since passOn moves the drag only when the
    // component passing on is the current receiver.
    dragReceiver_ = drag;
    dragReceiverView_ = drag ? &drag->view() : nullptr;
    if (Component* potential = findHandler(hit.view, PointerKind::PotentialDrag)) {
        e.kind = PointerKind::PotentialDrag;
        send(potential, e);
    }
}

PointerEvent EventSystem::pressedEvent(Vec2 position, int pointer) const {
    PointerEvent e;
    e.pointer = pointer;
    e.position = position;
    e.pressPosition = pressPosition_;
    e.target = hit_.get();
    e.pressedView = pressed_.get();
    return e;
}

void EventSystem::pointerMove(Vec2 position, int pointer) {
    // Moves of another pointer are ignored while one holds the press.
    if (!down_ || pointer != pointer_) return;
    PointerEvent e = pressedEvent(position, pointer);
    if (!dragging_) {
        // Reaching the threshold is enough: with the default of 10, a move of 6 across and 8 up
        // starts a drag.
        if ((position - pressPosition_).length() < dragThreshold_) return;
        if (!dragReceiver_ || !dragReceiverView_) return; // nothing drags: a click may still follow
        dragging_ = true;
        pressed_.reset(); // a drag is never a click
        e.kind = PointerKind::BeginDrag;
        e.dragging = true;
        // The first delta covers the whole way from the press, so no movement is lost: x going 0,
        // 12, 15 gives deltas of 12 and 3.
        e.delta = position - pressPosition_;
        Component* receiver = dragReceiver_;
        send(receiver, e);
        lastPosition_ = position;
        return;
    }
    e.kind = PointerKind::Drag;
    e.dragging = true;
    e.delta = position - lastPosition_;
    lastPosition_ = position;
    if (dragReceiver_ && dragReceiverView_) send(dragReceiver_, e);
}

void EventSystem::pointerUp(Vec2 position, int pointer) {
    if (!down_ || pointer != pointer_) return;
    // Cleared before any event is sent, so handlers called below already see no press held.
    down_ = false;
    PointerEvent e = pressedEvent(position, pointer);
    // Release goes to the handler above the view that was pressed, wherever the pointer is now,
    // and comes before EndDrag or Click.
    if (Component* release = findHandler(hit_.get(), PointerKind::Release)) {
        e.kind = PointerKind::Release;
        send(release, e);
    }
    if (dragging_) {
        dragging_ = false;
        e.kind = PointerKind::EndDrag;
        e.dragging = true;
        e.delta = position - lastPosition_;
        if (dragReceiver_ && dragReceiverView_) send(dragReceiver_, e);
    } else if (View* pressed = pressed_.get()) {
        HitResult now = hitTest(roots_, position);
        Component* click = findHandler(now.view, PointerKind::Click);
        // Pressing one child of a button and releasing on another still clicks, since both lead up
        // to the same handler view. Releasing over a different handler does not.
        if (click && &click->view() == pressed) {
            e.kind = PointerKind::Click;
            e.target = now.view;
            send(click, e);
        }
    }
    pressed_.reset();
    hit_.reset();
    dragReceiver_ = nullptr;
    dragReceiverView_.reset();
}

void EventSystem::scroll(Vec2 position, Vec2 delta) {
    // Scrolling tests the current position and leaves the gesture state alone, so it also works
    // while a press is held.
    HitResult hit = hitTest(roots_, position);
    if (Component* h = findHandler(hit.view, PointerKind::Scroll)) {
        PointerEvent e;
        e.kind = PointerKind::Scroll;
        e.position = position;
        e.scrollDelta = delta;
        e.target = hit.view;
        send(h, e);
    }
}

void EventSystem::cancel() {
    // Only a drag that has begun is told of its end, at the last known position; a plain press is
    // dropped without an event.
    if (dragging_ && dragReceiver_ && dragReceiverView_) {
        PointerEvent e;
        e.kind = PointerKind::EndDrag;
        e.position = lastPosition_;
        e.pressPosition = pressPosition_;
        e.dragging = true;
        send(dragReceiver_, e);
    }
    down_ = false;
    dragging_ = false;
    pressed_.reset();
    hit_.reset();
    dragReceiver_ = nullptr;
    dragReceiverView_.reset();
}

bool EventSystem::passOn(Component& from, PointerEvent& event) {
    // The search starts at the parent, so other components on the same view are not considered.
    Component* next = findHandler(from.view().parent(), event.kind);
    if (!next) return false;
    if (event.kind == PointerKind::BeginDrag || event.kind == PointerKind::PotentialDrag) {
        // The receiver changes before the event is sent, so if the next handler passes it on as
        // well, the drag moves up with it again. Passing on a Drag event leaves the receiver as it
        // is.
        if (dragReceiver_ == &from) {
            dragReceiver_ = next;
            dragReceiverView_ = &next->view();
        }
    }
    send(next, event);
    return true;
}

} // namespace tavrin
