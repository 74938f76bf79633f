// Draw-order traversal.
#include "platform/view/Draw.h"

#include "platform/view/OpacityGroup.h"
#include "platform/view/View.h"

namespace tavrin {

namespace {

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
        item.alpha = g->ignoreParentGroups() ? g->alpha() : item.alpha * g->alpha();
    }
    item.clipped = clipped;
    item.clip = clip;
    item.depth = depth;
    if (!visit(item)) return;
    // A mask clips the children, not the mask's own picture.
    if (auto* m = v.component<Mask>(); m && m->enabled()) {
        Rect bounds = v.worldBounds();
        clip = clipped ? clip.intersect(bounds) : bounds;
        clipped = true;
    }
    for (const auto& c : v.children()) visitRec(*c, item.world, item.alpha, clipped, clip, depth + 1, visit);
}

} // namespace

void forEachDrawn(View& root, const std::function<bool(const DrawItem&)>& visit) {
    if (!root.activeInHierarchy()) return;
    Affine2 parentWorld = root.parent() ? root.parent()->worldMatrix() : Affine2{};
    float alpha = root.parent() ? groupAlpha(*root.parent()) : 1.f;
    visitRec(root, parentWorld, alpha, false, Rect{}, 0, visit);
}

} // namespace tavrin
