// Draw-order traversal.
#include "platform/view/Draw.h"

#include "platform/view/OpacityGroup.h"
#include "platform/view/View.h"

#include <algorithm>

namespace tavrin {

namespace {

// Walks view trees from parent to child, reduces what each component draws to a hashed record, and
// compares two frames' records to find the canvas area that changed. The recursive walk carries
// the world matrix, group alpha and clip down as arguments, so what one branch adds never reaches
// its siblings. The record collector runs as a callback on that walk, and the comparison pairs
// records by index, so both frames have to be collected from the roots in the same order.
void visitRec(View& v, const Affine2& parentWorld, float parentAlpha, bool clipped, Rect clip, int depth,
              const std::function<bool(const DrawItem&)>& visit) {
    if (!v.activeSelf()) return;
    DrawItem item;
    item.view = &v;
    item.world = parentWorld * v.localMatrix();
    item.alpha = parentAlpha;
    for (const auto& c : v.components()) {
        auto* g = dynamic_cast<const OpacityGroup*>(c.get());
        if (!g || !g->enabled()) continue;
        // Groups on one view combine in component order. Under a parent alpha of 0.5, a group of
        // 0.4 gives 0.2, but 0.4 when it ignores the groups above.
        item.alpha = g->ignoreParentGroups() ? g->alpha() : item.alpha * g->alpha();
    }
    item.clipped = clipped;
    item.clip = clip;
    item.depth = depth;
    if (!visit(item)) return;
    // A mask clips the children, not the mask's own picture.
    if (auto* m = v.component<Mask>(); m && m->enabled()) {
        Rect bounds = v.worldBounds();
        // The item already holds the old clip, so this reaches the children only. A clip spanning
        // x 0 to 100 and a mask spanning 60 to 160 leave them 60 to 100.
        clip = clipped ? clip.intersect(bounds) : bounds;
        clipped = true;
    }
    for (const auto& c : v.children()) visitRec(*c, item.world, item.alpha, clipped, clip, depth + 1, visit);
}

} // namespace

void forEachDrawn(View& root, const std::function<bool(const DrawItem&)>& visit) {
    if (!root.activeInHierarchy()) return;
    // A root may itself have a parent, so the walk starts from that parent's matrix and group
    // alpha instead of from identity and 1.
    Affine2 parentWorld = root.parent() ? root.parent()->worldMatrix() : Affine2{};
    float alpha = root.parent() ? groupAlpha(*root.parent()) : 1.f;
    visitRec(root, parentWorld, alpha, false, Rect{}, 0, visit);
}

namespace {

Rect unite(const Rect& a, const Rect& b) {
    // An empty rectangle adds nothing. Without this, uniting a default Rect with {50, 50, 10, 10}
    // would stretch the result back to the origin.
    if (a.width <= 0.f || a.height <= 0.f) return b;
    if (b.width <= 0.f || b.height <= 0.f) return a;
    float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    float x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect boundsOf(const Affine2& m, const Rect& r) {
    // Under rotation any corner can become the extreme one, so all four are mapped. A 10 by 20
    // rectangle at the origin turned by 90 degrees gives {-20, 0, 20, 10}.
    Vec2 c[4] = {m.apply({r.x, r.y}), m.apply({r.x + r.width, r.y}), m.apply({r.x, r.y + r.height}),
                 m.apply({r.x + r.width, r.y + r.height})};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Vec2& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

void collectDrawRecords(const std::vector<View*>& roots, std::vector<DrawRecord>& out) {
    out.clear();
    for (View* root : roots) {
        if (!root) continue;
        forEachDrawn(*root, [&out](const DrawItem& item) {
            Rect local;
            bool haveRect = false;
            for (const auto& c : item.view->components()) {
                if (!c->enabled()) continue;
                Component::DrawSummary s = c->drawSummary();
                // A zero hash means the component draws nothing; Label sets the lowest bit of its
                // hash so that a non-empty text never looks like that.
                if (s.hash == 0) continue;
                if (!haveRect) {
                    local = item.view->rect();
                    haveRect = true;
                }
                const Affine2& w = item.world;
                std::uint64_t h = s.hash;
                // Placement goes into the hash too, so a view that only moves or fades still
                // counts as changed.
                for (float f : {w.a, w.b, w.c, w.d, w.tx, w.ty, item.alpha, local.x, local.y, local.width, local.height})
                    h = drawHashMix(h, f);
                DrawRecord r;
                r.anywhere = s.overflow < 0.f;
                Rect area = local;
                if (s.overflow > 0.f) {
                    // Overflow is a fraction of the size added on every side: with 1, a width of
                    // 100 at x 0 becomes 300 starting at -100.
                    area = {local.x - local.width * s.overflow, local.y - local.height * s.overflow,
                            local.width * (1.f + 2.f * s.overflow), local.height * (1.f + 2.f * s.overflow)};
                }
                r.bounds = boundsOf(w, area);
                if (item.clipped) {
                    for (float f : {item.clip.x, item.clip.y, item.clip.width, item.clip.height}) h = drawHashMix(h, f);
                    r.bounds = r.bounds.intersect(item.clip);
                    // The clip bounds even a component that may draw anywhere, so its change no
                    // longer costs the whole canvas.
                    if (r.anywhere) {
                        r.anywhere = false;
                        r.bounds = item.clip;
                    }
                }
                r.hash = drawHashMix(h, std::uint64_t{item.clipped ? 1u : 0u});
                out.push_back(r);
            }
            return true;
        });
    }
}

std::optional<Rect> changedArea(const std::vector<DrawRecord>& before, const std::vector<DrawRecord>& after,
                                const Rect& canvas) {
    if (before.size() != after.size()) return canvas;
    Rect area;
    bool any = false;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const DrawRecord& a = before[i];
        const DrawRecord& b = after[i];
        if (a.hash == b.hash) continue;
        if (a.anywhere || b.anywhere) return canvas;
        // Both the old and the new place need repainting: a move from {0, 0, 10, 10} to {30, 0,
        // 10, 10} gives {0, 0, 40, 10}.
        area = unite(area, unite(a.bounds, b.bounds));
        any = true;
    }
    if (!any) return std::nullopt;
    Rect cut = area.intersect(canvas);
    // A changed item entirely off the canvas still counts as a change (an
    // empty area), so the caller knows the frame was not the same.
    return cut;
}

} // namespace tavrin
