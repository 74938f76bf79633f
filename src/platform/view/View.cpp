// The view tree: hierarchy, lookups, destruction, activity and geometry.
#include "platform/view/View.h"

#include "platform/view/Layouts.h"

#include <algorithm>
#include <cstdio>

namespace tavrin {

namespace {

// Views destroyed this frame, freed by flushDestroyed().
std::vector<std::unique_ptr<View>>& graveyard() {
    static std::vector<std::unique_ptr<View>> g;
    return g;
}

// %g drops trailing zeros (12, not 12.000000) and keeps six significant digits, which keeps dumps
// short.
std::string fmt(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

} // namespace

// The flag is stored even while the view is inactive, but no hook runs then; notifyActiveChanged()
// calls onEnable() later, when the view becomes active.
void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (view_ && view_->activeInHierarchy()) {
        if (enabled) onEnable();
        else onDisable();
    }
}

View::View(std::string name) : name_(std::move(name)) {}

View::~View() {
    // Children first, so a component's destructor still sees its parent.
    children_.clear();
    components_.clear();
}

std::string View::fullPath() const {
    std::string path = name_;
    for (const View* p = parent_; p; p = p->parent_) path = p->name_ + "/" + path;
    return path;
}

// The ancestor's own name is left out: for a/b/c, c from a gives "b/c", and a from itself gives
// "". If the given view is not on the parent chain, the path runs from the root, root name
// included.
std::string View::pathFrom(const View& ancestor) const {
    std::string path;
    for (const View* v = this; v && v != &ancestor; v = v->parent_)
        path = path.empty() ? v->name_ : v->name_ + "/" + path;
    return path;
}

bool View::hasTag(std::string_view tag) const {
    return std::find(tags_.begin(), tags_.end(), tag) != tags_.end();
}

void View::addTag(std::string tag) {
    if (!hasTag(tag)) tags_.push_back(std::move(tag));
}

void View::removeTag(std::string_view tag) {
    tags_.erase(std::remove(tags_.begin(), tags_.end(), tag), tags_.end());
}

View& View::root() {
    View* v = this;
    while (v->parent_) v = v->parent_;
    return *v;
}

const View& View::root() const {
    const View* v = this;
    while (v->parent_) v = v->parent_;
    return *v;
}

View* View::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)].get();
}

// Strict: a view is not its own ancestor, so callers that guard against cycles test for the view
// itself as well.
bool View::isAncestorOf(const View& other) const {
    for (const View* p = other.parent_; p; p = p->parent_)
        if (p == this) return true;
    return false;
}

// Takes ownership of the child. An index that is negative or past the end appends.
View* View::addChild(std::unique_ptr<View> child, int index) {
    if (!child) return nullptr;
    if (child.get() == this || child->isAncestorOf(*this))
        throw ViewError("cannot add " + child->name_ + " under its own descendant " + fullPath());
    // Read before parent_ changes, while the child's activity still depends on its old position.
    // An active child put under an inactive parent goes from true to false and gets its
    // onDisable() calls.
    bool wasActive = child->activeInHierarchy();
    View* raw = child.get();
    raw->parent_ = this;
    if (index < 0 || index > childCount()) children_.push_back(std::move(child));
    else children_.insert(children_.begin() + index, std::move(child));
    bool nowActive = raw->activeInHierarchy();
    if (wasActive != nowActive) raw->notifyActiveChanged(nowActive);
    return raw;
}

View* View::createChild(std::string name, int index) {
    return addChild(create(std::move(name)), index);
}

// Ownership passes to the caller, so dropping the result frees the whole subtree. A root gives
// nullptr.
std::unique_ptr<View> View::detach() {
    if (!parent_) return nullptr;
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    if (it == siblings.end()) return nullptr;
    bool wasActive = activeInHierarchy();
    // Moved out before the erase, because erasing a slot that still owned the view would free it
    // while this method runs.
    std::unique_ptr<View> self = std::move(*it);
    siblings.erase(it);
    parent_ = nullptr;
    // Leaving an inactive parent can make the view active, since only its own flag counts once it
    // is a root.
    if (wasActive != activeInHierarchy()) notifyActiveChanged(!wasActive);
    return self;
}

