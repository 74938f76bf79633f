// The view tree. A View is a named node with ordered children, an active
// flag, UI geometry and components. Geometry follows the common UI model:
// a view's rectangle is placed inside its parent's rectangle by anchors
// (fractions of the parent's size), a pivot (fraction of its own size), an
// anchored position (pivot offset from the anchor reference point) and a size
// delta (size beyond the anchors' span); local scale and z rotation turn
// about the pivot. Units are canvas units with y up.
//
// Ownership: a parent owns its children; root views are owned by whoever
// created them (the scene manager, tests). destroy() detaches a view at once
// (the parent's child count drops immediately), ends its lifetime and the
// lifetimes of its descendants (tweens, tasks and handles then leave it
// alone) and frees it in flushDestroyed(), which the frame loop calls at the
// end of every frame.
#pragma once

#include "platform/core/Lifetime.h"
#include "platform/view/Component.h"
#include "platform/view/Geometry.h"
#include "platform/view/SafeArea.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tavrin {

// A developer's mistake met at run time: a missing child, a missing
// component, a bad path. The message names the path.
class ViewError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class View {
public:
    explicit View(std::string name = "View");
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    static std::unique_ptr<View> create(std::string name = "View") {
        return std::make_unique<View>(std::move(name));
    }

    // ---- identity -------------------------------------------------------
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // Names from the root down, joined by "/" (the root's own name first).
    std::string fullPath() const;
    // The path from `ancestor` (exclusive) down to this view; "" for itself.
    std::string pathFrom(const View& ancestor) const;

    const std::vector<std::string>& tags() const { return tags_; }
    bool hasTag(std::string_view tag) const;
    void addTag(std::string tag);
    void removeTag(std::string_view tag);

    // Liveness: handles, tweens and tasks hold ref() and check it.
    LifetimeRef ref() const { return lifetime_.ref(); }
    // True once destroy() ran on this view or an ancestor.
    bool destroyed() const { return destroyed_; }

    // ---- hierarchy ------------------------------------------------------
    View* parent() const { return parent_; }
    View& root();
    const View& root() const;
    int childCount() const { return static_cast<int>(children_.size()); }
    // nullptr when out of range.
    View* child(int index) const;
    const std::vector<std::unique_ptr<View>>& children() const { return children_; }
    bool isAncestorOf(const View& other) const;

    // Adds a view at `index` (-1 = last) and returns it.
    View* addChild(std::unique_ptr<View> child, int index = -1);
    View* createChild(std::string name, int index = -1);
    // Moves this view under `newParent` (at `index`, -1 = last). With
    // keepWorld the world position, rotation and scale stay where they were
    // (the anchored position is recomputed); otherwise the local values stay.
    // Moving a root view under a parent takes ownership from `owner`, which
    // must hold it (use adopt()); throws ViewError on a cycle.
    void setParent(View* newParent, bool keepWorld = false, int index = -1);
    // For root views: hands the owning pointer to a new parent.
    static View* adopt(std::unique_ptr<View> view, View& newParent, bool keepWorld = false, int index = -1);
    // Takes this view out of its parent and returns ownership (no destroy).
    std::unique_ptr<View> detach();

    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsLastSibling();
    void setAsFirstSibling();

    // Relative path lookup: names joined by "/"; "#N" is the child at index
    // N; ".." is the parent. The first child with a matching name wins.
    // find() gives nullptr when any step is missing; get() throws ViewError
    // naming the full path searched and the step that failed.
    View* find(std::string_view path) const;
    View& get(std::string_view path) const;
    // Typed lookup: the component T on the view at `path`; throws ViewError
    // naming the path when the view or the component is missing.
    template <class T> T& get(std::string_view path) const { return get(path).require<T>(); }
    // Depth-first search of the whole subtree (not this view) by name.
    View* findDescendant(std::string_view name) const;
    // Every view in the subtree (this one included) carrying the tag.
    std::vector<View*> findWithTag(std::string_view tag);

    // Pre-order walk over this view and its descendants (inactive ones too).
    // The callback must not add or remove views of the walked subtree.
    void forEach(const std::function<void(View&)>& fn);

    // Destroys the view (see the file comment). Safe to call twice.
    void destroy();
    // Destroys a root view handed over by its owner; freed with the rest.
    static void destroyRoot(std::unique_ptr<View> root);
    // Frees every view destroyed so far. Called by the frame loop.
    static void flushDestroyed();
    static std::size_t pendingDestroyCount();

