// The game's scroll views, as controllers on a view that carries the
// engine's scroll view (scroll="vertical" in the layout):
//
// MyScrollView watches the drags of its scroll view: `Dragging` is true from
// the start to the end of a drag by the user, and a starting drag reveals
// the list's load-more marker (canRefresh). Paged lists poll both.
//
// nestedScrollHandler is for a scroll view inside another that scrolls the
// other way (a vertical list on a horizontal page). It takes the drag events
// in place of its scroll view: a drag mostly along an axis this view cannot
// scroll goes to the enclosing handlers (every component handling that kind
// of event on the fourth ancestor and each ancestor above it), any other
// drag scrolls this view.
#pragma once

#include "platform/layout/Controller.h"
#include "platform/view/ScrollView.h"

namespace tavrin {

// If the content is taller than the view and the content's first child is
// inactive, activates that child (the "EndlessImage" loader). Returns
// whether it did.
bool canRefresh(ScrollView& scroll);

class MyScrollView : public Controller {
public:
    bool Dragging = false;

    void awake() override;
    bool canRefresh();
    ScrollView& scroll() const { return *scroll_; }

private:
    ScrollView* scroll_ = nullptr;
};

class nestedScrollHandler : public Controller {
public:
    bool Dragging = false;
    bool routeToParent = false;
    // Kept for layouts that name the outer list; routing does not read it.
    ViewHandle parentScroll;

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void update(double dt) override;
    void layout() override;
    // Stands in for its disabled scroll view as the surface that takes
    // drags over the whole view.
    bool isTapSurface() const override { return scroll_ != nullptr; }
    bool handles(PointerKind kind) const override;
    void onPointer(PointerEvent& event) override;

    bool canRefresh();
    ScrollView& scroll() const { return *scroll_; }

    // The enclosing handlers of an event kind: the enabled components that
    // handle it on the fourth ancestor of `view` and every ancestor above,
    // nearest first, each view's components in order.
    static std::vector<Component*> enclosingHandlers(View& view, PointerKind kind);

private:
    void passToParents(PointerEvent& event);
    ScrollView* scroll_ = nullptr;
};

} // namespace tavrin