void View::setParent(View* newParent, bool keepWorld, int index) {
    if (!parent_) throw ViewError("setParent on root view " + name_ + ": use View::adopt");
    if (!newParent) throw ViewError("setParent of " + fullPath() + " to no parent: use detach");
    if (newParent == this || isAncestorOf(*newParent))
        throw ViewError("cannot move " + fullPath() + " under its own descendant " + newParent->fullPath());
    // Taken before detach(), which clears parent_ and with it the ancestors' part of the matrix.
    // For the same reason adopt() below gets keepWorld false: it would measure the view already
    // detached.
    Affine2 world = worldMatrix();
    auto self = detach();
    adopt(std::move(self), *newParent, false, index);
    if (keepWorld) {
        Affine2 parentWorld = newParent->worldMatrix();
        // Solves parentWorld * local = world. With an unrotated, unscaled parent at x 100 and the
        // view at x 130, local x is 30. The position goes through setLocalPosition(), which needs
        // the new parent in place to work out the anchors. sizeDelta_ is kept, so a view with
        // stretched anchors takes its size from the new parent.
        Affine2 local = parentWorld.inverse() * world;
        rotation_ = local.rotationDegrees();
        localScale_ = local.scale();
        setLocalPosition({local.tx, local.ty});
    }
}

View* View::adopt(std::unique_ptr<View> view, View& newParent, bool keepWorld, int index) {
    if (!view) return nullptr;
    Affine2 world = view->worldMatrix();
    View* raw = newParent.addChild(std::move(view), index);
    if (keepWorld) {
        Affine2 local = newParent.worldMatrix().inverse() * world;
        raw->rotation_ = local.rotationDegrees();
        raw->localScale_ = local.scale();
        raw->setLocalPosition({local.tx, local.ty});
    }
    return raw;
}

int View::siblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i].get() == this) return static_cast<int>(i);
    return -1;
}

void View::setSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    int from = siblingIndex();
    // The index is the final position, counted after removal: moving A to 2 in [A, B, C] leaves
    // [B, C], then inserts at the end. The clamp keeps that insert in range.
    index = std::clamp(index, 0, static_cast<int>(s.size()) - 1);
    if (from == index) return;
    auto self = std::move(s[static_cast<std::size_t>(from)]);
    s.erase(s.begin() + from);
    s.insert(s.begin() + index, std::move(self));
}

// The large index is clamped to the last position by setSiblingIndex().
void View::setAsLastSibling() { setSiblingIndex(1 << 30); }
void View::setAsFirstSibling() { setSiblingIndex(0); }

// Quotes are dropped and make a slash part of the name: "a/b"/c with the first part quoted gives
// a/b and c. Empty parts are kept, so a//b gives three parts, and an empty path gives none.
std::vector<std::string> splitViewPath(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    bool any = false;
    for (char c : path) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == '/' && !quoted) {
            parts.push_back(std::move(current));
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // A trailing slash yields a final empty part, while a wholly empty path yields no part at all.
    if (any || !parts.empty()) parts.push_back(std::move(current));
    return parts;
}

namespace {

// One step of a path; nullptr when missing.
View* step(const View& from, const std::string& part) {
    // At a root this is nullptr, so a path that climbs too far fails like a missing name.
    if (part == "..") return from.parent();
    if (part == ".") return const_cast<View*>(&from);
    if (part.size() > 1 && part[0] == '#') {
        // #2 is the third child. At most nine digits reach stol, so the value fits an int. A part
        // such as #2a is not all digits and is looked up as a name.
        bool digits = std::all_of(part.begin() + 1, part.end(), [](char c) { return c >= '0' && c <= '9'; });
        // More digits than any child count: no such child (and no overflow).
        if (digits) return part.size() > 10 ? nullptr : from.child(static_cast<int>(std::stol(part.substr(1))));
    }
    // Among siblings with the same name the first one wins.
    for (const auto& c : from.children())
        if (c->name() == part) return c.get();
    return nullptr;
}

} // namespace

// Empty parts are skipped, so a leading slash does not jump to the root and an empty path returns
// this view.
View* View::find(std::string_view path) const {
    const View* v = this;
    for (const auto& part : splitViewPath(path)) {
        if (part.empty()) continue;
        v = step(*v, part);
        if (!v) return nullptr;
    }
    return const_cast<View*>(v);
}

// Walks like find() but throws on a missing part. v stays on the last view reached, so the message
// can name where the walk stopped.
View& View::get(std::string_view path) const {
    const View* v = this;
    for (const auto& part : splitViewPath(path)) {
        if (part.empty()) continue;
        const View* next = step(*v, part);
        if (!next)
            throw ViewError("no view '" + part + "' under " + v->fullPath() + " (looking for " + fullPath() + "/" +
                            std::string(path) + ")");
        v = next;
    }
    return const_cast<View&>(*v);
}