    // ---- activity -------------------------------------------------------
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool active);

    // ---- components -----------------------------------------------------
    template <class T, class... Args> T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        attachComponent(std::move(owned));
        return ref;
    }
    Component& attachComponent(std::unique_ptr<Component> component);
    // The first component of type T (or derived from it), or nullptr.
    template <class T> T* component() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    // Like component(), but throws ViewError naming the view's path.
    template <class T> T& require() const {
        if (T* t = component<T>()) return *t;
        throwMissingComponent(typeid(T).name());
    }
    template <class T> bool has() const { return component<T>() != nullptr; }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // ---- geometry -------------------------------------------------------
    Vec2 anchorMin() const { return anchorMin_; }
    Vec2 anchorMax() const { return anchorMax_; }
    Vec2 pivot() const { return pivot_; }
    Vec2 anchoredPosition() const { return anchoredPosition_; }
    Vec2 sizeDelta() const { return sizeDelta_; }
    Vec2 localScale() const { return localScale_; }
    float rotation() const { return rotation_; } // z, degrees, counter-clockwise

    void setAnchorMin(Vec2 v) { anchorMin_ = v; }
    void setAnchorMax(Vec2 v) { anchorMax_ = v; }
    void setAnchors(Vec2 min, Vec2 max) { anchorMin_ = min; anchorMax_ = max; }
    void setPivot(Vec2 v) { pivot_ = v; }
    void setAnchoredPosition(Vec2 v) { anchoredPosition_ = v; }
    void setSizeDelta(Vec2 v) { sizeDelta_ = v; }
    void setLocalScale(Vec2 v) { localScale_ = v; }
    void setLocalScale(float s) { localScale_ = {s, s}; }
    void setRotation(float degrees) { rotation_ = degrees; }

    // Safe area: the view is placed (anchors, stretch) in its parent's
    // rectangle less the advert banner's strip along the bottom, so nothing
    // it holds lies under the banner. Meant for views directly under a
    // canvas-sized root (the scene root); see SafeArea.h.
    bool safeArea() const { return safeArea_; }
    void setSafeArea(bool on) { safeArea_ = on; }

    // The rectangle's size: the parent's size times the anchor span, plus
    // the size delta. A root view's size is its size delta.
    Vec2 size() const;
    // Sets the size along one or both axes by adjusting the size delta.
    void setSize(Vec2 size);
    void setWidth(float w);
    void setHeight(float h);
    // The rectangle in the view's own space (the pivot is the origin).
    Rect rect() const;
    // The pivot's position in the parent's space (relative to the parent's
    // pivot); setting it moves the anchored position.
    Vec2 localPosition() const;
    void setLocalPosition(Vec2 p);
    // Parent space <- own space; canvas <- own space.
    Affine2 localMatrix() const;
    Affine2 worldMatrix() const;
    Vec2 worldPosition() const { return worldMatrix().apply({0.f, 0.f}); }
    void setWorldPosition(Vec2 p);
    float worldRotation() const;
    Vec2 localToWorld(Vec2 p) const { return worldMatrix().apply(p); }
    Vec2 worldToLocal(Vec2 p) const { return worldMatrix().inverse().apply(p); }
    // The four corners in canvas space: lower-left, upper-left, upper-right,
    // lower-right.
    void worldCorners(Vec2 out[4]) const;
    // The axis-aligned bounds of the corners in canvas space.
    Rect worldBounds() const;

    // Runs the layout pass (layout groups and size fitters) over the whole
    // tree this view belongs to, now rather than at the end of the frame.
    void forceLayout();

    // A readable dump of the subtree: one view a line, indented, with
    // activity, rectangle and components. Used by failing driver steps.
    std::string dumpTree(int maxDepth = 64) const;

private:
    friend class Component;
    [[noreturn]] void throwMissingComponent(const char* type) const;
    void markDestroyed();
    void notifyActiveChanged(bool nowActive);
    Vec2 parentSize() const;
    // The parent's rectangle this view is placed in (less the banner strip
    // for a safe-area view).
    Rect parentArea() const;
    Vec2 anchorReference() const;
    void dumpInto(std::string& out, int depth, int maxDepth) const;

    std::string name_;
    View* parent_ = nullptr;
    std::vector<std::unique_ptr<View>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::string> tags_;
    Lifetime lifetime_;
    bool active_ = true;
    bool destroyed_ = false;

    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 anchoredPosition_{0.f, 0.f};
    Vec2 sizeDelta_{100.f, 100.f};
    Vec2 localScale_{1.f, 1.f};
    float rotation_ = 0.f;
    bool safeArea_ = false;
};

// A weak reference to a view: get() gives nullptr once it is destroyed.
class ViewHandle {
public:
    ViewHandle() = default;
    ViewHandle(View* view) : view_(view), ref_(view ? view->ref() : LifetimeRef{}) {}
    ViewHandle(View& view) : ViewHandle(&view) {}

    View* get() const { return view_ && !ref_.expired() ? view_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    View* operator->() const { return get(); }
    bool alive() const { return get() != nullptr; }
    void reset() { view_ = nullptr; ref_.reset(); }

private:
    View* view_ = nullptr;
    LifetimeRef ref_;
};

// Parses a driver/script path with quoted segments ("a/\"b c\"/#2") into
// segments; quotes only group, they are not part of names.
std::vector<std::string> splitViewPath(std::string_view path);

} // namespace tavrin
