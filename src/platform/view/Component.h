// The base of everything attached to a view: pictures, texts, controls,
// layouts, and the game's own controllers. A component belongs to exactly one
// view and lives as long as it. The virtual hooks below are how the frame
// loop, the layout pass and pointer dispatch reach components, so other
// modules (particle emitters, screen controllers) add behaviour by deriving.
#pragma once

#include "platform/view/Geometry.h"

#include <cstdint>
#include <string>

namespace tavrin {

class View;
class EventSystem;

// Kinds of pointer event, in the order a press-drag-release produces them.
enum class PointerKind {
    Press,
    Release,
    Click,
    PotentialDrag,
    BeginDrag,
    Drag,
    EndDrag,
    Scroll,
};

// One pointer event. Positions are in canvas units (y up).
struct PointerEvent {
    PointerKind kind = PointerKind::Press;
    int pointer = 0;
    Vec2 position;      // where the pointer is now
    Vec2 pressPosition; // where it went down
    Vec2 delta;         // movement since the previous event of this gesture
    Vec2 scrollDelta;   // wheel movement (Scroll only)
    View* target = nullptr;    // the view that was hit
    View* pressedView = nullptr; // the view whose handler took the press
    bool dragging = false;
    EventSystem* system = nullptr; // the dispatcher that sent it (for passing it on)
};

class Component {
public:
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    View& view() const { return *view_; }

    // A disabled component is skipped by updates, dispatch, layout and drawing.
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Name used in tree dumps and error messages.
    virtual std::string typeName() const { return "Component"; }

    // Called once, after the layout that created the view has been applied
    // (fields set, all siblings present): the place to bind children.
    virtual void awake() {}
    // Called once, before the first update the component receives.
    virtual void start() {}
    // Called every frame while the view is active in the hierarchy.
    virtual void update(double /*dt*/) {}
    // Called when the view becomes active or inactive in the hierarchy.
    virtual void onEnable() {}
    virtual void onDisable() {}
    // Called when the view is destroyed, before it is detached.
    virtual void onDestroy() {}

    // Layout pass, children first. A layout component arranges the children
    // of its view; a size fitter sets its view's size. preferredSize reports
    // the size this component wants (texts, layout groups); nullopt-like
    // negative values mean "no opinion" on that axis.
    virtual void layout() {}
    virtual Vec2 preferredSize() const { return {-1.f, -1.f}; }
    // Layout order within a view: layout groups (0) before size fitters (1).
    virtual int layoutOrder() const { return 0; }

    // True for components that take part in hit testing as a surface
    // (pictures, texts). contains() refines the view's rectangle test
    // (alpha threshold); it gets the point in the view's local space.
    virtual bool isTapSurface() const { return false; }

    // What the component draws, summed up so the frame loop can tell a
    // frame that looks like the last one: `hash` 0 means it draws nothing,
    // and any change of what it draws changes the hash. `overflow` is how
    // far it may draw beyond its view's rectangle, in multiples of that
    // rectangle's size on each side (texts); negative means anywhere
    // (particles).
    struct DrawSummary {
        std::uint64_t hash = 0;
        float overflow = 0.f;
    };
    virtual DrawSummary drawSummary() const { return {}; }
    virtual bool containsLocal(Vec2 /*local*/) const { return true; }

    // Pointer handling: return true when this component takes events of the
    // kind. The dispatcher sends each event to the first component, from the
    // hit view up through its ancestors, that handles the kind.
    virtual bool handles(PointerKind /*kind*/) const { return false; }
    virtual void onPointer(PointerEvent& /*event*/) {}

    // Tree dumps show this after the type name ("text='Buy'").
    virtual std::string describe() const { return {}; }

    // Run awake()/start() once each; the layout loader and the frame loop
    // call these, so a component added by code at any time gets both.
    void runAwake() {
        if (awoken_) return;
        awoken_ = true;
        awake();
    }
    void runStart() {
        if (started_) return;
        started_ = true;
        start();
    }
    bool awoken() const { return awoken_; }
    bool started() const { return started_; }

protected:
    Component() = default;

private:
    friend class View;
    View* view_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
};

} // namespace tavrin