// Searches depth first and leaves this view out. A match deep inside the first child is returned
// before a direct child that comes later.
View* View::findDescendant(std::string_view name) const {
    for (const auto& c : children_) {
        if (c->name_ == name) return c.get();
        if (View* d = c->findDescendant(name)) return d;
    }
    return nullptr;
}

// This view is tested too, and inactive views are included; results come parents first.
std::vector<View*> View::findWithTag(std::string_view tag) {
    std::vector<View*> out;
    forEach([&](View& v) {
        if (v.hasTag(tag)) out.push_back(&v);
    });
    return out;
}

// fn may add children to the view it is given, as that list is walked only afterwards, but it must
// not change a child list already being walked.
void View::forEach(const std::function<void(View&)>& fn) {
    fn(*this);
    for (const auto& c : children_) c->forEach(fn);
}

// The flag is set before the hooks, so a destroy() call from within onDestroy() returns at once
// and each hook runs a single time. A view's components are told before its children, and its
// lifetime ends after both.
void View::markDestroyed() {
    if (destroyed_) return;
    destroyed_ = true;
    for (const auto& c : components_) c->onDestroy();
    for (const auto& c : children_) c->markDestroyed();
    lifetime_.end();
}

void View::destroy() {
    if (destroyed_) return;
    markDestroyed();
    if (parent_) {
        // Marking came first, so the activity change caused by detaching is ignored by
        // notifyActiveChanged() and no enable or disable hook runs.
        auto self = detach();
        // The graveyard owns the view until flushDestroyed(), so a view can destroy itself from
        // its own method and the method can still return normally.
        if (self) graveyard().push_back(std::move(self));
    }
    // A destroyed root stays with its owner, dead; the owner frees it.
}

void View::destroyRoot(std::unique_ptr<View> root) {
    if (!root) return;
    if (root->parent_) {
        root->destroy();
        return;
    }
    // For a root already destroyed this does nothing, and the view is just queued for freeing.
    root->markDestroyed();
    graveyard().push_back(std::move(root));
}

void View::flushDestroyed() {
    // Freeing may destroy more views (component destructors); loop until done.
    while (!graveyard().empty()) {
        // The batch is moved out before it is freed, so views destroyed by those destructors land
        // in the graveyard's own list and not in the one being cleared.
        auto batch = std::move(graveyard());
        graveyard().clear();
        batch.clear();
    }
}

std::size_t View::pendingDestroyCount() { return graveyard().size(); }

bool View::activeInHierarchy() const {
    for (const View* v = this; v; v = v->parent_)
        if (!v->active_) return false;
    return true;
}

// Under an inactive ancestor only the flag changes; the hooks wait until the whole chain is
// active.
void View::setActive(bool active) {
    if (active_ == active) return;
    bool was = activeInHierarchy();
    active_ = active;
    bool now = activeInHierarchy();
    if (was != now) notifyActiveChanged(now);
}

// Disabled components are skipped, and so are children whose own flag is off, because their
// effective activity stays false either way. A view's components are notified before its children.
void View::notifyActiveChanged(bool nowActive) {
    if (destroyed_) return;
    for (const auto& c : components_) {
        if (!c->enabled()) continue;
        if (nowActive) c->onEnable();
        else c->onDisable();
    }
    for (const auto& ch : children_)
        if (ch->active_) ch->notifyActiveChanged(nowActive);
}

// The component must not be null. The back pointer is set before it joins the list, and no hook is
// called here. The returned reference survives later additions, since the list holds pointers.
Component& View::attachComponent(std::unique_ptr<Component> component) {
    component->view_ = this;
    components_.push_back(std::move(component));
    return *components_.back();
}

void View::throwMissingComponent(const char* type) const {
    throw ViewError("view " + fullPath() + " has no component " + type);
}

// ---- geometry --------------------------------------------------------------

Rect View::parentArea() const {
    if (!parent_) return {};
    Rect pr = parent_->rect();
    if (safeArea_) {
        // Capped at the parent's height so the area never goes negative: an inset of 50 in a
        // parent 30 high leaves height 0. The inset comes off the low y edge, and the opposite
        // edge stays put.
        const float inset = std::min(safearea::kBannerHeight, pr.height);
        pr.y += inset;
        pr.height -= inset;
    }
    return pr;
}

Vec2 View::parentSize() const { return parent_ ? parentArea().size() : Vec2{0.f, 0.f}; }

