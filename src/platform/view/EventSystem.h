// Hit testing and pointer dispatch. A press finds the topmost tap surface
// under the pointer over a list of roots (later roots and later siblings are
// on top) and honours rotation, scale, masks, opacity groups, the alpha
// threshold and active flags. Each event then goes to the first component,
// from the hit view up through its ancestors, that handles its kind. A
// movement past the drag threshold turns the gesture into a drag (and there
// is no click); a handler may pass the event on to the handlers above it.
#pragma once

#include "platform/view/Component.h"
#include "platform/view/Geometry.h"
#include "platform/view/View.h"

#include <vector>

namespace tavrin {

struct HitResult {
    View* view = nullptr; // the topmost tap surface, nullptr when none
    Vec2 local;           // the point in its space
};

// The topmost surface under a canvas point in one tree, or over several
// roots (the last root is on top).
HitResult hitTest(View& root, Vec2 point);
HitResult hitTest(const std::vector<View*>& roots, Vec2 point);
// The component that handles a kind on the view or its nearest ancestor.
Component* findHandler(View* from, PointerKind kind);

class EventSystem {
public:
    // The roots taps go to, bottom first; set by the frame loop each frame.
    void setRoots(std::vector<View*> roots) { roots_ = std::move(roots); }
    const std::vector<View*>& roots() const { return roots_; }

    // Movement (canvas units) before a press becomes a drag.
    float dragThreshold() const { return dragThreshold_; }
    void setDragThreshold(float t) { dragThreshold_ = t; }

    void pointerDown(Vec2 position, int pointer = 0);
    void pointerMove(Vec2 position, int pointer = 0);
    void pointerUp(Vec2 position, int pointer = 0);
    void scroll(Vec2 position, Vec2 delta);
    // Ends any gesture without a click (the scene changed under it).
    void cancel();

    // For a handler: sends the event to the next handler of its kind above
    // `from`'s view. Returns whether one took it. During a drag, passing on
    // BeginDrag makes that ancestor the receiver of the rest of the drag.
    bool passOn(Component& from, PointerEvent& event);

    bool pointerDown() const { return down_; }
    View* pressedView() const { return pressed_.get(); }

    // The process-wide system the frame loop feeds.
    static EventSystem& global();

private:
    // The event of a move or release while a press is held.
    PointerEvent pressedEvent(Vec2 position, int pointer) const;
    void send(Component* handler, PointerEvent& event);

    std::vector<View*> roots_;
    float dragThreshold_ = 10.f;
    bool down_ = false;
    bool dragging_ = false;
    int pointer_ = 0;
    Vec2 pressPosition_;
    Vec2 lastPosition_;
    ViewHandle hit_;
    ViewHandle pressed_;
    ViewHandle dragReceiverView_;
    Component* dragReceiver_ = nullptr;
};

} // namespace tavrin