// The anchors take a fraction of the parent and sizeDelta_ is added: parent width 200, anchors
// 0.25 to 0.75 and a delta of 10 give 110. With equal anchors the size is just the delta. A root
// has no parent to stretch to.
Vec2 View::size() const {
    if (!parent_) return sizeDelta_;
    Vec2 ps = parentSize();
    return {ps.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x, ps.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
}

// Inverse of size(): asking for 110 in that example stores 10. As only the difference is stored, a
// stretched view still follows later changes of its parent's size.
void View::setSize(Vec2 s) {
    Vec2 ps = parentSize();
    if (!parent_) {
        sizeDelta_ = s;
        return;
    }
    sizeDelta_ = {s.x - ps.x * (anchorMax_.x - anchorMin_.x), s.y - ps.y * (anchorMax_.y - anchorMin_.y)};
}

void View::setWidth(float w) { setSize({w, size().y}); }
void View::setHeight(float h) { setSize({size().x, h}); }

// The pivot is the local origin, so a width of 100 with pivot 0.5 runs from -50 to 50. Position,
// rotation and scale are not included.
Rect View::rect() const {
    Vec2 s = size();
    return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

Vec2 View::anchorReference() const {
    if (!parent_) return {0.f, 0.f};
    Rect pr = parentArea();
    Vec2 amin{pr.x + pr.width * anchorMin_.x, pr.y + pr.height * anchorMin_.y};
    Vec2 amax{pr.x + pr.width * anchorMax_.x, pr.y + pr.height * anchorMax_.y};
    // The lerp at 0 yields amin, so this is the point at the pivot's fraction between the anchors.
    // Parent area from -100 to 100, anchors 0 and 1 and pivot 0.5 give 0; with equal anchors the
    // pivot has no effect.
    return Vec2::lerp(amin, amax, 0.f) + (amax - amin) * pivot_;
}

Vec2 View::localPosition() const { return anchorReference() + anchoredPosition_; }

// Inverse of localPosition(); it depends on the current parent, anchors and pivot, so set those
// first.
void View::setLocalPosition(Vec2 p) { anchoredPosition_ = p - anchorReference(); }

Affine2 View::localMatrix() const { return Affine2::trs(localPosition(), rotation_, localScale_); }

Affine2 View::worldMatrix() const {
    Affine2 m = localMatrix();
    // Each parent is multiplied on the left, so a point passes through the view's own transform
    // first. Nothing is cached, so no refresh is needed after a move.
    for (const View* p = parent_; p; p = p->parent_) m = p->localMatrix() * m;
    return m;
}

void View::setWorldPosition(Vec2 p) {
    Vec2 local = parent_ ? parent_->worldToLocal(p) : p;
    setLocalPosition(local);
}

// A plain sum in degrees, not wrapped: 200 under 200 gives 400.
float View::worldRotation() const {
    float r = 0.f;
    for (const View* v = this; v; v = v->parent_) r += v->rotation_;
    return r;
}

// out needs room for four points, in the order min x/min y, min x/max y, max x/max y, max x/min y
// of the local rect.
void View::worldCorners(Vec2 out[4]) const {
    Affine2 m = worldMatrix();
    Rect r = rect();
    out[0] = m.apply({r.x, r.y});
    out[1] = m.apply({r.x, r.y + r.height});
    out[2] = m.apply({r.x + r.width, r.y + r.height});
    out[3] = m.apply({r.x + r.width, r.y});
}

Rect View::worldBounds() const {
    Vec2 c[4];
    worldCorners(c);
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    // All four corners are compared, because after rotation or mirroring any of them can be the
    // extreme one. A 10 x 10 square turned by 45 degrees gives a box about 14.14 wide.
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x);
        x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y);
        y1 = std::max(y1, c[i].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Starts at the root whichever view it is called on, since sizes depend on ancestors.
void View::forceLayout() { layoutTree(root()); }

// ---- dumps -----------------------------------------------------------------

std::string View::dumpTree(int maxDepth) const {
    std::string out;
    dumpInto(out, 0, maxDepth);
    return out;
}

void View::dumpInto(std::string& out, int depth, int maxDepth) const {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += name_.empty() ? std::string("<unnamed>") : name_;
    if (!active_) out += " [inactive]";
    if (safeArea_) out += " [safe area]";
    Rect b = worldBounds();
    out += " (" + fmt(b.x) + "," + fmt(b.y) + " " + fmt(b.width) + "x" + fmt(b.height) + ")";
    for (const auto& c : components_) {
        out += " " + c->typeName();
        std::string d = c->describe();
        if (!d.empty()) out += "{" + d + "}";
        if (!c->enabled()) out += "[off]";
    }
    out += "\n";
    // Checked after the view's own line is written, so a maxDepth of 0 still prints the starting
    // view.
    if (depth >= maxDepth) return;
    for (const auto& c : children_) c->dumpInto(out, depth + 1, maxDepth);
}

} // namespace tavrin
